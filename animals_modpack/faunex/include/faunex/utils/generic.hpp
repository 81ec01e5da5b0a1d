#pragma once
// The framework's small world helpers. They keep no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defs.hpp"
#include "platform/object.hpp"
#include "platform/value.hpp"
#include "platform/vec.hpp"

class mob_entity;

bool faunex_contains(const std::vector<std::string>* list, std::string_view element);
inline bool faunex_contains(const std::vector<std::string>& list, std::string_view element) {
    return faunex_contains(&list, element);
}
double MIN(double a, double b);
double MAX(double a, double b);

// floor(c + 0.5) per axis.
platform::Vec3 faunex_round_pos(const platform::Vec3& p);
std::optional<platform::Vec3> faunex_round_pos(const std::optional<platform::Vec3>& p);
bool faunex_pos_is_zero(const platform::Vec3& p);
bool faunex_pos_is_same(const std::optional<platform::Vec3>& a, const std::optional<platform::Vec3>& b);
// A table whose x, y and z are numbers or texts that read as numbers.
bool faunex_is_pos(const platform::Value& v);
// The scripted entity behind an object; nullptr for players and stale handles.
platform::EntityScript* faunex_find_entity(platform::ObjectRef o);
int faunex_spawner_around(std::string_view name, const platform::Vec3& pos, double range);
int faunex_ground_distance(const platform::Vec3& pos, const std::vector<std::string>& media, int max_check_height = 32);
int faunex_surface_distance(const platform::Vec3& pos);

// True for a registered node a body passes through (walkable false); false for a solid,
// unregistered or missing node.
bool faunex_is_walkable(const std::optional<platform::Node>& node);
// The same for a node read from the map by its content id.
bool faunex_is_walkable(platform::content_t id);
int faunex_max_light_around(const platform::Vec3& pos, double distance, double daytime);
int faunex_min_light_around(const platform::Vec3& pos, double distance, double daytime);
// Room above pos: the nodes y + 1 to y + max(1, height); a negative height asks for none.
bool faunex_air_above(const platform::Vec3& pos, double height);
int faunex_air_distance(const platform::Vec3& pos);
bool faunex_above_water(const platform::Vec3& pos);
std::optional<int> faunex_get_sunlight_surface(int x, int z, int min_y, int max_y);
std::optional<int> faunex_get_surface(int x, int z, int min_y, int max_y);
bool faunex_line_of_sight(const platform::Vec3& p1, const platform::Vec3& p2);
int faunex_mob_around(std::string_view name, std::string_view secondary_name, const platform::Vec3& pos,
                      double range, bool ignore_playerspawned);
bool entity_at_loaded_pos(const std::optional<platform::Vec3>& pos, std::string_view mob_name);
