#pragma once
// The mob definition a content package hands to faunex_add_mob, and its sections.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/defs.hpp"
#include "platform/item.hpp"
#include "platform/object.hpp"
#include "platform/value.hpp"
#include "platform/vec.hpp"

class mob_entity;

// A sound to play: one name, or several of which one is drawn each time.
struct soundspec {
    std::vector<std::string> name;
    double gain = 1.0;
    double max_hear_distance = 10;  // nodes
};

// The random sound: one soundspec, or a list of which one is drawn each time.
struct random_sound {
    std::variant<soundspec, std::vector<soundspec>> sounds;
    double min_delta = 0;  // seconds between two random sounds
    double chance = 0;     // per mob tick once min_delta has passed
};

// A mob's sounds per event; each may be absent.
struct sound_section {
    std::optional<random_sound> random;
    std::optional<soundspec> random_drop, hit, die, melee, distance, shoot_distance, self_destruct, sun_damage;
    std::optional<soundspec> catch_;  // "catch"
    std::optional<soundspec> harvest;
};

struct animation_entry {
    int start_frame = 0;
    int end_frame = 0;
    double basevelocity = 0;
};

// The 3D look of a state.
struct graphics_3d_info {
    std::string visual = "mesh";
    std::string mesh;
    std::vector<std::string> textures;
    std::array<double, 6> collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    platform::Vec3 visual_size{1, 1, 1};
};

// The 2D (sprite) look of a state.
struct graphics_2d_info {
    std::array<double, 2> sprite_scale{1, 1};
    std::array<int, 2> sprite_div{1, 1};
    double visible_height = 1;
    double visible_width = 1;
    std::optional<std::string> visual;  // "sprite" when absent
};

// A state's chance: a number, or a function of (entity, now, gathered tick time) that
// gives a number (nothing counts as 0).
using state_chance_fn = std::function<std::optional<double>(mob_entity&, double now, double dtime)>;
using state_chance = std::variant<std::monostate, double, state_chance_fn>;

struct state_definition {
    std::string name;
    std::optional<std::string> movgen;
    std::optional<double> typical_state_time;
    state_chance chance;
    std::optional<std::string> animation;
    std::optional<graphics_2d_info> graphics;
    std::optional<graphics_3d_info> graphics_3d;
    std::optional<std::string> state_mode;  // absent or "auto", "combat", "user_def"
    // true: may be entered; false or nothing: refused.
    std::function<std::optional<bool>(mob_entity&, const state_definition&)> HANDLER_precondition;
    std::function<void(mob_entity&)> HANDLER_enter_state;
    std::function<void(mob_entity&, const state_definition& new_state)> HANDLER_leave_state;
};

struct generic_section {
    std::optional<std::string> description;
    double base_health = 10;
    // What a killed mob yields: item strings, or a function that gives them.
    std::vector<std::string> kill_result;
    std::function<std::vector<std::string>()> kill_result_fn;
    std::optional<platform::Groups> armor_groups;
    platform::Groups groups;
    std::string envid;
    std::optional<double> stepheight;
    std::optional<std::string> addoncatch;
    std::function<void(mob_entity&)> custom_on_activate_handler;
    std::function<void(mob_entity&, double now, double dtime)> custom_on_step_handler;
    std::function<void(mob_entity&, platform::ObjectRef placer, const platform::PointedThing&)> custom_on_place_handler;
    std::function<bool(mob_entity&, platform::ObjectRef attacker)> on_hit_callback;
    std::function<std::optional<bool>(mob_entity&, platform::ObjectRef attacker)> on_kill_callback;
    std::optional<double> wrong_surface_damage_time;
};

// A number for x and z, or separate factors per axis.
using speedup = std::variant<double, platform::Vec3>;

struct movement_section {
    std::optional<std::string> pattern;
    std::optional<bool> canfly;  // three-valued: unset differs from false
    double min_accel = 0;
    double max_accel = 0;
    double min_speed = 0;
    double max_speed = 0;
    std::optional<double> max_distance;
    std::optional<bool> guardspawnpoint;
    std::optional<double> teleportdelay;
    std::optional<speedup> follow_speedup;
    std::optional<speedup> flee_speedup;
};

struct random_drop_section {
    std::string result;
    double min_delay = 0;
    double chance = 0;
};

struct hunger_section {
    std::optional<std::vector<std::string>> target_nodes;
    std::optional<std::vector<std::string>> target_entities;
    std::optional<double> range;  // required
    std::optional<double> chance;
    std::optional<double> typical_walk_time;
    std::optional<std::string> animation;
    bool keep_food = false;
};

struct melee_attack {
    double maxdamage = 0;  // a whole number: a blow takes 1 to maxdamage + 1
    double range = 0;
    double speed = 1;  // seconds between attacks
};

struct distance_attack {
    std::string attack;  // projectile entity name
    double range = 0;
    std::optional<double> min_range;  // the target must be farther than this
    double speed = 1;
    bool balistic = false;
};

// Damage: a number, or damage groups of which the largest value counts.
using damage_amount = std::variant<double, std::map<std::string, double>>;

struct self_destruct_attack {
    double delay = 0;
    damage_amount damage = 0.0;
    double range = 0;
    double node_damage_range = 0;
};

struct combat_section {
    bool starts_attack = false;
    std::optional<double> angryness;
    bool attack_hostile_mobs = false;
    std::optional<bool> can_fight;  // absent: no
    bool sun_sensitive = false;
    std::optional<melee_attack> melee;  // required
    std::optional<distance_attack> distance;
    std::optional<self_destruct_attack> self_destruct;
};

struct attention_section {
    std::optional<double> hear_distance, hear_distance_value;
    std::optional<double> view_angle, own_view_value;
    std::optional<bool> remote_view;
    std::optional<double> remote_view_value;
    std::optional<double> attention_distance, attention_distance_value;
    std::optional<double> watch_threshold, attack_threshold, attention_max, target_switch_offset;
    std::function<void(mob_entity&, platform::ObjectRef target)> watch_callback;
};

struct catching_section {
    std::string tool;  // "": not catchable
    bool consumed = false;
};

struct harvest_section {
    std::string tool;
    bool tool_consumed = false;
    std::optional<double> max_tool_usage;
    double min_delay = 0;
    std::string result;         // item string of one harvest's yield
    std::string transforms_to;  // "": stays as it is
};

struct auto_transform_section {
    std::string result;
    double delay = 0;
};

// Riding; an empty section rides at the defaults. The offset is in tenths of a node.
struct ride_section {
    double walkspeed = 3, runspeed = 0, sneakspeed = 0.5, jumpspeed = 30;
    std::optional<std::string> walk_anim, stand_anim, state_stand, texturemod;
    platform::Vec3 attacheoffset{0, 0.5, 0};
};

struct patrol_section {
    std::string state;
    bool cycle_path = false;
};

struct trader_inventory_section {
    platform::Value goods;
    platform::Value goodlist;
    std::vector<std::string> random_names;
};

struct factions_section {
    std::vector<std::string> member;
};

// One entry of a spawning list.
struct spawning_parameters {
    std::string algorithm;
    std::optional<double> rate;
    std::optional<double> density;
    std::optional<double> height;
    std::optional<double> respawndelay;
    std::optional<double> min_depth;  // cave kinds: the highest y they spawn at
};

struct spawning_section {
    std::vector<spawning_parameters> primary_algorithms;
    std::vector<spawning_parameters> secondary_algorithms;
    std::optional<double> lifetime;
    std::optional<double> density;
    std::optional<std::string> algorithm;  // legacy declaration, refused
};

struct mob_prototype {
    std::string name;
    std::string modname;
    generic_section generic;
    movement_section movement;
    std::vector<state_definition> states;
    std::map<std::string, animation_entry> animation;
    std::optional<sound_section> sound;
    std::optional<random_drop_section> random_drop;
    std::optional<hunger_section> hunger;
    std::optional<combat_section> combat;
    std::optional<attention_section> attention;
    std::optional<catching_section> catching;
    std::optional<harvest_section> harvest;
    std::optional<auto_transform_section> auto_transform;
    std::optional<ride_section> ride;
    std::optional<patrol_section> patrol;
    std::optional<trader_inventory_section> trader_inventory;
    std::optional<factions_section> factions;
    spawning_section spawning;

    std::string full_name() const { return modname + ":" + name; }
    // Whether "<modname>:<name>" equals the text (without building it).
    bool is_named(std::string_view full) const {
        return full.size() == modname.size() + 1 + name.size() && full.substr(0, modname.size()) == modname &&
               full[modname.size()] == ':' && full.substr(modname.size() + 1) == name;
    }
};
