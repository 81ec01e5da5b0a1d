/*
 * Punches mobs with tools in hand and checks what the player gains, what the tool loses and what
 * becomes of the mob, then lets young mobs grow by themselves. A test wields an item, adds a mob
 * and calls punch_by, which returns the health lost: 0 means that catching, harvesting or
 * protection used up the punch. The mob may be gone afterwards, so its ObjectRef is copied first
 * and asked whether it is still valid. Time matters for milking and growing, and the tests move
 * the game clock by hand.
 */
#include <gtest/gtest.h>

#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

enum class Mob { placed, bred, wild };
enum class Puncher { owner, other, arrow };
enum class Tool { lasso, scissors, hand };
// What a punch may come to: the mob turns into an item, is swapped for its shorn type, stays
// untouched because the punch is swallowed, or loses health in the ordinary way.
enum class Outcome { caught, sheared, taken, hit };

struct CatchCase {
    bool grief;
    Mob mob;
    Puncher puncher;
    Tool tool;
    Outcome expected;
};

std::string describe(const CatchCase& c) {
    // The arrays are indexed by the enum values, so their order has to match the enums above.
    const char* mob[] = {"placed", "bred", "wild"};
    const char* who[] = {"owner", "other", "arrow"};
    const char* tool[] = {"lasso", "scissors", "hand"};
    return std::string(c.grief ? "grief on, " : "grief off, ") + mob[int(c.mob)] + ", " + who[int(c.puncher)] + ", " +
           tool[int(c.tool)];
}

}  // namespace

TEST(Catching, WhoMayCatchOrShearWhichMobWithAndWithoutGriefProtection) {
    using enum Mob;
    using enum Puncher;
    using enum Tool;
    using enum Outcome;
    // Without protection anybody may catch or shear. With it, a mob owned by ann yields nothing to
    // bob or to an arrow, not even a hit, while ann keeps all her rights, including the plain
    // punch.
    const std::vector<CatchCase> cases = {
        {false, placed, owner, lasso, caught},
        {false, placed, other, lasso, caught},
        {false, bred, other, lasso, caught},
        {false, wild, other, lasso, caught},
        {false, placed, other, scissors, sheared},
        {false, placed, owner, hand, hit},
        {false, placed, arrow, hand, hit},
        {true, placed, owner, lasso, caught},
        {true, placed, owner, scissors, sheared},
        {true, placed, other, lasso, taken},
        {true, placed, other, scissors, taken},
        {true, placed, other, hand, taken},
        {true, placed, arrow, hand, taken},
        {true, placed, owner, hand, hit},
        {true, bred, other, lasso, caught},  // a mob without an owner is nobody's to guard
        {true, bred, other, scissors, sheared},
        {true, bred, arrow, hand, hit},
        {true, wild, other, lasso, caught},
        {true, wild, other, scissors, sheared},
        {true, wild, arrow, hand, hit},
    };
    // The shorn type has to be registered too, because shearing replaces the sheep with it.
    TestWorld w(zoo_spec({zoo_sheep(), zoo_naked_sheep()}));
    meadow(w, 20);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -6});
    ObjectRef bob = w.player("bob", Vec3{0, 0, 6});
    double x = -16;
    for (const CatchCase& c : cases) {
        SCOPED_TRACE(describe(c));
        faunex_set_world_setting("faunex_grief_protection", c.grief);
        Vec3 at{x, 0, 0};
        mob_entity* m = add_zoo(at, "zoo:sheep");
        // Each case moves 1.5 nodes on, so mobs left over from earlier cases stay outside the 0.6
        // search around the new one.
        x += 1.5;
        ASSERT_NE(m, nullptr);
        if (c.mob == placed) own(*m, "ann");
        // Marked as player-spawned but without an owner, which is what sets it apart from a placed
        // mob.
        if (c.mob == bred) m->dynamic_data->spawning->player_spawned = true;
        ObjectRef puncher = c.puncher == other ? bob : ann;
        // The arrow is an entity without an inventory, which is why the wielding and counting
        // below are guarded.
        if (c.puncher == arrow) puncher = add_entity(*m->object.get_pos() + Vec3{0, 3, 0}, FAUNEX_ARROW_NAME);
        if (puncher.inventory()) {
            puncher.set_wielded_item(c.tool == lasso      ? ItemStack(std::string(LASSO) + " 5")
                                     : c.tool == scissors ? ItemStack(SCISSORS)
                                                          : ItemStack());
        }
        // The players keep what they gained in earlier cases, so gains are measured against a
        // count taken just before the punch.
        int sheep_before = puncher.inventory() ? count_of(puncher, "zoo:sheep") : 0;
        int wool_before = puncher.inventory() ? count_of(puncher, "wool:white") : 0;
        ObjectRef mob = m->object;

        double lost = punch_by(puncher, *m);

        switch (c.expected) {
            case caught:
                EXPECT_FALSE(mob.valid());
                EXPECT_EQ(lost, 0);
                EXPECT_EQ(count_of(puncher, "zoo:sheep"), sheep_before + 1);
                // The stack started at 5, so exactly one lasso was used up.
                EXPECT_EQ(count_of(puncher, LASSO), 4);
                break;
            case sheared: {
                EXPECT_FALSE(mob.valid());
                EXPECT_EQ(lost, 0);
                EXPECT_EQ(count_of(puncher, "wool:white"), wool_before + 1);
                EXPECT_EQ(puncher.get_wielded_item().wear(), 6553);
                auto near = get_objects_inside_radius(at, 0.6);
                // One object within reach shows both that the sheep is gone and that a single
                // replacement stands there.
                ASSERT_EQ(near.size(), 1u);
                EXPECT_EQ(near[0].entity_name(), "zoo:sheep_naked");
                break;
            }
            case taken:
                ASSERT_TRUE(mob.valid());
                EXPECT_EQ(lost, 0);
                EXPECT_EQ(mob.get_hp(), 10);
                if (puncher.inventory()) {
                    EXPECT_EQ(count_of(puncher, "wool:white"), wool_before);
                    EXPECT_EQ(puncher.get_wielded_item().wear(), 0) << "the scissors are not worn";
                }
                break;
            case hit:
                ASSERT_TRUE(mob.valid());
                EXPECT_EQ(lost, 1);
                EXPECT_EQ(mob.get_hp(), 9);
                break;
        }
    }
}

TEST(Catching, GivesTheAddOnItemAndDropsWhatDoesNotFitAtTheMob) {
    mob_prototype wolf = zoo_wolf();
    // Without these two sections the wolf has nothing to watch or fight with, which leaves the
    // catch as the thing under test.
    wolf.attention.reset();
    wolf.combat.reset();
    TestWorld w(zoo_spec({wolf, zoo_sheep(), zoo_naked_sheep()}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -3});
    ann.set_wielded_item(ItemStack(std::string(NET) + " 2"));
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:wolf");
    punch_by(ann, *m);
    // The catch gives the item set for this type and not one named after the mob.
    EXPECT_EQ(count_of(ann, "zoo:tamed_wolf"), 1);
    EXPECT_EQ(count_of(ann, "zoo:wolf"), 0);
    EXPECT_EQ(count_of(ann, NET), 1);

    // A full inventory: the caught sheep lies where it stood, and a lasso is gone.
    InventoryList& main = *ann.inventory()->list("main");
    // Every slot gets a full stack first, then the first one is given to the lassos. There are two
    // of them on purpose: using up a single one would empty the slot and make room for the sheep.
    for (size_t i = 0; i < main.size(); ++i) main.set(i, ItemStack(std::string(FUR) + " 99"));
    main.set(0, ItemStack(std::string(LASSO) + " 2"));
    // Wield positions count from 1 while list slots count from 0, so this selects the lassos in
    // slot 0.
    ann.set_wield_index(1);
    m = add_zoo({3, 0, 0}, "zoo:sheep");
    ObjectRef sheep = m->object;
    punch_by(ann, *m);
    EXPECT_FALSE(sheep.valid());
    EXPECT_EQ(count_of(ann, LASSO), 1);
    EXPECT_EQ(dropped_near({3, 0, 0}), (std::vector<std::string>{"zoo:sheep"}));
}

TEST(Harvesting, ScissorsLastTenShearingsAndTheEleventhStillYields) {
    TestWorld w(zoo_spec({zoo_sheep(), zoo_naked_sheep()}));
    meadow(w, 12);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -6});
    ann.set_wielded_item(ItemStack(SCISSORS));
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        // The sheep stand 2 nodes apart, from x = -8 to x = 12, so the search below does not meet
        // the one shorn before.
        Vec3 at{-10 + 2.0 * i, 0, 0};
        mob_entity* m = add_zoo(at, "zoo:sheep");
        ASSERT_NE(m, nullptr);
        ObjectRef sheep = m->object;
        EXPECT_EQ(punch_by(ann, *m), 0);
        EXPECT_FALSE(sheep.valid());
        EXPECT_EQ(count_of(ann, "wool:white"), i);
        // The shorn type stands in its place.
        auto near = get_objects_inside_radius(at, 0.6);
        ASSERT_EQ(near.size(), 1u);
        EXPECT_EQ(near[0].entity_name(), "zoo:sheep_naked");
        ItemStack tool = ann.get_wielded_item();
        // Ten uses bring the wear to 65530. The eleventh would make it 72083, so the scissors are
        // used up, yet that sheep still gives its wool.
        if (i <= 10) {
            EXPECT_EQ(tool.name(), SCISSORS);
            EXPECT_EQ(tool.wear(), 6553 * i);
        } else {
            EXPECT_TRUE(tool.empty());
        }
    }
}

TEST(Harvesting, AnEarlyMilkingGivesNothingKeepsTheGlassAndRestartsTheDelay) {
    TestWorld w(zoo_spec({zoo_cow()}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -3});
    ann.set_wielded_item(ItemStack(std::string(GLASS) + " 3"));
    // The clock is set before the cow is added, because her delay counts from her activation at
    // 100.
    w.server().clock().set_game_time(100);
    mob_entity* cow = add_zoo({0, 0, 0}, "zoo:cow");
    ASSERT_NE(cow, nullptr);

    w.server().clock().set_game_time(150);  // 50 s after activation: too early
    EXPECT_EQ(punch_by(ann, *cow), 0);
    EXPECT_EQ(count_of(ann, MILK), 0);
    EXPECT_EQ(count_of(ann, GLASS), 3);
    EXPECT_EQ(sounds_named(w, "zoo_milking"), 1) << "an early attempt still sounds";
    // Success at 260.5 shows that the delay is at most 60.5 s, so 100 s since activation would do.
    // The attempt fails because the one at 150 restarted the delay; it restarts again here.
    w.server().clock().set_game_time(200);  // 100 s after activation, 50 s after the attempt
    punch_by(ann, *cow);
    EXPECT_EQ(count_of(ann, MILK), 0);
    w.server().clock().set_game_time(260.5);
    punch_by(ann, *cow);
    EXPECT_EQ(count_of(ann, MILK), 1);
    EXPECT_EQ(count_of(ann, GLASS), 2);
    EXPECT_EQ(cow->object.get_hp(), 40);
    // Two early attempts and the successful one each made the sound.
    EXPECT_EQ(sounds_named(w, "zoo_milking"), 3);
    // Any other item goes on to the ordinary hit.
    ann.set_wielded_item(ItemStack(std::string(FUR) + " 1"));
    EXPECT_EQ(punch_by(ann, *cow), 1);

    // A lasso catches the cow, with its catch sound.
    ann.set_wielded_item(ItemStack(LASSO));
    punch_by(ann, *cow);
    EXPECT_EQ(sounds_named(w, "zoo_catch"), 1);
    EXPECT_EQ(count_of(ann, "zoo:cow"), 1);

}

TEST(Harvesting, AFailedReplacementChangesNothing) {
    mob_prototype sheep = zoo_sheep();
    // No such type is registered, so the harvest succeeds and the change of type that follows it
    // fails.
    sheep.harvest->transforms_to = "zoo:nowhere";
    TestWorld w(zoo_spec({sheep}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -3});
    ann.set_wielded_item(ItemStack(SCISSORS));
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:sheep");
    double ts = m->dynamic_data->harvesting->ts_last;
    // The clock moves on after the stamp was noted, so a stamp rewritten by the failed attempt
    // would show as a difference.
    w.server().clock().set_game_time(5);
    punch_by(ann, *m);
    ASSERT_TRUE(m->object.valid());
    EXPECT_FALSE(m->removed);
    EXPECT_EQ(m->dynamic_data->harvesting->ts_last, ts);
    EXPECT_EQ(w.capture().count_log("FAUNEX: replace_entity: Bug no zoo:nowhere is registred"), 1u);
    EXPECT_EQ(count_of(ann, "wool:white"), 1);  // the harvest itself counts
}

TEST(AutoTransform, AChickOlderThanItsDelayGrowsAtItsFirstTickAndNoLaterHookRuns) {
    // Declared before the world, and so destroyed after it, because the step handler holds a
    // reference to it.
    int chick_steps = 0;
    mob_prototype chick = zoo_chick();
    chick.generic.custom_on_step_handler = [&](mob_entity&, double, double) { ++chick_steps; };
    TestWorld w(zoo_spec({chick, zoo_naked_sheep()}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, -3});
    mob_entity* m = add_zoo({1, 0, 1}, "zoo:chick");
    ASSERT_NE(m, nullptr);
    own(*m, "ann");
    w.step(0.3);
    EXPECT_EQ(chick_steps, 1);
    // Unloaded while it ages.
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    // Time passes while the chick is unloaded, so its age must come from the stored time and not
    // from counted ticks.
    w.server().clock().set_game_time(700);
    meadow(w);
    auto mobs = active_mobs();
    ASSERT_EQ(mobs.size(), 1u);
    EXPECT_EQ(mobs[0]->name, "zoo:chick");
    // An unusual health value, so that it can be recognised on the grown mob.
    mobs[0]->object.set_hp(3);
    // The transformation comes before the custom step handler and ends the tick for the old mob,
    // which is why the counter stays at 1.
    w.step(0.3);
    EXPECT_EQ(chick_steps, 1) << "no hook after the transformation ran";
    mobs = active_mobs();
    ASSERT_EQ(mobs.size(), 1u);
    mob_entity* grown = mobs[0];
    EXPECT_EQ(grown->name, "zoo:sheep_naked");
    // Owner and health carry over to the grown mob, while its spawn time starts afresh at the
    // current time.
    EXPECT_EQ(grown->dynamic_data->spawning->spawner, "ann");
    EXPECT_EQ(grown->object.get_hp(), 3);
    EXPECT_EQ(grown->dynamic_data->spawning->original_spawntime, w.server().clock().game_time());
    (void)ann;
}

TEST(AutoTransform, AnUnknownGrownTypeLogsOnceAndTheMobLivesOn) {
    int steps = 0;
    mob_prototype chick = zoo_chick("zoo:unicorn");
    chick.generic.custom_on_step_handler = [&](mob_entity&, double, double) { ++steps; };
    TestWorld w(zoo_spec({chick}));
    meadow(w);
    mob_entity* m = add_zoo({1, 0, 1}, "zoo:chick");
    ASSERT_NE(m, nullptr);
    w.server().clock().set_game_time(601);
    // The delay has passed before the first of the four ticks. The handler runs in all of them,
    // but the message comes once, so the failed change is not tried and logged again at every
    // tick.
    for (int i = 0; i < 4; ++i) w.step(0.3);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(w.capture().count_log("FAUNEX: replace_entity: Bug no zoo:unicorn is registred"), 1u);
    EXPECT_EQ(active_mobs().size(), 1u);
}
