// The sheep's mob definitions and the scissors recipe.

#include "animal_sheep/animal_sheep.hpp"

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/text.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace animal_sheep {

namespace {

constexpr const char* MESH = "animal_sheep_sheep.b3d";

// Scale shrinks the sprite, the visible height and the mesh, but not the collision box, which the
// caller must pass already scaled. For the lamb's 0.6 the sprite scale is 2.4 and the visible
// height 0.9, and its box is the grown one times 0.6: -0.65 becomes -0.39, -0.8 becomes -0.48 and
// 0.45 becomes 0.27.
state_definition default_state(std::string texture, std::array<double, 6> box, double scale) {
    return {.name = "default",
            .movgen = "none",
            .typical_state_time = 30,
            .chance = 0.0,
            .animation = "stand",
            .graphics = graphics_2d_info{.sprite_scale = {4 * scale, 4 * scale},
                                         .sprite_div = {6, 1},
                                         .visible_height = 1.5 * scale},
            .graphics_3d = graphics_3d_info{.visual = "mesh",
                                            .mesh = MESH,
                                            .textures = {std::move(texture)},
                                            .collisionbox = box,
                                            .visual_size = {scale, scale, scale}}};
}

const state_definition WALKING{
    .name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.50, .animation = "walk"};
// A chance of 0.0 keeps this state out of the random state changes, so a sheep does not run off by
// itself. The tests hold all three mobs to that.
const state_definition FLEE{
    .name = "flee", .movgen = "flee_mov_gen", .typical_state_time = 10, .chance = 0.0, .animation = "walk"};

// What every sheep shares; the caller fills in the rest.
mob_prototype sheep_like(std::string name, std::string description, double base_health) {
    // States, kill_result and spawning stay unset here. Each builder gets its own copy and can
    // change it without touching the others.
    mob_prototype p;
    p.name = std::move(name);
    p.modname = PACKAGE;
    p.factions = factions_section{{"animals", "grassland_animals"}};
    p.generic.description = std::move(description);
    p.generic.base_health = base_health;
    p.generic.armor_groups = platform::Groups{{"fleshy", 85}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "meadow";
    p.movement.pattern = "stop_and_go";
    p.movement.canfly = false;
    p.movement.min_accel = 0.05;
    p.movement.max_accel = 0.1;
    p.movement.min_speed = 0.1;
    p.movement.max_speed = 0.5;
    p.catching = catching_section{zivovozivezidaz::LASSO, true};
    // The keys are the names that the states give as .animation, so renaming one means changing
    // both places. The frame ranges follow each other without overlap: 0 to 60, 61 to 120, 121 to
    // 180, 181 to 240.
    p.animation = {{"walk", {0, 60, 0.25}}, {"stand", {61, 120, 0}}, {"eating", {121, 180, 0}}, {"sleep", {181, 240, 0}}};
    return p;
}

// Sheep and naked sheep: the same life, and the same grazing.
mob_prototype grown(std::string name, std::string description, std::string texture) {
    mob_prototype p = sheep_like(std::move(name), std::move(description), 10);
    p.generic.kill_result = {"zivovozivezidaz:meat_lamb 2"};
    // Only eating (0.05) and walking (0.50) have a chance above zero. The tests read sleeping as
    // states[1] and expect this order, with a hunger state that registration adds at the end.
    p.states = {
        default_state(std::move(texture), {-0.65, -0.8, -0.65, 0.65, 0.45, 0.65}, 1),
        {.name = "sleeping", .movgen = "none", .typical_state_time = 300, .chance = 0.0, .animation = "sleep"},
        {.name = "eating", .movgen = "none", .typical_state_time = 20, .chance = 0.05, .animation = "eating"},
        WALKING,
        FLEE,
    };
    // This sets the sound section that sheep() later extends with its harvest sound.
    p.sound = sound_section{
        .random = random_sound{.sounds = soundspec{.name = {"Lowmarsh_sheep_1"}, .gain = 0.5, .max_hear_distance = 10},
                               .min_delta = 30,
                               .chance = 0.5}};
    p.hunger = hunger_section{.target_nodes = std::vector<std::string>{base::JUNGLEGRASS, base::SAPLING, base::GRASS[0], base::GRASS[1],
                                               base::GRASS[2], base::GRASS[3], base::GRASS[4]},
                              .range = 10,
                              .chance = 0.2,
                              .typical_walk_time = 30};
    return p;
}

mob_prototype sheep() {
    mob_prototype p = grown("sheep", "Sheep", "animal_sheep_mesh.png");
    // The assignment replaces the whole group list from sheep_like, so not_in_creative_inventory
    // has to be repeated here or it would be lost.
    p.generic.groups = {{"sheerable", 1}, {"wool", 1}, {"not_in_creative_inventory", 1}};
    // The arrow needs p.sound to hold a value, which grown() has seen to. Dropping the sound
    // section there would make this access undefined.
    p.sound->harvest = soundspec{.name = {"animal_sheep_harvest"}, .gain = 0.8, .max_hear_distance = 5};
    // Shearing gives one white wool and turns the animal into SHEEP_NAKED, whose auto_transform
    // leads back to SHEEP after 1200 seconds. The scissors are kept but wear: with a
    // max_tool_usage of 10 one shearing adds 65535 / 10 = 6553 wear.
    p.harvest = harvest_section{.tool = zivovozivezidaz::SCISSORS,
                                .tool_consumed = false,
                                .max_tool_usage = 10,
                                .min_delay = -1,
                                .result = std::string(wool::WHITE) + " 1",
                                .transforms_to = SHEEP_NAKED};
    p.spawning.primary_algorithms = {{.algorithm = "willow_mapgen", .rate = 0.002, .density = 50, .height = 2}};
    p.spawning.secondary_algorithms = {{.algorithm = "willow", .rate = 0.002, .density = 50, .height = 2}};
    return p;
}

// Comes only from shearing; its wool grows back.
mob_prototype sheep_naked() {
    mob_prototype p = grown("sheep_naked", "Sheep (naked)", "animal_sheep_naked_mesh.png");
    p.auto_transform = auto_transform_section{SHEEP, WOOL_REGROWS_S};
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0.002, .density = 50, .height = 2}};
    return p;
}

// Comes only from a barn; grows into a sheep.
mob_prototype lamb() {
    mob_prototype p = sheep_like("lamb", "Lamb", 5);
    p.generic.kill_result = {"zivovozivezidaz:meat_lamb 1"};
    // The lamb wears the woolly sheep's texture at 0.6 of its size. It has no sleeping or eating
    // state and no hunger section, so those two animations go unused by its own states.
    p.states = {default_state("animal_sheep_mesh.png", {-0.39, -0.48, -0.39, 0.39, 0.27, 0.39}, 0.6), WALKING, FLEE};
    p.auto_transform = auto_transform_section{SHEEP, LAMB_GROWS_S};
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0.002, .density = 50, .height = 2}};
    return p;
}

void register_scissors_recipe() {
    const std::string i = base::STEEL_INGOT, s = base::STICK;
    // The grid reads row by row from the top: two ingots down the middle column and a stick in
    // each lower corner. One craft yields five scissors.
    platform::register_craft(
        {.output = std::string(zivovozivezidaz::SCISSORS) + " 5", .grid = {{"", i, ""}, {"", i, ""}, {s, "", s}}});
}

void add(mob_prototype p) {
    // The name has to be logged before the next line moves p away. It is the short name without
    // the package prefix, such as "sheep_naked".
    platform::log_action("\tadding animal " + p.name);
    faunex_add_mob(std::move(p));
}

void load() {
    platform::log_action("MOD: animal_sheep mod loading ...");
    register_scissors_recipe();
    add(sheep());
    add(sheep_naked());
    add(lamb());
    // "MOD: animal_sheep mod" has 21 characters and is padded to 32, so "version" starts at column
    // 32, which a test checks.
    platform::log_action(platform::fixed_width("MOD: animal_sheep mod", 32) + "version " + VERSION + " loaded");
}

}  // namespace

const platform::Package& package() {
    // The static is built on the first call and lives until the program ends, so each caller gets
    // a reference to the same object and may keep its address.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE, base::PACKAGE},
        // The sheared wool.
        .optional_depends = {"wool"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_sheep
