#pragma once
// The flee generator ("flee_mov_gen"): moves a mob away from a target.

#include <optional>

#include "faunex/entity.hpp"
#include "platform/vec.hpp"

namespace mgen_flee {

inline constexpr const char* NAME = "flee_mov_gen";

void callback(mob_entity& entity, double now);
void init_dynamic_data(mob_entity& entity, double now, const permanent_data* restored = nullptr);
// Needs a target (asserted).
bool set_target(mob_entity& entity, const movement_target& target);
void initialize();

struct heading_choice {
    platform::Vec3 accel;
    bool jump = false;
};
// An acceleration along the heading away from the target turned by rot_addon, when its next
// block (or the one above it, with a jump) is good.
std::optional<heading_choice> calc_accel(mob_entity& entity, const platform::Vec3& targetpos,
                                         const platform::Vec3& basepos, double rot_addon,
                                         const platform::Vec3& cur_vel);

}  // namespace mgen_flee

namespace faunex {
void register_flee_movement_generator();
}  // namespace faunex
