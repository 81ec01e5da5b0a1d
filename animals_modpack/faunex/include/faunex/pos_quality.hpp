#pragma once
// Position rating: the quality scales, the rating record of one position for one mob, the
// limit tables a rating is tested against, and the tests themselves.

#include <optional>
#include <string>

#include "platform/vec.hpp"

class mob_entity;
struct position_subject;

// Media: how the mob's body fits the nodes it is in.
inline constexpr int MQ_IN_MEDIA = 100;
inline constexpr int MQ_IN_WATER = 20;
inline constexpr int MQ_IN_AIR = 10;
inline constexpr int MQ_SOLID = 5;
// Ground contact of the points looked at.
inline constexpr int GQ_FULL = 100;
inline constexpr int GQ_PARTIAL = 60;
inline constexpr int GQ_NONE = 30;
// The node below a point with contact.
inline constexpr int SQ_OK = 100;
inline constexpr int SQ_POSSIBLE = 60;
inline constexpr int SQ_WRONG = 30;
inline constexpr int SQ_WATER = 10;
// The height band of a mob that can fly.
inline constexpr int LQ_OK = 100;
inline constexpr int LQ_ABOVE = 60;
inline constexpr int LQ_BELOW = 30;
inline constexpr int Q_UNKNOWN = 0;

// The rating of one position for one mob; higher is better on every scale.
struct position_quality {
    int media_quality = MQ_IN_MEDIA;
    int geometry_quality = Q_UNKNOWN;
    int center_geometry_quality = Q_UNKNOWN;
    int surface_quality_min = SQ_OK;
    int surface_quality_max = Q_UNKNOWN;
    int surface_quality_center = Q_UNKNOWN;
    int level_quality = LQ_OK;
    bool valid = true;

    // A block of lines, one per field with its label.
    std::string tostring() const;
    // "true:100;60,100;60,100,100;100": valid, media; geometry, centre; min, centre, max surface; level.
    std::string shortstring() const;
};

// Minimums a rating must reach; an absent field is not tested.
struct quality_limits {
    // A rating strictly better than this one passes at once (after the media and centre tests).
    std::optional<position_quality> old_state;
    std::optional<int> min_media;
    std::optional<int> min_geom;
    std::optional<int> min_geom_center;
    std::optional<int> min_min_surface;
    std::optional<int> min_max_surface;
    std::optional<int> min_center_surface;
};

inline constexpr quality_limits LT_GOOD_POS{
    .min_media = MQ_IN_MEDIA, .min_geom = GQ_FULL, .min_min_surface = SQ_POSSIBLE, .min_max_surface = SQ_OK};
inline constexpr quality_limits LT_GOOD_FLY_POS{
    .min_media = MQ_IN_MEDIA, .min_min_surface = Q_UNKNOWN, .min_max_surface = Q_UNKNOWN};
inline constexpr quality_limits LT_SAFE_POS{
    .min_media = MQ_IN_MEDIA, .min_geom = GQ_PARTIAL, .min_max_surface = SQ_POSSIBLE};
inline constexpr quality_limits LT_SAFE_EDGE_POS{
    .min_media = MQ_IN_MEDIA, .min_geom_center = GQ_FULL, .min_min_surface = SQ_POSSIBLE, .min_max_surface = SQ_OK};
inline constexpr quality_limits LT_SAFE_POSSIBLE_EDGE_POS{.min_media = MQ_IN_MEDIA,
                                                          .min_geom_center = GQ_FULL,
                                                          .min_min_surface = SQ_POSSIBLE,
                                                          .min_max_surface = SQ_POSSIBLE};
inline constexpr quality_limits LT_EDGE_POS{
    .min_media = MQ_IN_MEDIA, .min_geom = GQ_PARTIAL, .min_min_surface = SQ_POSSIBLE, .min_max_surface = SQ_OK};
inline constexpr quality_limits LT_EDGE_POS_GOOD_CENTER{
    .min_media = MQ_IN_MEDIA, .min_geom_center = GQ_FULL, .min_center_surface = SQ_OK};
inline constexpr quality_limits LT_EDGE_POS_POSSIBLE_CENTER{
    .min_media = MQ_IN_MEDIA, .min_geom_center = GQ_FULL, .min_center_surface = SQ_POSSIBLE};
inline constexpr quality_limits LT_DROP_PENDING{
    .min_media = MQ_IN_MEDIA, .min_geom = GQ_PARTIAL, .min_geom_center = GQ_NONE};

namespace environment {

// Rates pos (as a rule a mob's base position) for the mob.
position_quality pos_quality(const platform::Vec3& pos, const position_subject& who);
position_quality pos_quality(const platform::Vec3& pos, const mob_entity& entity);
// pos_quality(pos, entity).media_quality, without the ground or level tests.
int pos_media_quality(const platform::Vec3& pos, const mob_entity& entity);
bool evaluate_state(const position_quality& state, const quality_limits& limits);
// 1 when b is better somewhere and worse nowhere, -1 the other way round, 0 otherwise.
int compare_state(const position_quality& a, const position_quality& b);

}  // namespace environment
