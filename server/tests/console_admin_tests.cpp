// The admin road through the console: a mob spawned, counted and dumped, the mob tools, the
// mob type disabled in the settings form and standing as its placeholder after a restart;
// and the same commands refused to a joined player without privileges.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "console.hpp"
#include "packages.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

const std::string MOB = testing::CALF;

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class ConsoleAdmin : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec(const std::filesystem::path& dir) {
        platform::testing::WorldSpec s;
        s.packages = testing::packages_without_farm_animals();  // the mob counts are the scene's own
        s.packages.push_back(&testing::mob_package());
        s.mapgen = "flat";  // dirt with grass at y = 8
        s.world_dir = dir;
        return s;
    }
    ConsoleAdmin() : world(spec(dir.path())) { open(); }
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

TEST_F(ConsoleAdmin, SpawnCountDumpDisableAndTheRefusals) {
    run(":goto 6 9 -6");
    std::string spawned = run("/spawnmob " + MOB + " 10,9,-3");
    EXPECT_TRUE(has(spawned, "name: admin param: \"" + MOB + " 10,9,-3\"")) << transcript;
    EXPECT_TRUE(has(run(":objects 40"), " " + MOB + " (10,9,-3)")) << transcript;
    EXPECT_TRUE(has(run("/faunex_count"), "Active mobs: 1")) << transcript;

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
    EXPECT_TRUE(std::regex_match(dump[0], std::regex("FAUNEX: calf \\S+ is alive for [0-9.]+ seconds"))) << dump[0];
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
        EXPECT_FALSE(has(said, "1: calf")) << said;
    }
    EXPECT_EQ(run(":as bob :inv"), "The inventory is empty.\n");
    EXPECT_TRUE(has(run(":as bob /faunex_version"), "[to bob] FAUNEX version: 2.3.6")) << transcript;
    EXPECT_TRUE(has(run(":as bob /faunex_count"), "[to bob] Active mobs: 1")) << transcript;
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
    run(":save");
    restart();
    run(":step 1");  // the blocks around the admin load
    ids = ids_of(MOB);
    ASSERT_EQ(ids.size(), 1u) << "the mob is still there" << transcript;
    EXPECT_TRUE(has(run("/faunex_count"), "Active mobs: 0")) << "as its placeholder" << transcript;
    EXPECT_TRUE(has(run("/listdefinedmobs"), "FAUNEX: " + MOB + " ")) << transcript;
}

}  // namespace
}  // namespace faunex_server
