#pragma once
// Node reads shared by the position tests. Unloaded areas read "ignore", an ordinary name
// that is in no media list; only a point with a coordinate that is no usable number
// cannot be read at all.

#include <cmath>
#include <optional>
#include <string>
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

enum class surface_kind { ok, possible, wrong, unreadable };

// The surface test of the node below pos, without building texts.
struct surface_result {
    surface_kind kind = surface_kind::unreadable;
    const std::string* below = nullptr;  // the name of the node below, when it could be read
    platform::content_t below_id = platform::CONTENT_IGNORE;
};
surface_result check_surface(const platform::Vec3& pos, const std::optional<environment_surfaces>& surfaces);

// The four corners of a box around pos, pulled 0.01 inward, at the height of pos:
// max x / max z, max x / min z, min x / max z, min x / min z.
inline std::array<platform::Vec3, 4> box_corners(const platform::Vec3& pos, const std::array<double, 6>& box) {
    return {{{pos.x + box[3] - 0.01, pos.y, pos.z + box[5] - 0.01},
             {pos.x + box[3] - 0.01, pos.y, pos.z + box[2] + 0.01},
             {pos.x + box[0] + 0.01, pos.y, pos.z + box[5] - 0.01},
             {pos.x + box[0] + 0.01, pos.y, pos.z + box[2] + 0.01}}};
}

}  // namespace environment::detail
