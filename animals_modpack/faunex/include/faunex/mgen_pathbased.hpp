#pragma once
// The path generator ("mgen_path"): walks a mob along a list of waypoints, steering from
// one to the next with the follow generator.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/vec.hpp"

namespace p_mov_gen {

inline constexpr const char* NAME = "mgen_path";

using point_list = std::shared_ptr<std::vector<platform::Vec3>>;

void callback(mob_entity& entity, double now);
void init_dynamic_data(mob_entity& entity, double now, const permanent_data* restored = nullptr);
// A path toward an object or a position (through the engine's path search unless it is
// switched off); false when an object gives no position.
bool set_target(mob_entity& entity, const movement_target& target);
// Walks the list from its second point (a one-point list: that point); nothing or an empty
// list clears the path and gives false.
bool set_path(mob_entity& entity, point_list path);
bool set_path(mob_entity& entity, std::vector<platform::Vec3> path);
// True, false, or nothing: the definition's patrol section decides.
void set_cycle_path(mob_entity& entity, std::optional<bool> value);
void set_end_of_path_handler(mob_entity& entity, std::function<void(mob_entity&)> handler);
// The planar distance from pos to the waypoint the mob heads for.
double distance_to_next_point(const mob_entity& entity, const platform::Vec3& pos);

// How a restored mob finds its stored path: the path store installs its lookup of an
// owner's path by name. Without one, nothing is found.
using path_lookup = std::function<point_list(std::string_view owner, std::string_view name)>;
void set_path_lookup(path_lookup lookup);

}  // namespace p_mov_gen

namespace faunex {
void register_path_movement_generator();
}  // namespace faunex
