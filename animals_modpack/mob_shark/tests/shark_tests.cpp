// The shark: registration, and no catching.

#include <gtest/gtest.h>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "mob_shark/mob_shark.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

TEST(Shark, LoadsWithItsLinesAndANetIsAnOrdinaryHit) {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &mob_shark::package()};
    TestWorld w(s);
    std::vector<std::string> lines;
    // The filter takes lines that start with the shark's prefix, plus the one tabbed line.
    // Comparing the whole vector then checks the order and also that no further line with that
    // prefix was logged.
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: mob_shark", 0) == 0 || l.text == "\tadding mob shark") lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: mob_shark loading ...", "\tadding mob shark",
                                               "MOD: mob_shark mod version 0.0.1 loaded"}));

    // Sand fills y -40 to -38 and water y -37 to -16, so the shark at y -30 has water on all
    // sides.
    w.area({-8, -40, -8}, {8, -16, 8});
    w.fill({-8, -40, -8}, {8, -38, 8}, base::SAND);
    w.fill({-8, -37, -8}, {8, -16, 8}, base::WATER_SOURCE);
    ObjectRef shark = add_entity({0, -30, 0}, mob_shark::SHARK);
    ASSERT_TRUE(faunex_mob(shark) && faunex_mob(shark)->dynamic_data->initialized);
    ObjectRef ann = w.player("ann", Vec3{0, -30, 2});
    ann.inventory()->set_stack("main", 0, ItemStack(zivovozivezidaz::NET));
    // The list slot is counted from 0 but the wield index from 1, so both lines mean the same
    // slot.
    ann.set_wield_index(1);
    double hp = shark.get_hp();
    run_callback("punch", [&] { player_punch(ann, shark); });
    EXPECT_TRUE(shark.valid());
    // A catch would take the shark out of the world. A valid shark with fewer hit points shows
    // that the punch was handled as damage.
    EXPECT_LT(shark.get_hp(), hp);
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack(zivovozivezidaz::NET))) << "the net is kept";
    // It fights back.
    EXPECT_EQ(faunex_mob(shark)->dynamic_data->combat->target, ann);
}

}  // namespace
