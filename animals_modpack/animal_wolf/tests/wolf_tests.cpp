// The wolves: registration and base reputation, the wolf's attack, the tamed wolf's owner.

#include <gtest/gtest.h>

#include "animal_wolf/animal_wolf.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "factions/factions.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/fighting.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

// The factions package is in the list in both cases; the load_package_factions setting is what
// turns it on. A directory is passed only by the test that restarts its world and needs the saved
// state.
WorldSpec wolf_spec(bool with_factions = false, std::filesystem::path dir = {}) {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &factions::package(), &animal_wolf::package()};
    if (with_factions) s.conf["load_package_factions"] = "true";
    s.world_dir = std::move(dir);
    return s;
}

// The grass lies at y = -1, so mobs and players placed at y = 0 stand on it. It is called again
// after each restart or unload to bring the area back.
void meadow(TestWorld& w) {
    w.area({-24, -2, -24}, {24, 8, 24});
    w.fill({-24, -1, -24}, {24, -1, 24}, base::DIRT_WITH_GRASS);
}

// A second mob of the type records a failure but does not stop the search, and the later one is
// returned. With none the result is null, so callers assert on it.
mob_entity* only(std::string_view type) {
    mob_entity* found = nullptr;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == type && !o.removal_pending()) {
            EXPECT_EQ(found, nullptr) << "one " << type;
            found = faunex_mob(o);
        }
    return found;
}

// The target is a variant that may hold no object. That case and a missing movement record both
// give an invalid reference, so callers can compare or test the result directly.
ObjectRef target_of(mob_entity& m) {
    const auto& mv = m.dynamic_data->movement;
    const ObjectRef* t = mv ? std::get_if<ObjectRef>(&mv->target) : nullptr;
    return t ? *t : ObjectRef{};
}

TEST(Wolf, LoadsWithTheMobWolfLineAndWritesItsBaseReputationOnlyWithTheFactionPackage) {
    for (bool with : {false, true}) {
        SCOPED_TRACE(with ? "with factions" : "without factions");
        TestWorld w(wolf_spec(with));
        std::vector<std::string> lines;
        for (auto& l : w.capture().log)
            if (l.text.rfind("MOD: mob_wolf", 0) == 0 || l.text.rfind("MOD: animal_wolf", 0) == 0 ||
                l.text.rfind("\tadding mob", 0) == 0)
                lines.push_back(l.text);
        EXPECT_EQ(lines, (std::vector<std::string>{"MOD: mob_wolf loading ...", "\tadding mob wolf",
                                                   "\tadding mob tamed_wolf",
                                                   "MOD: animal_wolf mod            version 0.0.17 loaded"}));
        // Without the factions package no reputation is written, and the value reads as 0.
        EXPECT_EQ(factions::read_base_reputation("wolfs", "players"), with ? -25 : 0);
        EXPECT_TRUE(faunex_is_known_mob(animal_wolf::WOLF) && faunex_is_known_mob(animal_wolf::TAMED_WOLF));
    }
}

TEST(Wolf, AttacksAPlayerWithinFiveAtItsFirstAttentionRun) {
    for (bool with : {false, true}) {
        SCOPED_TRACE(with ? "with factions" : "without factions");
        TestWorld w(wolf_spec(with));
        meadow(w);
        mob_entity* wolf = faunex_mob(add_entity({0, 0, 0}, animal_wolf::WOLF));
        ASSERT_NE(wolf, nullptr);
        // A second with nobody near shows that the wolf does not fight on its own, so the fight
        // below must come from ann, who joins 4 nodes away, inside the hearing distance of 5.
        w.run(1);
        ASSERT_FALSE(fighting::is_fighting(*wolf));
        ObjectRef ann = w.player("ann", Vec3{0, 0, 4});
        // The loop below needs both conditions: game time must have moved on since ann joined, and
        // current_dtime must be back at 0, which marks a tick just done. Checking earlier could
        // look at a wolf that has not yet noticed her.
        double first_tick = get_gametime();
        while (wolf->current_dtime > 0 || get_gametime() == first_tick) w.step(0.05);  // up to its next tick
        EXPECT_TRUE(fighting::is_fighting(*wolf));
        EXPECT_EQ(wolf->dynamic_data->combat->target, ann);
        EXPECT_EQ(wolf->dynamic_data->state->current->name, "combat");
    }
}

TEST(TamedWolf, AnOwnerlessTamedWolfGoesAtTheFirstTickAfter30Seconds) {
    TestWorld w(wolf_spec());
    meadow(w);
    ObjectRef wolf = add_entity({0, 0, 0}, animal_wolf::TAMED_WOLF);
    ASSERT_TRUE(wolf.valid());
    double born = *faunex_mob(wolf)->dynamic_data->spawning->original_spawntime;
    while (wolf.valid()) {
        // Small steps show the removal closely. The limit of 30.36 is 30 seconds plus four steps
        // of 0.09, and a wolf gone at an age of 30 or less fails the first assertion.
        w.step(0.09);
        double age = get_gametime() - born;
        if (age <= 30) {
            ASSERT_TRUE(wolf.valid()) << age;
        } else {
            ASSERT_LT(age, 30.36) << "gone at the first tick after 30 s";
        }
    }
    EXPECT_TRUE(w.capture().has_console("ANIMAL tamed wolf: tamed wolf without owner removing"));
}

TEST(TamedWolf, FollowsItsOwnerAfterAReloadAndStandsWhenTheOwnerIsAway) {
    // Declared before the world so that it is destroyed after it, and the directory still exists
    // while the world shuts down.
    TempDir dir;
    TestWorld w(wolf_spec(false, dir.path()));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -4});
    ASSERT_TRUE(item_place(ItemStack(animal_wolf::TAMED_WOLF), ann, PointedThing::node({0, -1, 0}, {0, 0, 0})));
    mob_entity* wolf = only(animal_wolf::TAMED_WOLF);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(target_of(*wolf), ann);
    EXPECT_EQ(wolf->dynamic_data->spawning->spawner, "ann");

    w.restart();
    meadow(w);
    ann = w.player("ann", Vec3{10, 0, -4});
    // The area is unloaded and loaded again with ann in the game, because the wolf looks up its
    // owner only on activation. Had it been activated before she joined, its target would be
    // empty.
    w.server().unload_area({-24, -2, -24}, {24, 8, 24});
    meadow(w);
    wolf = only(animal_wolf::TAMED_WOLF);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(target_of(*wolf), ann) << "its owner again, after the reload";
    EXPECT_TRUE(w.capture().has_console("ANIMAL tamed wolf: setting target to: ann"));
    // The tamed wolf's max_distance is 2, and the check allows half a node more.
    w.run(20);
    EXPECT_LE(wolf->object.get_pos()->distance(*ann.get_pos()), 2.5);

    // Without its owner in the game it stands where it is, past its 30 s.
    w.server().leave_player("ann");
    // Ann has to leave before the unload, so that the next activation finds no owner and clears
    // the target.
    w.server().unload_area({-24, -2, -24}, {24, 8, 24});
    meadow(w);
    wolf = only(animal_wolf::TAMED_WOLF);
    ASSERT_NE(wolf, nullptr);
    EXPECT_FALSE(target_of(*wolf).valid());
    Vec3 at = *wolf->object.get_pos();
    // 40 seconds is past the 30 second limit for ownerless wolves, so this shows that an absent
    // owner still counts as one.
    w.run(40);
    ASSERT_TRUE(wolf->object.valid());
    EXPECT_LT(wolf->object.get_pos()->distance(at), 0.5);
}

}  // namespace
