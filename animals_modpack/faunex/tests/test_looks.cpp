/*
 * Checks how a mob's look is picked from its default state by the faunex_disable_3d_mode setting,
 * how animations reach the engine object, and how an attention record turns a mob. The tests share
 * chicken(); where a type has to be registered, its copy is changed first, because registration
 * reads it while the TestWorld is built. Log and console lines are read back from the world's
 * capture, and looks and yaw come from direct calls to the graphics functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "faunex/graphics.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"

using namespace faunex_test;

namespace {

// The chicken's two looks.
mob_prototype chicken() {
    mob_prototype p = test_mob("chicken");
    p.modname = "animal_chicken";
    graphics_3d_info g3;
    g3.mesh = "animal_chicken.b3d";
    g3.textures = {"animal_chicken_chicken_mesh.png"};
    g3.collisionbox = {-0.25, -0.15, -0.25, 0.2, 0.25, 0.25};
    g3.visual_size = {1, 1, 1};
    p.states[0].graphics_3d = g3;
    p.states[0].graphics = graphics_2d_info{.sprite_scale = {1, 1}, .sprite_div = {6, 1}, .visible_height = 2};
    p.animation = {{"stand", {.start_frame = 1, .end_frame = 20, .basevelocity = 0}},
                   {"walk", {.start_frame = 21, .end_frame = 40, .basevelocity = 2}}};
    return p;
}

}  // namespace

TEST(Looks, TheLookIsChosenOnceFromTheDefaultState) {
    TestWorld w(mob_spec({}));
    mob_prototype p = chicken();
    faunex_set_world_setting("faunex_disable_3d_mode", true);
    // The setting is read at the time of the call, so the same prototype gives the flat look now
    // and the mesh after the setting is flipped below.
    auto flat = graphics::graphics_by_statename(p, "default");
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->textures,
              std::vector<std::string>{"animal_chickenchicken.png^[makealpha:128,0,0^[makealpha:128,128,0"});
    // Derived, not stored: a visible height of 2 is split around the origin into y from -1 to 1,
    // and x and z reach half a node to each side.
    EXPECT_EQ(flat->collisionbox, (std::array<double, 6>{-0.5, -1, -0.5, 0.5, 1, 0.5}));
    EXPECT_EQ(flat->visual, "sprite");
    EXPECT_EQ(flat->mode, "2d");
    EXPECT_EQ(flat->spritediv, (std::array<int, 2>{6, 1}));
    EXPECT_FALSE(flat->mesh.has_value());

    faunex_set_world_setting("faunex_disable_3d_mode", false);
    auto mesh = graphics::graphics_by_statename(p, "default");
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->mesh, "animal_chicken.b3d");
    EXPECT_EQ(mesh->textures, std::vector<std::string>{"animal_chicken_chicken_mesh.png"});
    EXPECT_EQ(mesh->collisionbox, p.states[0].graphics_3d->collisionbox);
    EXPECT_EQ(mesh->mode, "3d");
    // Another state's name falls back to the default state's looks.
    EXPECT_EQ(graphics::graphics_by_statename(p, "nosuch")->mesh, "animal_chicken.b3d");

    // Without a 2D look while 2D is chosen there is none, with the two console lines.
    p.states[0].graphics.reset();
    faunex_set_world_setting("faunex_disable_3d_mode", true);
    EXPECT_FALSE(graphics::graphics_by_statename(p, "default").has_value());
    EXPECT_TRUE(w.capture().has_console("there ain't even 2d graphics available"));
}

TEST(Looks, ATypeWithoutA2DLookStaysRegisteredWithIts3DLook) {
    mob_prototype p = chicken();
    p.states[0].graphics.reset();
    // Declared before both worlds so that the directory outlives them; it carries the setting from
    // the first world to the second.
    TempDir dir;
    {
        WorldSpec spec = mob_spec({});
        spec.world_dir = dir.path();
        // The choice of 2D has to be in place before the type is registered, and registration
        // happens while a world is built. A first world without mobs therefore saves the setting
        // and is gone before the second one opens the same directory.
        TestWorld w(spec);
        faunex_set_world_setting("faunex_disable_3d_mode", true);
    }
    WorldSpec spec = mob_spec({p});
    spec.world_dir = dir.path();
    TestWorld w(spec);
    EXPECT_TRUE(faunex_is_known_mob("animal_chicken:chicken"));
    const EntityDef* def = registered_entity("animal_chicken:chicken");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->initial_properties.mesh, "animal_chicken.b3d");
    bool warned = false;
    for (auto& l : w.capture().log) warned |= l.level == LogLevel::action && l.text.find("has no 2d graphics") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(Looks, AnimationsAreAppliedOnceAndOnlyWhenKnown) {
    TestWorld w(mob_spec({chicken()}));
    meadow(w);
    // The box reaches 0.15 below the position, so a y of -0.35 puts its underside at -0.5, the
    // face between two node layers.
    mob_entity* m = add_mob({0, -0.35, 0}, "animal_chicken:chicken");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->mode, "3d");
    graphics::set_animation(*m, "walk");
    ASSERT_TRUE(m->object.get_animation().has_value());
    EXPECT_EQ(m->object.get_animation()->start_frame, 21);
    EXPECT_EQ(m->object.get_animation()->end_frame, 40);
    EXPECT_EQ(m->object.get_animation()->basevelocity, 2);
    EXPECT_EQ(m->dynamic_data->animation, "walk");
    // Something else set on the object shows whether the engine was called again.
    Animation marker{.start_frame = 99, .end_frame = 99};
    m->object.set_animation(marker);
    graphics::set_animation(*m, "walk");
    EXPECT_EQ(m->object.get_animation(), marker) << "already playing: no engine call";
    graphics::set_animation(*m, "fly");
    EXPECT_EQ(m->object.get_animation(), marker) << "no such animation: no engine call";
    EXPECT_EQ(m->dynamic_data->animation, "walk");
    graphics::set_animation(*m, std::nullopt);
    EXPECT_EQ(m->object.get_animation(), marker);
    // A known animation that is not playing does reach the engine, so the marker above survived
    // because of the checks and not because calls were lost.
    graphics::set_animation(*m, "stand");
    EXPECT_EQ(m->object.get_animation()->start_frame, 1);

    // A sprite shows its burning row only for "burning" itself.
    m->mode = "2d";
    // The middle name contains "burning" without being equal to it, so a match on part of the name
    // would give row 1.
    for (auto [name, row] : {std::pair{"burning", 1}, std::pair{"walkburning", 0}, std::pair{"walk", 0}}) {
        graphics::set_animation(*m, name);
        EXPECT_EQ(m->object.get_sprite(), (std::array<int, 2>{0, row})) << name;
    }
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    m->mode = "4d";
    graphics::set_animation(*m, "walk");
    EXPECT_TRUE(w.capture().has_log("FAUNEX BUG!!: invalid graphics mode specified \"4d\""));
}

// The attention record as the attention hook leaves it: a watching mob turns to its target
// only while the value lies above the threshold.
TEST(Looks, AWatchingMobTurnsToItsTarget) {
    mob_prototype watcher = chicken();
    watcher.name = "watcher";
    watcher.attention = attention_section{.attention_distance_value = 0.2, .watch_threshold = 10};
    TestWorld w(mob_spec({watcher}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{3, -0.5, 4});
    mob_entity* m = add_mob({0, -0.35, 0}, "animal_chicken:watcher");
    ASSERT_NE(m, nullptr);
    // Drops whatever record the mob got when it was added, so the first update runs with none.
    m->dynamic_data->attention.reset();
    m->object.set_yaw(0.5);
    graphics::update(*m, 0, 0.25);
    EXPECT_EQ(m->object.get_yaw(), 0.5) << "without an attention record";

    attention_data att;
    att.most_relevant_target = ann;
    auto d = faunex_get_direction(*m->object.get_pos(), *ann.get_pos());
    ASSERT_TRUE(d.has_value());
    double facing = faunex_calc_yaw(d->x, d->z);
    struct Case {
        std::string mode;
        double value, expected;
    };
    // The comparison is strict: 10 against a threshold of 10 leaves the yaw at 0.5, 10.001 turns
    // the mob. A sprite is turned a further quarter circle, wrapped at a full one.
    for (const Case& c : {Case{"3d", 10, 0.5}, Case{"3d", 10.001, facing},
                          Case{"2d", 10.001, std::fmod(facing + std::numbers::pi / 2, 2 * std::numbers::pi)},
                          Case{"3d", 50, facing}}) {
        m->mode = c.mode;
        att.current_value = c.value;
        m->dynamic_data->attention = att;
        m->object.set_yaw(0.5);
        EXPECT_EQ(graphics::update(*m, 0, 0.25), std::nullopt);
        EXPECT_NEAR(m->object.get_yaw(), c.expected, 1e-12) << c.mode << " " << c.value;
    }
    // A target that has gone turns nothing.
    w.server().leave_player("ann");
    // The record still holds the value 50 of the last case, well above the threshold, so it is the
    // missing target that stops the turn.
    m->object.set_yaw(0.5);
    graphics::update(*m, 0, 0.25);
    EXPECT_EQ(m->object.get_yaw(), 0.5);
}
