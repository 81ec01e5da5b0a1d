#pragma once
// The follow generator ("follow_mov_gen"): moves a mob toward a target and stops it within
// its distance, keeps it in its environment and teleports it after a delay. The flee and
// path generators share its pieces.

#include <optional>
#include <string>
#include <string_view>

#include "faunex/entity.hpp"
#include "faunex/pos_quality.hpp"
#include "platform/vec.hpp"

namespace mgen_follow {

inline constexpr const char* NAME = "follow_mov_gen";

void callback(mob_entity& entity, double now);
void init_dynamic_data(mob_entity& entity, double now, const permanent_data* restored = nullptr);
bool set_target(mob_entity& entity, const movement_target& target);
void initialize();

// "same_height_los", "below_no_los", ... or "unknown".
std::string identify_movement_state(const platform::Vec3& ownpos, const platform::Vec3& targetpos);

// Planar speed above limit_factor x max_speed becomes 0.25 x max_speed; true when corrected.
bool checkspeed(mob_entity& entity, double limit_factor = 1);
bool handleteleport(mob_entity& entity, double now, const platform::Vec3& targetpos);
bool set_acceleration(mob_entity& entity, platform::Vec3 accel, const platform::Vec3& speedup,
                      const platform::Vec3& pos);
bool next_block_ok(mob_entity& entity, const platform::Vec3& pos, const platform::Vec3& acceleration,
                   std::optional<platform::Vec3> velocity = std::nullopt);

// Speed-up factors: (10, 2, 10) by default, a number for x and z, or a record used whole.
platform::Vec3 speedup_factors(const std::optional<speedup>& given);
// The step's entry checks: the mob's record, or nullptr after the bug warning.
movement_record* record_for_step(mob_entity& entity);
// The rating, environment fix-up and flyer height band of a step. Gives the base position
// to go on with, or nothing when the step ends here (the mob was removed, or a flyer was
// sent back into its height band).
std::optional<platform::Vec3> keep_in_environment(mob_entity& entity, movement_record& rec,
                                                  std::string_view removal_reason);
// The vertical acceleration of the mob's medium at pos.
double default_gravity(const mob_entity& entity, const platform::Vec3& pos);
// The target's position: a position as it is, an object's current one; nothing when
// unset or gone.
std::optional<platform::Vec3> target_position(const movement_target& target);
// A text of the target for log lines.
std::string target_dump(const movement_target& target);

}  // namespace mgen_follow

namespace faunex {
void register_follow_movement_generator();
}  // namespace faunex
