#include <gtest/gtest.h>

#include "fire/fire.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

// A mob that burns in the sun, walking, with the burning look given.
mob_prototype sun_mob(std::string name, double health, bool own_burning_look) {
    mob_prototype p = zoo_mob(std::move(name), health);
    p.states[0].movgen = TRACK_GEN;
    p.states[0].animation = "walk";
    p.animation = {{"walk", {1, 10, 0}}, {"burning", {11, 20, 0}}};
    if (own_burning_look) p.animation["walk__burning"] = {21, 30, 0};
    p.combat = combat_section{.sun_sensitive = true, .melee = melee_attack{.range = 1}};
    return p;
}

// A mob that explodes 2 s after its target came within 3 nodes.
mob_prototype bomber(double node_damage_range) {
    mob_prototype p = zoo_mob("bomber", 10);
    for (state_definition& s : p.states) s.movgen = TRACK_GEN;
    p.states.push_back({.name = "combat", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0});
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 1,
                              .melee = melee_attack{.range = 1},
                              .self_destruct = self_destruct_attack{.delay = 2,
                                                                    .damage = std::map<std::string, double>{{"fleshy", 5}, {"fire", 3}},
                                                                    .range = 3,
                                                                    .node_damage_range = node_damage_range}};
    return p;
}

}  // namespace

TEST(SunDamage, BurnsInFullSunlightAtMostOncePerSecondAndNeverInTorchLight) {
    TestWorld w(zoo_spec({sun_mob("big", 20, true), sun_mob("small", 14, false)}));
    meadow(w, 12);
    faunex_set_world_setting("faunex_log_removed_entities", true);
    set_timeofday(0.5);
    mob_entity* big = add_zoo({0, 0, 0}, "zoo:big");
    mob_entity* small = add_zoo({4, 0, 0}, "zoo:small");
    mob_entity* lit = add_zoo({-4, 0, 0}, "zoo:small");
    // Under a roof beside a torch: the brightest artificial light.
    w.fill({-6, 2, -2}, {-2, 2, 2}, "base:stone");
    w.fill({-4, 0, 0}, {-4, 0, 0}, base::TORCH);
    ASSERT_EQ(get_node_light(V3i{4, 0, 0}), 15);
    ASSERT_EQ(get_node_light(V3i{-4, 0, 0}), 14);
    std::vector<std::pair<double, double>> big_hp;
    for (int i = 0; i < 12; ++i) {
        w.step(0.25);
        big_hp.emplace_back(w.server().clock().game_time(), big->object.get_hp());
    }
    EXPECT_EQ(big->dynamic_data->animation, "walk__burning");
    EXPECT_EQ(small->dynamic_data->animation, "burning");
    EXPECT_EQ(lit->object.get_hp(), 14);
    EXPECT_EQ(lit->dynamic_data->animation, "walk");
    // Every loss is 2 (1 + 20 / 15), more than a second after the one before.
    double last_loss = 0, hp = 20;
    int losses = 0;
    for (auto [t, h] : big_hp) {
        if (h == hp) continue;
        EXPECT_EQ(hp - h, 2) << t;
        EXPECT_GT(t - last_loss, 1) << t;
        last_loss = t;
        hp = h;
        ++losses;
    }
    EXPECT_EQ(losses, 2);
    EXPECT_EQ(small->object.get_hp(), 12);  // 1 each for 14 hit points

    // Leaving the light sets the state's animation again, once, and the next light burns at once.
    big->object.set_pos({-4, 0, 1});
    w.step(0.25);
    EXPECT_EQ(big->dynamic_data->animation, "walk");
    EXPECT_EQ(big->dynamic_data->combat->ts_last_sun_damage, -1);
    big->object.set_pos({0, 0, 0});
    double before = big->object.get_hp();
    w.step(0.25);
    EXPECT_EQ(before - big->object.get_hp(), 2);

    // Burned to death: removed as "died by sun", with nothing left behind.
    ObjectRef s = small->object;
    w.run(20, 0.25);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(w.capture().count_log("due to: died by sun"), 2u);
    EXPECT_TRUE(dropped_near({4, 0, 0}, 3).empty());
}

TEST(SelfDestruct, ExplodesAtTheFirstStepAfterItsDelayAlsoWhenTheTargetHasLeft) {
    for (bool with_fire : {false, true}) {
        SCOPED_TRACE(with_fire);
        WorldSpec spec = zoo_spec({bomber(1)});
        if (with_fire) {
            spec.packages.insert(spec.packages.begin() + 3, &fire::package());
            spec.conf["load_package_fire"] = "true";
        }
        TestWorld w(spec);
        meadow(w, 12);
        register_protection([](V3i p, std::string_view) { return p.x == 1; });
        faunex_set_world_setting("faunex_log_removed_entities", true);
        mob_entity* m = add_zoo({0, 0, 0}, "zoo:bomber");
        ObjectRef bomb = m->object;
        ObjectRef ann = w.player("ann", Vec3{0, 0, 4});
        ObjectRef bob = w.player("bob", Vec3{8, 0, 0});
        w.run(1.5, 0.25);
        ASSERT_EQ(m->dynamic_data->combat->target, ann) << "the nearest player in sight";
        EXPECT_EQ(m->dynamic_data->combat->ts_self_destruct_triggered, -1);
        ann.set_pos({0, 0, 2.5});
        w.step(0.25);
        double triggered = m->dynamic_data->combat->ts_self_destruct_triggered;
        EXPECT_EQ(triggered, w.server().clock().game_time());
        ann.set_pos({0, 0, 9});  // gone beyond the aggression radius: the fight ends, the countdown goes on
        bob.set_pos({2, 0, 0});
        while (bomb.valid() && w.server().clock().game_time() < triggered + 1.74) w.step(0.25);
        ASSERT_TRUE(bomb.valid());
        w.step(0.25);
        EXPECT_FALSE(bomb.valid());
        EXPECT_EQ(ann.get_hp(), 20);
        EXPECT_EQ(bob.get_hp(), 15);  // the largest damage group
        EXPECT_EQ(w.capture().count_log("due to: self destruct"), 1u);
        EXPECT_EQ(w.capture().count_log("due to: killed"), 0u);
        // A node damage range of 1 destroys nothing.
        EXPECT_EQ(find_nodes_in_area({-3, -1, -3}, {3, -1, 3}, {"base:stone"}).size(), 49u);
        auto flames = find_nodes_in_area({-3, -1, -3}, {3, 3, 3}, {fire::BASIC_FLAME});
        if (with_fire) {
            // The air nodes of x, z in -1..2 and y in 0..2, less the protected x = 1.
            EXPECT_EQ(flames.size(), 3u * 4 * 3);
            for (V3i p : flames) EXPECT_NE(p.x, 1);
        } else {
            EXPECT_TRUE(flames.empty());
            EXPECT_EQ(w.capture().count_log("FAUNEX: self destruct without fire isn't really impressive!"), 1u);
        }
    }
}

TEST(SelfDestruct, NodeDamageTakesEachNodeWithTheChanceOfItsRange) {
    TestWorld w(zoo_spec({bomber(4)}));
    meadow(w, 12);
    mob_entity* m = add_zoo({0, 0, 0}, "zoo:bomber");
    ObjectRef bomb = m->object;
    w.player("ann", Vec3{0, 0, 2});
    w.run(1.5, 0.25);
    ASSERT_TRUE(m->dynamic_data->combat->target.valid());
    w.run(1.5, 0.25);
    ASSERT_TRUE(bomb.valid());
    // The explosion draws once per node of the cube of half side 4: the floor nodes below the
    // mob go where the draw is below 0.75.
    std::vector<double> draws;
    for (int i = 0; i < 9 * 9 * 9; ++i) draws.push_back(i % 2 ? 0.8 : 0.7);
    for (double d : draws) w.random().script_value(d);
    while (bomb.valid()) w.step(0.25);
    EXPECT_EQ(w.random().scripted_left(), 0u);
    int i = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dz = -4; dz <= 4; ++dz, ++i) {
                if (dy != -1) continue;
                EXPECT_EQ(get_node(V3i{dx, -1, dz}).name, i % 2 ? "base:stone" : "air") << dx << "," << dz;
            }
}
