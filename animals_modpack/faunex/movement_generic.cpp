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

// Computes accelerations towards a point and predicts where a mob will be shortly. get_accel_to
// turns the mob's limits and its default vertical acceleration into a vector. The two predictors
// share calc_new_pos, which moves a point in the plane under constant acceleration: one searches
// back from 2 s to a spot at most one block away, the other forward until the collision box
// crosses into another node. None of them changes the mob.
platform::Vec3 get_accel_to(const platform::Vec3& new_pos, const mob_entity& entity) {
    std::optional<platform::Vec3> pos = entity.object.get_pos();
    // An invalid position or target yields a zero acceleration, gravity included, instead of
    // carrying NaN into the mob's motion.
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
    // A flyer with a default vertical acceleration of 0 is steered in three dimensions; any other
    // mob is steered in the plane and keeps *g as its vertical part.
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
    // With x = 0, velocity 1, acceleration 0.5 and t = 2 the result is 2 + 0.25 * 4 = 3; the
    // height is passed through unchanged.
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

// The node of a coordinate on one axis, floor(c + 0.5) as faunex_round_pos rounds it: by
// integers where the value allows.
class axis_node {
public:
    explicit axis_node(double c) : exact_(in_range(c)) {
        if (exact_)
            index_ = environment::detail::node_coord(c);
        else
            rounded_ = std::floor(c + 0.5);
    }
    bool holds(double c) const {
        if (exact_ && in_range(c)) return environment::detail::node_coord(c) == index_;
        // If one side lies outside the integer range both are compared as doubles; NaN equals
        // nothing, so no node holds it.
        return std::floor(c + 0.5) == (exact_ ? double(index_) : rounded_);
    }

private:
    static bool in_range(double c) {
        const double s = c + 0.5;
        // Keeps the node number well inside int32_t; NaN fails both comparisons and takes the
        // floating-point way.
        return s > -1e9 && s < 1e9;
    }
    bool exact_;
    int32_t index_ = 0;
    double rounded_ = 0;
};

}  // namespace

platform::Vec3 predict_enter_next_block(const mob_entity& entity, const platform::Vec3& pos,
                                        const platform::Vec3& velocity, const platform::Vec3& acceleration) {
    auto corners = environment::detail::box_corners(pos, entity.collisionbox);
    // The corners keep their height: only a height without a node (NaN) leaves at once.
    const bool level_kept = axis_node(pos.y).holds(pos.y);
    // Corner 1 has the x of corner 0 and the z of corner 3, corner 2 the x of corner 3 and the
    // z of corner 0: corners 0 and 3 give every coordinate the four would.
    constexpr size_t TESTED[2] = {0, 3};
    std::array<std::pair<axis_node, axis_node>, 2> start{{{axis_node(corners[0].x), axis_node(corners[0].z)},
                                                          {axis_node(corners[3].x), axis_node(corners[3].z)}}};
    auto all_in_start_nodes = [&](double t) {
        if (!level_kept) return false;
        for (size_t k = 0; k < 2; ++k) {
            const platform::Vec3 p = calc_new_pos(corners[TESTED[k]], acceleration, t, velocity);
            if (!start[k].first.holds(p.x) || !start[k].second.holds(p.z)) return false;
        }
        return true;
    };
    // Steps until a tested corner leaves its start node or t reaches about 2. With a box from
    // -0.25 to 0.25 around x = 0 and velocity 1, the front corner is at 0.55 after 0.3 s, so x =
    // 0.3 is returned, where the centre is still in its old node.
    double t = 0.1;
    while (all_in_start_nodes(t) && t < 2) t += 0.1;
    return calc_new_pos(pos, acceleration, t, velocity);
}

}  // namespace movement_generic
