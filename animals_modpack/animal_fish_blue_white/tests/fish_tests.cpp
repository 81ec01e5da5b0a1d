// The blue-white fish: registration, and its swim to a fishing float.

#include <gtest/gtest.h>

#include "animal_fish_blue_white/animal_fish_blue_white.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"

#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

// A float of a fishing package: it lies still in the water.
const Package& fishing_stand_in() {
    static const Package p{"fishing", {}, {}, [] {
        EntityDef d;
        d.name = animal_fish_blue_white::FLOAT_ENTITY;
        d.factory = [] { return std::make_unique<EntityScript>(); };
        register_entity(d);
    }};
    return p;
}

// A pond in a stone basin: sand at y -12, water up to y 0, 17 nodes across.
void basin(TestWorld& w) {
    w.area({-12, -16, -12}, {12, 4, 12});
    w.fill({-12, -16, -12}, {12, 0, 12}, base::STONE);
    w.fill({-8, -12, -8}, {8, -12, 8}, base::SAND);
    w.fill({-8, -11, -8}, {8, 0, 8}, base::WATER_SOURCE);
}

WorldSpec fish_spec() {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &fishing_stand_in(), &animal_fish_blue_white::package()};
    return s;
}

TEST(BlueWhiteFish, LoadsWithItsLines) {
    TestWorld w(fish_spec());
    std::vector<std::string> lines;
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: animal_fish_blue_white", 0) == 0 || l.text == "\tadding mob fish_blue_white")
            lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: animal_fish_blue_white loading ...", "\tadding mob fish_blue_white",
                                               "MOD: animal_fish_blue_white mod version 0.1.0 loaded"}));
}

TEST(BlueWhiteFish, SwimsToAFloatAndLeavesIt) {
    TestWorld w(fish_spec());
    basin(w);
    mob_entity* fish = faunex_mob(add_entity({-4, -6, 0}, animal_fish_blue_white::FISH));
    ASSERT_NE(fish, nullptr);
    ObjectRef bobber = add_entity({4, -2, 0}, animal_fish_blue_white::FLOAT_ENTITY);
    bool hungry = false;
    double nearest = 1e9;
    for (int i = 0; i < 20000 && !(hungry && nearest < 1.5); ++i) {
        w.step(0.1);
        if (fish->dynamic_data->state->current->name == "RSVD_hunger") hungry = true;
        if (hungry) nearest = std::min(nearest, fish->object.get_pos()->distance(*bobber.get_pos()));
    }
    EXPECT_TRUE(hungry) << "it goes for the float within 15 nodes";
    EXPECT_LT(nearest, 1.5);
    // On arrival it returns to its default state; the float stays, for the next fish too.
    for (int i = 0; i < 400 && fish->dynamic_data->state->current->name == "RSVD_hunger"; ++i) w.step(0.1);
    EXPECT_EQ(fish->dynamic_data->state->current->name, "default");
    EXPECT_TRUE(bobber.valid()) << "the float stays";
}

}  // namespace
