#pragma once
// Node reads shared by the position tests. Unloaded areas read "ignore", an ordinary name
// that is in no media list; only a point with a coordinate that is no usable number
// cannot be read at all.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base.hpp"
#include "faunex/environment.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace environment::detail {

inline bool readable(const platform::Vec3& p) {
    constexpr double LIMIT = 1e9;  // node coordinates must fit the engine's integers
    return std::abs(p.x) < LIMIT && std::abs(p.y) < LIMIT && std::abs(p.z) < LIMIT;
}

// The definition of the node containing p (a stand-in for a name nothing registers);
// p must be readable.
inline const platform::NodeDef& node_at(const platform::Vec3& p) {
    return platform::node_def(platform::get_node_raw(p).content);
}
inline const std::string& node_name(const platform::Vec3& p) { return node_at(p).name; }

inline bool is_water(const std::string& n) { return n == base::WATER_SOURCE || n == base::WATER_FLOWING; }
inline bool is_air(const std::string& n) { return n == "air"; }
// The same by content id: only the air node's id carries the name "air".
inline bool is_air(platform::content_t id) { return id == platform::CONTENT_AIR; }
bool is_water(platform::content_t id);

inline bool can_fly(const position_subject& who) { return who.canfly.value_or(false); }

inline const std::vector<std::string>& media_of(const position_subject& who) {
    static const std::vector<std::string> none;
    return who.environment ? who.environment->media : none;
}

// The bytes of an environment's node table.
enum node_flag : uint8_t {
    NODE_MEDIA = 1,     // one of the media
    NODE_GOOD = 2,      // a good surface; without surface lists, any registered walkable node
    NODE_POSSIBLE = 4,  // a possible surface
    NODE_WATER = 8,     // water source or flowing water
    NODE_PASSABLE = 16,  // registered and not walkable: a body passes through it
    NODE_LAVA = 32,
};

// The node table of an environment; without one, that of an environment with no media and
// no surface lists.
env_node_table::view node_table(const environment_record* env);

// Node contents memoised while no node can change. The outermost scope alive owns the memo
// (the walk's step, else each single rating); nested scopes share it.
class node_reads {
public:
    node_reads();
    ~node_reads();
    node_reads(const node_reads&) = delete;
    node_reads& operator=(const node_reads&) = delete;

    platform::content_t at(platform::V3i p) const {
        slot& s = memo_->slots[slot_of(p)];
        if (s.generation == memo_->generation && s.pos == p) return s.content;
        return fill(s, p);
    }
    platform::content_t at(const platform::Vec3& p) const;

    // Drops what was read.
    static void forget();

    // Closes the open memo for its lifetime, around code that may change nodes.
    class pause {
    public:
        pause();
        ~pause();
        pause(const pause&) = delete;
        pause& operator=(const pause&) = delete;

    private:
        int depth_;
    };

private:
    struct slot {
        platform::V3i pos;
        platform::content_t content = 0;
        uint32_t generation = 0;
    };
    struct state {
        std::array<slot, 256> slots{};
        uint32_t generation = 0;  // of the open memo; slots of other generations are empty
        int depth = 0;
        // The block of the last read, while the memo is open (no block leaves memory then).
        platform::V3i block_pos;
        const platform::MapNode* block = nullptr;
    };
    static state& memo();
    // Reads p into its slot: get_node_raw(p).content, by the block of the last read when p
    // lies in it.
    platform::content_t fill(slot& s, platform::V3i p) const;
    // The reads of a step lie close together: neighbouring nodes get slots of their own.
    static size_t slot_of(platform::V3i p) { return size_t(p.x & 7) | size_t(p.z & 7) << 3 | size_t(p.y & 3) << 6; }
    state* memo_;
};

using platform::node_coord;

// The node containing p: node_pos(p).
inline platform::content_t node_reads::at(const platform::Vec3& p) const {
    return at(platform::V3i{node_coord(p.x), node_coord(p.y), node_coord(p.z)});
}

// The nodes the position tests read around pos for a box: the corners of box_corners (corner
// i at x[i / 2], z[i % 2]; index 0 the maximum side), pos itself, the level of pos and the
// level of pos - 1, where the surface below is read. Each is node_pos of the point read.
struct box_nodes {
    int32_t x[2], z[2];
    int32_t cx, cz;
    int32_t y, y_surface;

    box_nodes(const platform::Vec3& pos, const std::array<platform::Vec3, 4>& corners)
        : x{node_coord(corners[0].x), node_coord(corners[2].x)},
          z{node_coord(corners[0].z), node_coord(corners[1].z)},
          cx(node_coord(pos.x)),
          cz(node_coord(pos.z)),
          y(node_coord(pos.y)),
          y_surface(node_coord(pos.y - 1)) {}
    platform::V3i corner(size_t i) const { return {x[i / 2], y, z[i % 2]}; }
};

// Counts the nodes of the column at x, z from level y downwards (at most `most`) while they
// are media: the ground distance of a readable point whose node is at level y.
inline int ground_distance(int32_t x, int32_t y, int32_t z, env_node_table::view table, const node_reads& reads,
                           int most) {
    int count = 0;
    // Below the lowest level node_coord gives, the scan reads that level again.
    while (count < most && (table[reads.at(platform::V3i{x, std::max(y - count, -1000000000), z})] & NODE_MEDIA))
        ++count;
    return count;
}

// The most nodes a column scan needs to tell whether the ground distance exceeds `limit`.
inline int ground_scan_length(double limit) {
    constexpr int MAX_CHECK_HEIGHT = 32;
    return std::isfinite(limit) && limit < MAX_CHECK_HEIGHT ? std::max(0, int(std::floor(limit)) + 1)
                                                            : MAX_CHECK_HEIGHT;
}

// Whether the ground distance of a point exceeds `limit`.
inline bool ground_beyond(const platform::Vec3& pos, env_node_table::view table, const node_reads& reads,
                          double limit) {
    const int most = ground_scan_length(limit);
    if (readable(pos))
        return ground_distance(node_coord(pos.x), node_coord(pos.y), node_coord(pos.z), table, reads, most) > limit;
    platform::Vec3 p{pos.x, std::floor(pos.y + 0.5), pos.z};
    int count = 0;
    while (count < most && (table[reads.at(p)] & NODE_MEDIA)) {
        ++count;
        p.y -= 1;
    }
    return count > limit;
}

// The height band of env at pos in absolute y (get_absolute_min_max_pos).
std::pair<double, double> absolute_min_max_pos(const environment_record& env, const platform::Vec3& pos,
                                               env_node_table::view table, const node_reads& reads);

// pos_state_of and pos_quality with the subject's node table.
pos_state state_of(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck,
                   env_node_table::view table, const node_reads& reads);
position_quality rate(const platform::Vec3& pos, const position_subject& who, env_node_table::view table,
                      const node_reads& reads);
// rate point by point, without the shortcut for walkers with a box.
position_quality rate_by_points(const platform::Vec3& pos, const position_subject& who, env_node_table::view table,
                                const node_reads& reads);
// The media quality of rate alone (its warnings included), without the ground or level tests.
int media_quality_of(const platform::Vec3& pos, const position_subject& who, env_node_table::view table,
                     const node_reads& reads);

// get_default_gravity by the node table of the subject's environment.
std::optional<double> default_gravity(const platform::Vec3& pos, bool fly, env_node_table::view table,
                                      const node_reads& reads);
// The same for the content id of a readable position's node.
double gravity_of(platform::content_t id, bool fly, env_node_table::view table);

enum class surface_kind { ok, possible, wrong, unreadable };

// The surface test of the node below pos, without building texts.
struct surface_result {
    surface_kind kind = surface_kind::unreadable;
    const std::string* below = nullptr;  // the name of the node below, when it could be read
    platform::content_t below_id = platform::CONTENT_IGNORE;
};
surface_result check_surface(const platform::Vec3& pos, const std::optional<environment_surfaces>& surfaces);
// The same by the node table: the node below a point in the column at x, z, read at level
// y_surface (box_nodes); pos is the point.
inline surface_kind check_surface(const platform::Vec3& pos, int32_t x, int32_t y_surface, int32_t z,
                                  env_node_table::view table, const node_reads& reads,
                                  platform::content_t* below_id = nullptr) {
    if (!readable(pos - platform::Vec3{0, 1, 0})) return surface_kind::unreadable;
    platform::content_t id = reads.at(platform::V3i{x, y_surface, z});
    if (below_id) *below_id = id;
    uint8_t f = table[id];
    return f & NODE_GOOD ? surface_kind::ok : f & NODE_POSSIBLE ? surface_kind::possible : surface_kind::wrong;
}

// The four corners of a box around pos, pulled 0.01 inward, at the height of pos:
// max x / max z, max x / min z, min x / max z, min x / min z.
inline std::array<platform::Vec3, 4> box_corners(const platform::Vec3& pos, const std::array<double, 6>& box) {
    return {{{pos.x + box[3] - 0.01, pos.y, pos.z + box[5] - 0.01},
             {pos.x + box[3] - 0.01, pos.y, pos.z + box[2] + 0.01},
             {pos.x + box[0] + 0.01, pos.y, pos.z + box[5] - 0.01},
             {pos.x + box[0] + 0.01, pos.y, pos.z + box[2] + 0.01}}};
}

}  // namespace environment::detail
