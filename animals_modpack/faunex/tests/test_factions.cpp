/*
 * Runs the faction support of mobs against a small world: a mob type that names two factions, a
 * placed or spawned mob that joins them, and a form in which its owner edits the memberships. The
 * fixture builds the world, and its helpers place a mob, open the form, read what the form shows
 * and submit its elements. A submission must carry the handle found in the element names of the
 * form shown last, so each test opens the form before it sends anything. The remaining tests cover
 * a world without the factions package, a restart, and saved faction fields of the wrong shape.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "factions/factions.hpp"
#include "faunex/factions.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "mob_fixture.hpp"
#include "platform/serialize.hpp"

using namespace faunex_test;

namespace {

using Strings = std::vector<std::string>;
const char* const FORM = faunex_factions::FORM_NAME;

mob_prototype herd_animal() {
    mob_prototype p = test_mob();
    p.states[1].chance = 0.0;
    p.factions = factions_section{{"animals", "grassland_animals"}};
    return p;
}

// The factions package goes in at index 3 of the package list, so mob_spec must deliver at least
// three packages or the insert position lies past the end. The package and the setting are added
// together; without them the same mob type runs with its factions section still filled in.
WorldSpec herd_spec(bool with_factions, const std::filesystem::path& dir = {}) {
    WorldSpec s = mob_spec({herd_animal()});
    if (with_factions) {
        s.packages.insert(s.packages.begin() + 3, &factions::package());
        s.conf["load_package_factions"] = "true";
    }
    s.world_dir = dir;
    return s;
}

bool has_hook(const mob_entity& m, std::string_view name) {
    return std::any_of(m.on_rightclick_hooks().begin(), m.on_rightclick_hooks().end(),
                       [&](const rightclick_hook* h) { return h->name == name; });
}

class FactionsTest : public ::testing::Test {
protected:
    // The world is built from dir.path(), which works because dir is declared before world and
    // members are initialised in declaration order. The meadow and the players live in setup() so
    // that a test can build them again after a restart.
    explicit FactionsTest(bool with_factions = true) : world(herd_spec(with_factions, dir.path())) { setup(); }
    void setup() {
        meadow(world);
        owner = world.player("owner", Vec3{0, 0, -4});
        other = world.player("other", Vec3{2, 0, -4});
    }
    // The owner places a mob with its item on the floor.
    mob_entity* place(V3i under = {0, -1, 0}) {
        ItemStack left = item_place(ItemStack("testmobs:critter"), owner, PointedThing::node(under, under + V3i{0, 1, 0}))
                             .value_or(ItemStack());
        EXPECT_TRUE(left.empty());
        // The search is centred on the node above the clicked one: under {4, -1, 0} looks around
        // {4, 0, 0} within 1. The first mob found is returned, so tests that place two mobs keep
        // them further apart; nullptr means that none appeared.
        for (ObjectRef o : get_objects_inside_radius((under + V3i{0, 1, 0}).to_vec(), 1))
            if (mob_entity* m = faunex_mob(o)) return m;
        return nullptr;
    }
    // Answers only while the factions form is the last form shown to the player. If another form,
    // such as the right-click menu, came later, the helpers built on this one see nothing.
    static std::optional<Form> form_of(std::string_view player) {
        auto shown = last_form(player);
        if (!shown || shown->name != FORM) return std::nullopt;
        return shown->form;
    }
    // The handle the shown form carries in its element names.
    static std::string handle_of(std::string_view player) {
        // Element names read "faunex_factions:element:handle", so the text after the last colon is
        // the handle. The first button supplies it; a form without buttons yields "" just like no
        // form.
        auto f = form_of(player);
        if (!f) return "";
        for (auto& e : f->elements)
            if (auto* b = std::get_if<form::Button>(&e)) return b->name.substr(b->name.rfind(':') + 1);
        return "";
    }
    // The list is found by a part of its name because the full name ends in a handle that changes.
    // An empty result can mean no form, no such list or a list without rows.
    static std::vector<std::string> list_items(std::string_view player, std::string_view list) {
        auto f = form_of(player);
        if (!f) return {};
        for (auto& e : f->elements)
            if (auto* t = std::get_if<form::TextList>(&e); t && t->name.find(list) != std::string::npos) return t->items;
        return {};
    }
    // What the form sends for one of its elements.
    bool send(std::string_view player, const std::string& element, const std::string& value,
              std::optional<std::string> handle = std::nullopt) {
        // Left out, the handle is read from the form shown last, so a row of sends works although
        // each handle serves once. An explicit "" is a given value and is sent as it stands, which
        // the forged submissions rely on.
        return submit_form(player, FORM,
                           {{"faunex_factions:" + element + ":" + handle.value_or(handle_of(player)), value}});
    }
    Strings of(mob_entity& m) { return factions::factions_of(m.object); }
    // The player right-clicks the mob for its "Factions" entry, picked from the mob's menu
    // when it offers more entries than one.
    void open_factions(mob_entity& m, ObjectRef player) {
        // With a single entry the right click leads straight to the form, and the check on the
        // menu name ends the helper. Otherwise the button labelled "Factions" is pressed on the
        // player's behalf.
        m.object.right_click(player);
        auto menu = last_form(player.player_name());
        if (!menu || menu->name != "faunex_rightclick:main") return;
        for (auto& e : menu->form.elements)
            if (auto* b = std::get_if<form::Button>(&e); b && b->label == "Factions")
                run_callback("menu", [&] { submit_form(player.player_name(), menu->name, press(menu->form, b->name)); });
    }

    // Must stay above world: it is created first and destroyed last, so the directory exists for
    // as long as the world does.
    TempDir dir;
    TestWorld world;
    ObjectRef owner, other;
};

class NoFactionsTest : public FactionsTest {
protected:
    NoFactionsTest() : FactionsTest(false) {}
};

// Without the package the save field is still written, as an empty text and not left out. The same
// text is among the restore cases at the end, where it has to load quietly.
TEST_F(NoFactionsTest, NoEntryAndAnEmptySaveField) {
    EXPECT_FALSE(faunex_rtd().factions_available);
    mob_entity* placed = place();
    mob_entity* wild = add_mob({3, 0, 3});
    ASSERT_TRUE(placed && wild);
    for (mob_entity* m : {placed, wild}) {
        EXPECT_FALSE(has_hook(*m, "factions"));
        auto saved = deserialize(m->get_staticdata());
        ASSERT_TRUE(saved && saved->is_table());
        EXPECT_EQ(saved->get_table()->get("factions"), Value(""));
    }
    EXPECT_FALSE(factions::faction_exists("animals"));
}

TEST_F(FactionsTest, TypesCreateTheirFactionsAndMobsJoinThem) {
    EXPECT_TRUE(faunex_rtd().factions_available);
    EXPECT_TRUE(factions::faction_exists("animals"));
    EXPECT_TRUE(factions::faction_exists("grassland_animals"));
    mob_entity* wild = add_mob({3, 0, 3});
    ASSERT_NE(wild, nullptr);
    EXPECT_EQ(of(*wild), (Strings{"animals", "grassland_animals"}));
    EXPECT_FALSE(has_hook(*wild, "factions")) << "a mob without an owner offers no form";
    // A placed mob is offered to its owner right after its placement.
    mob_entity* placed = place();
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(has_hook(*placed, "factions"));
    EXPECT_EQ(of(*placed), (Strings{"animals", "grassland_animals"}));

    // Also when the activation waits for the next step's budget.
    double limit = step_budget().limit_ms();
    // A budget of zero leaves the new mob uninitialised after its placement. The old limit has to
    // be back before the step, since that step is expected to finish the activation and still
    // offer the entry to the owner.
    step_budget().set_limit_ms(0);
    mob_entity* pending = place({4, -1, 0});
    ASSERT_NE(pending, nullptr);
    ASSERT_FALSE(pending->dynamic_data->initialized);
    step_budget().set_limit_ms(limit);
    world.step(0.1);
    ASSERT_TRUE(pending->dynamic_data->initialized);
    EXPECT_TRUE(has_hook(*pending, "factions"));
}

// Rows count from 1 in the order shown. The owner's list is grassland_animals, players, shepherds,
// so "CHG:3" picks shepherds; "players" is there without the test joining it. After the join the
// mob's list has three rows, and "CHG:2" picks grassland_animals.
TEST_F(FactionsTest, TheOwnerAddsAndRemovesMembershipsInTheForm) {
    ASSERT_TRUE(factions::create_faction("shepherds"));
    ASSERT_TRUE(factions::join_faction("shepherds", owner));
    ASSERT_TRUE(factions::join_faction("grassland_animals", owner));
    mob_entity* m = place();
    ASSERT_NE(m, nullptr);
    open_factions(*m, owner);
    EXPECT_EQ(list_items("owner", "tl_mob_factions"), (Strings{"animals", "grassland_animals"}));
    Strings mine = list_items("owner", "tl_owner_factions");
    EXPECT_EQ(mine, (Strings{"grassland_animals", "players", "shepherds"}));

    // Select "shepherds" in the owner's list and let the mob join it.
    ASSERT_TRUE(send("owner", "tl_owner_factions", "CHG:3"));
    ASSERT_TRUE(send("owner", "btn_add_mob_faction", "<-- Mob join faction"));
    EXPECT_EQ(of(*m), (Strings{"animals", "grassland_animals", "shepherds"}));
    EXPECT_EQ(list_items("owner", "tl_mob_factions"), (Strings{"animals", "grassland_animals", "shepherds"}));

    // Remove it from "grassland_animals", a faction the owner belongs to.
    ASSERT_TRUE(send("owner", "tl_mob_factions", "CHG:2"));
    ASSERT_TRUE(send("owner", "btn_drop_mob_faction", "Remove from faction"));
    EXPECT_EQ(of(*m), (Strings{"animals", "shepherds"}));

    // Not from "animals": the owner is no member.
    ASSERT_TRUE(send("owner", "tl_mob_factions", "CHG:1"));
    world.capture().clear();
    ASSERT_TRUE(send("owner", "btn_drop_mob_faction", "Remove from faction"));
    EXPECT_EQ(of(*m), (Strings{"animals", "shepherds"}));
    EXPECT_TRUE(world.capture().has_console(
        "FAUNEX Factions you're not member of animals so you can't remove a mob from it"));
}

TEST_F(FactionsTest, NothingSelectedRemovesNothing) {
    mob_entity* m = place();
    ASSERT_NE(m, nullptr);
    // A mob in no faction shows the placeholder row; selecting it selects nothing.
    for (const std::string& f : of(*m)) factions::leave_faction(f, m->object);
    open_factions(*m, owner);
    EXPECT_EQ(list_items("owner", "tl_mob_factions"), (Strings{"not member of any faction"}));
    // The first pass sends no list event, the second selects the placeholder row. Both must end in
    // the same message, so the placeholder text is never taken for a faction name.
    for (bool select_placeholder : {false, true}) {
        if (select_placeholder) {
            ASSERT_TRUE(send("owner", "tl_mob_factions", "CHG:1"));
        }
        world.capture().clear();
        ASSERT_TRUE(send("owner", "btn_drop_mob_faction", "Remove from faction"));
        EXPECT_TRUE(world.capture().has_console("FAUNEX Factions: trying to delete from faction but no faction selected"));
    }
    // Joining with no valid row selected changes nothing.
    ASSERT_TRUE(send("owner", "btn_add_mob_faction", "<-- Mob join faction"));
    EXPECT_TRUE(of(*m).empty());
}

TEST_F(FactionsTest, AnybodyElseIsSentAway) {
    mob_entity* m = place();
    ASSERT_NE(m, nullptr);
    open_factions(*m, other);
    auto f = form_of("other");
    ASSERT_TRUE(f);
    // The refusal form holds one label and no button, so it gives a stranger no handle to submit
    // with.
    ASSERT_EQ(f->elements.size(), 1u);
    EXPECT_EQ(std::get<form::Label>(f->elements[0]).text, "This is not your mob keep away!");
}

TEST_F(FactionsTest, ForgedSubmissionsDoNothing) {
    ASSERT_TRUE(factions::create_faction("shepherds"));
    ASSERT_TRUE(factions::join_faction("shepherds", owner));
    mob_entity* m = place();
    ASSERT_NE(m, nullptr);
    open_factions(*m, owner);
    std::string h = handle_of("owner");
    const Strings before = of(*m);
    auto shown_forms = [&] { return world.capture().forms.size(); };

    // Another player sends the owner's handle; the owner sends a handle that is no decimal.
    for (auto [player, handle] : {std::pair{"other", h}, {"owner", h + "x"}, {"owner", "1e1"}, {"owner", ""}}) {
        // The handler takes the form by its name, so send returns true even for a refused handle.
        // What shows the refusal is that no new form appears and the memberships stay the same;
        // "CHG:2" would have picked shepherds from the owner's two rows, players and shepherds.
        size_t n = shown_forms();
        ASSERT_TRUE(send(player, "tl_owner_factions", "CHG:2", handle));
        ASSERT_TRUE(send(player, "btn_add_mob_faction", "<-- Mob join faction", handle));
        EXPECT_EQ(shown_forms(), n) << player << " " << handle;
        EXPECT_EQ(of(*m), before);
    }
    // List events that name no row keep the selection as it was (none).
    for (const char* event : {"CHG:0", "CHG:99", "CHG:1e1", "x", "CHG:-1"}) {
        // These events travel with a current handle, so it is the row text alone that is turned
        // down: 0 and -1 lie below the first row, 99 beyond the last, and the other two are no
        // plain row numbers.
        ASSERT_TRUE(send("owner", "tl_owner_factions", event));
        ASSERT_TRUE(send("owner", "btn_add_mob_faction", "<-- Mob join faction"));
        EXPECT_EQ(of(*m), before) << event;
    }
    // A handle serves one submission.
    std::string used = handle_of("owner");
    // This first use selects shepherds and spends the handle. Were the handle accepted again, the
    // next submission would make the mob join, which the unchanged list rules out.
    ASSERT_TRUE(send("owner", "tl_owner_factions", "CHG:2", used));
    size_t n = shown_forms();
    ASSERT_TRUE(send("owner", "btn_add_mob_faction", "<-- Mob join faction", used));
    EXPECT_EQ(shown_forms(), n);
    EXPECT_EQ(of(*m), before);
    // Other forms are not taken.
    EXPECT_FALSE(faunex_factions::button_handler(owner, "another:form", {{"faunex_factions:x:" + used, ""}}));
}

TEST_F(FactionsTest, MembershipsSurviveARestart) {
    ASSERT_TRUE(factions::create_faction("shepherds"));
    mob_entity* m = place({2, -1, 2});
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(factions::join_faction("shepherds", m->object));
    // Saving comes before the restart, and setup() after it gives owner and other new references.
    // The mob is searched for again instead of using m. Only "shepherds" proves the restore, as
    // the type itself names the other two factions.
    world.server().save();
    world.restart();
    setup();
    mob_entity* back = nullptr;
    for (ObjectRef o : get_objects_inside_radius({2, 0, 2}, 1.5))
        if (mob_entity* mob = faunex_mob(o)) back = mob;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(of(*back), (Strings{"animals", "grassland_animals", "shepherds"}));
    EXPECT_TRUE(has_hook(*back, "factions"));
}

TEST_F(FactionsTest, ASaveFieldThatIsNoListOfTextsRestoresNone) {
    ASSERT_TRUE(factions::create_faction("shepherds"));
    struct Case {
        Value factions;
        bool restored;
    };
    // A list is taken whole or not at all: the text next to the number 5 is not restored either. A
    // table with named keys and a bare number are refused in the same way.
    const Case cases[] = {
        {Value(Table::list({"shepherds"})), true},
        {Value(""), false},
        {Value(Table::list({"shepherds", 5})), false},
        {Value(Table{{"name", "shepherds"}}), false},
        {Value(7), false},
    };
    double x = -6;
    for (const Case& c : cases) {
        Value saved(Table{{"version", 3}, {"state", "default"}, {"factions", c.factions}});
        world.capture().clear();
        // Five mobs share one world, so x moves on by 2.5 for each, from -3.5 to 6.5.
        mob_entity* m = add_mob({x += 2.5, 0, 4}, "testmobs:critter", serialize(saved));
        ASSERT_NE(m, nullptr);
        Strings expected{"animals", "grassland_animals"};
        if (c.restored) expected.push_back("shepherds");
        EXPECT_EQ(of(*m), expected) << dump(c.factions);
        // An empty text means no memberships and is no error, so three of the five cases must log
        // the complaint, once each. The type's own two factions are joined whatever the field
        // holds.
        bool malformed = !c.restored && !c.factions.is_string();
        EXPECT_EQ(world.capture().count_log("not a list of texts"), malformed ? 1u : 0u) << dump(c.factions);
    }
}

}  // namespace
