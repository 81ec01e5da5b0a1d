#pragma once
// Geometry routines. Yaw convention: a yaw y faces the planar direction (-sin y, cos y);
// yaws are kept in [0, 2*pi).

#include <optional>

#include "platform/vec.hpp"

struct planar_vector {
    double x = 0, z = 0;
};

double faunex_calc_distance(const platform::Vec3& p1, const platform::Vec3& p2);
// The unit vector from one position to the other; nothing for coincident positions.
std::optional<platform::Vec3> faunex_get_direction(const platform::Vec3& from, const platform::Vec3& to);
// The yaw that makes a 3D model face the planar direction (dx, dz), in [0, 2*pi).
double faunex_calc_yaw(double dx, double dz);
// The planar vector of that length along the yaw; the inverse of faunex_calc_yaw.
planar_vector faunex_calc_vector_components(double yaw, double length);
double faunex_calc_scalar_speed(double vx, double vz);
// Heading in the x/z plane and elevation from a to b.
struct direction_angles {
    double heading = 0, elevation = 0;
};
direction_angles faunex_calc_direction(const platform::Vec3& a, const platform::Vec3& b);
platform::Vec3 faunex_calc_vector_components_3d(double heading, double elevation, double length);
// The vertical start speed that reaches the height difference after the time under the acceleration.
double faunex_balistic_start_speed(double height_difference, double time, double vertical_acceleration);
