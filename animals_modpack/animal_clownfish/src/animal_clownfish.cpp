// The clownfish's definition and kill drop.

#include "animal_clownfish/animal_clownfish.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

// Defined outside the namespace, as the header declares it, so callers write it without a prefix.
// Nothing is drawn: each call builds the same two entries, with the item constants turned into
// strings so that the count can be appended.
std::vector<std::string> clownfish_drop() {
    return {std::string(zivovozivezidaz::SCALE_GOLDEN) + " 1", std::string(zivovozivezidaz::FISH_CLOWNFISH) + " 1"};
}

namespace animal_clownfish {

namespace {

void load() {
    platform::log_action("MOD: animal_clownfish mod loading ...");
    platform::log_action("\tadding animal clownfish");
    // The definition comes from a public function, so it can also be had without loading the
    // package.
    faunex_add_mob(clownfish_prototype());
    // The blanks are typed into the text: 25 characters and 7 blanks put "version" at column 32,
    // so a changed name needs a changed gap.
    platform::log_action(std::string("MOD: animal_clownfish mod       version ") + VERSION + " loaded");
}

}  // namespace

mob_prototype clownfish_prototype() {
    mob_prototype p;
    p.name = "clownfish";
    p.modname = PACKAGE;
    p.generic.description = "Clownfish";
    p.generic.base_health = 5;
    p.generic.kill_result_fn = clownfish_drop;
    p.generic.armor_groups = platform::Groups{{"fleshy", 90}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "open_waters";
    // Assigns the whole section at once; the minimum speed isn't named and keeps its default.
    p.movement = {.pattern = "swim_pattern2", .canfly = true, .min_accel = 0.2, .max_accel = 0.3, .max_speed = 1.5};
    p.factions = factions_section{{"animals", "fish"}};
    p.catching = catching_section{.tool = zivovozivezidaz::NET, .consumed = true};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 30, .chance = 0.0,
                         .animation = "stand"};
    // Filled in separately and copied into def, which in turn is copied into the state list. A
    // change to look or def after those copies would not reach the mob.
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "animal_clownfish.b3d";
    look.textures = {"animal_clownfish_mesh.png"};
    // A cube with sides of 1, centred on the fish.
    look.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    look.visual_size = {1, 1, 1};
    def.graphics_3d = look;
    def.graphics = graphics_2d_info{.sprite_scale = {1, 1}, .sprite_div = {6, 1}, .visible_height = 1};
    // "default" has chance 0.0 and "swiming" 0.9, so random choice favours swimming. The spelling
    // of the name is part of the data.
    p.states = {def, {.name = "swiming", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.9,
                      .animation = "swim"}};
    // The keys are the animation names of the two states; the third value of each range is left at
    // its default.
    p.animation = {{"swim", {81, 155}}, {"stand", {1, 80}}};
    p.spawning.primary_algorithms = {{.algorithm = "in_shallow_water_spawner",
                                      .rate = 0.02,
                                      .density = 350,
                                      .height = -1,
                                      .respawndelay = 60}};
    return p;
}

const platform::Package& package() {
    // Created at the first call; later calls return the same object.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_clownfish
