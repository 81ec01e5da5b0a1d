// The archer's definition.

#include "mob_archer/mob_archer.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace mob_archer {

namespace {

// Builds the archer's prototype and registers it with faunex when the package is loaded. package()
// describes the mod and carries load() as its callback; load() logs its progress and passes on
// what archer_prototype() returns. The prototype is built afresh on each call, while the package
// description is built once and kept. Parts of the prototype refer to each other by string, so
// state and animation names have to agree.
void load() {
    platform::log_action("MOD: mob_archer mod loading ...");
    platform::log_action("\tadding mob archer");
    faunex_add_mob(archer_prototype());
    platform::log_action(std::string("MOD: mob_archer mod") + std::string(16, ' ') + "version " + VERSION + " loaded");
}

}  // namespace

mob_prototype archer_prototype() {
    mob_prototype p;
    // Joined with modname this gives "mob_archer:archer", the id held in ARCHER; changing either
    // field alone would break lookups made through that constant.
    p.name = "archer";
    p.modname = PACKAGE;
    p.generic.description = "Archer";
    p.generic.base_health = 40;
    p.generic.armor_groups = platform::Groups{{"fleshy", 75}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "on_ground_1";
    p.movement = {.pattern = "stop_and_go",
                  .canfly = false,
                  .min_accel = 0.3,
                  .max_accel = 0.7,
                  .min_speed = 0.01,
                  .max_speed = 1.5,
                  .max_distance = 0.1,
                  .guardspawnpoint = true,
                  .teleportdelay = 60};
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0, .density = 0, .height = 2}};
    p.factions = factions_section{{"npc", "hireling"}};
    p.catching = catching_section{.tool = zivovozivezidaz::CONTRACT, .consumed = true};
    // A target 8 nodes away falls between min_range 5 and range 17, so it suits the bow, while the
    // melee strike reaches 2 nodes.
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 0.99,
                              .attack_hostile_mobs = true,
                              .sun_sensitive = false,
                              .melee = melee_attack{.maxdamage = 1, .range = 2, .speed = 1},
                              .distance = distance_attack{.attack = "faunex:arrow_entity",
                                                          .range = 17,
                                                          .min_range = 5,
                                                          .speed = 1,
                                                          .balistic = true}};
    // Both combat states use movgen "none", in keeping with a mob that holds its post while it
    // fights. Their chance is 0.0, which leaves "default" as the one state with any weight.
    state_definition shooting{.name = "combat_distance", .movgen = "none", .typical_state_time = 9999, .chance = 0.0,
                              .animation = "shoot", .state_mode = "combat"};
    state_definition fighting{.name = "combat", .movgen = "none", .typical_state_time = 9999, .chance = 0.0,
                              .animation = "punch", .state_mode = "combat"};
    state_definition def{.name = "default", .movgen = "follow_mov_gen", .typical_state_time = 180, .chance = 1.00,
                         .animation = "stand", .state_mode = "auto"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "mob_archer_archer.b3d";
    look.textures = {"mob_archer_archer_mesh.png"};
    // Lower corner first, then upper: 0.6 wide and 1.8 tall, reaching from 1.0 below the object's
    // position to 0.8 above it.
    look.collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    look.visual_size = {1, 1, 1};
    // The look has to be complete here and set before p.states is filled, because the braced list
    // copies def; later changes to either would not reach the prototype.
    def.graphics_3d = look;
    p.states = {shooting, fighting, def};
    p.animation = {{"walk", {168, 187}}, {"stand", {0, 79}}, {"punch", {189, 199}}, {"shoot", {221, 250}}};
    sound_section sounds;
    // Heard as far as the arrows reach, 17 nodes; keep it in step with the distance attack's
    // range.
    sounds.shoot_distance = soundspec{.name = {"mob_archer_shoot"}, .gain = 0.5, .max_hear_distance = 17};
    p.sound = sounds;
    return p;
}

const platform::Package& package() {
    // Static because callers receive a reference and keep its address, as the world specs of the
    // tests do.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace mob_archer
