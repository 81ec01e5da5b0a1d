// The shark's definition and kill drop.

#include "mob_shark/mob_shark.hpp"

#include "faunex/api.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"

// No package registers these three items; the killer gets them as they are.
std::vector<std::string> shark_drop() {
    // The two rare rolls are independent, so a kill can give one, two or three stacks. Each roll
    // succeeds about once in 100 kills, and both together about once in 10,000. The fish is added
    // without a roll, so the list is not empty.
    std::vector<std::string> out;
    platform::Random& random = platform::server().random();
    if (random.uniform() < 0.01) out.push_back("zivovozivezidaz:shark_tooth 3");
    if (random.uniform() < 0.01) out.push_back("zivovozivezidaz:shark_skin 1");
    out.push_back("zivovozivezidaz:fish_shark 3");
    return out;
}

namespace mob_shark {

namespace {

// The log lines enclose the registration, and the shark test compares their text and order
// exactly.
void load() {
    platform::log_action("MOD: mob_shark loading ...");
    platform::log_action("\tadding mob shark");
    faunex_add_mob(shark_prototype());
    platform::log_action(std::string("MOD: mob_shark mod version ") + VERSION + " loaded");
}

}  // namespace

// The name and modname have to spell the SHARK constant when joined with a colon, since entities
// are created under that string. The animation names used by the states must likewise be keys of
// the animation table below, which has just swim and stand.
mob_prototype shark_prototype() {
    mob_prototype p;
    p.name = "shark";
    p.modname = PACKAGE;
    p.generic.description = "Shark";
    p.generic.base_health = 5;
    // A function is set here in place of a fixed list so that the drop can be rolled for a kill.
    p.generic.kill_result_fn = shark_drop;
    p.generic.armor_groups = platform::Groups{{"fleshy", 20}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "deep_water";
    p.movement = {.pattern = "swim_pattern1", .canfly = true, .min_accel = 0.1, .max_accel = 0.3, .max_speed = 0.8,
                  .follow_speedup = platform::Vec3{20, 1.5, 20}};
    p.factions = factions_section{{"animals", "fish", "sharks"}};
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 1,
                              .sun_sensitive = false,
                              .melee = melee_attack{.maxdamage = 5, .range = 2, .speed = 1}};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 30, .chance = 0.0,
                         .animation = "stand"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "mob_shark.b3d";
    look.textures = {"mob_shark_shark_mesh.png"};
    look.collisionbox = {-0.75, -0.5, -0.75, 0.75, 0.5, 0.75};
    look.visual_size = {1, 1, 1};
    // Only the default state carries a mesh and sprite data; the swimming and combat states name
    // an animation but no graphics of their own.
    def.graphics_3d = look;
    def.graphics = graphics_2d_info{.sprite_scale = {2, 1}, .sprite_div = {1, 1}, .visible_height = 1};
    p.states = {def,
                {.name = "swiming", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.9,
                 .animation = "swim"},
                {.name = "combat", .movgen = "follow_mov_gen", .typical_state_time = 9999, .chance = 0.0,
                 .animation = "swim"}};
    p.animation = {{"swim", {80, 160}}, {"stand", {1, 80}}};
    p.spawning.primary_algorithms = {
        {.algorithm = "deep_water_spawner", .rate = 0.02, .density = 450, .height = -1, .respawndelay = 60}};
    return p;
}

const platform::Package& package() {
    // Built on the first call and kept for the program's life, so every caller gets a reference to
    // the same object.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", "zivovozivezidaz"},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace mob_shark
