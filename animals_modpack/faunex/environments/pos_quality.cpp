// The rating of a position for a mob, and the tests on ratings.

#include "faunex/pos_quality.hpp"

#include <algorithm>

#include "environments/env_internal.hpp"
#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"

namespace {

using platform::Vec3;

// Labels match exact scores only; an unlisted score gets an empty text, and tostring still prints
// the number in front of it.
const char* media_label(int v) {
    switch (v) {
        case 100:
            return "in media";
        case 30:
            return "collision";
        case 20:
            return "in water";
        case 10:
            return "in air";
        case 5:
            return "solid";
        case 0:
            return "not evaluated";
        default:
            return "";
    }
}

const char* geometry_label(int v) {
    switch (v) {
        case 100:
            return "full contact";
        case 60:
            return "partial contact";
        case 30:
            return "no contact";
        case 0:
            return "not evaluated";
        default:
            return "";
    }
}

// A single point either has contact or not, so unlike geometry_label there is no partial step: 60
// has no label here.
const char* center_geometry_label(int v) {
    switch (v) {
        case 100:
            return "contact";
        case 30:
            return "no contact";
        case 0:
            return "not evaluated";
        default:
            return "";
    }
}

// Serves the minimum, the maximum and the centre score alike, since all three hold scores of the
// same scale.
const char* surface_label(int v) {
    switch (v) {
        case 100:
            return "ok";
        case 60:
            return "possible";
        case 30:
            return "wrong";
        case 10:
            return "above water";
        case 0:
            return "not evaluated";
        default:
            return "";
    }
}

const char* level_label(int v) {
    switch (v) {
        case 100:
            return "ok";
        case 60:
            return "above limit";
        case 30:
            return "below limit";
        case 0:
            return "not evaluated";
        default:
            return "";
    }
}

const char* word(bool b) { return b ? "true" : "false"; }

// Clears valid and logs, but leaves the scores alone, so the caller can go on with the remaining
// corners. Nothing in the rating code sets valid back to true, and evaluate_state rejects such a
// rating whatever its scores are.
void invalid_node(position_quality& q) {
    q.valid = false;
    faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: BUG!!!! checking position with invalid node");
}

using environment::detail::node_reads;
using table_view = env_node_table::view;

// The media test of one corner's node; true when the corners after it are not looked at
// (the first corner in air that lowers the rating).
bool rate_corner_media(position_quality& q, platform::content_t n, table_view table) {
    using namespace environment::detail;
    // A corner within the mob's media changes nothing, so media_quality keeps its starting value
    // unless some corner is worse.
    uint8_t f = table[n];
    if (f & NODE_MEDIA) return false;
    bool air = is_air(n);
    int score = f & NODE_WATER ? MQ_IN_WATER : air ? MQ_IN_AIR : MQ_SOLID;
    // The rating is the lowest score seen. A score equal to the current one also ends here, so
    // testing the same node twice has no effect.
    if (!(score < q.media_quality)) return false;
    q.media_quality = score;
    // Only air ends the search; after water or a solid node the later corners can still lower the
    // rating. The order of the corners therefore matters: with water, air, solid the solid corner
    // is not looked at once the air has lowered the score.
    return air;
}

void rate_media(position_quality& q, const std::array<Vec3, 4>& corners, const environment::detail::box_nodes& at,
                table_view table, const node_reads& reads) {
    using namespace environment::detail;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3& c = corners[i];
        // A box without width repeats its corners. Skipping a repeat saves a read and keeps an
        // unreadable corner from being logged again.
        if (i > 0 && c == corners[i - 1]) continue;
        // An unreadable corner makes the whole rating invalid but does not end the loop, so the
        // other corners still contribute to the score.
        if (!readable(c)) {
            invalid_node(q);
            continue;
        }
        if (rate_corner_media(q, reads.at(at.corner(i)), table)) break;
    }
}

// Used for flyers: compares the height of each corner with the range allowed at that corner's
// column. level_quality keeps its starting value when no corner is outside the range.
void rate_level(position_quality& q, const std::array<Vec3, 4>& corners, const environment_record& env,
                table_view table, const node_reads& reads) {
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3& c = corners[i];
        if (i > 0 && c == corners[i - 1]) continue;
        auto [lo, hi] = environment::detail::absolute_min_max_pos(env, c, table, reads);
        bool lowered = false;
        if (c.y < lo) {
            q.level_quality = LQ_BELOW;
            lowered = true;
        }
        // Both tests can hold only if lo is greater than hi; the verdict "above" then replaces
        // "below".
        if (c.y > hi) {
            q.level_quality = LQ_ABOVE;
            lowered = true;
        }
        // The first corner outside its range decides, so later corners cannot change the verdict.
        if (lowered) break;
    }
}

void rate_ground(position_quality& q, const Vec3& pos, const std::array<Vec3, 4>& corners,
                 const environment::detail::box_nodes& at, double max_ground, table_view table,
                 const node_reads& reads) {
    using namespace environment::detail;
    // The position itself goes last, at index 4; the column lookup below relies on that to choose
    // at.cx and at.cz.
    const Vec3 points[5] = {corners[0], corners[1], corners[2], corners[3], pos};
    const int most = ground_scan_length(max_ground);
    // The points share a level, so a readable point's contact and surface depend on its column
    // alone; each column is rated once.
    struct column_rating {
        int32_t x, z;
        bool contact;
        int score;
    };
    std::array<column_rating, 5> rated;
    size_t rated_count = 0;
    bool some_contact = false, some_without = false;
    for (size_t i = 0; i < 5; ++i) {
        const Vec3& p = points[i];
        // With a box of no width all five points are equal and only the first is rated. That is
        // why center is found by comparing with pos and not by index: the first corner then also
        // fills in the centre scores.
        if (i > 0 && p == points[i - 1]) continue;
        bool center = p == pos;
        // An unreadable point counts as one without contact. The valid flag is not touched here;
        // rate_media clears it for unreadable corners.
        if (!readable(p)) {
            some_without = true;
            if (center) q.center_geometry_quality = GQ_NONE;
            continue;
        }
        // Corners run with z changing fastest: 0 is x[0],z[0], 1 is x[0],z[1], 2 is x[1],z[0] and
        // 3 is x[1],z[1]. The order must match that of box_corners.
        const int32_t x = i < 4 ? at.x[i / 2] : at.cx, z = i < 4 ? at.z[i % 2] : at.cz;
        const column_rating* last = nullptr;
        for (size_t k = 0; k < rated_count && !last; ++k)
            if (rated[k].x == x && rated[k].z == z) last = &rated[k];
        if (!last) {
            // A distance equal to max_ground still counts as contact. The score starts as wrong
            // and is raised only if the surface test below finds something better.
            column_rating r{x, z, !(ground_distance(x, at.y, z, table, reads, most) > max_ground), SQ_WRONG};
            if (r.contact) {
                platform::content_t below = platform::CONTENT_IGNORE;
                // check_surface also hands back the node below through its last argument, which
                // the water test needs. That test comes last, so water that counts as an ok or
                // possible surface keeps the better score, and an unreadable surface stays wrong.
                surface_kind kind = check_surface(p, x, at.y_surface, z, table, reads, &below);
                if (kind == surface_kind::ok)
                    r.score = SQ_OK;
                else if (kind == surface_kind::possible)
                    r.score = SQ_POSSIBLE;
                else if (kind != surface_kind::unreadable && (table[below] & NODE_WATER))
                    r.score = SQ_WATER;
            }
            rated[rated_count] = r;
            // The pointer stays good while more columns are added, because the array has a fixed
            // size and does not move its elements.
            last = &rated[rated_count++];
        }
        // A point without contact affects only the geometry; its surface is left out of the
        // minimum, the maximum and the centre score.
        if (!last->contact) {
            some_without = true;
            if (center) q.center_geometry_quality = GQ_NONE;
            continue;
        }
        some_contact = true;
        if (center) q.center_geometry_quality = GQ_FULL;
        const int score = last->score;
        q.surface_quality_max = std::max(q.surface_quality_max, score);
        // The minimum takes only scores that are not ok, so it keeps its starting value if every
        // point with contact stands on a good surface. The maximum takes every score.
        if (score != SQ_OK) q.surface_quality_min = std::min(q.surface_quality_min, score);
        if (center) q.surface_quality_center = score;
    }
    // Full needs contact at every point looked at. Four corners with contact and a centre without
    // it give partial; no contact anywhere gives none.
    q.geometry_quality = some_contact && !some_without ? GQ_FULL : some_contact ? GQ_PARTIAL : GQ_NONE;
}

// The rating of a walker whose points are all readable (also one node lower), with four
// distinct corners none of which is the position (a box with a width): what rate_media and
// rate_ground give, reading each column once and sharing the node at the level between the
// media and the ground tests. False, with q untouched, for any other case.
bool rate_walker(position_quality& q, const Vec3& pos, const std::array<Vec3, 4>& corners,
                 const environment::detail::box_nodes& at, double max_ground, table_view table,
                 const node_reads& reads) {
    using namespace environment::detail;
    constexpr int32_t LOWEST_SCANNED = -1000000000 + 64;  // no scan reaches the clamp of ground_distance
    // The first node of the downward scan is reused as the surface node, so y_surface must be
    // exactly one below the level. A refusal costs only time: rate then takes the path by points.
    if (!readable(pos) || !readable(pos - Vec3{0, 1, 0}) || at.y < LOWEST_SCANNED || at.y_surface != at.y - 1)
        return false;
    // rate_ground skips repeated points and lets a corner stand for the centre. The loops below do
    // neither, so such boxes are refused before q is changed.
    for (size_t i = 0; i < 4; ++i)
        if (!readable(corners[i]) || corners[i] == pos || (i > 0 && corners[i] == corners[i - 1])) return false;
    const int most = ground_scan_length(max_ground);
    struct column {
        int32_t x, z;
        platform::content_t top;  // the node at the level
        bool contact;
        int score;
    };
    // The corner columns by x index and z index: one or two on each axis. The centre's column
    // is one of them unless the box spans more than two nodes on an axis.
    const size_t nx = at.x[0] != at.x[1] ? 2 : 1, nz = at.z[0] != at.z[1] ? 2 : 1;
    // An index of -1 means the centre's node is neither of the corner nodes on that axis. With
    // corner nodes 4 and 6 and the centre at 5, the centre needs its own column; with corner nodes
    // 4 and 5 and the centre at 5, the index is 1.
    const int cxi = at.cx == at.x[0] ? 0 : at.cx == at.x[1] ? 1 : -1;
    const int czi = at.cz == at.z[0] ? 0 : at.cz == at.z[1] ? 1 : -1;
    // Only the first nx by nz cells are filled. Every later access uses index 0 on an axis with a
    // single column, so an unset cell is not read.
    column grid[2][2], centre_own;
    // Room for the four corner columns and a separate one for the centre.
    column* todo[5];
    size_t count = 0;
    for (size_t a = 0; a < nx; ++a)
        for (size_t b = 0; b < nz; ++b) {
            grid[a][b].x = at.x[a];
            grid[a][b].z = at.z[b];
            todo[count++] = &grid[a][b];
        }
    const column* center_col;
    if (cxi >= 0 && czi >= 0) {
        center_col = &grid[nx == 2 ? cxi : 0][nz == 2 ? czi : 0];
    } else {
        centre_own.x = at.cx;
        centre_own.z = at.cz;
        todo[count++] = &centre_own;
        center_col = &centre_own;
    }
    for (size_t k = 0; k < count; ++k) {
        column& c = *todo[k];
        const int32_t x = c.x, z = c.z;
        c.top = reads.at(platform::V3i{x, at.y, z});
        c.score = SQ_WRONG;
        // ground_distance, with the node below the level kept: it is the surface below.
        int depth = 0;
        platform::content_t below = platform::CONTENT_IGNORE;
        bool below_read = false;
        // If the node at the level is not media, the depth stays 0 and the column has contact at
        // once, provided max_ground is not negative.
        if (most > 0 && (table[c.top] & NODE_MEDIA)) {
            depth = 1;
            // Counts down through media nodes. With most at 3, media at one below and something
            // else at two below, the loop stops at depth 2, which is contact if max_ground is at
            // least 2. If everything is media, the depth ends at most.
            while (depth < most) {
                platform::content_t n = reads.at(platform::V3i{x, at.y - depth, z});
                if (depth == 1) {
                    below = n;
                    below_read = true;
                }
                if (!(table[n] & NODE_MEDIA)) break;
                ++depth;
            }
        }
        c.contact = !(depth > max_ground);
        if (c.contact) {
            // The scan has not read the surface node if the node at the level is not media, or if
            // most is 1 or less.
            if (!below_read) below = reads.at(platform::V3i{x, at.y_surface, z});
            uint8_t f = table[below];
            // The order sets the precedence: a good surface wins over a possible one, and water
            // counts only when neither flag is set. It has to agree with the surface test in
            // rate_ground.
            c.score = f & NODE_GOOD ? SQ_OK : f & NODE_POSSIBLE ? SQ_POSSIBLE : f & NODE_WATER ? SQ_WATER : SQ_WRONG;
        }
    }
    if (count == 1) {
        // Every point in one column: its media test is the first corner's, and the ground's
        // is all or nothing.
        const column& c = grid[0][0];
        rate_corner_media(q, c.top, table);
        q.geometry_quality = q.center_geometry_quality = c.contact ? GQ_FULL : GQ_NONE;
        if (c.contact) {
            q.surface_quality_max = std::max(q.surface_quality_max, c.score);
            if (c.score != SQ_OK) q.surface_quality_min = std::min(q.surface_quality_min, c.score);
            q.surface_quality_center = c.score;
        }
        return true;
    }
    const column* corner_cols[4];
    // Maps each corner to its column in the order of box_corners. With two columns on x and one on
    // z, corners 0 and 1 share grid[0][0] and corners 2 and 3 share grid[1][0].
    for (size_t i = 0; i < 4; ++i) corner_cols[i] = &grid[nx == 2 ? i / 2 : 0][nz == 2 ? i % 2 : 0];

    // Keeps the early stop of rate_media. Corners sharing a column test the same node again, which
    // changes nothing because only a strictly lower score counts.
    for (size_t i = 0; i < 4; ++i)
        if (rate_corner_media(q, corner_cols[i]->top, table)) break;

    bool some_contact = false, some_without = false;
    // Index 4 is the centre. The unreadable case of rate_ground is absent because all points were
    // checked before the columns were read.
    for (size_t i = 0; i < 5; ++i) {
        const column& c = i < 4 ? *corner_cols[i] : *center_col;
        const bool center = i == 4;
        if (!c.contact) {
            some_without = true;
            if (center) q.center_geometry_quality = GQ_NONE;
            continue;
        }
        some_contact = true;
        if (center) q.center_geometry_quality = GQ_FULL;
        q.surface_quality_max = std::max(q.surface_quality_max, c.score);
        if (c.score != SQ_OK) q.surface_quality_min = std::min(q.surface_quality_min, c.score);
        if (center) q.surface_quality_center = c.score;
    }
    q.geometry_quality = some_contact && !some_without ? GQ_FULL : some_contact ? GQ_PARTIAL : GQ_NONE;
    return true;
}

}  // namespace

// Multi-line text for people: after the state, each score has a line of its own with the number
// and its label, as in "media_quality: (100) in media".
std::string position_quality::tostring() const {
    std::string s = "\nState: ";
    s += word(valid);
    auto line = [&s](const char* field, int v, const char* label) {
        s += "\n\t";
        s += field;
        s += ": (";
        s += std::to_string(v);
        s += ") ";
        s += label;
    };
    line("media_quality", media_quality, media_label(media_quality));
    line("geometry_quality", geometry_quality, geometry_label(geometry_quality));
    line("center_geometry_quality", center_geometry_quality, center_geometry_label(center_geometry_quality));
    line("surface_quality_min", surface_quality_min, surface_label(surface_quality_min));
    line("surface_quality_max", surface_quality_max, surface_label(surface_quality_max));
    line("surface_quality_center", surface_quality_center, surface_label(surface_quality_center));
    line("level_quality", level_quality, level_label(level_quality));
    s += "\n";
    return s;
}

// Semicolons part the groups and commas the scores within one: media; geometry, centre geometry;
// surface minimum, centre, maximum; level. The surface centre stands in the middle here but last
// in tostring. An example is "true:100;60,100;30,100,100;100".
std::string position_quality::shortstring() const {
    auto n = [](int v) { return std::to_string(v); };
    return std::string(word(valid)) + ":" + n(media_quality) + ";" + n(geometry_quality) + "," +
           n(center_geometry_quality) + ";" + n(surface_quality_min) + "," + n(surface_quality_center) + "," +
           n(surface_quality_max) + ";" + n(level_quality);
}

namespace environment {

namespace detail {

// Tries the faster rate_walker for mobs that cannot fly and falls back on rate_by_points for
// flyers and refused boxes. Both paths must give the same result, so a change to the scoring in
// one has to be made in the other.
position_quality rate(const Vec3& pos, const position_subject& who, table_view table, const node_reads& reads) {
    if (!can_fly(who)) {
        platform::check(who.environment != nullptr, "a position rating with an environment");
        position_quality q;
        auto corners = box_corners(pos, who.collisionbox);
        if (rate_walker(q, pos, corners, box_nodes(pos, corners), get_min_max_ground_dist(who).second, table, reads))
            return q;
    }
    return rate_by_points(pos, who, table, reads);
}

// Rates media for every mob, then the level for flyers or the ground for the rest. The scores of
// the skipped test keep their starting values: a flyer gets no geometry or surface rating, a
// walker no level rating.
position_quality rate_by_points(const Vec3& pos, const position_subject& who, table_view table,
                                const node_reads& reads) {
    platform::check(who.environment != nullptr, "a position rating with an environment");
    position_quality q;
    auto corners = box_corners(pos, who.collisionbox);
    const box_nodes at(pos, corners);
    rate_media(q, corners, at, table, reads);
    if (can_fly(who))
        rate_level(q, corners, *who.environment, table, reads);
    else
        rate_ground(q, pos, corners, at, get_min_max_ground_dist(who).second, table, reads);
    return q;
}

// Leaves out the ground and level tests for callers that need only the media score. The valid flag
// is dropped with q, so an unreadable corner shows only in the log.
int media_quality_of(const Vec3& pos, const position_subject& who, table_view table, const node_reads& reads) {
    platform::check(who.environment != nullptr, "a position rating with an environment");
    position_quality q;
    auto corners = box_corners(pos, who.collisionbox);
    rate_media(q, corners, box_nodes(pos, corners), table, reads);
    return q.media_quality;
}

}  // namespace detail

position_quality pos_quality(const Vec3& pos, const position_subject& who) {
    // One reads object serves all node lookups of a single rating and ends with it.
    detail::node_reads reads;
    return detail::rate(pos, who, detail::node_table(who.environment), reads);
}

position_quality pos_quality(const Vec3& pos, const mob_entity& entity) { return pos_quality(pos, subject_of(entity)); }

int pos_media_quality(const Vec3& pos, const mob_entity& entity) {
    position_subject who = subject_of(entity);
    detail::node_reads reads;
    return detail::media_quality_of(pos, who, detail::node_table(who.environment), reads);
}

// Limits that are not set are skipped. The order matters: an invalid state, poor media or a poor
// centre contact is refused before the comparison with the old state can accept anything.
bool evaluate_state(const position_quality& state, const quality_limits& limits) {
    if (!state.valid) return false;
    if (limits.min_media && state.media_quality < *limits.min_media) return false;
    if (limits.min_geom_center && state.center_geometry_quality < *limits.min_geom_center) return false;
    // A state that is better than the old one in some field and worse in none is accepted here,
    // even if it misses the geometry or surface limits below. This lets a mob in a bad place move
    // to a less bad one.
    if (limits.old_state && compare_state(state, *limits.old_state) == -1) return true;
    if (limits.min_geom && state.geometry_quality < *limits.min_geom) return false;
    if (limits.min_min_surface && state.surface_quality_min < *limits.min_min_surface) return false;
    if (limits.min_max_surface && state.surface_quality_max < *limits.min_max_surface) return false;
    if (limits.min_center_surface && state.surface_quality_center < *limits.min_center_surface) return false;
    return true;
}

// Gives 1 if b is better, -1 if a is better and 0 if they are equal or each wins somewhere. If
// they differ only in geometry, 60 for a and 100 for b, the result is 1; if a also has the higher
// level score, it is 0.
int compare_state(const position_quality& a, const position_quality& b) {
    // A valid rating beats an invalid one whatever the scores. Two invalid ratings are still
    // compared field by field.
    if (!a.valid && b.valid) return 1;
    if (a.valid && !b.valid) return -1;
    // The two centre scores take no part in the comparison.
    const int position_quality::*fields[] = {&position_quality::media_quality, &position_quality::geometry_quality,
                                             &position_quality::surface_quality_min,
                                             &position_quality::surface_quality_max, &position_quality::level_quality};
    bool b_better = false, a_better = false;
    for (auto f : fields) {
        if (a.*f < b.*f) b_better = true;
        if (a.*f > b.*f) a_better = true;
    }
    if (b_better && !a_better) return 1;
    if (a_better && !b_better) return -1;
    return 0;
}

}  // namespace environment
