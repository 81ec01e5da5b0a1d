// Geometry routines. A yaw y faces the planar direction (-sin y, cos y), as the platform's
// automatic facing does (yaw = atan2(-vx, vz)).

#include "faunex/utils/geometry.hpp"

#include <cmath>
#include <numbers>

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;
// Positions closer than this give no direction.
constexpr double MIN_DIRECTION_LENGTH = 1e-9;

}  // namespace

double faunex_calc_distance(const platform::Vec3& p1, const platform::Vec3& p2) { return p1.distance(p2); }

std::optional<platform::Vec3> faunex_get_direction(const platform::Vec3& from, const platform::Vec3& to) {
    platform::Vec3 d = to - from;
    double length = d.length();
    if (!(length >= MIN_DIRECTION_LENGTH) || !std::isfinite(length)) return std::nullopt;
    return d / length;
}

double faunex_calc_yaw(double dx, double dz) {
    double yaw = std::atan2(-dx, dz);
    if (yaw < 0) yaw += TWO_PI;
    return yaw >= TWO_PI ? 0.0 : yaw;
}

planar_vector faunex_calc_vector_components(double yaw, double length) {
    return {-std::sin(yaw) * length, std::cos(yaw) * length};
}

double faunex_calc_scalar_speed(double vx, double vz) { return std::sqrt(vx * vx + vz * vz); }

direction_angles faunex_calc_direction(const platform::Vec3& a, const platform::Vec3& b) {
    platform::Vec3 d = b - a;
    return {faunex_calc_yaw(d.x, d.z), std::atan2(d.y, faunex_calc_scalar_speed(d.x, d.z))};
}

platform::Vec3 faunex_calc_vector_components_3d(double heading, double elevation, double length) {
    double planar = std::cos(elevation) * length;
    planar_vector v = faunex_calc_vector_components(heading, planar);
    return {v.x, std::sin(elevation) * length, v.z};
}

// y(t) = v0 t + a t^2 / 2. Without a finite positive time (a launch straight up or down)
// there is no such speed, and 0 is given.
double faunex_balistic_start_speed(double height_difference, double time, double vertical_acceleration) {
    if (!(time > 0) || !std::isfinite(time)) return 0;
    return height_difference / time - vertical_acceleration * time / 2;
}
