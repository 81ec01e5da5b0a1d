// The archer: its registration, and whom it shoots at.

#include <gtest/gtest.h>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/faunex.hpp"
#include "faunex/fighting.hpp"
#include "mob_archer/mob_archer.hpp"
#include "platform/testing.hpp"
#include "projectiles/projectiles.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

WorldSpec archer_spec() {
    WorldSpec s;
    s.packages = {&base::package(),        &dye::package(),        &wool::package(), &faunex::package(),
                  &zivovozivezidaz::package(), &projectiles::package(), &mob_archer::package()};
    return s;
}

class ArcherTest : public ::testing::Test {
protected:
    // ann stands 8 nodes from an archer at the origin, inside its shooting range, so being spared
    // cannot be put down to distance.
    ArcherTest() {
        w.area({-24, -2, -24}, {24, 8, 24});
        w.fill({-24, -1, -24}, {24, -1, 24}, base::STONE);
        ann = w.player("ann", Vec3{0, 0, -8});
    }

    // An archer placed by the player on the floor at x, z.
    mob_entity* place(ObjectRef owner, int x, int z) {
        // The item is used on the floor node at y -1 and the mob appears above it. The search
        // radius of 0.6 keeps out neighbours placed 8 nodes away; null means that no mob was found
        // there.
        item_place(ItemStack(mob_archer::ARCHER), owner, PointedThing::node({x, -1, z}, {x, 0, z}));
        for (ObjectRef o : get_objects_inside_radius(Vec3{double(x), 0.5, double(z)}, 0.6))
            if (mob_entity* m = faunex_mob(o)) return m;
        return nullptr;
    }

    // Looks at the target itself, unlike fighting::is_fighting; the combat data may be absent, so
    // it is tested first.
    static bool fights(mob_entity& m, ObjectRef target) {
        return m.dynamic_data->combat && m.dynamic_data->combat->target == target;
    }

    // Declared before ann so that the world exists before she joins and outlives her handle.
    TestWorld w{archer_spec()};
    ObjectRef ann;
};

TEST_F(ArcherTest, LoadsWithItsLines) {
    std::vector<std::string> lines;
    // rfind with position 0 matches only at the start of the text. The tabbed line lacks that
    // prefix and is matched whole.
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: mob_archer", 0) == 0 || l.text == "\tadding mob archer") lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: mob_archer mod loading ...", "\tadding mob archer",
                                               "MOD: mob_archer mod                version 0.0.5 loaded"}));
    ASSERT_TRUE(faunex_is_known_mob(mob_archer::ARCHER));
    ASSERT_NE(registered_item(mob_archer::ARCHER), nullptr);
    EXPECT_EQ(registered_item(mob_archer::ARCHER)->description, "Archer");
}

TEST_F(ArcherTest, ShootsAtOtherPlayersAndTheirHirelingsButNeverAtItsOwnersSide) {
    mob_entity* archer = place(ann, 0, 0);
    mob_entity* second = place(ann, 8, 0);
    ASSERT_TRUE(archer && second);
    EXPECT_EQ(archer->dynamic_data->spawning->spawner, "ann");
    ObjectRef a = archer->object, b = second->object;
    // Its owner and her other archer stand within its range for half a minute: no fight.
    for (int i = 0; i < 300; ++i) {
        w.step(0.1);
        // Asserted after every step, since a fight that began and ended between two checks would
        // otherwise go unseen.
        ASSERT_FALSE(fighting::is_fighting(*archer)) << "step " << i;
        ASSERT_FALSE(fighting::is_fighting(*second)) << "step " << i;
    }
    EXPECT_EQ(ann.get_hp(), 20);

    // Another player 8 nodes off is shot at.
    ObjectRef bob = w.player("bob", Vec3{0, 0, 8});
    double bob_hp = bob.get_hp();
    bool targeted = false;
    // Gives the archer up to 10 seconds and stops at the first change in health. The flag
    // accumulates because the target may be dropped again before the loop ends.
    for (int i = 0; i < 100 && bob.get_hp() == bob_hp; ++i) {
        w.step(0.1);
        targeted = targeted || fights(*archer, bob);
        ASSERT_FALSE(fights(*archer, ann) || fights(*second, ann) || fights(*archer, b) || fights(*second, a));
    }
    EXPECT_TRUE(targeted);
    EXPECT_LT(bob.get_hp(), bob_hp) << "arrows hit";

    // A hireling of another player is a target too.
    w.server().leave_player("bob");
    mob_entity* bobs = nullptr;
    {
        // carl stands about 28 nodes from the first archer, beyond its range of 17, and leaves
        // once his archer is placed, so the hireling is what remains to be fought.
        ObjectRef carl = w.player("carl", Vec3{20, 0, 20});
        bobs = place(carl, -8, 0);
        ASSERT_NE(bobs, nullptr);
        w.server().leave_player("carl");
    }
    ObjectRef foreign = bobs->object;
    bool fought = false;
    for (int i = 0; i < 200 && !fought; ++i) {
        w.step(0.1);
        fought = fights(*archer, foreign);
    }
    EXPECT_TRUE(fought);
}

TEST_F(ArcherTest, AContractTakesItBackIntoItsItem) {
    mob_entity* archer = place(ann, 0, 0);
    ASSERT_NE(archer, nullptr);
    // The handle is taken before the punch because it can still be asked whether the object exists
    // once the mob is gone.
    ObjectRef body = archer->object;
    ann.inventory()->set_stack("main", 0, ItemStack(std::string(zivovozivezidaz::CONTRACT) + " 2"));
    ann.set_wield_index(1);
    run_callback("punch", [&] { player_punch(ann, body); });
    EXPECT_FALSE(body.valid());
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack(mob_archer::ARCHER)));
    // A stack of one is written without a count, so the bare name proves that exactly one of the
    // two contracts was taken.
    EXPECT_EQ(ann.get_wielded_item().to_string(), zivovozivezidaz::CONTRACT) << "one contract used";
}

}  // namespace
