// The framework's small world helpers: lists, numbers, positions, node columns and cubes,
// lines of sight and object counts. They keep no state.

#include "faunex/utils/generic.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/base.hpp"
#include "faunex/entity.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/geometry.hpp"
#include "platform/registry.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "script_cast.hpp"

namespace {

using platform::Vec3;

bool finite_pos(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void assert_validpos(const Vec3& p) { platform::check(finite_pos(p), "position with numeric x, y and z"); }

platform::content_t content_at(const Vec3& p) { return platform::get_node_raw(p).content; }
platform::content_t content_at(int x, int y, int z) { return platform::get_node_raw(platform::V3i{x, y, z}).content; }
const std::string& name_of(platform::content_t c) { return platform::node_def(c).name; }

bool is_air(platform::content_t c) { return c == platform::CONTENT_AIR; }
bool is_water(platform::content_t c) {
    const std::string& n = name_of(c);
    return n == base::WATER_SOURCE || n == base::WATER_FLOWING;
}

// Calls f with every sample point of the cube around pos: y outermost, then z, then x,
// each from -distance to +distance in steps of 1, bounds included.
template <class F>
void for_each_in_cube(const Vec3& pos, double distance, F&& f) {
    if (!(distance >= 0)) return;
    int steps = int(std::floor(2 * distance));
    for (int iy = 0; iy <= steps; ++iy)
        for (int iz = 0; iz <= steps; ++iz)
            for (int ix = 0; ix <= steps; ++ix)
                f(Vec3{pos.x - distance + ix, pos.y - distance + iy, pos.z - distance + iz});
}

// The light levels of the "air" nodes of the cube, folded with pick from start.
template <class Pick>
int fold_air_light(const Vec3& pos, double distance, double daytime, int start, Pick pick) {
    assert_validpos(pos);
    platform::check(std::isfinite(distance), "light scan distance is a number");
    int result = start;
    for_each_in_cube(pos, distance, [&](const Vec3& p) {
        if (!is_air(content_at(p))) return;
        if (std::optional<int> light = platform::get_node_light(platform::node_pos(p), daytime))
            result = pick(result, *light);
    });
    return result;
}

}  // namespace

bool faunex_contains(const std::vector<std::string>* list, std::string_view element) {
    return list && std::find(list->begin(), list->end(), element) != list->end();
}

double MIN(double a, double b) {
    platform::check(!std::isnan(a) && !std::isnan(b), "MIN of two numbers");
    return a > b ? b : a;
}

double MAX(double a, double b) {
    platform::check(!std::isnan(a) && !std::isnan(b), "MAX of two numbers");
    return a > b ? a : b;
}

Vec3 faunex_round_pos(const Vec3& p) {
    return {std::floor(p.x + 0.5), std::floor(p.y + 0.5), std::floor(p.z + 0.5)};
}

std::optional<Vec3> faunex_round_pos(const std::optional<Vec3>& p) {
    if (!p) return std::nullopt;
    return faunex_round_pos(*p);
}

bool faunex_pos_is_zero(const Vec3& p) { return p.x == 0 && p.y == 0 && p.z == 0; }

bool faunex_pos_is_same(const std::optional<Vec3>& a, const std::optional<Vec3>& b) {
    return a && b && a->x == b->x && a->y == b->y && a->z == b->z;
}

bool faunex_is_pos(const platform::Value& v) {
    if (!v.is_table()) return false;
    for (const char* axis : {"x", "y", "z"}) {
        const platform::Value& c = v[axis];
        if (c.is_number()) continue;
        const std::string* s = c.get_string();
        if (!s || !platform::parse_number(*s)) return false;
    }
    return true;
}

platform::EntityScript* faunex_find_entity(platform::ObjectRef o) { return o.entity(); }

namespace {

constexpr std::string_view SPAWNER_KEY = "faunex spawner";  // no mob's full name: it has no ':'

}  // namespace

std::string faunex_spawner_entity::search_key() const { return std::string(SPAWNER_KEY); }

int faunex_spawner_around(std::string_view name, const Vec3& pos, double range) {
    assert_validpos(pos);
    return int(platform::count_objects_inside_radius(SPAWNER_KEY, pos, range, [&](platform::ObjectRef o) {
        auto* spawner = faunex_detail::script_cast<faunex_spawner_entity>(o.entity());
        return spawner && spawner->spawner_mob_name == name;
    }));
}

// Counts the nodes from the one containing pos downwards while they are media.
int faunex_ground_distance(const Vec3& pos, const std::vector<std::string>& media, int max_check_height) {
    Vec3 p{pos.x, std::floor(pos.y + 0.5), pos.z};
    int count = 0;
    while (count < max_check_height && faunex_contains(media, name_of(content_at(p)))) {
        ++count;
        p.y -= 1;
    }
    return count;
}

int faunex_surface_distance(const Vec3& pos) {
    constexpr int MAX_CHECK_HEIGHT = 32;
    Vec3 p = pos;
    int count = 0;
    while (count < MAX_CHECK_HEIGHT && is_air(content_at(p))) {
        ++count;
        p.y -= 1;
    }
    return count;
}

// The inverted name is kept: true means a body passes through the node.
bool faunex_is_walkable(const std::optional<platform::Node>& node) {
    if (!node || node->name.empty()) return false;
    const platform::NodeDef* def = platform::registered_node(node->name);
    return def && !def->walkable;
}

// A map node's definition is its name's registered one, or an unregistered stand-in.
bool faunex_is_walkable(platform::content_t id) {
    const platform::NodeDef& def = platform::node_def(id);
    return def.registered && !def.walkable;
}

int faunex_max_light_around(const Vec3& pos, double distance, double daytime) {
    return fold_air_light(pos, distance, daytime, 0, [](int a, int b) { return std::max(a, b); });
}

// Without any "air" node the result is one above the brightest artificial light.
int faunex_min_light_around(const Vec3& pos, double distance, double daytime) {
    return fold_air_light(pos, distance, daytime, platform::LIGHT_MAX + 1, [](int a, int b) { return std::min(a, b); });
}

// Tests the nodes y + 1 to y + max(1, height).
bool faunex_air_above(const Vec3& pos, double height) {
    assert_validpos(pos);
    platform::check(!std::isnan(height), "air_above height is a number");
    if (height < 0) return true;
    double top = std::max(1.0, std::min(height, double(2 * platform::WORLD_LIMIT)));
    for (int i = 1; i <= top; ++i)
        if (!is_air(content_at(Vec3{pos.x, pos.y + i, pos.z}))) return false;
    return true;
}

int faunex_air_distance(const Vec3& pos) {
    assert_validpos(pos);
    Vec3 p = pos;
    int count = 0;
    platform::content_t c = content_at(p);
    while (is_water(c)) {
        ++count;
        p.y += 1;
        c = content_at(p);
    }
    return is_air(c) ? count : -1;
}

bool faunex_above_water(const Vec3& pos) {
    assert_validpos(pos);
    Vec3 p = pos;
    platform::content_t c = content_at(p);
    while (is_air(c)) {
        p.y -= 1;
        c = content_at(p);
    }
    return is_water(c);
}

std::optional<int> faunex_get_sunlight_surface(int x, int z, int min_y, int max_y) {
    for (int y = min_y; y <= max_y; ++y)
        if (name_of(content_at(x, y, z)) == base::DIRT_WITH_GRASS) return y;
    return std::nullopt;
}

// The platform has no surface query of its own, so the column is scanned.
std::optional<int> faunex_get_surface(int x, int z, int min_y, int max_y) {
    platform::content_t previous = content_at(x, min_y, z);
    for (int y = min_y + 1; y <= max_y; ++y) {
        platform::content_t c = content_at(x, y, z);
        if (is_air(c) && !is_air(previous) && previous != platform::CONTENT_IGNORE) return y;
        previous = c;
    }
    return std::nullopt;
}

bool faunex_line_of_sight(const Vec3& p1, const Vec3& p2) {
    double d = faunex_calc_distance(p1, p2);
    if (!(d >= 1) || !std::isfinite(d)) return true;
    Vec3 u = (p2 - p1) / d;
    for (int i = 1; i <= d; ++i) {
        const platform::NodeDef& def = platform::node_def(content_at(p1 + u * double(i)));
        if (!def.registered || !def.sunlight_propagates) return false;
    }
    return true;
}

// A mob is named by its type's full name (is_named), which its prototype fixes for its life.
std::string mob_entity::search_key() const { return data ? data->full_name() : std::string(); }

// A mob counts once its spawning data is set up (its removal flag is then defined) and
// until its removal begins.
int faunex_mob_around(std::string_view name, std::string_view secondary_name, const Vec3& pos, double range,
                      bool ignore_playerspawned) {
    assert_validpos(pos);
    platform::check(!std::isnan(range), "mob_around range is a number");
    struct asked {
        std::string_view name, secondary_name;
        bool ignore_playerspawned;
    } a{name, secondary_name, ignore_playerspawned};
    // One pointer held: the predicate is made without an allocation.
    auto counts = [q = &a](platform::ObjectRef o) {
        const mob_entity* mob = faunex_detail::script_cast<mob_entity>(o.entity());
        if (!mob || !mob->data || !mob->dynamic_data || mob->removed || !mob->dynamic_data->spawning) return false;
        if (!q->ignore_playerspawned && mob->dynamic_data->spawning->player_spawned) return false;
        return mob->data->is_named(q->name) || (!q->secondary_name.empty() && mob->data->is_named(q->secondary_name));
    };
    // The mobs of the two names, each found under its own key.
    size_t n = platform::count_objects_inside_radius(name, pos, range, counts);
    if (!secondary_name.empty() && secondary_name != name)
        n += platform::count_objects_inside_radius(secondary_name, pos, range, counts);
    return int(n);
}

bool entity_at_loaded_pos(const std::optional<Vec3>& pos, std::string_view mob_name) {
    if (!pos || !finite_pos(*pos)) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: spawned at invalid pos!");
        return false;
    }
    bool outside = std::abs(pos->x) >= platform::WORLD_LIMIT || std::abs(pos->y) >= platform::WORLD_LIMIT ||
                   std::abs(pos->z) >= platform::WORLD_LIMIT;
    if (outside || content_at(*pos) == platform::CONTENT_IGNORE) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: " + std::string(mob_name) + " spawned at unloaded pos! : " +
                                            platform::dump(platform::pos_value(*pos)));
        return false;
    }
    return true;
}
