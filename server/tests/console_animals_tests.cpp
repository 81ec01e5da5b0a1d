// The animal packages through the console, as a player takes them.

#include <gtest/gtest.h>

#include <sstream>

#include "console.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"

namespace faunex_server {
namespace {

class ConsoleAnimals : public ::testing::Test {
protected:
    static platform::testing::WorldSpec flat_world() {
        platform::testing::WorldSpec spec;
        spec.packages = all_packages();
        spec.mapgen = "flat";  // dirt with grass at y = 8
        return spec;
    }
    std::string run(const std::string& line) {
        out.str("");
        console.execute(line);
        return out.str();
    }
    // The id of the first object of the type near a position, as :objects lists it.
    std::string object_id(const std::string& type, const std::string& where = "") {
        std::istringstream lines(run(":objects 6" + where));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, t;
            if (words >> id >> t && t == type) return id;
        }
        return "";
    }

    platform::testing::TestWorld world{flat_world()};
    std::ostringstream out;
    Console console{world.server(), out};
};

TEST_F(ConsoleAnimals, PlaceATrapAndPunchItBack) {
    run(":goto 0 9 -3");
    run(":give trap:undead");
    run(":wield trap:undead");
    EXPECT_NE(run(":place 0 8 0").find("Wielded item now: nothing"), std::string::npos) << out.str();
    std::string id = object_id("trap:undead_ent");
    ASSERT_FALSE(id.empty()) << run(":objects 6");
    EXPECT_NE(run(":punch " + id).find("removed"), std::string::npos) << out.str();
    EXPECT_EQ(run(":inv"), "main 1: trap:undead (wielded)\n");
    EXPECT_TRUE(object_id("trap:undead_ent").empty());
}

}  // namespace
}  // namespace faunex_server
