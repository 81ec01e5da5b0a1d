/*
 * Tests the frame around the settings tabs: the chat commands that open it, the tabs a player is
 * offered, the parsing of submitted fields and the submissions that are ignored. Most tests let
 * boss, who has faunexw_admin, and anna, who has not, join a world, send a chat line or fields and
 * then read the tab header from the form shown last. Players without that privilege lack the first
 * two tabs, so their visible tab numbers lie two below the real ones. The Stats tab depends on a
 * setting read at load, so tests that need it store the setting, restart the world and let both
 * players join again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/faunex.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "platform/chat.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

namespace {

using namespace faunex_settings;
using platform::Fields;
using Captions = std::vector<std::string>;

class SettingsFrame : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec(const std::filesystem::path& dir) {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &package()};
        s.world_dir = dir;
        return s;
    }
    // Must stay before world: members are initialised in the order of declaration and world takes
    // its path from here. In reverse, the world is destroyed before its directory.
    platform::testing::TempDir dir;
    platform::testing::TestWorld world{spec(dir.path())};

    void join_both() {
        world.player("boss", platform::Vec3{0, 0, 0});
        world.player("anna", platform::Vec3{1, 0, 0});
        platform::set_player_privs("boss", {"faunexw_admin", "interact"});
    }
    // Switches statistics on and starts again, as an admin would.
    void restart_with_statistics() {
        // The order counts: the setting is stored first because it takes effect at load, and the
        // players join again because the restart ends their sessions.
        faunex_set_world_setting("faunex_enable_statistics", true);
        world.restart();
        join_both();
    }
    // Tests compare this count before and after a submission to see that no form was shown.
    // last_form could not tell, as it would still return the older one.
    size_t forms_shown() { return world.capture().forms.size(); }
    // Gives nothing when the player's last form is not the settings form or has no tab header, so
    // callers assert a result before they read from it.
    static std::optional<platform::form::TabHeader> header_of(std::string_view player) {
        auto shown = platform::last_form(player);
        if (!shown || shown->name != formname) return std::nullopt;
        for (auto& e : shown->form.elements)
            if (auto* t = std::get_if<platform::form::TabHeader>(&e)) return *t;
        return std::nullopt;
    }
};

TEST_F(SettingsFrame, LoadLinesAndChatCommands) {
    EXPECT_TRUE(world.capture().has_log("MOD: faunex_settings mod loading ... "));
    EXPECT_TRUE(world.capture().has_log("MOD: faunex_settings mod           version 0.9.1 loaded"));
    for (const char* name : {"faunex", "faunex_settings"}) {
        const platform::ChatCommand* c = platform::registered_chatcommand(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->description, "show faunex settings");
        EXPECT_EQ(c->params, "");
        // No privilege is asked for, so other players can open the form too. What they see is
        // decided by the tabs offered to them.
        EXPECT_TRUE(c->privs.empty());
    }
}

TEST_F(SettingsFrame, TabHeadersByRoleAndStatisticsAtLoad) {
    struct Case {
        bool statistics;
        Captions admin, other;
    };
    // The row without statistics has to come first, because the restart in the loop switches them
    // on and nothing switches them off again.
    const Case cases[] = {
        {false, {"Known Mobs", "Settings", "Tools", "Info"}, {"Tools", "Info"}},
        {true, {"Known Mobs", "Settings", "Tools", "Stats", "Info"}, {"Tools", "Stats", "Info"}},
    };
    join_both();
    for (const Case& c : cases) {
        if (c.statistics) restart_with_statistics();
        platform::run_chat_line("boss", "/faunex");
        platform::run_chat_line("anna", "/faunex");
        auto boss = header_of("boss");
        auto anna = header_of("anna");
        ASSERT_TRUE(boss && anna) << c.statistics;
        EXPECT_EQ(boss->captions, c.admin) << c.statistics;
        EXPECT_EQ(anna->captions, c.other) << c.statistics;
        EXPECT_EQ(boss->name, "th_1_maintab");
        // The current tab is counted in what the player sees: 1 is Known Mobs for boss but Tools
        // for anna.
        EXPECT_EQ(boss->current, 1);
        EXPECT_EQ(anna->current, 1);
    }
}

// Builds its own world because the fixture's specification has no factions package.
TEST(SettingsFrameWithFactions, TheFactionsTabComesLast) {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &factions::package(), &faunex::package(),
                  &package()};
    s.conf["load_package_factions"] = "true";
    platform::testing::TestWorld world(s);
    world.player("boss", platform::Vec3{0, 0, 0});
    world.player("anna", platform::Vec3{1, 0, 0});
    platform::set_player_privs("boss", {"faunexw_admin"});
    const std::pair<const char*, Captions> cases[] = {
        {"boss", {"Known Mobs", "Settings", "Tools", "Info", "Factions"}},
        {"anna", {"Tools", "Info", "Factions"}},
    };
    for (const auto& [player, captions] : cases) {
        platform::run_chat_line(player, "/faunex");
        auto shown = platform::last_form(player);
        ASSERT_TRUE(shown);
        // Expects the tab header as the second element of the form. at() throws if the form is
        // shorter.
        auto* header = std::get_if<platform::form::TabHeader>(&shown->form.elements.at(1));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->captions, captions) << player;
    }
    // Without statistics the real tabs are Known Mobs, Settings, Tools, Info and Factions. The
    // third one visible to a player who is no admin is therefore real tab 5.
    EXPECT_EQ(real_tab_number(3, false), 5u);
}

TEST_F(SettingsFrame, VisibleTabsMapToRealTabs) {
    struct Case {
        bool statistics;
        bool admin;
        int64_t visible;
        std::optional<size_t> real;
    };
    // For an admin the visible and the real number agree. For others the real number is the
    // visible one plus two: 2 becomes 4, which is Info without statistics and Stats with them.
    // With statistics there are five tabs here, so a visible 4 would be 6 and has no result.
    const Case cases[] = {
        {false, true, 1, 1},   {false, true, 4, 4},  {false, true, 5, {}},  {false, true, 0, {}},
        {false, false, 1, 3},  {false, false, 2, 4}, {false, false, 3, {}}, {false, false, -1, {}},
        {true, true, 4, 4},    {true, true, 5, 5},   {true, false, 2, 4},   {true, false, 3, 5},
        {true, false, 4, {}},
    };
    // False comes first because restart_with_statistics cannot be undone within the test.
    for (bool statistics : {false, true}) {
        if (statistics) restart_with_statistics();
        for (const Case& c : cases)
            if (c.statistics == statistics) {
                EXPECT_EQ(real_tab_number(c.visible, c.admin), c.real)
                    << statistics << " " << c.admin << " " << c.visible;
            }
    }
    // A click on the second header entry of another player shows that tab.
    join_both();
    platform::run_chat_line("anna", "/faunex");
    ASSERT_TRUE(platform::submit_form("anna", formname, {{"th_1_maintab", "2"}}));
    ASSERT_TRUE(header_of("anna"));
    EXPECT_EQ(header_of("anna")->name, "th_2_maintab");
    EXPECT_EQ(header_of("anna")->current, 2);
}

TEST_F(SettingsFrame, SenderParsing) {
    struct Case {
        Fields fields;
        std::optional<std::string> type;
        int64_t tab;
        std::string name, value;
    };
    // The name is cut at its first two underscores into kind, tab and the rest, so later
    // underscores and a handle stay in the name: "btn_5_set_reputation:12" gives btn, 5 and
    // "set_reputation:12". Text fields ("te_") are no senders and are passed over even when they
    // come first.
    const Case cases[] = {
        {{{"btn_5_set_reputation:12", "set"}}, "btn", 5, "set_reputation:12", "set"},
        {{{"cb_2_disable_animal_spawning", "true"}}, "cb", 2, "disable_animal_spawning", "true"},
        {{{"tl_1_mobs", "DCL:3"}}, "tl", 1, "mobs", "DCL:3"},
        {{{"th_3_maintab", "1"}}, "th", 3, "maintab", "1"},
        {{{"te_factionname", "wolves"}, {"btn_5_create", "Create"}}, "btn", 5, "create", "Create"},
        // Several senders: the first in name order.
        {{{"cb_2_lifebar", "false"}, {"btn_2_x", "x"}}, "btn", 2, "x", "x"},
        {{{"te_factionname", "wolves"}}, std::nullopt, 0, "", ""},
        {{{"btn_1", "x"}}, std::nullopt, 0, "", ""},
        {{{"lbl_1_x", "x"}}, std::nullopt, 0, "", ""},
        {{{"quit", "true"}}, std::nullopt, 0, "", ""},
        {{}, std::nullopt, 0, "", ""},
        // A tab piece that is not a whole number: no sender.
        {{{"btn_x_init", "init"}}, std::nullopt, 0, "", ""},
        {{{"btn_1.5_init", "init"}}, std::nullopt, 0, "", ""},
        {{{"btn_1e0_init", "init"}}, std::nullopt, 0, "", ""},
        {{{"btn__init", "init"}}, std::nullopt, 0, "", ""},
    };
    for (const Case& c : cases) {
        // An empty map has no first entry to dereference, so it gets a name of its own for the
        // failure text.
        std::string shown = c.fields.empty() ? "<none>" : c.fields.begin()->first;
        auto s = get_sender_data(c.fields);
        // Has to stop the test on a mismatch, since the checks below read both optionals.
        ASSERT_EQ(s.has_value(), c.type.has_value()) << shown;
        if (!s) continue;
        EXPECT_EQ(s->type, *c.type) << shown;
        EXPECT_EQ(s->tab, c.tab) << shown;
        EXPECT_EQ(s->name, c.name) << shown;
        EXPECT_EQ(s->value, c.value) << shown;
    }
}

TEST_F(SettingsFrame, ChatCommandsOpenTheFirstTab) {
    join_both();
    platform::run_chat_line("anna", "/faunex_settings");
    const auto& chat = world.capture().chat;
    ASSERT_FALSE(chat.empty());
    EXPECT_EQ(chat.back().to, "anna");
    EXPECT_EQ(chat.back().text, "FAUNEX: >faunex_settings< is DEPRECATED use >faunex<");
    // The deprecated command prints its notice and still opens the form.
    ASSERT_TRUE(header_of("anna"));
    EXPECT_EQ(header_of("anna")->captions, (Captions{"Tools", "Info"}));
    // The foot of every tab names the framework's version.
    auto shown = platform::last_form("anna");
    EXPECT_EQ(shown->form.w, 8);
    EXPECT_EQ(shown->form.h, 9);
    bool version = false;
    for (auto& e : shown->form.elements)
        if (auto* l = std::get_if<platform::form::Label>(&e)) version |= l->text == "FAUNEX version: 2.3.6";
    EXPECT_TRUE(version);
    // Nobody connected under the name: nothing happens and nothing fails.
    size_t before = forms_shown();
    EXPECT_NO_THROW(platform::run_chat_line("ghost", "/faunex"));
    EXPECT_EQ(forms_shown(), before);
}

TEST_F(SettingsFrame, ForgedSubmissionsShowNothing) {
    join_both();
    // anna has two tabs, Tools and Info, so tab 3 is just past her last one. The other entries use
    // a tab that is zero, negative, fractional, no number at all or, with its twenty digits, too
    // large for int64_t.
    const std::vector<Fields> forged = {
        {{"btn_0_init", "init"}},  {{"btn_3_init", "init"}},     {{"btn_99_init", "init"}},
        {{"th_1_maintab", "9"}},   {{"th_1_maintab", "1.5"}},    {{"th_1_maintab", "x"}},
        {{"th_1_maintab", "-1"}},  {{"btn_x_init", "init"}},     {{"btn_1e0_init", "init"}},
        {{"quit", "true"}},        {{"btn_99999999999999999999_init", "init"}},
    };
    for (const Fields& f : forged) {
        size_t before = forms_shown();
        // The submission still counts as handled, because the form's name matches. A form of
        // another name is turned down with false at the end of this test.
        EXPECT_TRUE(platform::submit_form("anna", formname, f)) << f.begin()->first;
        EXPECT_EQ(forms_shown(), before) << f.begin()->first << "=" << f.begin()->second;
    }
    // Another player's tab 1 is never an admin tab.
    ASSERT_TRUE(platform::submit_form("anna", formname, {{"btn_1_init", "init"}}));
    EXPECT_EQ(header_of("anna")->captions.front(), "Tools");
    // Other forms are not taken.
    EXPECT_FALSE(handle_event(platform::get_player_by_name("anna"), "other_form", {{"btn_1_init", "init"}}));
}

TEST(SettingsContains, ByEquality) {
    const std::vector<std::string> list{"a", "b"};
    // A missing list counts as one without entries.
    EXPECT_FALSE(contains(nullptr, "a"));
    EXPECT_TRUE(contains(&list, "b"));
    EXPECT_FALSE(contains(&list, "c"));
    EXPECT_FALSE(contains(&list, ""));
}

}  // namespace
