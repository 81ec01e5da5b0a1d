// The clownfish: registration, its catch and its drop.

#include <gtest/gtest.h>

#include "animal_clownfish/animal_clownfish.hpp"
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

// One world serves all the checks, in order: first the log of loading, then the drop, then a catch
// in water.
TEST(Clownfish, LoadsWithItsLinesDropsAScaleAndAFishAndIsCaughtWithANet) {
    WorldSpec s;
    // Dependencies stand before the packages that need them, and the clownfish comes last.
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &animal_clownfish::package()};
    TestWorld w(s);
    std::vector<std::string> lines;
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: animal_clownfish", 0) == 0 || l.text == "\tadding animal clownfish")
            lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: animal_clownfish mod loading ...", "\tadding animal clownfish",
                                               "MOD: animal_clownfish mod       version 0.0.10 loaded"}));
    // Three equal results show that the drop doesn't depend on chance.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clownfish_drop(), (std::vector<std::string>{"zivovozivezidaz:scale_golden 1",
                                                              "zivovozivezidaz:fish_clownfish 1"}));

    w.area({-8, -8, -8}, {8, 8, 8});
    // Fills the lower half up to height 0 with water, so the fish at -2 is surrounded by it while
    // the player stands above at 1, about 3.6 away.
    w.fill({-8, -8, -8}, {8, 0, 8}, base::WATER_SOURCE);
    ObjectRef fish = add_entity({0, -2, 0}, animal_clownfish::CLOWNFISH);
    ASSERT_TRUE(faunex_mob(fish) && faunex_mob(fish)->dynamic_data->initialized);
    ObjectRef ann = w.player("ann", Vec3{0, 1, 2});
    // List slot 0 is wield index 1, so the net is in her hand.
    ann.inventory()->set_stack("main", 0, ItemStack(zivovozivezidaz::NET));
    ann.set_wield_index(1);
    run_callback("punch", [&] { player_punch(ann, fish); });
    // A catch turns the mob into its item and uses up the net. All three are checked because any
    // one could happen without the others.
    EXPECT_FALSE(fish.valid());
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack(animal_clownfish::CLOWNFISH)));
    EXPECT_FALSE(ann.inventory()->contains_item("main", ItemStack(zivovozivezidaz::NET)));
}

}  // namespace
