// The path store, the marker tool and its entity, the add-point form and the management
// form, with forged submissions.

#include <gtest/gtest.h>

#include "path_fixture.hpp"
#include "platform/text.hpp"

using namespace faunex_test;

namespace {

// Drives the path store through the marker tool's form and reads the results back from memory,
// from the saved setting or after a restart. Each test has its own world directory and the players
// ann and admin. The names of the add-point buttons carry a handle that is spent by a submission,
// so tests take them from the form just shown.
class Paths : public ::testing::Test {
protected:
    Paths() : w(spec()) {
        meadow(w);
        ann = w.player("ann", Vec3{0, 0, 0});
        admin = w.player("admin", Vec3{1, 0, 0});
    }
    WorldSpec spec() {
        WorldSpec s = mob_spec();
        s.world_dir = dir.path();
        return s;
    }
    // Loads the store anew from the same directory, as after a server restart. The ground and the
    // references to the players belong to the old run and are made again.
    void restart() {
        pending_mobs() = {test_mob()};
        w.restart();
        meadow(w);
        ann = w.player("ann", Vec3{0, 0, 0});
        admin = w.player("admin", Vec3{1, 0, 0});
    }
    std::vector<std::string> chat_to(const std::string& player) {
        std::vector<std::string> out;
        for (auto& c : w.capture().chat)
            if (c.to == player) out.push_back(c.text);
        return out;
    }
    // Gives 0 for a path that does not exist as well as for an empty one, so tests about absence
    // ask getpoints directly.
    size_t points(const std::string& owner, const std::string& name) {
        auto p = faunex_path::getpoints(owner, name);
        return p ? p->size() : 0;
    }

    // Must stay above w: members are built in this order and destroyed in reverse, so the path is
    // ready when spec() runs and the directory outlasts the world.
    TempDir dir;
    TestWorld w;
    ObjectRef ann, admin;
};

TEST_F(Paths, AFirstPointMakesAnUnlockedOnePointPathThatIsSavedAtOnce) {
    auto f = mark(ann, {1, 0, 2});
    ASSERT_TRUE(f);
    EXPECT_EQ(markers(), 1);
    EXPECT_EQ(f->form.w, 4.5);
    EXPECT_EQ(names_of<form::Button>(f->form, "faunexpath:existing:").size(), 0u);
    EXPECT_EQ(labels_of(f->form), (std::vector<std::string>{"-----------------------------"}));
    ASSERT_EQ(names_of<form::Field>(f->form), (std::vector<std::string>{"new_path_name"}));
    press_shown("ann", names_of<form::Button>(f->form, "faunexpath:addnew:")[0], {{"new_path_name", "loop"}});

    // Read from the saved setting with no server step in between, which shows that adding a point
    // saves by itself.
    auto stored = stored_paths();
    ASSERT_TRUE(stored);
    const Value& loop = (*stored)["users"]["ann"]["paths"]["loop"];
    EXPECT_EQ(loop["locked"], Value(false));
    EXPECT_EQ(loop["points"], Value(Table::list({pos_value({1, 0, 2})})));

    // The same spot again, through the path's own button: the position twice.
    f = mark(ann, {1, 0, 2});
    ASSERT_TRUE(f);
    ASSERT_EQ(names_of<form::Button>(f->form, "faunexpath:existing:").size(), 1u);
    auto existing = existing_button(f->form, "loop");
    ASSERT_TRUE(existing);
    press_shown("ann", *existing);
    auto list = faunex_path::getpoints("ann", "loop");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<Vec3>{{1, 0, 2}, {1, 0, 2}}));
    EXPECT_EQ(list, faunex_path::getpoints("ann", "loop")) << "the store's own list";
    // An unknown path, an unknown owner and empty names give a null list instead of an empty one.
    EXPECT_FALSE(faunex_path::getpoints("ann", "nope"));
    EXPECT_FALSE(faunex_path::getpoints("bob", "loop"));
    EXPECT_FALSE(faunex_path::getpoints("", ""));
}

TEST_F(Paths, NamesWithTheFormsCharactersShowAsTypedAddNoElementAndSurviveARestart) {
    // Characters that separate or escape parts of a form, plus blanks that trimming or collapsing
    // would lose.
    const std::vector<std::string> odd{"]", ";", ",", "{", " two  blanks ", "a\\b", "[x]=1"};
    int x = -4;
    for (const std::string& name : odd) mark_into(ann, {x++, 0, 3}, name);
    auto f = mark(ann, {0, 0, -3});
    ASSERT_TRUE(f);
    // Seven names give ten elements; a name that broke out of its caption would raise the number.
    EXPECT_EQ(f->form.elements.size(), odd.size() + 3) << "one button per path, the separator, field and button";
    std::vector<std::string> captions;
    for (const FormElement& e : f->form.elements)
        if (auto* b = std::get_if<form::Button>(&e); b && b->name.rfind("faunexpath:existing:", 0) == 0)
            captions.push_back(b->label);
    for (const std::string& name : odd)
        EXPECT_NE(std::find(captions.begin(), captions.end(), form_escape(name)), captions.end()) << name;
    // Each button adds to its own path, the name coming back as stored.
    for (const std::string& name : odd) {
        // Each pass marks the spot again, because a handle is used up by one submission.
        auto again = mark(ann, {0, 0, -3});
        ASSERT_TRUE(again);
        auto b = existing_button(again->form, name);
        ASSERT_TRUE(b) << name;
        press_shown("ann", *b);
    }
    for (const std::string& name : odd) EXPECT_EQ(points("ann", name), 2u) << name;

    restart();
    for (const std::string& name : odd) EXPECT_EQ(points("ann", name), 2u) << name;
    EXPECT_EQ(faunex_path::path_data().users["ann"].paths.size(), odd.size());
}

TEST_F(Paths, EmptyNamesColonsAndBoundsAddNothingAndUseTheHandle) {
    // Submits a bad name and then, with the same button, a good one. The first attempt spends the
    // handle even though it adds nothing, so the second must fail as well.
    auto refused_then_used = [&](const std::string& name) {
        SCOPED_TRACE(name);
        auto f = mark(ann, {2, 0, 2});
        ASSERT_TRUE(f);
        std::string addnew = names_of<form::Button>(f->form, "faunexpath:addnew:")[0];
        size_t before = w.capture().chat.size();
        run_callback("submit", [&] { submit_form("ann", f->name, press(f->form, addnew, {{"new_path_name", name}})); });
        EXPECT_FALSE(faunex_path::getpoints("ann", name));
        if (!name.empty()) {
            EXPECT_EQ(w.capture().chat.size(), before + 1) << "the player is told";
        }
        // The handle is gone: the same button with a good name adds nothing either.
        run_callback("submit", [&] { submit_form("ann", f->name, press(f->form, addnew, {{"new_path_name", "good"}})); });
        EXPECT_FALSE(faunex_path::getpoints("ann", "good"));
    };
    refused_then_used("");
    refused_then_used("a:b");
    refused_then_used(std::string(65, 'n'));
    refused_then_used("tab\there");
    refused_then_used("bell\x07");
    mark_into(ann, {2, 0, 2}, std::string(64, 'n'));
    EXPECT_EQ(points("ann", std::string(64, 'n')), 1u);

    // A full path takes no further point; a player with 100 paths starts no new one.
    for (int i = 0; i < 1000; ++i) faunex_path::add_point("ann", "full", {0, 0, double(i)});
    // With the 64-letter name and "full" already there, 98 more make exactly 100 paths.
    for (int i = 0; i < 98; ++i) faunex_path::add_point("ann", "p" + std::to_string(i), {0, 0, 0});
    ASSERT_EQ(faunex_path::path_data().users["ann"].paths.size(), 100u);
    auto f = mark(ann, {3, 0, 3});
    ASSERT_TRUE(f);
    press_shown("ann", *existing_button(f->form, "full"));
    EXPECT_EQ(points("ann", "full"), 1000u);
    refused_then_used("one too many");
    mark_into(ann, {3, 0, 3}, "p7");
    EXPECT_EQ(points("ann", "p7"), 2u) << "an existing path still takes points";
    // Four named refusals at the start, one for the full path and one for the path too many make
    // six. The empty name and the spent handles therefore send nothing.
    EXPECT_EQ(chat_to("ann").size(), 6u);
}

TEST_F(Paths, ForgedAddPointFieldsDoNothing) {
    auto f = mark(ann, {2, 0, 2});
    ASSERT_TRUE(f);
    std::string addnew = names_of<form::Button>(f->form, "faunexpath:addnew:")[0];
    // What follows the prefix is the handle alone, which lets the fields below be forged around a
    // valid one.
    std::string handle = addnew.substr(std::string("faunexpath:addnew:").size());
    ObjectRef bob = w.player("bob", Vec3{2, 0, 0});
    for (const Fields& forged : std::vector<Fields>{
             {{addnew, "new path"}, {"new_path_name", "x"}},                     // another player's handle
             {{"faunexpath:addnew:99999", "new path"}, {"new_path_name", "x"}},  // unknown handle
         })
        submit_form("bob", f->name, forged);
    // Checked on the map itself: looking up a user with [] could create the very entry that must
    // not be there.
    EXPECT_TRUE(faunex_path::path_data().users.empty());
    // A valid handle with the wrong action, with a trailing part or with a letter in front. These
    // must be ignored before the handle is spent, or the real submission afterwards would fail.
    for (const Fields& forged : std::vector<Fields>{
             {{"faunexpath:existing:" + handle, "x"}},
             {{"faunexpath:other:" + handle + ":x", "x"}},
             {{"faunexpath:addnew:" + handle + ":x", "x"}, {"new_path_name", "x"}},
             {{"faunexpath:addnew:x" + handle, "x"}, {"new_path_name", "x"}},
         })
        submit_form("ann", f->name, forged);
    EXPECT_TRUE(faunex_path::path_data().users.empty());
    // None of them used up ann's handle.
    submit_form("ann", f->name, press(f->form, addnew, {{"new_path_name", "mine"}}));
    EXPECT_EQ(points("ann", "mine"), 1u);
    EXPECT_FALSE(faunex_path::getpoints("bob", "x"));

    // Pointing at an object or at nothing marks nothing.
    const ItemDef* tool = registered_item(faunex_path::MARKER_TOOL);
    // Clears the form of the earlier marking, so that the check below sees only what the two calls
    // open.
    close_form("ann", "");
    tool->on_place(ItemStack(faunex_path::MARKER_TOOL), ann, PointedThing::object(bob));
    tool->on_place(ItemStack(faunex_path::MARKER_TOOL), ann, PointedThing{});
    EXPECT_FALSE(last_form("ann"));
    EXPECT_EQ(markers(), 1);
}

TEST_F(Paths, APlayerWhosePathsAreAllLockedSeesOnlyTheSeparatorFieldAndNewPath) {
    mark_into(ann, {1, 0, 1}, "a");
    mark_into(ann, {1, 0, 1}, "b");
    for (auto& [name, path] : faunex_path::path_data().users["ann"].paths) path.locked = true;
    auto f = mark(ann, {1, 0, 1});
    ASSERT_TRUE(f);
    ASSERT_EQ(f->form.elements.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<form::Label>(f->form.elements[0]));
    EXPECT_TRUE(std::holds_alternative<form::Field>(f->form.elements[1]));
    EXPECT_EQ(std::get<form::Button>(f->form.elements[2]).label, "new path");
    // Having only locked paths and having none give the same empty result.
    EXPECT_FALSE(faunex_path::get_editable_path_names("ann"));
    EXPECT_FALSE(faunex_path::get_editable_path_names("nobody"));
    // A typed name of a locked path still takes the point.
    press_shown("ann", std::get<form::Button>(f->form.elements[2]).name, {{"new_path_name", "a"}});
    EXPECT_EQ(points("ann", "a"), 2u);
}

TEST_F(Paths, AMarkerLivesALittleOver30SecondsOfStepTime) {
    ASSERT_TRUE(mark(ann, {1, 0, 1}));
    // Stepped in tenths of a second: the marker is still there at 29.8 and gone at 30.2, which
    // brackets the limit of 30.
    w.run(29.8, 0.1);
    EXPECT_EQ(markers(), 1);
    w.run(0.4, 0.1);
    EXPECT_EQ(markers(), 0);
}

TEST_F(Paths, AStoreWithWrongTypesKeepsTheRestAndAnUndecodableOneIsKeptAside) {
    Table bad_users;
    Table good_paths;
    // The second point has no usable coordinates and is dropped, while the path keeps the first.
    good_paths.set("good", Table{{"locked", true}, {"points", Table::list({pos_value({1, 2, 3}), Table{{"x", "a"}}})}});
    good_paths.set("badlock", Table{{"locked", "no"}, {"points", Table{}}});
    good_paths.set("nopoints", Table{{"locked", false}});
    bad_users.set("ann", Table{{"paths", Value(good_paths)}});
    bad_users.set("bob", "nope");
    faunex_set_world_setting(faunex_path::SETTING, serialize(Value(Table{{"users", Value(bad_users)}})));
    restart();
    // The four are the bad point in "good", the lock that is a string, the path without points and
    // bob's entry that is not a table.
    EXPECT_EQ(w.capture().count_log("\"faunex_path_data\" holds 4 malformed entries"), 1u);
    size_t errors = 0;
    for (auto& l : w.capture().log) errors += l.level == LogLevel::error;
    EXPECT_EQ(errors, 1u);
    auto good = faunex_path::getpoints("ann", "good");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, (std::vector<Vec3>{{1, 2, 3}}));
    EXPECT_TRUE(faunex_path::path_data().users["ann"].paths.at("good").locked);
    EXPECT_EQ(faunex_path::path_data().users.size(), 1u);

    // Cut off in the middle, so it does not decode; the raw text has to survive under the second
    // setting.
    const std::string broken = "{users={ann=";
    faunex_set_world_setting(faunex_path::SETTING, broken);
    restart();
    EXPECT_EQ(w.capture().count_log("\"faunex_path_data\" does not decode, kept as \"faunex_path_data_broken\""), 1u);
    EXPECT_TRUE(faunex_path::path_data().users.empty());
    EXPECT_EQ(faunex_get_world_setting(faunex_path::BROKEN_SETTING), Value(broken));
    // Makes the store write itself once more, which must leave the kept text alone and give a
    // readable store for the next start.
    mark_into(ann, {1, 0, 1}, "fresh");
    EXPECT_EQ(faunex_get_world_setting(faunex_path::BROKEN_SETTING), Value(broken)) << "saves write only the store";
    restart();
    EXPECT_EQ(points("ann", "fresh"), 1u);
}

// ---- management form ------------------------------------------------------------------

class Management : public Paths {
protected:
    // Fills the store through the real forms: ann owns "loop" with two points and "alone" with
    // one, bob owns "bobs". Both players' forms are closed at the end so that a form found later
    // was opened by the test itself.
    Management() {
        mark_into(ann, {1, 0, 1}, "loop");
        mark_into(ann, {2, 0, 1}, "loop");
        mark_into(ann, {3, 0, 1}, "alone");
        bob = w.player("bob", Vec3{-1, 0, 0});
        mark_into(bob, {-2, 0, -2}, "bobs");
        close_form("ann", "");
        close_form("bob", "");
    }
    // Calls the menu directly, past the chat command and its privilege check, and starts without a
    // selected row.
    std::optional<ShownForm> open(const std::string& player) {
        faunex_path::show_manage_menu(player, std::nullopt);
        return shown(player, faunex_path::MANAGE_FORM);
    }
    std::vector<std::string> rows(const ShownForm& f) {
        const form::TextList* t = textlist(f.form, "tl_paths:");
        return t ? t->items : std::vector<std::string>{};
    }
    // Selects the row with this text (a change, or a double click).
    void pick(const std::string& player, const std::string& row, bool double_click = false) {
        // Works on the form last shown to the player, so open() has to come first. A failed ASSERT
        // here leaves only this helper, not the calling test.
        auto f = shown(player, faunex_path::MANAGE_FORM);
        ASSERT_TRUE(f);
        auto r = rows(*f);
        auto it = std::find(r.begin(), r.end(), row);
        ASSERT_NE(it, r.end()) << row;
        submit_form(player, f->name,
                    select(f->form, textlist(f->form, "tl_paths:")->name, int(it - r.begin()) + 1, double_click));
    }
    // The points list is part of the form only while a path is selected, so its presence stands
    // for a selection.
    bool has_selection(const std::string& player) {
        auto f = shown(player, faunex_path::MANAGE_FORM);
        return f && textlist(f->form, "tl_path_points:");
    }
    ObjectRef bob;
};

TEST_F(Management, AnAdminSeesEveryPathWithItsOwnerAndOthersOnlyTheirOwn) {
    EXPECT_EQ(run_chat_line("ann", "/faunex_manage_paths").find("faunexw_admin") != std::string::npos, true);
    EXPECT_FALSE(shown("ann", faunex_path::MANAGE_FORM)) << "the chat command needs faunexw_admin";
    run_chat_line("admin", "/faunex_manage_paths");
    auto f = shown("admin", faunex_path::MANAGE_FORM);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->form.w, 13);
    EXPECT_EQ(f->form.h, 10);
    // Sorted by owner and then by path name, not in the order of marking, in which "loop" came
    // first.
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"alone (ann)", "loop (ann)", "bobs (bob)"}));
    auto l = labels_of(f->form);
    EXPECT_EQ(l, (std::vector<std::string>{"Faunex path management", "Pathname", "Owner", "Points"}));

    f = open("ann");
    ASSERT_TRUE(f);
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"alone (ann)", "loop (ann)"}));
    // Without the admin right the Owner label is left out, although the rows still name the owner.
    EXPECT_EQ(labels_of(f->form), (std::vector<std::string>{"Faunex path management", "Pathname", "Points"}));
}

TEST_F(Management, InASinglePlayerGameEveryPlayerSeesEveryPath) {
    WorldSpec s = mob_spec();
    s.conf["singleplayer"] = "true";
    // This world has its own store, so the paths made by the fixture do not appear in the rows.
    TestWorld single(s);
    meadow(single);
    faunex_path::add_point("bob", "far", {0, 0, 0});
    faunex_path::add_point("ann", "near", {0, 0, 0});
    single.player("ann", Vec3{0, 0, 0});
    faunex_path::show_manage_menu("ann", std::nullopt);
    auto f = shown("ann", faunex_path::MANAGE_FORM);
    ASSERT_TRUE(f);
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"near (ann)", "far (bob)"}));
}

TEST_F(Management, ARowSelectShowsThePointsAndLockUnlockAndDeleteAreSavedAtOnce) {
    // A single and a double click have to end in the same selection; the steps after the loop
    // carry on from the second pass.
    for (bool double_click : {false, true}) {
        ASSERT_TRUE(open("ann"));
        pick("ann", "loop (ann)", double_click);
        auto f = shown("ann", faunex_path::MANAGE_FORM);
        ASSERT_TRUE(f);
        const form::TextList* pts = textlist(f->form, "tl_path_points:");
        ASSERT_TRUE(pts);
        // The commas inside a position are escaped, as a bare comma would end the list item.
        EXPECT_EQ(pts->items, (std::vector<std::string>{"1:   (1\\,0\\,1)", "2:   (2\\,0\\,1)"}));
        EXPECT_EQ(textlist(f->form, "tl_paths:")->selected, 2);
        auto l = labels_of(f->form);
        EXPECT_NE(std::find(l.begin(), l.end(), "loop"), l.end());
        EXPECT_EQ(names_of<form::Button>(f->form),
                  (std::vector<std::string>{"lock_path:loop:ann:", "delete_path:loop:ann:", "show_points:loop:ann:",
                                            "unused:loop:ann:"}));
    }
    press_shown("ann", "lock_path:loop:ann:");
    EXPECT_EQ((*stored_paths())["users"]["ann"]["paths"]["loop"]["locked"], Value(true));
    auto f = shown("ann", faunex_path::MANAGE_FORM);
    ASSERT_TRUE(f);
    EXPECT_EQ(names_of<form::Button>(f->form),
              (std::vector<std::string>{"unlock_path:loop:ann:", "show_points:loop:ann:", "unused:loop:ann:"}))
        << "a locked path cannot be deleted from the form";
    press_shown("ann", "unlock_path:loop:ann:");
    EXPECT_EQ((*stored_paths())["users"]["ann"]["paths"]["loop"]["locked"], Value(false));

    // Taken before the deletion: the shared pointer keeps the list alive after the store lets go
    // of it.
    std::shared_ptr<std::vector<Vec3>> held = faunex_path::getpoints("ann", "loop");
    press_shown("ann", "delete_path:loop:ann:");
    EXPECT_FALSE(faunex_path::getpoints("ann", "loop"));
    EXPECT_TRUE((*stored_paths())["users"]["ann"]["paths"]["loop"].is_nil());
    EXPECT_EQ(held->size(), 2u) << "whoever holds the list keeps it";
    EXPECT_FALSE(has_selection("ann"));
    EXPECT_TRUE(w.capture().has_console("FAUNEX: Got button click with id: delete_path"));

    // An admin acts on any player's path.
    ASSERT_TRUE(open("admin"));
    pick("admin", "bobs (bob)");
    press_shown("admin", "lock_path:bobs:bob:");
    EXPECT_TRUE(faunex_path::path_data().users["bob"].paths.at("bobs").locked);
}

TEST_F(Management, ForgedFieldsDoNothingAndTheFormComesBackWithoutASelection) {
    ASSERT_TRUE(open("ann"));
    auto f = shown("ann", faunex_path::MANAGE_FORM);
    // Counted beforehand because the fixture's own markers are still standing.
    const int marked = markers();
    // Well-formed names that point at a path of bob's. ann has no right to it, so neither the path
    // nor the markers may change and the form returns with nothing selected.
    for (const char* field : {"lock_path:bobs:bob:", "delete_path:bobs:bob:", "show_points:bobs:bob:",
                              "unused:bobs:bob:", "tl_paths:bobs:bob:"}) {
        SCOPED_TRACE(field);
        submit_form("ann", f->name, {{field, "x"}});
        EXPECT_FALSE(has_selection("ann"));
        EXPECT_TRUE(shown("ann", faunex_path::MANAGE_FORM));
    }
    EXPECT_TRUE(faunex_path::getpoints("bob", "bobs"));
    EXPECT_FALSE(faunex_path::path_data().users["bob"].paths.at("bobs").locked);
    EXPECT_EQ(markers(), marked);

    // ann's list has two rows, so 3 and 99 lie past the end; the others are zero, negative, empty
    // or no plain whole number.
    for (const char* value : {"CHG:x", "CHG:0", "CHG:99", "CHG:1e3", "CHG:-1", "DCL:3:4", ""}) {
        SCOPED_TRACE(value);
        submit_form("ann", f->name, {{"tl_paths:::", value}});
        EXPECT_FALSE(has_selection("ann"));
    }
    // Names not built like the form's are ignored; a name holding ":" cannot reach another path.
    w.capture().console.clear();
    // A valid name has exactly an action, a path and an owner, each closed by a colon. These have
    // a part too many, a missing last colon, no parts or an empty action.
    for (const char* field : {"lock_path:loop:ann:extra:", "lock_path:loop:ann", "lock_path", ":loop:ann:", "quit"})
        submit_form("ann", f->name, {{field, "x"}});
    EXPECT_FALSE(faunex_path::path_data().users["ann"].paths.at("loop").locked);
    EXPECT_FALSE(w.capture().has_console("FAUNEX: Got button click with id: lock_path"));

    // Control characters of a forged id do not forge console lines.
    submit_form("ann", f->name, {{"lo\nck\x1b:::", "x"}});
    // The newline and the escape byte, 27 in decimal, must come out as visible text.
    EXPECT_TRUE(w.capture().has_console("FAUNEX: Got button click with id: lo\\nck\\027"));
}

TEST_F(Management, ShowPointsTwiceAddsNoSecondMarkerAndClosingDoesNotReopen) {
    w.run(31);  // the markers of the marking are gone
    ASSERT_EQ(markers(), 0);
    ASSERT_TRUE(open("ann"));
    pick("ann", "loop (ann)");
    press_shown("ann", "show_points:loop:ann:");
    EXPECT_EQ(markers(), 2);
    press_shown("ann", "show_points:loop:ann:");
    EXPECT_EQ(markers(), 2);
    for (ObjectRef o : active_entities())
        if (o.entity_name() == faunex_path::MARKER_ENTITY) {
            Vec3 p = *o.get_pos();
            EXPECT_TRUE(p == (Vec3{1, 0, 1}) || p == (Vec3{2, 0, 1})) << printpos(p);
        }
    // A point in an area that is not loaded gets no marker.
    faunex_path::add_point("ann", "loop", {5000, 0, 5000});
    press_shown("ann", "show_points:loop:ann:");
    EXPECT_EQ(markers(), 2);

    auto f = shown("ann", faunex_path::MANAGE_FORM);
    // Earlier button clicks left console lines; without clearing them the last check could not
    // tell them from the closing.
    w.capture().console.clear();
    submit_form("ann", f->name, close_fields(f->form));
    EXPECT_FALSE(last_form("ann"));
    EXPECT_FALSE(console_has_part(w.capture(), "FAUNEX: Got button click with id: "));
}

}  // namespace
