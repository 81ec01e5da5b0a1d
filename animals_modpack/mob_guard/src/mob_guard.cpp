// The guard's definition.

#include "mob_guard/mob_guard.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace mob_guard {

namespace {

// Builds the guard's prototype and registers it with faunex at load time. package() names the
// dependencies and carries load(), which logs, calls guard_prototype() and hands over the result.
// The prototype ties a melee fighter's combat states to a patrol state that follows a path, and
// its sections find each other through matching strings.
void load() {
    platform::log_action("MOD: mob_guard mod loading ...");
    platform::log_action("\tadding mob guard");
    faunex_add_mob(guard_prototype());
    platform::log_action(std::string("MOD: mob_guard mod") + std::string(16, ' ') + "version " + VERSION + " loaded");
}

}  // namespace

mob_prototype guard_prototype() {
    mob_prototype p;
    // Together with modname this forms "mob_guard:guard", which has to stay equal to GUARD because
    // the tests and other callers look the mob up by it.
    p.name = "guard";
    p.modname = PACKAGE;
    p.generic.description = "Guard";
    p.generic.base_health = 40;
    p.generic.armor_groups = platform::Groups{{"fleshy", 60}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "on_ground_1";
    p.movement = {.pattern = "stop_and_go",
                  .canfly = false,
                  .min_accel = 0.3,
                  .max_accel = 0.7,
                  .min_speed = 0.01,
                  .max_speed = 1.5,
                  .max_distance = 0.2,
                  .guardspawnpoint = true,
                  .teleportdelay = 60,
                  .follow_speedup = 10.0};
    // Algorithm "none" with zero rate and density leaves placing the item as the way a guard
    // enters the world.
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0, .density = 0, .height = 2}};
    p.factions = factions_section{{"npc", "hireling"}};
    p.catching = catching_section{.tool = zivovozivezidaz::CONTRACT, .consumed = true};
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 0.99,
                              .attack_hostile_mobs = true,
                              .sun_sensitive = false,
                              .melee = melee_attack{.maxdamage = 2, .range = 2, .speed = 1}};
    // The state named here must exist in p.states under the same name. With cycle_path set, the
    // path is walked as a loop.
    p.patrol = patrol_section{.state = "patrol", .cycle_path = true};
    // Combat is split in two: "combat_melee" stands still and punches, while "combat" uses
    // follow_mov_gen and the walk animation to close in. A target 6 nodes off is beyond the melee
    // range of 2, so the guard has to approach first.
    state_definition striking{.name = "combat_melee", .movgen = "none", .typical_state_time = 9999, .chance = 0.0,
                              .animation = "punch", .state_mode = "combat"};
    state_definition closing{.name = "combat", .movgen = "follow_mov_gen", .typical_state_time = 9999, .chance = 0.0,
                             .animation = "walk", .state_mode = "combat"};
    state_definition def{.name = "default", .movgen = "follow_mov_gen", .typical_state_time = 180, .chance = 1.00,
                         .animation = "stand", .state_mode = "auto"};
    // Movement comes from mgen_path instead of follow_mov_gen. Mode "user_def" and chance 0.0 set
    // it apart from the default state: it is entered when a patrol is switched on.
    state_definition patrol{.name = "patrol", .movgen = "mgen_path", .typical_state_time = 9999, .chance = 0.0,
                            .animation = "walk", .state_mode = "user_def"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "mob_guard_guard.b3d";
    look.textures = {"mob_guard_guard_mesh.png"};
    look.collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    look.visual_size = {1, 1, 1};
    // Has to precede the filling of p.states, which copies def with whatever look it holds at that
    // moment.
    def.graphics_3d = look;
    p.states = {striking, closing, def, patrol};
    // Each animation a state names needs an entry here: "walk" serves both closing in and
    // patrolling, "punch" the strike and "stand" the default state.
    p.animation = {{"walk", {168, 188}}, {"stand", {0, 80}}, {"punch", {189, 199}}};
    // Its punch sound goes with its melee strike, whose animation is named "punch" too.
    sound_section sounds;
    sounds.melee = soundspec{.name = {"mob_guard_punch"}, .gain = 0.5, .max_hear_distance = 5};
    p.sound = sounds;
    return p;
}

const platform::Package& package() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // after the function ends.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace mob_guard
