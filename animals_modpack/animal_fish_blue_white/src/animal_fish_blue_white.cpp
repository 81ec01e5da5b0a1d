// The blue-white fish's definition and kill drop.

#include "animal_fish_blue_white/animal_fish_blue_white.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

// Makes two independent draws, so both scales can drop together, each with a chance of one in a
// hundred. Draws of 0.005 and 0.5 give a blue scale and then the fish. The fish need no draw, so
// the list holds one to three entries.
std::vector<std::string> fish_blue_white_drop() {
    std::vector<std::string> out;
    platform::Random& random = platform::server().random();
    if (random.uniform() < 0.01) out.push_back(std::string(zivovozivezidaz::SCALE_BLUE) + " 1");
    if (random.uniform() < 0.01) out.push_back(std::string(zivovozivezidaz::SCALE_WHITE) + " 1");
    out.push_back(std::string(zivovozivezidaz::FISH_BLUEWHITE) + " 3");
    return out;
}

namespace animal_fish_blue_white {

namespace {

void load() {
    platform::log_action("MOD: animal_fish_blue_white loading ...");
    platform::log_action("\tadding mob fish_blue_white");
    // The drop function and the whole definition travel inside the prototype, so this one call is
    // all the registration the fish needs.
    faunex_add_mob(fish_blue_white_prototype());
    platform::log_action(std::string("MOD: animal_fish_blue_white mod version ") + VERSION + " loaded");
}

}  // namespace

// Builds a new prototype on each call, so a caller can change its copy without affecting others.
mob_prototype fish_blue_white_prototype() {
    mob_prototype p;
    p.name = "fish_blue_white";
    p.modname = PACKAGE;
    p.generic.description = "Blue white fish";
    p.generic.base_health = 5;
    p.generic.kill_result_fn = fish_blue_white_drop;
    p.generic.armor_groups = platform::Groups{{"fleshy", 80}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "shallow_waters";
    // No minimum speed is given, so that field keeps the default of its struct.
    p.movement = {.pattern = "swim_pattern1", .canfly = true, .min_accel = 0.1, .max_accel = 0.3, .max_speed = 0.8};
    p.factions = factions_section{{"animals", "fish"}};
    p.catching = catching_section{.tool = zivovozivezidaz::NET, .consumed = true};
    // The float is looked for by entity name only, so this package does not depend on the fishing
    // package. Because of keep_food the float is not used up on arrival and can draw other fish
    // later.
    p.hunger = hunger_section{.target_entities = std::vector<std::string>{FLOAT_ENTITY},
                              .range = 15,
                              .chance = 0.5,
                              .typical_walk_time = 30,
                              .keep_food = true};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 5, .chance = 0.0,
                         .animation = "stand"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "fish_blue_white.b3d";
    look.textures = {"fish_blue_white_mesh.png"};
    look.collisionbox = {-0.25, -0.25, -0.25, 0.25, 0.25, 0.25};
    look.visual_size = {1, 1, 1};
    def.graphics_3d = look;
    def.graphics = graphics_2d_info{.sprite_scale = {2, 1}, .sprite_div = {1, 1}, .visible_height = 1};
    // The state list copies def, so its graphics must be set before this line. The state is
    // spelled "swiming" but its animation "swim"; it is the latter that must match a key in the
    // animation table below.
    p.states = {def, {.name = "swiming", .movgen = "probab_mov_gen", .typical_state_time = 30, .chance = 0.45,
                      .animation = "swim"}};
    p.animation = {{"swim", {81, 155}}, {"stand", {1, 80}}};
    // Only a primary algorithm is set; the secondary list stays empty. The height is negative
    // here, unlike that of the land animals.
    p.spawning.primary_algorithms = {{.algorithm = "in_shallow_water_spawner",
                                      .rate = 0.02,
                                      .density = 150,
                                      .height = -1,
                                      .respawndelay = 60}};
    return p;
}

const platform::Package& package() {
    // One static object serves every call, so the address taken for a world's package list stays
    // valid.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_fish_blue_white
