// The rat's definition.

#include "animal_rat/animal_rat.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace animal_rat {

namespace {

void load() {
    platform::log_action("MOD: animal_rat loading ...");
    platform::log_action("\tadding rat");
    // Registration happens between the two log lines, so the closing "loaded" line is written only
    // after the call has returned.
    faunex_add_mob(rat_prototype());
    platform::log_action(std::string("MOD: animal_rat mod             version ") + VERSION + " loaded");
}

}  // namespace

// Sets no kill drop, attention or hunger section, so those fields keep their defaults. A rat that
// should drop something needs its kill result set here.
mob_prototype rat_prototype() {
    mob_prototype p;
    p.name = "rat";
    p.modname = PACKAGE;
    p.generic.description = "Rat (Animals)";
    p.generic.base_health = 2;
    p.generic.armor_groups = platform::Groups{{"fleshy", 90}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "on_ground_1";
    p.movement = {.pattern = "run_and_jump_low", .canfly = false, .min_accel = 0.4, .max_accel = 0.6, .max_speed = 1.0};
    p.factions = factions_section{{"animals"}};
    p.catching = catching_section{.tool = zivovozivezidaz::NET, .consumed = true};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 10, .chance = 0.0,
                         .animation = "stand"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "animal_rat.b3d";
    look.textures = {"animal_rat_mesh.png"};
    // A very low box: 0.4 wide and 0.1875 high, with only 0.0625 of that below the object's
    // position.
    look.collisionbox = {-0.2, -0.0625, -0.2, 0.2, 0.125, 0.2};
    look.visual_size = {1, 1, 1};
    def.graphics_3d = look;
    def.graphics = graphics_2d_info{.sprite_scale = {1, 1}, .sprite_div = {6, 1}, .visible_height = 1};
    // def is copied here and must already hold its graphics. Walking is the only state with a
    // chance above zero, and its typical time of 180 is eighteen times that of standing.
    p.states = {def, {.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.75,
                      .animation = "walk"}};
    p.animation = {{"walk", {1, 40, 0.1}}, {"stand", {41, 80}}};
    // The two entries place rats by different algorithms, forest and shadows, with the forest rate
    // twice the other. Only the shadows entry sets a respawn delay.
    p.spawning.primary_algorithms = {
        {.algorithm = "forrest_mapgen", .rate = 0.02, .density = 250, .height = 1},
        {.algorithm = "shadows_spawner", .rate = 0.01, .density = 250, .height = 1, .respawndelay = 120}};
    // Both secondary rates are 0.002, a tenth of the primary forest rate and a fifth of the
    // primary shadows rate. The density stays at 250 throughout, while the height is 2 instead of
    // 1.
    p.spawning.secondary_algorithms = {{.algorithm = "forrest", .rate = 0.002, .density = 250, .height = 2},
                                       {.algorithm = "shadows", .rate = 0.002, .density = 250, .height = 2}};
    return p;
}

const platform::Package& package() {
    // Initialized once, on the first call. The names in depends must match those the other
    // packages register under, which is why one is taken from that package's own constant.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_rat
