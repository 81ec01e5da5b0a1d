// The Factions tab against the factions stand-in.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/faunex.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "platform/chat.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

namespace {

using namespace faunex_settings;
using platform::Fields;
namespace form = platform::form;

// This number goes into the element names that the fixture sends. submit() calls the tab's handler
// directly, so it need not match the visible position, which is 3 for fred in
// ThroughTheSettingsForm.
constexpr int TAB = 6;

// The factions package is listed either way. What differs is the conf entry load_package_factions,
// which FactionsTabWithoutPackage leaves unset.
platform::testing::WorldSpec spec(bool with_factions, bool singleplayer = false) {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(), &dye::package(),      &wool::package(),
                  &faunex::package(), &factions::package(), &package()};
    if (with_factions) s.conf["load_package_factions"] = "true";
    if (singleplayer) s.conf["singleplayer"] = "true";
    return s;
}

// Drives the Factions tab by calling its handler directly and keeps the form last shown to each
// player. The tab's buttons and lists carry a changing part after a colon, as in
// "btn_6_invite:<handle>", so a test cannot write such a name down. It draws first, looks the name
// up by its prefix in that drawing and sends it back, which in turn produces the next drawing.
class FactionsTab : public ::testing::Test {
public:  // the cases' steps call the helpers
    // The default argument lets gtest construct the fixture without arguments, while the derived
    // fixture passes false.
    explicit FactionsTab(bool with_factions = true) : world(spec(with_factions)) {
        world.player("fred", platform::Vec3{0, 0, 0});   // faction admin
        world.player("ulla", platform::Vec3{1, 0, 0});   // faction user
        world.player("anna", platform::Vec3{-1, 0, 0});  // neither
        platform::set_player_privs("fred", {"faction_admin", "interact"});
        platform::set_player_privs("ulla", {"faction_user", "interact"});
    }

    // Delivers fields to the tab as the settings form does; the tab drawn afterwards.
    platform::Form submit(const std::string& player, const Fields& fields) {
        // Parsing yields the sending element's kind, tab, name and value. The player, the form
        // name and the full fields are filled in by hand below, because the handler is called
        // without the settings form in between.
        std::optional<sender_data> s = get_sender_data(fields);
        EXPECT_TRUE(s);
        if (!s) return {};
        s->player = platform::get_player_by_name(player);
        s->formname = formname;
        s->fields = fields;
        handle_factions_tab(*s);
        auto shown = platform::last_form(player);
        EXPECT_TRUE(shown && shown->name == formname);
        // Replaces the player's earlier drawing, so a test that wants to send an older element
        // name has to copy it before the next submit.
        drawn[player] = shown ? shown->form : platform::Form{};
        return drawn[player];
    }
    // A click on the tab header carries no handle, so the tab starts with nothing selected. Tests
    // use this to drop the selections of earlier steps.
    platform::Form draw(const std::string& player) { return submit(player, {{header(), "6"}}); }
    static std::string header() { return "th_" + std::to_string(TAB) + "_maintab"; }

    // The element of the player's last drawing whose name begins with the kind and action.
    std::string element(const std::string& player, const std::string& kind, const std::string& action) {
        // The colon closes the action's name, so a longer action that begins with the same letters
        // does not match. For player fred and action invite the prefix is "btn_6_invite:".
        std::string prefix = kind + "_" + std::to_string(TAB) + "_" + action + ":";
        for (auto& e : drawn[player].elements)
            if (std::string name = platform::element_name(e); name.starts_with(prefix)) return name;
        // An empty result means the element was not offered, which the rights test uses as its
        // check. A player without a drawing gets the same result, since drawn[player] then creates
        // an empty form.
        return "";
    }
    platform::Form press(const std::string& player, const std::string& action, const Fields& texts = {}) {
        std::string b = element(player, "btn", action);
        // This check does not stop the test: with a missing button the fields are still submitted,
        // under an empty name.
        EXPECT_FALSE(b.empty()) << player << " " << action;
        Fields f = texts;
        f[b] = action;
        return submit(player, f);
    }
    // Rows count from 1. "CHG:2" is a single click on the second row, "DCL:2" a double click on
    // it.
    platform::Form pick(const std::string& player, const std::string& list, int index, bool dcl = false) {
        return submit(player, {{element(player, "tl", list), (dcl ? "DCL:" : "CHG:") + std::to_string(index)}});
    }
    static std::vector<std::string> labels(const platform::Form& f) {
        std::vector<std::string> out;
        for (auto& e : f.elements)
            if (auto* l = std::get_if<form::Label>(&e)) out.push_back(l->text);
        return out;
    }
    // The message at the foot of the tab, as written into the form; "" for none.
    static std::string message(const platform::Form& f) {
        // Takes away the labels that belong to the tab itself and returns the last one left over.
        // A new fixed label on the tab has to be added to this list, or it would be taken for a
        // message. The text stays escaped, so tests compare it with form_escape of what they
        // expect.
        auto l = labels(f);
        for (const char* fixed : {"Available factions:", "Base reputation:", "New Baserep:"})
            std::erase(l, std::string(fixed));
        std::erase_if(l, [](const std::string& s) { return s.starts_with("FAUNEX version: "); });
        return l.empty() ? "" : l.back();
    }
    // Matches on "_<action>:" and not on the tab number, so it also works for the form drawn as
    // tab 3. The pointer leads into the form passed in and is void once that form is replaced, for
    // example by the next submit for the same player.
    static const form::TextList* list(const platform::Form& f, const std::string& action) {
        for (auto& e : f.elements)
            if (auto* t = std::get_if<form::TextList>(&e);
                t && t->name.starts_with("tl_") && t->name.find("_" + action + ":") != std::string::npos)
                return t;
        return nullptr;
    }
    // Text fields are compared by their whole name, since names such as "te_baserep" have neither
    // a tab number nor a handle.
    static const form::Field* text_field(const platform::Form& f, const std::string& name) {
        for (auto& e : f.elements)
            if (auto* t = std::get_if<form::Field>(&e); t && t->name == name) return t;
        return nullptr;
    }
    // Selects a faction by name in the first list of the player's drawing.
    void select_faction(const std::string& player, const std::string& name, const std::string& which = "available_factions") {
        // Relies on the tab listing factions in the order of list_factions(). With players and
        // wolves in it, "wolves" is at index 1 and so becomes row 2.
        auto names = factions::list_factions();
        auto it = std::find(names.begin(), names.end(), name);
        // A failed ASSERT leaves this helper but not the calling test, which then goes on without
        // the selection.
        ASSERT_NE(it, names.end()) << name;
        pick(player, which, int(it - names.begin()) + 1);
    }

    platform::testing::TestWorld world;
    // The form last shown to each player, keyed by player name. The element lookups and the list
    // checks read from here.
    std::map<std::string, platform::Form> drawn;
};

// Runs the tab's actions through one table in a single world and checks the message each leaves,
// then the state that the successful ones produced. The successful cases expect an empty message.
TEST_F(FactionsTab, MessagesOfTheActions) {
    ASSERT_TRUE(factions::create_faction("wolves"));
    struct Case {
        const char* what;
        std::string player;
        std::function<void(FactionsTab&)> before;  // selections, drawn by the player first
        std::string action;
        Fields texts;
        std::string expected;
    };
    auto none = [](FactionsTab&) {};
    auto players_selected = [](FactionsTab& t) { t.select_faction("fred", "players"); };
    // The order matters: the reputation list stays empty until a faction is selected in the first
    // list. The second pick uses the drawing that the first one produced.
    auto wolves_then_players = [](FactionsTab& t) {
        t.select_faction("fred", "wolves");
        t.select_faction("fred", "players", "faction_reputation");
    };
    // The cases build on each other and must keep their order. "created" makes bears with fred as
    // its admin, and the invite cases after it select bears. "set" is the one reputation case that
    // succeeds and leaves the -5 checked after the loop.
    const Case cases[] = {
        {"empty name", "fred", none, "create", {{"te_factionname", ""}}, "Refusing to create faction with no name!"},
        {"exists", "fred", none, "create", {{"te_factionname", "wolves"}}, "Faction \"wolves\" already exists"},
        {"refused name", "fred", none, "create", {{"te_factionname", std::string(65, 'x')}},
         "Failed to add faction \"" + std::string(65, 'x') + "\""},
        {"created", "fred", none, "create", {{"te_factionname", "bears"}}, ""},
        {"no faction", "fred", none, "invite", {{"te_inviteename", "anna"}}, "No faction selected to invite to"},
        {"not its admin", "ulla", [](FactionsTab& t) { t.select_faction("ulla", "wolves"); }, "invite",
         {{"te_inviteename", "anna"}}, "Not allowed to invite for faction wolves"},
        {"nobody", "fred", [](FactionsTab& t) { t.select_faction("fred", "bears"); }, "invite",
         {{"te_inviteename", ""}}, "You can't invite nobody!"},
        {"no field", "fred", [](FactionsTab& t) { t.select_faction("fred", "bears"); }, "invite", {},
         "You can't invite nobody!"},
        {"a member already", "fred", [](FactionsTab& t) { t.select_faction("fred", "bears"); }, "invite",
         {{"te_inviteename", "fred"}}, "Failed to invite \"fred\""},
        {"invited", "fred", [](FactionsTab& t) { t.select_faction("fred", "bears"); }, "invite",
         {{"te_inviteename", "anna"}}, ""},
        {"nothing selected", "fred", none, "set_reputation", {{"te_baserep", "3"}},
         "Can't set base reputation of faction to itself!"},
        {"itself", "fred",
         [](FactionsTab& t) {
             // The reputation list also offers the faction selected in the first list, so choosing
             // wolves twice is possible and has to be refused by the action.
             t.select_faction("fred", "wolves");
             t.select_faction("fred", "wolves", "faction_reputation");
         },
         "set_reputation", {{"te_baserep", "3"}}, "Can't set base reputation of faction to itself!"},
        {"one selected", "fred", players_selected, "set_reputation", {{"te_baserep", "3"}},
         "Only one faction selected or no value given!"},
        {"no value", "fred", wolves_then_players, "set_reputation", {{"te_baserep", ""}},
         "Only one faction selected or no value given!"},
        {"not a number", "fred", wolves_then_players, "set_reputation", {{"te_baserep", "0x10"}},
         "Only one faction selected or no value given!"},
        {"infinite", "fred", wolves_then_players, "set_reputation", {{"te_baserep", "1e999"}},
         "Only one faction selected or no value given!"},
        {"set", "fred", wolves_then_players, "set_reputation", {{"te_baserep", " -5 "}}, ""},
    };
    for (const Case& c : cases) {
        // Starts each case from a drawing without selections, so that a faction picked in the
        // previous case cannot carry over.
        draw(c.player);
        c.before(*this);
        platform::Form f = press(c.player, c.action, c.texts);
        EXPECT_EQ(message(f), platform::form_escape(c.expected)) << c.what;
    }
    // Creating bears through the tab made its creator both a member and an admin. This is also why
    // inviting fred to bears failed above.
    EXPECT_TRUE(factions::is_faction_member("bears", platform::get_player_by_name("fred")));
    EXPECT_TRUE(factions::is_faction_admin("bears", "fred"));
    EXPECT_TRUE(factions::is_invited("bears", "anna"));
    // Set and listed in one direction: the reputation row's faction toward the selected one.
    EXPECT_EQ(factions::read_base_reputation("players", "wolves"), -5);
    // The opposite direction was not written and still reads 0, so a swap of the two arguments
    // would show up here.
    EXPECT_EQ(factions::read_base_reputation("wolves", "players"), 0);
    draw("fred");
    select_faction("fred", "wolves");
    select_faction("fred", "players", "faction_reputation");
    const auto* reps = list(drawn["fred"], "faction_reputation");
    ASSERT_TRUE(reps);
    // Seen from wolves, the row of players reads (-5) in red, and those of bears and wolves read
    // (0) without colour. The colour code stands outside form_escape because it is markup of the
    // list and not part of the text.
    std::vector<std::string> want;
    for (const std::string& n : factions::list_factions())
        want.push_back(n == "players" ? "#FF0000" + platform::form_escape("(-5) players")
                                      : platform::form_escape("(0) " + n));
    EXPECT_EQ(reps->items, want) << "a reputation of 0 has no colour";
    // The field comes prefilled with the reputation stored for the two selected factions. The
    // input " -5 " was therefore stored as a number without its blanks.
    EXPECT_EQ(text_field(drawn["fred"], "te_baserep")->text, "-5");
    EXPECT_EQ(list(drawn["fred"], "available_factions")->selected, 3) << "bears, players, wolves";
}

TEST_F(FactionsTab, RightsAreCheckedAtSubmission) {
    ASSERT_TRUE(factions::create_faction("wolves"));
    // With fred an admin of wolves, the refusal of his invite further down comes from the missing
    // privilege and not from his standing in the faction.
    ASSERT_TRUE(factions::make_faction_admin("wolves", "fred", true));
    // What each player is offered.
    draw("fred");
    draw("ulla");
    draw("anna");
    // faction_admin brings all four buttons and faction_user brings invite but not create. Without
    // either, not even the field for a new faction's name is drawn.
    for (const char* b : {"delete", "create", "invite", "set_reputation"}) EXPECT_NE(element("fred", "btn", b), "") << b;
    EXPECT_EQ(element("ulla", "btn", "create"), "");
    EXPECT_NE(element("ulla", "btn", "invite"), "");
    EXPECT_EQ(element("anna", "btn", "invite"), "");
    EXPECT_EQ(text_field(drawn["anna"], "te_factionname"), nullptr);

    // A drawing from fred's rights, submitted after they were taken away.
    std::string wolves_row = "CHG:" + std::to_string(2);  // players, wolves
    submit("fred", {{element("fred", "tl", "available_factions"), wolves_row}});
    // After these two clicks wolves is selected in the first list and players in the second. A set
    // that went through would thus write 7 from players toward wolves, the pair read at the end of
    // this block.
    submit("fred", {{element("fred", "tl", "faction_reputation"), "CHG:1"}});
    // The three submissions are put together while fred still has his privileges, because the
    // names have to come from a drawing that offered the buttons.
    Fields create{{element("fred", "btn", "create"), "Create"}, {"te_factionname", "bears"}};
    Fields invite{{element("fred", "btn", "invite"), "Invite"}, {"te_inviteename", "anna"}};
    Fields set{{element("fred", "btn", "set_reputation"), "set"}, {"te_baserep", "7"}};
    platform::set_player_privs("fred", {"interact"});
    for (const Fields& f : {create, invite, set}) {
        platform::Form shown = submit("fred", f);
        // The message stays empty as well: a player without the right does not even get an error
        // text such as "No faction selected to invite to".
        EXPECT_EQ(message(shown), "") << f.begin()->first;
    }
    EXPECT_FALSE(factions::faction_exists("bears"));
    EXPECT_FALSE(factions::is_invited("wolves", "anna"));
    EXPECT_EQ(factions::read_base_reputation("players", "wolves"), 0);

    // A faction user invites, but neither creates nor sets; forged buttons from anybody else
    // change nothing either.
    platform::set_player_privs("ulla", {"faction_user"});
    draw("ulla");
    for (const std::string& who : {std::string("ulla"), std::string("anna")}) {
        draw(who);
        // The handle 99999 is made up, and the reputation button below has none at all. Neither
        // name was taken from a drawing of these players.
        submit(who, {{"btn_6_create:99999", "Create"}, {"te_factionname", "bears"}});
        submit(who, {{"btn_6_set_reputation", "set"}, {"te_baserep", "7"}});
    }
    EXPECT_FALSE(factions::faction_exists("bears"));
    EXPECT_EQ(factions::read_base_reputation("players", "wolves"), 0);
}

TEST_F(FactionsTab, OneDrawingServesOneEventAndNamesHoldWhenTheListChanges) {
    ASSERT_TRUE(factions::create_faction("wolves"));
    ASSERT_TRUE(factions::make_faction_admin("wolves", "fred", true));
    draw("fred");
    select_faction("fred", "wolves");
    // Copied before the list changes, so that the name still belongs to the drawing in which
    // wolves was row 2.
    std::string invite = element("fred", "btn", "invite");
    // A faction created meanwhile comes before "wolves" in the list.
    ASSERT_TRUE(factions::create_faction("aardvarks"));
    // The list is now aardvarks, players, wolves. A selection remembered as row 2 would invite
    // anna to players, which is why that faction is checked below too.
    submit("fred", {{invite, "Invite"}, {"te_inviteename", "anna"}});
    EXPECT_TRUE(factions::is_invited("wolves", "anna"));
    EXPECT_FALSE(factions::is_invited("aardvarks", "anna"));
    EXPECT_FALSE(factions::is_invited("players", "anna"));
    EXPECT_EQ(list(drawn["fred"], "available_factions")->selected, 3) << "still wolves";
    // The same drawing submitted again finds no record: fresh selections.
    platform::Form again = submit("fred", {{invite, "Invite"}, {"te_inviteename", "ulla"}});
    // The first submission used up the drawing's record. Had it still been valid, ulla would now
    // be invited to wolves.
    EXPECT_EQ(message(again), "No faction selected to invite to");
    EXPECT_FALSE(factions::is_invited("wolves", "ulla"));
    // Another player's handle is no record for this one.
    draw("fred");
    select_faction("fred", "wolves");
    // anna needs the privilege here. Without it her submission would end at the rights check and
    // say nothing about whose handle it was.
    platform::set_player_privs("anna", {"faction_admin"});
    submit("anna", {{element("fred", "btn", "invite"), "Invite"}, {"te_inviteename", "ulla"}});
    EXPECT_EQ(message(drawn["anna"]), "No faction selected to invite to");
    EXPECT_FALSE(factions::is_invited("wolves", "ulla"));
    // List events that are no entry: "INV" keeps the selection, a row beyond the list clears it.
    draw("fred");
    select_faction("fred", "wolves");
    // None of these parses as a click on a row: a word instead of a number, no kind of event, and
    // one piece too many. wolves stays selected as row 3. The list's name is looked up anew in
    // each round because each submission redraws the tab.
    for (const char* event : {"DCL:x", "1.5", "DCL:1:2"}) {
        submit("fred", {{element("fred", "tl", "available_factions"), event}});
        EXPECT_EQ(list(drawn["fred"], "available_factions")->selected, 3) << event;
    }
    // The event is well formed but the list has three rows, so the selection falls back to 0,
    // meaning none.
    submit("fred", {{element("fred", "tl", "available_factions"), "CHG:9"}});
    EXPECT_EQ(list(drawn["fred"], "available_factions")->selected, 0);
    EXPECT_TRUE(list(drawn["fred"], "faction_reputation")->items.empty()) << "empty until a faction is selected";
}

TEST_F(FactionsTab, NamesAreEscapedInListsAndLabels) {
    // Commas, semicolons and brackets separate elements and items in a form's text, so an
    // unescaped name would break up the list or the label it stands in.
    const std::string odd = "a,b[c];d]";
    ASSERT_TRUE(factions::create_faction(odd));
    ASSERT_TRUE(factions::make_faction_admin(odd, "fred", true));
    // Written from the odd faction toward players, so its row appears once players is selected.
    // Being above 0, the value is shown in green.
    ASSERT_TRUE(factions::write_base_reputation(odd, "players", 2));
    draw("fred");
    EXPECT_EQ(list(drawn["fred"], "available_factions")->items,
              (std::vector<std::string>{platform::form_escape(odd), "players"}));
    select_faction("fred", "players");
    EXPECT_EQ(list(drawn["fred"], "faction_reputation")->items[0], "#00FF00" + platform::form_escape("(2) " + odd));
    platform::Form f = press("fred", "create", {{"te_factionname", odd}});
    EXPECT_EQ(message(f), platform::form_escape("Faction \"" + odd + "\" already exists"));
    draw("ulla");
    select_faction("ulla", odd);
    f = press("ulla", "invite", {{"te_inviteename", "anna"}});
    EXPECT_EQ(message(f), platform::form_escape("Not allowed to invite for faction " + odd));
    // Makes sure that escaping changes this text at all. Otherwise the comparison before it would
    // also hold for a tab that does not escape.
    EXPECT_NE(message(f), "Not allowed to invite for faction " + odd);
}

// The tab in the settings form: every player's last tab, reached by its visible number.
TEST_F(FactionsTab, ThroughTheSettingsForm) {
    // fred has no faunexw_admin privilege, so his tabs are Tools, Info and Factions, and the value
    // "3" opens the last of them.
    platform::run_callback("open", [] { platform::submit_form("fred", formname, {{"th_1_maintab", "3"}}); });
    auto shown = platform::last_form("fred");
    ASSERT_TRUE(shown && shown->name == formname);
    // The button's handle exists only in the drawn form, so its full name has to be read from
    // there before it can be pressed.
    std::string create;
    for (auto& e : shown->form.elements)
        if (auto* b = std::get_if<form::Button>(&e); b && b->name.starts_with("btn_3_create:")) create = b->name;
    ASSERT_FALSE(create.empty());
    platform::run_callback("create", [&] {
        platform::submit_form("fred", formname, {{create, "Create"}, {"te_factionname", "hens"}});
    });
    EXPECT_TRUE(factions::is_faction_admin("hens", "fred"));
    shown = platform::last_form("fred");
    ASSERT_TRUE(shown);
    EXPECT_EQ(list(shown->form, "available_factions")->items, (std::vector<std::string>{"hens", "players"}));
}

// The same players and helpers in a world where the factions package is not switched on.
class FactionsTabWithoutPackage : public FactionsTab {
protected:
    FactionsTabWithoutPackage() : FactionsTab(false) {}
};

TEST_F(FactionsTabWithoutPackage, NoFactionsListed) {
    draw("fred");
    EXPECT_EQ(list(drawn["fred"], "available_factions")->items, std::vector<std::string>{"no factions available"});
    // Row 1 is the placeholder text and not a faction, so clicking it selects nothing and the
    // invite reports just that.
    pick("fred", "available_factions", 1);
    EXPECT_EQ(message(press("fred", "invite", {{"te_inviteename", "anna"}})), "No faction selected to invite to");
}

// anna is given no faction privilege here, so being in single-player mode is what lets her create.
// The button's name has no handle, and the creation still goes through.
TEST(FactionsTabSinglePlayer, EveryPlayerMayCreate) {
    platform::testing::TestWorld w(spec(true, true));
    w.player("anna", platform::Vec3{0, 0, 0});
    auto s = get_sender_data({{"btn_6_create", "Create"}, {"te_factionname", "hens"}});
    ASSERT_TRUE(s);
    s->player = platform::get_player_by_name("anna");
    s->fields = {{"btn_6_create", "Create"}, {"te_factionname", "hens"}};
    handle_factions_tab(*s);
    EXPECT_TRUE(factions::faction_exists("hens"));
    EXPECT_TRUE(factions::is_faction_admin("hens", "anna"));
}

}  // namespace
