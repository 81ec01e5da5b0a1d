// The wolves: definitions, the wolves' base reputation and the tamed wolf's handlers.

#include "animal_wolf/animal_wolf.hpp"

#include <numbers>

#include "faunex/api.hpp"
#include "faunex/faction_package.hpp"
#include "faunex/spawning.hpp"
#include "platform/log.hpp"
#include "platform/world.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace animal_wolf {

namespace {

// Builds what both wolves share, with a single default state at index 0. The two prototypes rely
// on that index when they set states[0].typical_state_time, so nothing may be put before it.
mob_prototype wolf_base(std::string name, std::string description, double base_health, std::string texture) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = PACKAGE;
    p.generic.description = std::move(description);
    p.generic.base_health = base_health;
    p.generic.kill_result = {std::string(zivovozivezidaz::FUR) + " 1"};
    p.generic.armor_groups = platform::Groups{{"fleshy", 90}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "on_ground_2";
    p.catching = catching_section{.tool = zivovozivezidaz::NET, .consumed = true};
    p.sound = sound_section{};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "animal_wolf.b3d";
    look.textures = {std::move(texture)};
    look.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    look.visual_size = {1, 1, 1};
    state_definition def{.name = "default", .movgen = "follow_mov_gen", .chance = 0.0, .animation = "stand"};
    def.graphics_3d = look;
    p.states = {def};
    p.animation = {{"stand", {0, 60}}, {"walk", {61, 120}}};
    return p;
}

// Takes the builder rather than a finished prototype, so the log line comes before the definition
// is even built. The name serves the log only; the mob is registered under the name inside the
// prototype.
void add(mob_prototype (*prototype)(), const char* name) {
    platform::log_action(std::string("\tadding mob ") + name);
    faunex_add_mob(prototype());
}

void load() {
    platform::log_action("MOD: mob_wolf loading ...");
    // The factions package is optional, so the reputation is written only when it is loaded.
    // "wolfs" must stay the same word as in the factions list of wolf_prototype().
    if (platform::package_loaded("factions")) faction_package::write_base_reputation("wolfs", "players", -25);
    add(wolf_prototype, "wolf");
    add(tamed_wolf_prototype, "tamed_wolf");
    platform::log_action(std::string("MOD: animal_wolf mod            version ") + VERSION + " loaded");
}

}  // namespace

mob_prototype wolf_prototype() {
    mob_prototype p = wolf_base("wolf", "Wolf", 5, "animal_wolf_mesh.png");
    p.movement = {.canfly = false, .min_accel = 0.5, .max_accel = 0.9, .max_speed = 1.5, .guardspawnpoint = true,
                  .teleportdelay = 60, .follow_speedup = 10.0};
    // A wolf caught with the net is handed over as the tamed wolf, which has its own prototype
    // below.
    p.generic.addoncatch = TAMED_WOLF;
    p.factions = factions_section{{"animals", "forrest_animals", "wolfs"}};
    // A player within hear_distance adds 20, which already equals attack_threshold. So at 4 nodes
    // the first attention run is enough to start a fight, as the tests check. Lowering
    // hear_distance_value or raising the threshold would delay the attack.
    p.attention = attention_section{.hear_distance = 5,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 10,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attack_threshold = 20,
                                    .attention_max = 25};
    p.combat = combat_section{.starts_attack = true,
                              .sun_sensitive = false,
                              .melee = melee_attack{.maxdamage = 5, .range = 2, .speed = 1}};
    p.states[0].typical_state_time = 30;
    p.states.push_back({.name = "sleeping", .movgen = "none", .typical_state_time = 300, .chance = 0.10,
                        .animation = "sleep"});
    // With a chance of 0.0 this state is not reached by a random change; the wolf is put into it
    // when a fight begins. The long state time keeps it from running out in the middle of one.
    p.states.push_back({.name = "combat", .movgen = "follow_mov_gen", .typical_state_time = 9999, .chance = 0.0,
                        .animation = "walk"});
    // wolf_base() defines only stand and walk, so the sleeping state added above needs this entry
    // for its animation.
    p.animation["sleep"] = {121, 180};
    p.spawning.primary_algorithms = {{.algorithm = "forrest_mapgen", .rate = 0.002, .density = 800, .height = 2}};
    p.spawning.secondary_algorithms = {{.algorithm = "forrest", .rate = 0.002, .density = 800, .height = 2}};
    return p;
}

mob_prototype tamed_wolf_prototype() {
    mob_prototype p = wolf_base("tamed_wolf", "Tamed Wolf", 10, "animal_wolf_tamed_mesh.png");
    p.movement = {.canfly = false, .min_accel = 0.3, .max_accel = 0.9, .max_speed = 1.5, .max_distance = 2,
                  .guardspawnpoint = false, .teleportdelay = 20, .follow_speedup = 20.0};
    // These three handlers together keep the owner: placing sets the target, activation finds it
    // again by the spawner's name, and the step handler removes a wolf that has no such name.
    p.generic.custom_on_place_handler = tamed_wolf_on_place;
    p.generic.custom_on_activate_handler = tamed_wolf_on_activate;
    p.generic.custom_on_step_handler = tamed_wolf_on_step;
    p.states[0].typical_state_time = 60;
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0.002, .density = 150, .height = 2}};
    return p;
}

void tamed_wolf_on_place(mob_entity& mob, platform::ObjectRef placer, const platform::PointedThing&) {
    // The checks run from left to right, so movement is read only when dynamic_data exists. If any
    // of them fails, the target stays unchanged and only the console line tells of it.
    if (placer.is_player() && mob.dynamic_data && mob.dynamic_data->movement) {
        mob.dynamic_data->movement->target = placer;
        return;
    }
    platform::console("ANIMAL tamed wolf: unable to set owner maybe wolf has been already deleted");
}

void tamed_wolf_on_activate(mob_entity& mob) {
    platform::console("ANIMAL tamed wolf: custom on activate handler called");
    // Unlike the place handler, this one reads dynamic_data without a test, so it must be set
    // before the handler is called.
    const auto& spawning = mob.dynamic_data->spawning;
    if (!spawning || !spawning->spawner) return;
    platform::console("ANIMAL tamed wolf: setting target to: " + *spawning->spawner);
    if (!mob.dynamic_data->movement) return;
    // The stored name outlasts the player's object, so the reference is looked up anew at each
    // activation. If the owner is not in the game, the target is cleared and the wolf stands
    // still, yet it keeps its spawner name and so is not removed as ownerless.
    platform::ObjectRef owner = platform::get_player_by_name(*spawning->spawner);
    if (owner.valid()) mob.dynamic_data->movement->target = owner;
    else mob.dynamic_data->movement->target = std::monostate{};
}

void tamed_wolf_on_step(mob_entity& mob, double now, double) {
    const auto& spawning = mob.dynamic_data->spawning;
    // A recorded spawner, present in the game or not, exempts the wolf from the age limit.
    if (!spawning || spawning->spawner) return;
    // The comparison is strict: spawned at 100, the wolf stays at 130 and goes at the first step
    // after it. Without a recorded spawn time value_or(now) makes the age 0, so it is not removed.
    if (!(now - spawning->original_spawntime.value_or(now) > OWNERLESS_LIFETIME_S)) return;
    platform::console("ANIMAL tamed wolf: tamed wolf without owner removing");
    // This stays the last statement, so nothing reads the mob once it has been removed.
    spawning::remove(mob);
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {"factions"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_wolf
