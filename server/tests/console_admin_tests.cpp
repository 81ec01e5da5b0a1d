// The admin road through the console: a mob spawned, counted and dumped, the mob tools, the
// mob type disabled in the settings form and standing as its placeholder after a restart;
// and the same commands refused to a joined player without privileges.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "console.hpp"
#include "factions/factions.hpp"
#include "faunex/entity.hpp"
#include "faunex/utils/settings.hpp"
#include "packages.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

const std::string MOB = "animal_chicken:chicken";

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class ConsoleAdmin : public ::testing::Test {
protected:
    // A new flat world (dirt with grass at y = 8) whose settings file, written before its
    // first start, switches mob spawning off: the only mobs are those the admin puts there.
    static platform::testing::WorldSpec spec(const std::filesystem::path& dir, bool factions) {
        std::ofstream(dir / "faunex_settings.conf") << "{faunex_disable_animal_spawning = true}\n";
        platform::testing::WorldSpec s;
        s.packages = all_packages();
        s.mapgen = "flat";
        s.world_dir = dir;
        if (factions) s.conf["load_package_factions"] = "true";
        return s;
    }
    explicit ConsoleAdmin(bool factions = false) : world(spec(dir.path(), factions)) { open(); }
    void open() { console = std::make_unique<Console>(world.server(), out); }
    void restart() {
        console.reset();
        world.restart();
        open();
    }
    // Runs a line; what the console printed, with the server console lines it caused.
    std::string run(const std::string& line) {
        out.str("");
        world.capture().console.clear();
        console->execute(line);
        std::string all = out.str();
        for (const std::string& l : world.capture().console) all += l + "\n";
        transcript += "> " + line + "\n" + all;
        return all;
    }
    std::vector<std::string> console_lines(const std::string& line) {
        run(line);
        return world.capture().console;
    }
    // The ids of the objects of a type, as :objects lists them.
    std::vector<std::string> ids_of(const std::string& type) {
        std::istringstream lines(run(":objects 40"));
        std::vector<std::string> ids;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id, t;
            if (words >> id >> t && t == type) ids.push_back(id);
        }
        return ids;
    }

    platform::testing::TempDir dir;
    platform::testing::TestWorld world;
    std::ostringstream out;
    std::unique_ptr<Console> console;
    std::string transcript;
};

// The count's line: the calves, and the mobs map generation put there (a house's trader).
std::string count_line(size_t calves) {
    size_t n = calves;
    for (platform::ObjectRef o : platform::active_entities())
        if (auto* m = o.entity_as<mob_entity>(); m && m->data && !m->data->is_named(MOB)) ++n;
    return "Active mobs: " + std::to_string(n);
}

TEST_F(ConsoleAdmin, SpawnCountDumpDisableAndTheRefusals) {
    run(":goto 6 9 -6");
    std::string spawned = run("/spawnmob " + MOB + " 10,9,-3");
    EXPECT_TRUE(has(spawned, "name: admin param: \"" + MOB + " 10,9,-3\"")) << transcript;
    EXPECT_TRUE(has(run(":objects 40"), " " + MOB + " (10,9,-3)")) << transcript;
    EXPECT_TRUE(has(run("/faunex_count"), count_line(1))) << transcript;

    run("/mob_add_tools");
    EXPECT_EQ(run(":inv"),
              "main 1: zivovozivezidaz:lasso 10 (wielded)\n"
              "main 2: zivovozivezidaz:lasso 10\n"
              "main 3: zivovozivezidaz:net 10\n"
              "main 4: zivovozivezidaz:net 10\n"
              "main 5: zivovozivezidaz:scissors\n"
              "main 6: vessels:drinking_glass 10\n")
        << transcript;

    // The dump: rows 1 to 4, 11, 12 and 14 to 21, every label padded to 29.
    std::vector<std::string> ids = ids_of(MOB);
    ASSERT_EQ(ids.size(), 1u) << transcript;
    std::vector<std::string> dump = console_lines(":rightclick " + ids[0]);
    const std::vector<std::string> labels{"Absolute spawntime:", "Current state:", "Current movgen:",
                                          "Time to state change:", "Current environmental state:", "Can fly:",
                                          "Current accel:", "Current speed:", "Spawnpoint:", "Spawner:",
                                          "Current pos:", "Predicted pos:", "Predicted state:"};
    ASSERT_EQ(dump.size(), labels.size() + 1) << transcript;
    EXPECT_TRUE(std::regex_match(dump[0], std::regex("FAUNEX: chicken \\S+ is alive for [0-9.]+ seconds"))) << dump[0];
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(dump[i + 1].substr(0, 9 + 29), "FAUNEX: \t" + platform::fixed_width(labels[i], 29)) << dump[i + 1];
    EXPECT_EQ(dump[3], "FAUNEX: \t" + platform::fixed_width("Current movgen:", 29) + "none");
    EXPECT_EQ(dump[9], "FAUNEX: \t" + platform::fixed_width("Spawnpoint:", 29) + "(10,9,-3)");

    // A new player holding nothing: the admin commands are refused before they run.
    run(":join bob");
    for (const std::string& command :
         {"/spawnmob " + MOB + " 1,9,1", std::string("/listactivemobs"), std::string("/listdefinedmobs"),
          std::string("/mob_add_tools"), std::string("/listspawners")}) {
        std::string said = run(":as bob " + command);
        EXPECT_TRUE(has(said, "[to bob] You don't have permission to run this command (missing privileges: "
                              "faunexw_admin)"))
            << said;
        EXPECT_FALSE(has(said, "name: bob")) << "no echo: " << said;
        EXPECT_FALSE(has(said, "1: chicken")) << said;
    }
    EXPECT_EQ(run(":as bob :inv"), "The inventory is empty.\n");
    EXPECT_TRUE(has(run(":as bob /faunex_version"), "[to bob] FAUNEX version: 2.3.6")) << transcript;
    EXPECT_TRUE(has(run(":as bob /faunex_count"), "[to bob] " + count_line(1))) << transcript;
    run(":as bob /faunex");
    std::string bobs_form = run(":as bob :form");
    EXPECT_TRUE(has(bobs_form, "faunex_settings")) << bobs_form;
    EXPECT_TRUE(has(bobs_form, "btn_1_pathmaker_tool")) << "Tools first: " << bobs_form;
    EXPECT_FALSE(has(bobs_form, "tl_1_mobs")) << bobs_form;
    std::string clicked = run(":as bob :rightclick " + ids[0]);
    EXPECT_FALSE(has(clicked, "FAUNEX: ")) << "no dump: " << clicked;
    EXPECT_FALSE(has(clicked, "Show debuginfo")) << clicked;
    EXPECT_FALSE(has(run(":as bob :form"), "Show debuginfo"));

    // Disabled in the settings form: red at once, stored, a placeholder after the restart.
    run("/faunex");
    std::string form = run(":form");
    std::smatch entry;
    ASSERT_TRUE(std::regex_search(form, entry, std::regex("\n  ([0-9]+): #00FF00" + MOB + "\n"))) << form;
    int index = std::stoi(entry[1]);
    ASSERT_GT(index, 0) << form;
    run(":submit faunex_settings tl_1_mobs=DCL:" + std::to_string(index));
    EXPECT_TRUE(has(run(":form"), "#FF0000" + MOB)) << transcript;
    EXPECT_EQ(faunex_get_world_setting("faunex_blacklist"),
              platform::Value(platform::serialize(platform::Value(platform::Table::list({MOB})))));
    run(":save");
    restart();
    run(":step 1");  // the blocks around the admin load
    ids = ids_of(MOB);
    ASSERT_EQ(ids.size(), 1u) << "the mob is still there" << transcript;
    EXPECT_TRUE(has(run("/faunex_count"), count_line(0))) << "as its placeholder" << transcript;
    EXPECT_TRUE(has(run("/listdefinedmobs"), "FAUNEX: " + MOB + " ")) << transcript;
}

class ConsoleAdminFactions : public ConsoleAdmin {
protected:
    ConsoleAdminFactions() : ConsoleAdmin(true) {}
    // The name of the first element of the player's last form that begins with the text.
    static std::string element(const std::string& player, const std::string& prefix) {
        auto shown = platform::last_form(player);
        if (!shown) return "";
        for (auto& e : shown->form.elements)
            if (std::string name = platform::element_name(e); name.starts_with(prefix)) return name;
        return "";
    }
    // The caption of the tab the player was shown last, "" when it was no settings tab.
    static std::string tab_shown(const std::string& player) {
        auto shown = platform::last_form(player);
        if (!shown || shown->name != "faunex_settings") return "";
        for (auto& e : shown->form.elements)
            if (auto* t = std::get_if<platform::form::TabHeader>(&e))
                return platform::form_unescape(t->captions[size_t(t->current - 1)]);
        return "";
    }
    static std::string faunexrightclick_button(const std::string& player, const std::string& caption) {
        auto shown = platform::last_form(player);
        if (!shown || shown->name != "faunex_rightclick:main") return "";
        for (auto& e : shown->form.elements)
            if (auto* b = std::get_if<platform::form::Button>(&e); b && platform::form_unescape(b->label) == caption)
                return b->name;
        return "";
    }
};

// Forged submissions, one table: who sends which fields, drawn how. None changes a setting,
// the blacklist, a faction or a reputation, shows an admin tab or writes a dump. The same
// fields from an admin act.
TEST_F(ConsoleAdminFactions, ForgedSubmissionsChangeNothingAndTheAdminsFieldsAct) {
    run(":goto 6 9 -6");
    run(":join bob");
    run(":join carl");
    // A chicken the admin placed offers two entries: "Show debuginfo" and "Factions".
    run(":give " + MOB);
    run(":wield " + MOB);
    run(":place 10 8 -3");
    std::vector<std::string> ids = ids_of(MOB);
    ASSERT_EQ(ids.size(), 1u) << transcript;
    run("/faunex");
    run(":submit faunex_settings th_1_maintab=5");
    ASSERT_EQ(tab_shown("admin"), "Factions") << transcript;
    run(":submit faunex_settings " + element("admin", "btn_5_create:") + " te_factionname=hens");
    ASSERT_TRUE(factions::is_faction_admin("hens", "admin")) << transcript;
    // The rows of the faction lists, in the listed order (the game's other mob types enrol
    // theirs too).
    const std::vector<std::string> listed = factions::list_factions();
    auto row_of = [&listed](const std::string& faction) {
        auto at = std::find(listed.begin(), listed.end(), faction);
        EXPECT_NE(at, listed.end()) << faction;
        return std::to_string(at - listed.begin() + 1);
    };
    for (const char* f : {"animals", "grassland_animals", "hens", "players"}) row_of(f);
    const std::string settings = ":submit faunex_settings ";

    struct Row {
        const char* what;
        std::string who;
        std::function<void()> draw;   // what the sender was shown before
        std::function<std::string()> fields;
    };
    auto nothing = [] {};
    auto fixed = [](std::string f) { return [f] { return f; }; };
    // The factions tab of a player, "animals" selected, then "grassland_animals" as the other.
    auto two_factions_selected = [&](const std::string& who, int tab) {
        return [this, who, tab, settings, row_of] {
            run(":as " + who + " " + settings + "th_1_maintab=" + std::to_string(tab));
            std::string t = std::to_string(tab);
            run(":as " + who + " " + settings + element(who, "tl_" + t + "_available_factions:") + "=CHG:" +
                row_of("animals"));
            run(":as " + who + " " + settings + element(who, "tl_" + t + "_faction_reputation:") + "=CHG:" +
                row_of("grassland_animals"));
        };
    };
    std::string admins_menu_button;
    const Row forged[] = {
        {"no admin, a list event", "bob", nothing, fixed("tl_1_mobs=DCL:1")},
        {"no admin, a switch", "bob", nothing, fixed("cb_2_lifebar=false")},
        {"revoked after drawing, a list event", "carl",
         [&] {
             run("/grant carl faunexw_admin");
             run(":as carl /faunex");
             ASSERT_EQ(tab_shown("carl"), "Known Mobs");
             run("/revoke carl faunexw_admin");
         },
         fixed("tl_1_mobs=DCL:1")},
        {"revoked after drawing, a switch", "carl",
         [&] {
             run("/grant carl faunexw_admin");
             run(":as carl " + settings + "th_1_maintab=2");
             ASSERT_EQ(tab_shown("carl"), "Settings");
             run("/revoke carl faunexw_admin");
         },
         fixed("cb_2_lifebar=false")},
        {"another player's menu handle", "bob",
         [&] {
             run(":rightclick " + ids[0]);
             admins_menu_button = faunexrightclick_button("admin", "Show debuginfo");
             ASSERT_FALSE(admins_menu_button.empty()) << transcript;
         },
         [&] { return admins_menu_button + "=Show"; }},
        {"a menu handle redeemed already", "admin",
         [&] {
             run(":rightclick " + ids[0]);
             admins_menu_button = faunexrightclick_button("admin", "Show debuginfo");
             EXPECT_TRUE(has(run(":submit faunex_rightclick:main " + admins_menu_button), "FAUNEX: chicken "));
         },
         [&] { return admins_menu_button + "=Show"; }},
        {"set without faction_admin", "bob", two_factions_selected("bob", 3),
         [&] { return element("bob", "btn_3_set_reputation:") + "=set te_baserep=7"; }},
    };
    auto menu_form = [](const Row& r) { return std::string(r.what).find("menu") != std::string::npos; };
    const platform::Value blacklist_before = faunex_get_world_setting("faunex_blacklist");
    for (const Row& r : forged) {
        r.draw();
        std::string form = menu_form(r) ? ":submit faunex_rightclick:main " : settings;
        std::string said = run(":as " + r.who + " " + form + r.fields());
        EXPECT_EQ(faunex_get_world_setting("faunex_blacklist"), blacklist_before) << r.what;
        EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), platform::Value(true)) << r.what;
        EXPECT_EQ(factions::read_base_reputation("grassland_animals", "animals"), 0) << r.what;
        EXPECT_EQ(factions::read_base_reputation("animals", "grassland_animals"), 0) << r.what;
        EXPECT_FALSE(has(said, "FAUNEX: chicken ")) << r.what << ": no dump\n" << said;
        EXPECT_NE(tab_shown(r.who), "Known Mobs") << r.what;
        EXPECT_NE(tab_shown(r.who), "Settings") << r.what;
    }

    // One factions drawing submitted twice: the second finds fresh selections.
    run(":submit faunex_settings th_1_maintab=5");
    run(settings + element("admin", "tl_5_available_factions:") + "=CHG:" + row_of("hens"));
    std::string invite = element("admin", "btn_5_invite:");
    run(settings + invite + " te_inviteename=bob");
    EXPECT_TRUE(factions::is_invited("hens", "bob")) << transcript;
    run(settings + invite + "=Invite te_inviteename=carl");
    EXPECT_FALSE(factions::is_invited("hens", "carl")) << transcript;
    EXPECT_TRUE(has(run(":form"), "No faction selected to invite to")) << transcript;

    // The same fields from an admin act.
    two_factions_selected("admin", 5)();
    run(settings + element("admin", "btn_5_set_reputation:") + " te_baserep=7");
    EXPECT_EQ(factions::read_base_reputation("grassland_animals", "animals"), 7) << transcript;
    run(settings + "tl_1_mobs=DCL:1");
    EXPECT_NE(faunex_get_world_setting("faunex_blacklist"), blacklist_before) << transcript;
    run(settings + "cb_2_lifebar=false");
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), platform::Value(false)) << transcript;
    run(":rightclick " + ids[0]);
    std::string dumped = run(":submit faunex_rightclick:main " + faunexrightclick_button("admin", "Show debuginfo"));
    EXPECT_TRUE(has(dumped, "FAUNEX: chicken ")) << transcript;
}

}  // namespace
}  // namespace faunex_server
