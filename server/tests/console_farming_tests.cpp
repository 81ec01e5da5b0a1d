// The farming road through the console, as a player takes it.

#include <gtest/gtest.h>

#include <sstream>

#include "console.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"

namespace faunex_server {
namespace {

TEST(ConsoleFarming, TillPlantGrowHarvestCraftAndCook) {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.mapgen = "flat";  // dirt with grass at y = 8
    platform::testing::TestWorld world(spec);
    std::ostringstream out;
    Console console(world.server(), out);
    auto run = [&](const std::string& line) {
        out.str("");
        console.execute(line);
        return out.str();
    };
    auto count = [&](const std::string& item) {
        int n = 0;
        for (auto& s : console.player().inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    };

    run(":goto 0 9 -3");
    // Water beside the field: dig a hole and empty a bucket into it.
    run(":dig 2 8 0");
    run(":give bucket:bucket_water");
    run(":wield bucket:bucket_water");
    run(":place 2 7 0");
    ASSERT_NE(run(":node 2 8 0").find("base:water_source"), std::string::npos) << out.str();

    run(":give farming:hoe_wood");
    run(":give farming:seed_wheat 4");
    // Clear what grows on the field (young trees, sunflowers), then till it.
    for (int x = -1; x <= 1; x += 2)
        for (int z = 0; z <= 1; ++z) run(":dig " + std::to_string(x) + " 9 " + std::to_string(z));
    run(":wield farming:hoe_wood");
    for (int x = -1; x <= 1; x += 2)
        for (int z = 0; z <= 1; ++z) run(":use " + std::to_string(x) + " 8 " + std::to_string(z));
    ASSERT_NE(run(":node -1 8 0").find("farming:soil"), std::string::npos) << out.str();
    run(":wield farming:seed_wheat");
    for (int x = -1; x <= 1; x += 2)
        for (int z = 0; z <= 1; ++z) run(":place " + std::to_string(x) + " 8 " + std::to_string(z));
    ASSERT_NE(run(":node -1 9 0").find("farming:wheat_1"), std::string::npos) << out.str();
    EXPECT_EQ(count("farming:seed_wheat"), 0);

    // Days pass; the soil turns wet beside the water and the wheat ripens in daylight.
    auto all_ripe = [&] {
        for (int x = -1; x <= 1; x += 2)
            for (int z = 0; z <= 1; ++z)
                if (run(":node " + std::to_string(x) + " 9 " + std::to_string(z)).find("farming:wheat_8") ==
                    std::string::npos)
                    return false;
        return true;
    };
    run(":time 0.3");
    for (int day = 0; day < 12 && !all_ripe(); ++day) run(":step 1200");
    ASSERT_NE(run(":node -1 8 0").find("farming:soil_wet"), std::string::npos) << out.str();
    for (int x = -1; x <= 1; x += 2)
        for (int z = 0; z <= 1; ++z) {
            std::string at = std::to_string(x) + " 9 " + std::to_string(z);
            ASSERT_NE(run(":node " + at).find("farming:wheat_8"), std::string::npos) << at << ": " << out.str();
            run(":dig " + at);
        }
    EXPECT_GE(count("farming:wheat"), 4);
    EXPECT_GE(count("farming:seed_wheat"), 4);

    run(":craft farming:flour");
    EXPECT_EQ(count("farming:flour"), 1) << out.str();
    run(":cook farming:flour");
    EXPECT_EQ(count("farming:bread"), 1) << out.str();
}

}  // namespace
}  // namespace faunex_server
