// The cattle's mob definitions and their kill drop.

#include "animal_cow/animal_cow.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "vessels/vessels.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace animal_cow {

namespace {

// One mesh and one texture serve the whole family; the scale given to default_state() makes the
// difference in size.
constexpr const char* MESH = "animal_cow.b3d";
constexpr const char* TEXTURE = "cow_mesh.png";

// What all cattle share; the caller fills in the rest.
mob_prototype cattle(std::string name, std::string description, double base_health) {
    // Health is a parameter because grown cattle get 40 and calves 15. States, kill result and
    // spawning are not set here.
    mob_prototype p;
    p.name = std::move(name);
    p.modname = PACKAGE;
    p.factions = factions_section{{"animals", "grassland_animals"}};
    p.generic.description = std::move(description);
    p.generic.base_health = base_health;
    p.generic.armor_groups = platform::Groups{{"fleshy", 60}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "meadow";
    p.movement.pattern = "stop_and_go";
    p.movement.canfly = false;
    p.movement.min_accel = 0.05;
    p.movement.max_accel = 0.1;
    p.movement.min_speed = 0.025;
    p.movement.max_speed = 0.3;
    p.catching = catching_section{zivovozivezidaz::LASSO, true};
    // The keys must match the animation names in the states. Calves get the "eat" range too,
    // though none of their states uses it.
    p.animation = {{"walk", {170, 250, 0.35}}, {"stand", {0, 80, 0}}, {"eat", {81, 169, 0}}};
    return p;
}

state_definition default_state(double typical_state_time, double chance, std::array<double, 6> box, double scale) {
    // The scale drives both looks: 0.5 gives a sprite of 2 by 2 with a visible height of 1 and a
    // mesh at half size. The collision box is not scaled, so the caller has to pass one that fits.
    return {.name = "default",
            .movgen = "none",
            .typical_state_time = typical_state_time,
            .chance = chance,
            .animation = "stand",
            .graphics = graphics_2d_info{.sprite_scale = {4 * scale, 4 * scale},
                                         .sprite_div = {6, 1},
                                         .visible_height = 2 * scale},
            .graphics_3d = graphics_3d_info{.visual = "mesh",
                                            .mesh = MESH,
                                            .textures = {TEXTURE},
                                            .collisionbox = box,
                                            .visual_size = {scale, scale, scale}}};
}

// Cow and steer: the same states, the steer a little bigger.
mob_prototype grown(std::string name, std::string description, std::array<double, 6> box, double scale) {
    mob_prototype p = cattle(std::move(name), std::move(description), 40);
    // Passed as a function so that each death draws its own items.
    p.generic.kill_result_fn = cattle_drop;
    // The chances 0.50, 0.25 and 0.25 add up to 1, with "flee" at 0.0 kept out of the random
    // choice. "default" stands last here but first for the calf, so a state should be found by its
    // name and not by its position.
    p.states = {
        {.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.50, .animation = "walk"},
        {.name = "flee", .movgen = "flee_mov_gen", .typical_state_time = 30, .chance = 0.0, .animation = "walk"},
        {.name = "eating", .movgen = "none", .typical_state_time = 45, .chance = 0.25, .animation = "eat"},
        default_state(45, 0.25, box, scale),
    };
    p.sound = sound_section{
        .random = random_sound{.sounds = soundspec{.name = {"Lowmarsh_cow_1"}, .gain = 1, .max_hear_distance = 10},
                               .min_delta = 30,
                               .chance = 0.5}};
    p.spawning.primary_algorithms = {{.algorithm = "big_willow_mapgen", .rate = 0.001, .density = 200, .height = 2}};
    p.spawning.secondary_algorithms = {{.algorithm = "big_willow", .rate = 0.001, .density = 200, .height = 2}};
    return p;
}

mob_prototype cow() {
    mob_prototype p = grown("cow", "Cow", {-1.5, -1.5, -0.75, 0.8, 0.7, 0.75}, 1);
    // Harvesting is the one thing a cow has beyond a steer: a drinking glass is used up and gives
    // milk, with at least 60 between two harvests.
    p.harvest = harvest_section{.tool = vessels::DRINKING_GLASS,
                                .tool_consumed = true,
                                .min_delay = 60,
                                .result = zivovozivezidaz::MILK,
                                .transforms_to = ""};
    return p;
}

// Each side of the box is the cow's times 1.1, the same factor as the scale: 1.5 becomes 1.65 and
// 0.75 becomes 0.825. Change them together.
mob_prototype steer() { return grown("steer", "Steer", {-1.65, -1.65, -0.825, 0.88, 0.77, 0.825}, 1.1); }

// A calf stands and walks, grows up after a while and never spawns by itself.
mob_prototype calf(bool male) {
    // The flag picks the name, the description and the grown form; the rest is the same for both
    // calves.
    mob_prototype p = cattle(male ? "baby_calf_m" : "baby_calf_f", male ? "Calf - male" : "Calf - female", 15);
    p.generic.kill_result = {"zivovozivezidaz:meat_beef 1"};
    // Half the cow's size, with a box of its own that is not simply half of hers. Flight is set to
    // 5 where grown cattle have 30.
    p.states = {
        default_state(30, 0, {-0.8, -0.8, -0.5, 0.8, 0.8, 0.5}, 0.5),
        {.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.50, .animation = "walk"},
        {.name = "flee", .movgen = "flee_mov_gen", .typical_state_time = 5, .chance = 0.0, .animation = "walk"},
    };
    // Holds only the name of the grown form, so a calf can be registered before the cow or steer
    // exists. Male gives STEER, female COW.
    p.auto_transform = auto_transform_section{male ? STEER : COW, CALF_GROWS_S};
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0.001, .density = 200, .height = 2}};
    return p;
}

void add(mob_prototype p) {
    // Logged first, because the record is moved into the engine on the next line.
    platform::log_action("\tadding " + p.name);
    faunex_add_mob(std::move(p));
}

void load() {
    platform::log_action("MOD: animal_cow mod loading ...");
    // The order of these calls is the order of the log lines and of registration: female calf,
    // male calf, cow, steer.
    add(calf(false));
    add(calf(true));
    add(cow());
    add(steer());
    // The 19 characters of text are padded to 32, which lines the version up with that of other
    // packages.
    platform::log_action(platform::fixed_width("MOD: animal_cow mod", 32) + "version " + VERSION + " loaded");
}

}  // namespace

std::vector<std::string> cattle_drop() {
    // Three draws are made at every call, in the order beef, coat, bone, whatever the earlier ones
    // gave. Draws of 0.2, 0.3 and 0.05, for example, give six beef, no coat and one bone. A test
    // that scripts the generator has to supply all three.
    platform::Random& r = platform::server().random();
    std::vector<std::string> result;
    // Beef is always the first entry, so the list is never empty; a draw of exactly 0.25 gives
    // five.
    result.push_back(r.uniform() < 0.25 ? "zivovozivezidaz:meat_beef 6" : "zivovozivezidaz:meat_beef 5");
    if (r.uniform() < 0.25) result.push_back("zivovozivezidaz:coat_cattle 1");
    if (r.uniform() < 0.1) result.push_back("zivovozivezidaz:bone 1");
    return result;
}

const platform::Package& package() {
    // Initialized once, at the first call, and shared by all callers. The vessels package is only
    // an optional dependency, although cow() names its glass as the milking tool.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        // The milking glass.
        .optional_depends = {"vessels"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_cow
