// The rat: registration and its definition.

#include <gtest/gtest.h>

#include "animal_rat/animal_rat.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

TEST(Rat, LoadsWithItsLinesAndLivesInForestsAndDarkPlaces) {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &animal_rat::package()};
    TestWorld w(s);
    // The log also holds the lines of the other five packages, so only the two "MOD: animal_rat"
    // lines and the exact "\tadding rat" line are kept. What remains can then be compared as one
    // ordered list.
    std::vector<std::string> lines;
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: animal_rat", 0) == 0 || l.text == "\tadding rat") lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: animal_rat loading ...", "\tadding rat",
                                               "MOD: animal_rat mod             version 0.0.11 loaded"}));
    auto rat = faunex_get_mob_definition(animal_rat::RAT);
    ASSERT_TRUE(rat.has_value());
    EXPECT_EQ(registered_item(animal_rat::RAT)->description, "Rat (Animals)");
    EXPECT_TRUE(rat->generic.kill_result.empty() && !rat->generic.kill_result_fn) << "a rat gives nothing";
    // The count is asserted, not just expected, because the next two checks read index 1. A failed
    // ASSERT leaves the test before that read could go past the end.
    ASSERT_EQ(rat->spawning.primary_algorithms.size(), 2u);
    EXPECT_EQ(rat->spawning.primary_algorithms[1].algorithm, "shadows_spawner");
    EXPECT_EQ(rat->spawning.primary_algorithms[1].respawndelay, 120);
    // Its dark-place spawners are set up.
    bool spawner = false;
    // rfind with position 0 matches only at the start of the name, so an entity counts whatever
    // follows "animal_rat:rat_spawner".
    for (const std::string& name : registered_entity_names()) spawner |= name.rfind("animal_rat:rat_spawner", 0) == 0;
    EXPECT_TRUE(spawner);
}

}  // namespace
