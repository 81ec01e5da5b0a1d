// Movement operations shared by the generators.

#include "faunex/movement_generic.hpp"

#include <cmath>

#include "environments/env_internal.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "platform/server.hpp"

namespace movement_generic {

platform::Vec3 get_accel_to(const platform::Vec3& new_pos, const mob_entity& entity) {
    std::optional<platform::Vec3> pos = entity.object.get_pos();
    if (!pos || !std::isfinite(new_pos.x) || !std::isfinite(new_pos.y) || !std::isfinite(new_pos.z)) {
        platform::log(LOGLEVEL_CRITICAL, "FAUNEX: movement_generic.get_accel_to : Invalid parameters");
        return {};
    }
    const movement_section& m = entity.data->movement;
    bool fly = m.canfly.value_or(false);
    std::optional<double> g = environment::get_default_gravity(pos, entity.environment, fly);
    platform::check(g.has_value(), "a default vertical acceleration for get_accel_to");
    double heading = faunex_calc_yaw(new_pos.x - pos->x, new_pos.z - pos->z);
    double magnitude = m.min_accel + (m.max_accel - m.min_accel) * platform::server().random().uniform();
    if (fly && *g == 0) {
        direction_angles d = faunex_calc_direction(*pos, new_pos);
        platform::Vec3 a = faunex_calc_vector_components_3d(d.heading, d.elevation, magnitude);
        platform::check(!(new_pos.y > pos->y && a.y < 0) && !(new_pos.y < pos->y && a.y > 0),
                        "get_accel_to points up for a higher target and down for a lower one");
        return a;
    }
    planar_vector v = faunex_calc_vector_components(heading, magnitude);
    return {v.x, *g, v.z};
}

platform::Vec3 calc_new_pos(const platform::Vec3& pos, const platform::Vec3& acceleration, double t,
                            const platform::Vec3& v) {
    return {pos.x + v.x * t + acceleration.x / 2 * t * t, pos.y, pos.z + v.z * t + acceleration.z / 2 * t * t};
}

platform::Vec3 predict_next_block(const platform::Vec3& pos, const platform::Vec3& velocity,
                                  const platform::Vec3& acceleration) {
    constexpr double LONGEST = 2.0;
    constexpr int STEPS = 20;  // down to 0.0 s, where the prediction is pos itself
    platform::Vec3 predicted = calc_new_pos(pos, acceleration, LONGEST, velocity);
    for (int k = 1; k <= STEPS && faunex_calc_distance(pos, predicted) > 1; ++k)
        predicted = calc_new_pos(pos, acceleration, LONGEST - 0.1 * k, velocity);
    return predicted;
}

namespace {

// floor(a + 0.5) == floor(b + 0.5), as faunex_round_pos rounds: by integers where the values allow.
bool same_rounded(double a, double b) {
    const double sa = a + 0.5, sb = b + 0.5;
    if (sa > -1e9 && sa < 1e9 && sb > -1e9 && sb < 1e9)
        return environment::detail::node_coord(a) == environment::detail::node_coord(b);
    return std::floor(sa) == std::floor(sb);
}

bool same_rounded(const platform::Vec3& a, const platform::Vec3& b) {
    return same_rounded(a.x, b.x) && same_rounded(a.y, b.y) && same_rounded(a.z, b.z);
}

}  // namespace

platform::Vec3 predict_enter_next_block(const mob_entity& entity, const platform::Vec3& pos,
                                        const platform::Vec3& velocity, const platform::Vec3& acceleration) {
    auto corners = environment::detail::box_corners(pos, entity.collisionbox);
    auto all_in_start_nodes = [&](double t) {
        for (size_t i = 0; i < 4; ++i)
            if (!same_rounded(calc_new_pos(corners[i], acceleration, t, velocity), corners[i])) return false;
        return true;
    };
    double t = 0.1;
    while (all_in_start_nodes(t) && t < 2) t += 0.1;
    return calc_new_pos(pos, acceleration, t, velocity);
}

}  // namespace movement_generic
