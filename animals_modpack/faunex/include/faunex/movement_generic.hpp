#pragma once
// Movement operations the generators share: a random acceleration toward a target and
// the kinematic predictions of where a mob will be.

#include "faunex/entity.hpp"
#include "platform/vec.hpp"

namespace movement_generic {

// An acceleration toward new_pos with a magnitude drawn between min_accel and max_accel;
// its y is the default vertical acceleration, or part of the 3D direction for a mob that
// flies inside its media.
platform::Vec3 get_accel_to(const platform::Vec3& new_pos, const mob_entity& entity);
// The position after the time; x and z only, y stays.
platform::Vec3 calc_new_pos(const platform::Vec3& pos, const platform::Vec3& acceleration, double prediction_time,
                            const platform::Vec3& current_velocity);
// The prediction at the longest of 2.0, 1.9, ... 0.0 s that lies within one node of pos.
platform::Vec3 predict_next_block(const platform::Vec3& pos, const platform::Vec3& velocity,
                                  const platform::Vec3& acceleration);
// The prediction at the first tenth of a second (0.1 to 2.0 s) at which a corner of the
// mob's box has entered another node.
platform::Vec3 predict_enter_next_block(const mob_entity& entity, const platform::Vec3& pos,
                                        const platform::Vec3& velocity, const platform::Vec3& acceleration);

}  // namespace movement_generic
