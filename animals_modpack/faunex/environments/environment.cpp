// The environment registry and the position tests built directly on a record.

#include "faunex/environment.hpp"

#include <cmath>
#include <map>

#include "environments/env_internal.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"

namespace environment {

namespace {

using detail::node_at;
using detail::node_name;
using detail::readable;

struct registry {
    std::map<std::string, environment_record, std::less<>> environment_list;
};

registry& reg() { return platform::server().state<registry>(); }

struct water_ids {
    node_name_set set;
};

const platform::Vec3 ONE_UP{0, 1, 0};

// The ring of positions at distance s around c on its level: z = -s with x rising, x = +s
// with z rising, z = +s with x falling, x = -s with z falling (8 s positions).
template <class F>
void for_each_on_ring(const platform::Vec3& c, int s, F&& f) {
    for (int x = -s; x <= s; ++x) f(c + platform::Vec3{double(x), 0, double(-s)});
    for (int z = -(s - 1); z <= s - 1; ++z) f(c + platform::Vec3{double(s), 0, double(z)});
    for (int x = s; x >= -s; --x) f(c + platform::Vec3{double(x), 0, double(s)});
    for (int z = s - 1; z >= -(s - 1); --z) f(c + platform::Vec3{double(-s), 0, double(z)});
}

const char* surface_text(detail::surface_kind k) {
    switch (k) {
        case detail::surface_kind::ok:
            return "ok";
        case detail::surface_kind::possible:
            return "possible_surface";
        default:
            return "wrong_surface";
    }
}

}  // namespace

namespace detail {

surface_result check_surface(const platform::Vec3& pos, const std::optional<environment_surfaces>& surfaces) {
    platform::Vec3 below = pos - ONE_UP;
    if (!readable(below)) return {};
    platform::content_t id = platform::get_node_raw(below).content;
    const platform::NodeDef& def = platform::node_def(id);
    surface_kind kind = surface_kind::wrong;
    if (!surfaces) {
        if (def.registered && def.walkable) kind = surface_kind::ok;
    } else if (surfaces->good_ids.contains(id, surfaces->good)) {
        kind = surface_kind::ok;
    } else if (surfaces->possible && surfaces->possible_ids.contains(id, *surfaces->possible)) {
        kind = surface_kind::possible;
    }
    return {kind, &def.name, id};
}

bool is_water(platform::content_t id) {
    static const std::vector<std::string> water{base::WATER_SOURCE, base::WATER_FLOWING};
    return platform::server().state<water_ids>().set.contains(id, water);
}

}  // namespace detail

bool register_env(const std::string& id, environment_record record) {
    return reg().environment_list.emplace(id, std::move(record)).second;
}

const environment_record* get(std::string_view id) {
    auto& l = reg().environment_list;
    auto it = l.find(id);
    return it == l.end() ? nullptr : &it->second;
}

bool is_media_element(std::string_view nodename, const std::vector<std::string>* media) {
    if (!media) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: BUG!!!! no environment specified!");
        return false;
    }
    for (const std::string& m : *media)
        if (m == nodename) return true;
    return false;
}

std::pair<std::string, std::optional<std::string>> checksurface(const platform::Vec3& pos,
                                                                const std::optional<environment_surfaces>& surfaces) {
    detail::surface_result r = detail::check_surface(pos, surfaces);
    if (!r.below) return {"wrong_surface", std::nullopt};
    return {surface_text(r.kind), *r.below};
}

std::pair<double, double> get_min_max_ground_dist(const position_subject& who) {
    double lo = 0, hi = 0;
    if (who.environment) {
        lo = who.environment->min_height_above_ground.value_or(0);
        hi = who.environment->max_height_above_ground.value_or(0);
    }
    if (!detail::can_fly(who)) hi = 1;
    return {lo, hi};
}

std::pair<double, double> get_min_max_ground_dist(const mob_entity& entity) {
    return get_min_max_ground_dist(subject_of(entity));
}

std::pair<double, double> get_absolute_min_max_pos(const environment_record& env, const platform::Vec3& pos) {
    if (!readable(pos)) return {pos.y, pos.y};
    const std::string& n = node_name(pos);
    if (!is_media_element(n, &env.media)) return {pos.y, pos.y};
    double lo = env.min_height_above_ground.value_or(0);
    double hi = env.max_height_above_ground.value_or(0);
    if (detail::is_air(n)) {
        double surface = pos.y - faunex_surface_distance(pos);
        lo += surface;
        hi += surface;
    }
    return {lo, hi};
}

std::string pos_is_ok(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck) {
    const std::vector<std::string>& media = detail::media_of(who);
    auto corners = detail::box_corners(pos, who.collisionbox);
    const platform::Vec3 points[5] = {pos, corners[0], corners[1], corners[2], corners[3]};
    std::optional<std::string> result;
    for (size_t i = 0; i < 5; ++i) {
        const platform::Vec3& p = points[i];
        if (i > 0 && p == points[i - 1]) continue;
        if (!readable(p)) {
            faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: BUG!!!! checking position with invalid node");
            return "invalid";
        }
        const std::string& n = node_name(p);
        if (is_media_element(n, &media)) continue;
        if (p == pos) {
            if (detail::is_water(n)) {
                result = "in_water";
                break;
            }
            if (detail::is_air(n)) {
                result = "in_air";
                break;
            }
        } else {
            result = "collision";
        }
    }
    if (!result) {
        const std::optional<environment_surfaces> none;
        const auto& surfaces = who.environment ? who.environment->surfaces : none;
        if (!detail::can_fly(who)) {
            double ground = faunex_ground_distance(pos, media);
            result = ground > get_min_max_ground_dist(who).second ? "drop" : checksurface(pos, surfaces).first;
        } else {
            auto [lo, hi] = who.environment ? get_absolute_min_max_pos(*who.environment, pos)
                                            : std::pair<double, double>{pos.y, pos.y};
            if (pos.y < lo)
                result = "below_limit";
            else if (pos.y > hi)
                result = "above_limit";
            else
                result = checksurface(pos, surfaces).first;
        }
    }
    if (*result == "collision" && !dont_do_jumpcheck && pos_is_ok(pos + ONE_UP, who, true) == "ok")
        result = "collision_jumpable";
    return *result;
}

std::string pos_is_ok(const platform::Vec3& pos, const mob_entity& entity, bool dont_do_jumpcheck) {
    return pos_is_ok(pos, subject_of(entity), dont_do_jumpcheck);
}

bool possible_pos(const mob_entity& entity, const platform::Vec3& pos) {
    std::string r = pos_is_ok(pos, entity);
    return r != "collision" && r != "collision_jumpable" && r != "invalid";
}

std::optional<platform::Vec3> get_pos_same_level(const platform::Vec3& pos, int maxsearcharea, const mob_entity& entity,
                                                 const quality_check& checkfunc, spot_rule rule) {
    if (!readable(pos)) return std::nullopt;
    platform::Vec3 center = faunex_round_pos(pos);
    position_subject who = subject_of(entity);
    std::vector<platform::Vec3> candidates;
    for (int s = 1; s <= maxsearcharea; ++s)
        for_each_on_ring(center, s, [&](const platform::Vec3& p) {
            if (rule != spot_rule::any && !faunex_is_walkable(platform::get_node(p))) return;
            if (rule == spot_rule::free_body && !body_fits(entity.collisionbox, object_pos_at(entity, p))) return;
            if (checkfunc(pos_quality(p, who))) candidates.push_back(p);
        });
    if (candidates.empty()) return std::nullopt;
    // Every candidate of every ring is as likely as any other.
    int64_t i = platform::server().random().integer(0, int64_t(candidates.size()) - 1);
    return candidates[size_t(i)];
}

platform::Vec3 object_pos_at(const mob_entity& entity, const platform::Vec3& spot) {
    double lift = entity.collisionbox[1] < -0.5 ? -(entity.collisionbox[1] + 0.5) : 0;
    return spot + platform::Vec3{0, lift, 0};
}

bool body_fits(const std::array<double, 6>& box, const platform::Vec3& p) {
    constexpr double INSET = 0.01;  // as the rating's corners, a box touching a node's face fits
    auto first = [](double v) { return int(std::floor(v + 0.5)); };
    for (int z = first(p.z + box[2] + INSET); z <= first(p.z + box[5] - INSET); ++z)
        for (int y = first(p.y + box[1] + INSET); y <= first(p.y + box[4] - INSET); ++y)
            for (int x = first(p.x + box[0] + INSET); x <= first(p.x + box[3] - INSET); ++x)
                if (!faunex_is_walkable(platform::get_node(platform::V3i{x, y, z}))) return false;
    return true;
}

std::optional<platform::Vec3> get_suitable_pos_same_level(const platform::Vec3& pos, int maxsearcharea,
                                                          const mob_entity& entity, bool accept_possible,
                                                          spot_rule rule) {
    const quality_limits& limits = entity.data->movement.canfly.value_or(false) ? LT_GOOD_FLY_POS
                                   : accept_possible                            ? LT_SAFE_POSSIBLE_EDGE_POS
                                                                                : LT_SAFE_EDGE_POS;
    return get_pos_same_level(
        pos, maxsearcharea, entity, [&limits](const position_quality& q) { return evaluate_state(q, limits); }, rule);
}

std::optional<double> get_default_gravity(const std::optional<platform::Vec3>& pos,
                                          const std::vector<std::string>& media, bool fly) {
    if (!pos || !readable(*pos)) return std::nullopt;
    const std::string& n = node_name(*pos);
    if (fly && is_media_element(n, &media)) return 0.0;
    if (detail::is_air(n)) return -9.81;
    if (detail::is_water(n)) return -2.5;
    if (n == base::LAVA_SOURCE) return 0.1;
    return -9.81;
}

platform::Vec3 fix_base_pos(mob_entity& entity, double center_to_bottom) {
    if (center_to_bottom > 0.5) {
        if (auto pos = entity.object.get_pos(); pos && readable(*pos)) {
            platform::Vec3 bottom{pos->x, pos->y - center_to_bottom + 0.1, pos->z};
            if (readable(bottom) && node_name(*pos) != node_name(bottom)) {
                double d = faunex_surface_distance(*pos);
                platform::Vec3 moved = *pos + platform::Vec3{0, center_to_bottom - d + 0.5, 0};
                entity.object.set_pos(moved);
                if (entity.dynamic_data && entity.dynamic_data->spawning)
                    entity.dynamic_data->spawning->spawnpoint = moved;
            }
        }
    }
    return entity.getbasepos();
}

}  // namespace environment

position_subject subject_of(const mob_entity& entity) {
    return {entity.collisionbox, entity.environment, entity.data ? entity.data->movement.canfly : std::nullopt};
}

bool node_name_set::contains(platform::content_t id, const std::vector<std::string>& names) const {
    uint64_t version = platform::node_definitions_version();
    if (version != version_ || names.data() != data_ || names.size() != size_ || ids_.empty()) {
        size_t n = platform::content_id_count();
        ids_.assign(n, false);
        for (size_t c = 0; c < n; ++c) ids_[c] = faunex_contains(names, platform::node_def(platform::content_t(c)).name);
        version_ = version;
        data_ = names.data();
        size_ = names.size();
    }
    // Ids past the table read as the unknown node, as node_def gives it.
    return ids_[id < ids_.size() ? id : 2];
}
