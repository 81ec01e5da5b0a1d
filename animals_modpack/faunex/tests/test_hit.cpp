/*
 * Follows a punch through the mob's reactions: callback, sound, health bar, push, then fleeing,
 * turning or fighting, and at the end the death with its rewards. Small builders vary one base mob
 * by its states and combat section, so that a difference in outcome can be traced to the section
 * that was changed. The chance to fight back is random, so a test scripts the draw right before
 * the punch. Death tests set the health to 1 first, which makes the next punch the last one.
 */
#include <gtest/gtest.h>

#include "faunex/lifebar.hpp"
#include "faunex/mgen_flee.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

constexpr double PI = std::numbers::pi;

soundspec named(std::string n) { return soundspec{.name = {std::move(n)}}; }

// A mob that is hit: with the sounds of a hit and a death, and the states each case asks for.
mob_prototype target(std::string name) {
    mob_prototype p = zoo_mob(std::move(name), 10);
    p.sound = sound_section{.hit = named("zoo_hit"), .die = named("zoo_die")};
    p.movement.max_accel = 0.5;
    return p;
}

mob_prototype with_flee(mob_prototype p) {
    // The chance of 0 keeps this state out of the random choice, so a mob found in it after a
    // punch got there through the hit.
    p.states.push_back({.name = "flee", .movgen = mgen_flee::NAME, .typical_state_time = 10, .chance = 0.0});
    return p;
}

mob_prototype without_walking(mob_prototype p) {
    // The prototype was taken by value, so the states are removed from a copy and the caller's mob
    // keeps them.
    std::erase_if(p.states, [](const state_definition& s) { return s.name == "walking"; });
    return p;
}

// The combat section is present in any case, but angryness and can_fight may each be left empty.
// That lets the cases tell a missing setting from one that is set.
mob_prototype fighter(std::string name, std::optional<double> angryness, std::optional<bool> can_fight = {}) {
    mob_prototype p = target(std::move(name));
    // All states use the same movement generator, so that entering combat changes the state and
    // not the kind of movement.
    for (state_definition& s : p.states) s.movgen = TRACK_GEN;
    p.states.push_back({.name = "combat", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0});
    p.combat = combat_section{.angryness = angryness, .can_fight = can_fight, .melee = melee_attack{.range = 2}};
    return p;
}

std::string bar_picture(mob_entity& m) { return m.lifebar.get_texture_mod(); }

}  // namespace

TEST(Hit, EachKindOfMobReactsToAHitAsItsSectionsSay) {
    struct Case {
        std::string mob;
        std::optional<double> draw;  // the fight-back draw, where one is made
        std::string state_after;
        bool fights, turns, flees_by_generator;
        // Compared with the acceleration along x, because the attacker strikes along +x. A 0 means
        // that the case does not check it.
        double accel_z;  // away from the attacker
    };
    // The draw decides against angryness: 0.5 is below 1.0, so "angry" fights, while 0.995 is
    // above 0.99, so "moody" turns but stays in its default state.
    const std::vector<Case> cases = {
        {"plain", {}, "walking", false, false, false, 1.0},
        {"runner", {}, "flee", false, false, true, 0},
        {"lonely", {}, "default", false, false, false, 1.0},  // no walking state: back to default
        {"wolfish", {}, "walking", false, false, false, 1.0},  // combat, but neither angryness nor can_fight
        {"angry", 0.5, "combat", true, true, false, 0},
        {"moody", 0.995, "default", false, true, false, 0},  // 0.99: one hit in a hundred only turns it
        {"brave", 0.7, "combat", true, true, false, 0},       // can_fight without angryness always fights
    };
    TestWorld w(zoo_spec({target("plain"), with_flee(target("runner")), without_walking(target("lonely")),
                          fighter("wolfish", std::nullopt), fighter("angry", 1.0), fighter("moody", 0.99),
                          fighter("brave", std::nullopt, true)}));
    meadow(w, 12);
    double z = -8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mob);
        mob_entity* m = add_zoo({0, 0, z}, "zoo:" + c.mob);
        ASSERT_NE(m, nullptr);
        ObjectRef ann = w.player("ann", Vec3{-3, 0, z});  // hits along +x
        z += 2.5;
        // The order matters here: the mob is added first so that its creation cannot use up the
        // scripted draw, and leftovers from the case before are cleared before the new value goes
        // in.
        w.random().clear_script();
        if (c.draw) w.random().script_value(*c.draw);
        int hits = sounds_named(w, "zoo_hit");
        EXPECT_EQ(punch_by(ann, *m), 1);
        EXPECT_EQ(sounds_named(w, "zoo_hit"), hits + 1);
        // One punch takes 1 of 10 health, so the bar shows 0.9.
        EXPECT_EQ(bar_picture(*m), faunex_lifebar::get_imagename(0.9));
        EXPECT_NEAR(m->object.get_pos()->x, 0.5, 1e-9) << "pushed half a node away";
        EXPECT_EQ(m->dynamic_data->state->current->name, c.state_after);
        EXPECT_EQ(fighting::is_fighting(*m), c.fights);
        if (c.turns) {
            // A yaw of 1.5 * PI points along +x, the way the punch travels.
            EXPECT_NEAR(m->object.get_yaw(), 1.5 * PI, 1e-9);
        }
        if (c.flees_by_generator) {
            EXPECT_EQ(std::get<ObjectRef>(m->dynamic_data->movement->target), ann);
        }
        if (c.accel_z != 0) {
            // The push moves the position directly and leaves the speed at 0; running away starts
            // as an acceleration.
            EXPECT_NEAR(m->object.get_acceleration().x, c.accel_z, 1e-9);
            EXPECT_EQ(m->object.get_velocity().x, 0);
        }
        // The next round joins under the same name, so the player has to leave first.
        w.server().leave_player("ann");
    }
}

TEST(Hit, TheOwnersPunchOnlyTurnsTheMobOutsideItsCombatState) {
    TestWorld w(zoo_spec({fighter("angry", 1.0)}));
    meadow(w);
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:angry");
    own(*m, "ann");
    ObjectRef ann = w.player("ann", Vec3{0, 0, -3});
    m->object.set_yaw(1);
    punch_by(ann, *m);
    // The owner's punch turns the mob by an eighth of a full turn from where it looked, whatever
    // side the punch came from.
    EXPECT_NEAR(m->object.get_yaw(), 1 + PI / 4, 1e-9);
    EXPECT_FALSE(fighting::is_fighting(*m));
    EXPECT_EQ(m->dynamic_data->state->current->name, "default");
    EXPECT_EQ(m->object.get_acceleration().z, 0);
    // In its combat state: a hit sound, the push and the bar, nothing more.
    as_callback([&] { mob_state::change_state(*m, mob_state::get_state_by_name(*m, "combat")); });
    m->object.set_yaw(1);
    punch_by(ann, *m);
    EXPECT_EQ(m->object.get_yaw(), 1);
    EXPECT_FALSE(fighting::is_fighting(*m));
    // This is the second punch, so 8 of 10 health are left.
    EXPECT_EQ(bar_picture(*m), faunex_lifebar::get_imagename(0.8));
}

TEST(Hit, AWallBehindTheMobKeepsItInPlace) {
    TestWorld w(zoo_spec({target("plain")}));
    meadow(w);
    // The stone fills x = 0.5 to 1.5, so a push by half a node would press the mob into it. The
    // push is dropped altogether, but the health is still lost.
    w.fill({1, 0, -2}, {1, 2, 2}, "base:stone");
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:plain");
    ObjectRef ann = w.player("ann", Vec3{-3, 0, 0});
    punch_by(ann, *m);
    EXPECT_EQ(*m->object.get_pos(), (Vec3{0, 0, 0}));
    EXPECT_EQ(m->object.get_hp(), 9);
}

TEST(Hit, TheHitCallbackCanIgnoreAPunchAndTheKillCallbackCanTakeOverADeath) {
    int results = 0;
    mob_prototype ignoring = target("ignoring");
    // Returning true ends the handling of the punch. The health has been taken by then, but sound,
    // push, bar and death do not follow.
    ignoring.generic.on_hit_callback = [](mob_entity&, ObjectRef) { return true; };
    mob_prototype taking = target("taking");
    taking.generic.kill_result_fn = [&] {
        ++results;
        return std::vector<std::string>{FUR};
    };
    // An empty result means that the callback has dealt with the death itself, so the mob is
    // neither removed nor rewarded for.
    taking.generic.on_kill_callback = [](mob_entity&, ObjectRef) { return std::optional<bool>(); };
    TestWorld w(zoo_spec({ignoring, taking}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{-3, 0, 0});
    int deaths = 0;
    faunex_register_on_death_callback([&](const std::string&, const Vec3&, ObjectRef) { ++deaths; });
    mob_entity* a = add_zoo({0, 0, 0}, "zoo:ignoring");
    a->object.set_hp(1);
    std::string bar = bar_picture(*a);
    punch_by(ann, *a);
    EXPECT_EQ(a->object.get_hp(), 0);
    EXPECT_FALSE(a->removed) << "no death even at 0";
    EXPECT_EQ(*a->object.get_pos(), (Vec3{0, 0, 0}));
    EXPECT_EQ(bar_picture(*a), bar);
    EXPECT_EQ(sounds_named(w, "zoo_hit"), 0);

    mob_entity* t = add_zoo({0, 0, 4}, "zoo:taking");
    t->object.set_hp(1);
    // Copied beforehand so that the bar's own object can be checked after the punch.
    ObjectRef bar_object = t->lifebar;
    punch_by(ann, *t);
    EXPECT_FALSE(t->removed);
    EXPECT_TRUE(t->object.valid());
    EXPECT_FALSE(bar_object.valid()) << "its health bar is gone";
    // The result function runs even though the callback takes over, but what it returned is not
    // handed out.
    EXPECT_EQ(results, 1);
    EXPECT_EQ(count_of(ann, FUR), 0);
    EXPECT_EQ(sounds_named(w, "zoo_die"), 0);
    EXPECT_EQ(deaths, 0) << "no death callback for an ignored punch or a death taken over";
}

TEST(Death, TheKillResultGoesToThePlayerWithRoomOrOntoTheGroundAndTheCallbacksFollow) {
    struct Case {
        std::string name;
        std::vector<std::string> result;
        enum { player, full_player, arrow } killer;
        std::vector<std::string> given, dropped;
    };
    // A player without room gets nothing and nothing is dropped either; items go to the ground
    // when the killer is not a player. An empty item string gives and drops nothing.
    const std::vector<Case> cases = {
        {"with room", {"zootools:fur 2", "wool:white 1"}, Case::player, {"zootools:fur 2", "wool:white 1"}, {}},
        {"full inventory", {"zootools:fur 2"}, Case::full_player, {}, {}},
        {"an arrow", {"zootools:fur 2", "wool:white 1"}, Case::arrow, {}, {"wool:white", "zootools:fur 2"}},
        {"nothing to give", {""}, Case::player, {}, {}},
    };
    // A new world for each case, so the counts of log lines and sounds can be compared with
    // exactly 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mob_prototype p = target("prey");
        p.generic.kill_result = c.result;
        TestWorld w(zoo_spec({p}));
        meadow(w);
        // The reason for a removal is looked up in the log below, and this setting has it written
        // there.
        faunex_set_world_setting("faunex_log_removed_entities", true);
        std::vector<std::string> seen;
        mob_entity* m = add_zoo({0, 0, 0}, "zoo:prey");
        ObjectRef mob = m->object;
        ObjectRef ann = w.player("ann", Vec3{-3, 0, 0});
        if (c.killer == Case::full_player) {
            InventoryList& main = *ann.inventory()->list("main");
            // Every slot holds a full stack of another item, so neither a free slot nor a partly
            // filled stack can take the fur.
            for (size_t i = 0; i < main.size(); ++i) main.set(i, ItemStack(std::string(MILK) + " 99"));
        }
        ObjectRef killer = c.killer == Case::arrow ? add_entity({-1, 0.5, 0}, FAUNEX_ARROW_NAME) : ann;
        faunex_register_on_death_callback([&](const std::string& name, const Vec3& base, ObjectRef by) {
            EXPECT_FALSE(faunex_mob(mob)->removed) << "before the removal";
            // Where the hit pushed it.
            EXPECT_NEAR(base.distance({0.5, 0, 0}), 0, 1e-9);
            seen.push_back(name + (by == killer ? " by the killer" : ""));
            if (c.killer != Case::arrow) {
                EXPECT_EQ(count_of(ann, "zootools:fur"), c.given.empty() ? 0 : 2) << "given before the callbacks";
            }
            // Thrown on purpose: the failure must be logged once and stop neither the second
            // callback nor the removal of the mob.
            throw std::runtime_error("a failing callback");
        });
        faunex_register_on_death_callback([&](const std::string&, const Vec3&, ObjectRef) { seen.push_back("second"); });
        m->object.set_hp(1);
        punch_by(killer, *m);
        EXPECT_FALSE(mob.valid());
        EXPECT_EQ(w.capture().count_log("due to: killed"), 1u);
        EXPECT_EQ(sounds_named(w, "zoo_die"), 1);
        EXPECT_EQ(seen, (std::vector<std::string>{"zoo:prey by the killer", "second"}));
        EXPECT_EQ(w.capture().count_log("a failing callback"), 1u);
        // Parsing the item string splits "zootools:fur 2" into the name to count and the expected
        // 2.
        for (const std::string& item : c.given) EXPECT_EQ(count_of(ann, ItemStack(item).name()), ItemStack(item).count());
        if (c.killer != Case::arrow) {
            EXPECT_EQ(count_of(ann, "zootools:fur"), c.given.empty() ? 0 : 2);
        }
        auto drops = dropped_near({0, 0, 0}, 1.5);
        // Sorted because the order in which dropped items are found is not part of the check; the
        // expected lists are written in that order.
        std::sort(drops.begin(), drops.end());
        EXPECT_EQ(drops, c.dropped);
    }
}

TEST(Hit, StaleTargetsOwnersAndPunchersNeverCrash) {
    TestWorld w(zoo_spec({target("plain"), fighter("angry", 1.0)}));
    meadow(w);
    mob_entity* plain = add_zoo({0, 0, 0}, "zoo:plain");
    mob_entity* angry = add_zoo({3, 0, 0}, "zoo:angry");
    // A puncher that is gone: no direction, no push, no fight; the hit and the health bar still count.
    EXPECT_EQ(punch_by(ObjectRef{}, *plain), 1);
    EXPECT_EQ(*plain->object.get_pos(), (Vec3{0, 0, 0}));
    // This mob would fight back against a live puncher, but an empty reference leaves it without a
    // target.
    punch_by(ObjectRef{}, *angry);
    EXPECT_FALSE(fighting::is_fighting(*angry)) << "nothing to fight";
    // A target mob that goes ends the fight at the next tick.
    punch_by(plain->object, *angry);
    ASSERT_TRUE(fighting::is_fighting(*angry));
    // The removal does not reach into the other mob's fight; that mob notices the loss of its
    // target in its own next step.
    as_callback([&] { spawning::remove(*plain, "killed"); });
    w.step(0.3);
    EXPECT_FALSE(fighting::is_fighting(*angry));
    EXPECT_EQ(angry->dynamic_data->state->current->name, "default");
    // Killed by a puncher that is gone.
    ObjectRef a = angry->object;
    a.set_hp(1);
    punch_by(ObjectRef{}, *angry);
    EXPECT_FALSE(a.valid());
    // Asking for the owner of a removed object gives an empty name, so callers need no validity
    // check before it.
    EXPECT_EQ(faunex_owner_name(a), "");
}
