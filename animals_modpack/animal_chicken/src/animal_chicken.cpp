// The chicken family's mob definitions and their kill drop.

#include "animal_chicken/animal_chicken.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace animal_chicken {

namespace {

constexpr const char* CHICKEN_TEXTURE = "animal_chicken_chicken_mesh.png";
constexpr const char* CHICK_TEXTURE = "animal_chicken_chick_mesh.png";

// What every bird of the family shares; the caller fills in the rest.
mob_prototype bird(std::string name, std::string description, double walking_chance, std::string mesh,
                   std::string texture, std::array<double, 6> box) {
    // Only the values common to the family are set here. Kill result, sound, drops, growth and
    // spawning stay at their defaults until chicken(), rooster() or chick() sets them on the
    // returned copy.
    mob_prototype p;
    p.name = std::move(name);
    p.modname = PACKAGE;
    p.factions = factions_section{{"animals", "grassland_animals"}};
    p.generic.description = std::move(description);
    p.generic.base_health = 5;
    p.generic.armor_groups = platform::Groups{{"fleshy", 90}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "meadow";
    p.movement.pattern = "stop_and_go";
    p.movement.canfly = false;
    p.movement.min_accel = 0.05;
    p.movement.max_accel = 0.1;
    p.movement.min_speed = 0.1;
    p.movement.max_speed = 0.3;
    p.catching = catching_section{zivovozivezidaz::LASSO, true};

    // The order counts for readers that index the list: 0 is "default", which alone carries the
    // graphics, 1 is "walking" and 2 is "flee". A chance of 0.0 keeps a state out of the random
    // choice, so "flee" has to be entered by some other cause, such as a hit.
    p.states = {
        {.name = "default",
         .movgen = "none",
         .typical_state_time = 30,
         .chance = 0.0,
         .animation = "stand",
         .graphics = graphics_2d_info{.sprite_scale = {1, 1}, .sprite_div = {6, 1}, .visible_height = 1},
         .graphics_3d = graphics_3d_info{.visual = "mesh",
                                         .mesh = std::move(mesh),
                                         .textures = {std::move(texture)},
                                         .collisionbox = box,
                                         .visual_size = {1, 1, 1}}},
        {.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = walking_chance,
         .animation = "walk"},
        {.name = "flee", .movgen = "flee_mov_gen", .typical_state_time = 5, .chance = 0.0, .animation = "walk"},
    };
    // The keys must match the animation names used in the states above. Frames 1 to 40 are
    // standing and 41 to 81 walking, which holds for the two grown meshes but not for the chick's.
    p.animation = {{"walk", {41, 81, 0}}, {"stand", {1, 40, 0}}};
    return p;
}

mob_prototype chicken() {
    mob_prototype p = bird("chicken", "Chicken", 0.50, "animal_chicken.b3d", CHICKEN_TEXTURE,
                           {-0.25, -0.15, -0.25, 0.2, 0.25, 0.25});
    // Handing over the function instead of a list makes each kill draw its own number of feathers.
    p.generic.kill_result_fn = chicken_drop;
    std::vector<soundspec> clucks;
    // Counts from 1 because the sound names end in _1 to _5.
    for (int i = 1; i <= 5; ++i)
        clucks.push_back({.name = {"animal_chicken_random_chicken_" + std::to_string(i)}, .gain = 1, .max_hear_distance = 5});
    p.sound = sound_section{
        .random = random_sound{.sounds = std::move(clucks), .min_delta = 60, .chance = 0.5},
        .random_drop = soundspec{.name = {"animal_chicken_eggdrop"}, .gain = 0.05, .max_hear_distance = 5}};
    // Of the four birds only this one gets a random drop, so no other lays eggs.
    p.random_drop = random_drop_section{zivovozivezidaz::EGG, 60, 0.2};
    p.spawning.primary_algorithms = {{.algorithm = "willow_mapgen", .rate = 0.001, .density = 75, .height = 1}};
    return p;
}

mob_prototype rooster() {
    // Takes the hen's texture on a mesh of its own, walks with half her chance (0.25 against 0.50)
    // and has a box that reaches slightly lower, to -0.20 instead of -0.15.
    mob_prototype p = bird("rooster", "Rooster", 0.25, "animal_rooster.b3d", CHICKEN_TEXTURE,
                           {-0.25, -0.20, -0.25, 0.2, 0.25, 0.25});
    p.generic.kill_result_fn = chicken_drop;
    p.sound = sound_section{.random = random_sound{
                                .sounds = soundspec{.name = {"animal_chicken_random_rooster"}, .gain = 1, .max_hear_distance = 5},
                                .min_delta = 1200,
                                .chance = 0.5}};
    p.spawning.primary_algorithms = {{.algorithm = "willow_mapgen", .rate = 0.001, .density = 75, .height = 1}};
    // A second way to spawn, which the hen lacks; its height is 2 where the primary entry has 1.
    p.spawning.secondary_algorithms = {{.algorithm = "willow", .rate = 0.001, .density = 75, .height = 2}};
    return p;
}

// A chick grows into a rooster or a chicken; it has no sound and never spawns by itself.
mob_prototype chick(bool male) {
    // The flag decides the name, the description and, further down, the grown form; the two chicks
    // are otherwise equal.
    mob_prototype p = bird(male ? "chick_m" : "chick_f", male ? "Chick - male" : "Chick - female", 0.50,
                           "animal_chick.b3d", CHICK_TEXTURE, {-0.1, -0.125, -0.1, 0.1, 0.15, 0.1});
    // A fixed list is enough here, since nothing about a chick's drop is random.
    p.generic.kill_result = {"zivovozivezidaz:feather 1"};
    // These four replace the faster values set by bird(), so they have to follow that call.
    p.movement.min_accel = 0.02;
    p.movement.max_accel = 0.05;
    p.movement.min_speed = 0.05;
    p.movement.max_speed = 0.2;
    // The grown birds' ranges the other way round.
    p.animation = {{"walk", {1, 40, 0}}, {"stand", {41, 81, 0}}};
    // The target is a full name with the package prefix, unlike the bare name given to bird(). A
    // male becomes ROOSTER and a female CHICKEN, after a delay of 600.
    p.auto_transform = auto_transform_section{male ? ROOSTER : CHICKEN, 600};
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0.001, .density = 75, .height = 1}};
    return p;
}

void add(mob_prototype p) {
    // The line is built before the record is moved away; afterwards p.name could no longer be
    // relied on.
    platform::log_action("\tadding animal " + p.name);
    faunex_add_mob(std::move(p));
}

void load() {
    platform::log_action("MOD: animal_chicken mod loading ...");
    // A braced list is evaluated left to right, so the records are built, logged and added as
    // chicken, chick_m, chick_f, rooster. The tests compare both the log and the registration list
    // with this order.
    mob_prototype records[] = {chicken(), chick(true), chick(false), rooster()};
    for (mob_prototype& p : records) add(std::move(p));
    // The text before the padding has 23 characters, so nine blanks follow and "version" starts at
    // column 32.
    platform::log_action(platform::fixed_width("MOD: animal_chicken mod", 32) + "version " + VERSION + " loaded");
}

}  // namespace

std::vector<std::string> chicken_drop() {
    // Drawing from the server's generator lets a test script the number and foresee the result.
    platform::Random& r = platform::server().random();
    std::vector<std::string> result;
    // The comparison is strict: a draw of 0.049 gives two feathers, 0.05 gives one. There is
    // exactly one draw per call.
    result.push_back(r.uniform() < 0.05 ? "zivovozivezidaz:feather 2" : "zivovozivezidaz:feather 1");
    result.push_back("zivovozivezidaz:meat_chicken 1");
    return result;
}

const platform::Package& package() {
    // Built at the first call and kept for the whole run, so every caller gets a reference to the
    // same object. The dependencies name the mob engine that add() calls and the package whose
    // item names the records use.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_chicken
