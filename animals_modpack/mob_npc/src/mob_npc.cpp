// The package: the house builder first, then the trader and the plain NPC.

#include "mob_npc/mob_npc.hpp"

#include "base/base.hpp"
#include "doors/doors.hpp"
#include "faunex/api.hpp"
#include "faunex/mob_inventory.hpp"
#include "mob_npc/houses.hpp"
#include "platform/log.hpp"
#include "platform/value.hpp"
#include "stairs/stairs.hpp"

namespace mob_npc {

namespace {

using platform::Table;
using platform::Value;

constexpr std::array<double, 6> BODY{-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};

// A good is a list of two or three strings. One without an alternative has no third element at
// all, rather than an empty one.
Value good(std::string item, std::string price) { return Value(Table::list({item, price})); }
Value good(std::string item, std::string price, std::string alternative) {
    return Value(Table::list({item, price, alternative}));
}

// Joins name and count with one blank, so a count of 30 gives the name followed by " 30".
std::string of(const char* item, int count) { return std::string(item) + " " + std::to_string(count); }

// Row i fills slot i of the goods; each good is its item name, a blank and its count.
Value trader_goods() {
    const char* crystal = base::VEYRA_CRYSTAL;
    // The order of the rows is the order of the slots, so a row inserted in the middle moves all
    // later goods by one slot.
    return Value(Table::list({
        good(of(base::VEYRA_BLOCK, 1), of(base::IRON_LUMP, 30)),
        good(of(doors::DOOR_WOOD, 1), of(crystal, 1), of(base::COBBLE, 10)),
        good(of(base::FENCE_WOOD, 20), of(crystal, 5), of(base::COBBLE, 25)),
        good("zivovozivezidaz:saddle 1", of(base::VEYRA_BLOCK, 1), of(base::COBBLE, 50)),
        good(of(base::SWORD_STEEL, 1), of(crystal, 4), of(base::STONE, 20)),
        good(of(base::IRON_LUMP, 1), of(base::DIRT, 99), of(base::COBBLE, 50)),
        good(of(base::PICK_VEYRA, 1), of(crystal, 12), of(base::STONE, 60)),
        good(of(base::SHOVEL_STEEL, 1), of(crystal, 2), of(base::STONE, 10)),
        good(of(base::AXE_STEEL, 1), of(crystal, 2), of(base::STONE, 22)),
        good(of(base::TORCH, 33), of(crystal, 2), of(base::STONE, 10)),
        good(of(base::LADDER, 12), of(base::VEYRA_BLOCK, 1), of(base::COBBLE, 50)),
        good(of(base::PAPER, 12), of(crystal, 2), of(base::STONE, 10)),
        good(of(base::CHEST_LOCKED, 1), of(crystal, 5), of(base::COBBLE, 25)),
        good("mob_archer:archer 1", of(crystal, 10)),
        good("mob_guard:guard 1", of(crystal, 10)),
        good(of(doors::DOOR_STEEL, 1), of(crystal, 3), of(base::COBBLE, 20)),
    }));
}

// Both persons use the same mesh and body box and differ in the texture alone, so a change of the
// box here affects the trader and the plain NPC alike.
graphics_3d_info person(std::string texture) {
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = "npc_character.b3d";
    look.textures = {std::move(texture)};
    look.collisionbox = BODY;
    look.visual_size = {1, 1, 1};
    return look;
}

// What the trader and the plain NPC share.
mob_prototype person_prototype(std::string name, std::string description, double base_health, int fleshy) {
    // The two callers add their own spawning and states to this. The name comes without the
    // package prefix; together with modname it must match the constants TRADER and NPC, which
    // blueprints and lookups use.
    mob_prototype p;
    p.name = std::move(name);
    p.modname = PACKAGE;
    p.generic.description = std::move(description);
    p.generic.base_health = base_health;
    p.generic.armor_groups = platform::Groups{{"fleshy", fleshy}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "on_ground_1";
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.3, .max_accel = 0.7, .min_speed = 0.01,
                  .max_speed = 1.5};
    // The states refer to these names: "walk" and "stand" must exist here for the animations set
    // in the prototypes below.
    p.animation = {{"walk", {168, 187}}, {"stand", {0, 79}}};
    p.factions = factions_section{{"npc"}};
    return p;
}

// Takes the function instead of a finished prototype, so the log line is written before the
// prototype is built.
void add(mob_prototype (*prototype)(), const char* name) {
    platform::log_action(std::string("\tadding mob ") + name);
    faunex_add_mob(prototype());
}

void load() {
    platform::log_action("MOD: mob_npc mod loading ...");
    // Must come before the trader is added, because this call registers the algorithm
    // "building_spawner" that his prototype names.
    load_houses();
    add(npc_trader_prototype, "npc_trader");
    add(npc_prototype, "npc");
    platform::log_action(std::string("MOD: mob_npc mod") + std::string(16, ' ') + "version " + VERSION + " loaded");
}

}  // namespace

// The trader does not walk: his one state has no movement generator. He comes into the world with
// a house, from its blueprint, or when a caller names him to the builder.
mob_prototype npc_trader_prototype() {
    mob_prototype p = person_prototype("npc_trader", "Trader", 200, 60);
    p.generic.custom_on_activate_handler = mob_inventory::init_trader_inventory;
    // The density reaches the house spawn function as the least distance between recorded houses:
    // an origin 749 away from one is refused, one 750 away is accepted.
    p.spawning.primary_algorithms = {{.algorithm = "building_spawner", .rate = 0, .density = 750, .height = 2}};
    p.attention = attention_section{.hear_distance = 3,
                                    .hear_distance_value = 0.5,
                                    .own_view_value = 0,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 7.5,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 2,
                                    .attention_max = 10};
    trader_inventory_section shop;
    shop.random_names = {"Hans", "Franz", "Xaver", "Fritz", "Thomas", "Martin"};
    // The goods are built anew for each prototype and moved into it with the rest of the section.
    shop.goods = trader_goods();
    p.trader_inventory = std::move(shop);
    state_definition def{.name = "default", .movgen = "none", .chance = 0.0, .animation = "stand"};
    def.graphics_3d = person("mob_npc_trader_mesh.png");
    def.graphics = graphics_2d_info{.sprite_scale = {1.5, 2}, .sprite_div = {1, 1}, .visible_height = 2,
                                    .visual = "upright_sprite"};
    p.states = {def};
    return p;
}

// Unlike the trader, this one names "none" as its spawn algorithm, so map generation builds no
// houses for it. It can still live in one when "build_house" gets its name as the third parameter.
mob_prototype npc_prototype() {
    mob_prototype p = person_prototype("npc", "NPC", 40, 90);
    p.spawning.primary_algorithms = {{.algorithm = "none", .rate = 0, .density = 0, .height = 2}};
    // The walking state carries no graphics of its own; the mesh is set on the default state
    // alone.
    state_definition walking{.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.50,
                             .animation = "walk"};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 180, .chance = 0.00,
                         .animation = "stand"};
    def.graphics_3d = person("zombie.png");
    p.states = {walking, def};
    return p;
}

// The package object is made once, and callers share the reference. The doors and stairs packages
// are dependencies because the blueprints set their nodes and the trader sells doors.
const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", base::PACKAGE, "doors", "stairs"},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace mob_npc
