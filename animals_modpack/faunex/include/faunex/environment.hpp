#pragma once
// Environments: where a mob type can live, and the position tests built on them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faunex/entity.hpp"
#include "faunex/pos_quality.hpp"
#include "platform/defs.hpp"
#include "platform/vec.hpp"

struct environment_record;

// What the position tests ask of each content id for one environment (one of its media, a
// good or possible surface, water, ...), one byte per id; rebuilt when the node definitions
// or the environment's lists change.
class env_node_table {
public:
    // The bytes of every content id; ids at or past `count` read as the unknown node (id 2).
    struct view {
        const uint8_t* flags;
        size_t count;
        uint8_t operator[](platform::content_t id) const { return flags[id < count ? id : 2]; }
    };
    view get(const environment_record& env) const;

private:
    mutable std::vector<uint8_t> flags_;
    mutable uint64_t version_ = 0;
    mutable std::array<const void*, 3> lists_{};
    mutable std::array<size_t, 3> sizes_{};
};

struct environment_surfaces {
    std::vector<std::string> good;
    std::optional<std::vector<std::string>> possible;
};

struct environment_record {
    std::vector<std::string> media;
    std::optional<environment_surfaces> surfaces;  // absent: any registered walkable node is good
    // The height band: above the surface in "air", absolute y in any other medium.
    std::optional<double> min_height_above_ground;
    std::optional<double> max_height_above_ground;
    env_node_table node_table;
};

// What the position tests read of a mob: its box, its environment and whether it flies.
// The spawn tests rate positions for such a record without a mob behind it.
struct position_subject {
    std::array<double, 6> collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    const environment_record* environment = nullptr;
    std::optional<bool> canfly;  // the definition's flag; only true means flying
};

position_subject subject_of(const mob_entity& entity);

// Node lists that environment definitions add to their media.
const std::vector<std::string>& faunex_env_placable_items();
const std::vector<std::string>& faunex_env_plants();
const std::vector<std::string>& faunex_env_flowers();
// The environment "on_ground_2", as registered.
const environment_record& env_on_ground_2();

namespace environment {

// The media of a mob without an environment record.
inline const std::vector<std::string>& no_media_list() {
    static const std::vector<std::string> none;
    return none;
}

using quality_check = std::function<bool(const position_quality&)>;

// False (and nothing changes) when the id is taken.
bool register_env(const std::string& id, environment_record record);
const environment_record* get(std::string_view id);

bool is_media_element(std::string_view nodename, const std::vector<std::string>* media);
// "ok", "possible_surface" or "wrong_surface", and the name of the node below pos.
std::pair<std::string, std::optional<std::string>> checksurface(const platform::Vec3& pos,
                                                                const std::optional<environment_surfaces>& surfaces);
std::pair<double, double> get_min_max_ground_dist(const position_subject& who);
std::pair<double, double> get_min_max_ground_dist(const mob_entity& entity);
std::pair<double, double> get_absolute_min_max_pos(const environment_record& env, const platform::Vec3& pos);
// One word for the position: "ok", "possible_surface", "wrong_surface", "drop", "collision",
// "collision_jumpable", "in_water", "in_air", "below_limit", "above_limit" or "invalid".
std::string pos_is_ok(const platform::Vec3& pos, const mob_entity& entity, bool dont_do_jumpcheck = false);
std::string pos_is_ok(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck = false);
// The same word as a value, for callers that only compare it.
enum class pos_state {
    ok, possible_surface, wrong_surface, drop, collision, collision_jumpable,
    in_water, in_air, below_limit, above_limit, invalid
};
pos_state pos_state_of(const platform::Vec3& pos, const mob_entity& entity, bool dont_do_jumpcheck = false);
pos_state pos_state_of(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck = false);
const char* pos_state_text(pos_state state);
// Whether the mob could be at pos at all (entity first, unlike pos_is_ok).
bool possible_pos(const mob_entity& entity, const platform::Vec3& pos);
// Which spots the same-level searches offer: every spot; only spots whose own node a body
// can be in (a wide box straddling a fence or a trunk rates well by its corners alone); or
// only spots where the mob's whole box, standing there, meets no walkable node.
enum class spot_rule { any, free_node, free_body };
// The object position of a mob whose base position is at the spot (getbasepos undone).
platform::Vec3 object_pos_at(const mob_entity& entity, const platform::Vec3& spot);
// True when the box at this object position meets no walkable (or unloaded) node.
bool body_fits(const std::array<double, 6>& box, const platform::Vec3& object_pos);
// A whole-number position of the rings around pos on its level whose rating passes the check,
// drawn uniformly among all that pass; nothing when none does.
std::optional<platform::Vec3> get_pos_same_level(const platform::Vec3& pos, int maxsearcharea, const mob_entity& entity,
                                                 const quality_check& checkfunc, spot_rule rule = spot_rule::any);
std::optional<platform::Vec3> get_suitable_pos_same_level(const platform::Vec3& pos, int maxsearcharea,
                                                          const mob_entity& entity, bool accept_possible = false,
                                                          spot_rule rule = spot_rule::any);
// The spots of the rings around pos that get_pos_same_level looks at, each rated once, for a
// step that tries several checks on the same rings in turn: each pick gives what a
// get_pos_same_level call with the same arguments gives at that moment, its random draw
// included, as long as no node changes while the record lives.
class same_level_spots {
public:
    same_level_spots(const platform::Vec3& pos, const mob_entity& entity, spot_rule rule = spot_rule::any);
    std::optional<platform::Vec3> pick(int maxsearcharea, const quality_check& checkfunc);
    // The check evaluate_state(rating, limits).
    std::optional<platform::Vec3> pick(int maxsearcharea, const quality_limits& limits);
    // As get_suitable_pos_same_level.
    std::optional<platform::Vec3> pick_suitable(int maxsearcharea, bool accept_possible = false);

private:
    struct spot {
        platform::Vec3 pos;
        position_quality quality;
        int ring;
        bool passed;  // the check of the current pick
    };
    // A place for a spot, left unset until the spot is kept.
    union spot_place {
        spot_place() {}
        spot kept;
    };
    spot& at(size_t i) { return i < first_.size() ? first_[i].kept : more_[i - first_.size()]; }
    template <class Check>
    std::optional<platform::Vec3> pick_if(int maxsearcharea, const Check& check);

    const mob_entity& entity_;
    spot_rule rule_;
    bool readable_;
    platform::Vec3 center_;
    int rings_ = 0;     // rings rated
    size_t count_ = 0;  // offered spots of those rings, in search order
    // The rings of the usual searches (one or two) fit in place.
    std::array<spot_place, 24> first_;
    std::vector<spot> more_;
};

std::optional<double> get_default_gravity(const std::optional<platform::Vec3>& pos,
                                          const std::vector<std::string>& media, bool canfly);
// The same for the media of an environment (none without one).
std::optional<double> get_default_gravity(const std::optional<platform::Vec3>& pos, const environment_record* env,
                                          bool canfly);
// Puts a tall mob back on the ground at activation; returns its base position.
platform::Vec3 fix_base_pos(mob_entity& entity, double center_to_bottom);

}  // namespace environment
