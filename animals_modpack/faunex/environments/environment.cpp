// The environment registry and the position tests built directly on a record.

#include "faunex/environment.hpp"

#include <cmath>
#include <map>
#include <new>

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

// A map keeps its elements in place, so the pointers handed out by get stay valid while further
// environments are added. The transparent comparator allows lookups by string_view without
// building a string.
struct registry {
    std::map<std::string, environment_record, std::less<>> environment_list;
};

registry& reg() { return platform::server().state<registry>(); }

// The node table of subjects without an environment, one per server.
struct no_environment {
    environment_record record;
};

const platform::Vec3 ONE_UP{0, 1, 0};

// The ring of positions at distance s around c on its level: z = -s with x rising, x = +s
// with z rising, z = +s with x falling, x = -s with z falling (8 s positions).
template <class F>
void for_each_on_ring(const platform::Vec3& c, int s, F&& f) {
    // The two x runs include the corners and the two z runs leave them out, so no position comes
    // twice: for s = 1 that gives 3 + 1 + 3 + 1 = 8, for s = 2 it gives 5 + 3 + 5 + 3 = 16.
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
        // An unreadable node has no text of its own and is reported as a wrong surface.
        default:
            return "wrong_surface";
    }
}

}  // namespace

namespace detail {

// Tests by name against the lists themselves, good before possible, so a name in both counts as
// good. The overload that reads the node table checks its flags in the same order; a change to one
// has to be made in the other.
surface_result check_surface(const platform::Vec3& pos, const std::optional<environment_surfaces>& surfaces) {
    platform::Vec3 below = pos - ONE_UP;
    if (!readable(below)) return {};
    platform::content_t id = platform::get_node_raw(below).content;
    const platform::NodeDef& def = platform::node_def(id);
    surface_kind kind = surface_kind::wrong;
    if (!surfaces) {
        if (def.registered && def.walkable) kind = surface_kind::ok;
    } else if (faunex_contains(surfaces->good, def.name)) {
        kind = surface_kind::ok;
    } else if (surfaces->possible && faunex_contains(*surfaces->possible, def.name)) {
        kind = surface_kind::possible;
    }
    // The name is a pointer into the node definition and not a copy, so it must not outlive that
    // definition.
    return {kind, &def.name, id};
}

// The water flag depends on the node's name alone, so the table without an environment gives the
// same answer as any other.
bool is_water(platform::content_t id) { return node_table(nullptr)[id] & NODE_WATER; }

env_node_table::view node_table(const environment_record* env) {
    if (!env) env = &platform::server().state<no_environment>().record;
    return env->node_table.get(*env);
}

node_reads::state& node_reads::memo() {
    // One memo per thread: scopes on different threads share neither slots nor depth.
    thread_local state s;
    return s;
}

node_reads::node_reads() : memo_(&memo()) {
    // Only the outermost scope starts afresh; a nested one keeps what has been read. This rests on
    // depth rising and falling in pairs, which is why scopes cannot be copied.
    if (memo_->depth++ == 0) forget();
}

node_reads::~node_reads() { --memo_->depth; }

platform::content_t node_reads::fill(slot& s, platform::V3i p) const {
    state& m = *memo_;
    // This value stays for a point outside the world or in a block that gives no nodes.
    platform::content_t content = platform::CONTENT_IGNORE;
    if (platform::in_world(p)) {
        const platform::V3i bp = platform::block_of(p);
        // Only a block that was found is remembered; after a null result the next miss asks again,
        // even for the same block.
        if (!m.block || !(m.block_pos == bp)) {
            m.block = platform::block_nodes_raw(bp);
            m.block_pos = bp;
        }
        if (m.block) content = m.block[size_t(platform::block_index(p))].content;
    }
    // The ignore result is stored too, so the position keeps reading as ignore until the memo is
    // forgotten.
    s = {p, content, m.generation};
    return content;
}

void node_reads::forget() {
    state& m = memo();
    // The block pointer has to go with the slots, since the block may leave memory once the memo
    // is closed.
    m.block = nullptr;
    // Raising the generation empties all 256 slots at once without touching them. Zero is skipped
    // because unused slots carry it and would match a position that was not read.
    if (++m.generation == 0) {  // after 2^32 scopes: the old slots must not match again
        m.slots.fill(slot{});
        m.generation = 1;
    }
}

// With the depth at 0, a scope opened during the pause counts as outermost and reads the nodes
// anew. The saved depth belongs to the scopes that are still alive outside.
node_reads::pause::pause() : depth_(memo().depth) {
    memo().depth = 0;
    forget();
}

node_reads::pause::~pause() {
    // The outer scopes get their depth back but not their reads, since nodes may have changed
    // meanwhile. Nested pauses must end in reverse order, as local objects do, or a wrong depth is
    // restored.
    memo().depth = depth_;
    forget();
}

}  // namespace detail

bool register_env(const std::string& id, environment_record record) {
    // An id already present keeps its first record, and the result is then false.
    return reg().environment_list.emplace(id, std::move(record)).second;
}

const environment_record* get(std::string_view id) {
    auto& l = reg().environment_list;
    auto it = l.find(id);
    return it == l.end() ? nullptr : &it->second;
}

bool is_media_element(std::string_view nodename, const std::vector<std::string>* media) {
    // A null list is reported as an error, whereas an empty one simply matches nothing.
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

// Gives the limits as the environment states them, relative or absolute. Missing heights, or a
// missing environment, count as 0.
std::pair<double, double> get_min_max_ground_dist(const position_subject& who) {
    double lo = 0, hi = 0;
    if (who.environment) {
        lo = who.environment->min_height_above_ground.value_or(0);
        hi = who.environment->max_height_above_ground.value_or(0);
    }
    // Without flight the upper limit is 1 whatever the environment says; state_of uses it as the
    // deepest step down that is not a drop.
    if (!detail::can_fly(who)) hi = 1;
    return {lo, hi};
}

std::pair<double, double> get_min_max_ground_dist(const mob_entity& entity) {
    return get_min_max_ground_dist(subject_of(entity));
}

namespace detail {

std::pair<double, double> absolute_min_max_pos(const environment_record& env, const platform::Vec3& pos,
                                               env_node_table::view table, const node_reads& reads) {
    // A band of zero height at the point itself means no limit is broken when the caller compares
    // pos.y with it. A point outside the media gets the same answer below.
    if (!readable(pos)) return {pos.y, pos.y};
    platform::content_t id = reads.at(pos);
    if (!(table[id] & NODE_MEDIA)) return {pos.y, pos.y};
    double lo = env.min_height_above_ground.value_or(0);
    double hi = env.max_height_above_ground.value_or(0);
    // Only in air do the heights count from the ground. In another medium, such as water, they are
    // returned as absolute y levels.
    if (is_air(id)) {
        constexpr int MAX_CHECK_HEIGHT = 32;  // as faunex_surface_distance
        platform::Vec3 p = pos;
        int count = 0;
        while (count < MAX_CHECK_HEIGHT && is_air(reads.at(p))) {
            ++count;
            p.y -= 1;
        }
        // For y 5 with air at levels 5 and 4 and stone at 3, count is 2 and surface is 3; heights
        // of 2 and 10 then give a band from 5 to 13.
        double surface = pos.y - count;
        lo += surface;
        hi += surface;
    }
    return {lo, hi};
}

}  // namespace detail

std::pair<double, double> get_absolute_min_max_pos(const environment_record& env, const platform::Vec3& pos) {
    detail::node_reads reads;
    return detail::absolute_min_max_pos(env, pos, detail::node_table(&env), reads);
}

const char* pos_state_text(pos_state state) {
    switch (state) {
        case pos_state::ok: return "ok";
        case pos_state::possible_surface: return "possible_surface";
        case pos_state::wrong_surface: return "wrong_surface";
        case pos_state::drop: return "drop";
        case pos_state::collision: return "collision";
        case pos_state::collision_jumpable: return "collision_jumpable";
        case pos_state::in_water: return "in_water";
        case pos_state::in_air: return "in_air";
        case pos_state::below_limit: return "below_limit";
        case pos_state::above_limit: return "above_limit";
        case pos_state::invalid: return "invalid";
    }
    // Reached only with a value outside the enumeration. The switch has no default case, so a
    // compiler can warn when a new state lacks a text.
    return "invalid";
}

namespace detail {

// Tests the point and its box corners against the media first, and looks at the ground or the
// height band only if that leaves no result. The order matters: a collision or a wrong medium
// hides whatever the surface would have given.
pos_state state_of(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck,
                   env_node_table::view table, const node_reads& reads) {
    auto corners = box_corners(pos, who.collisionbox);
    const box_nodes at(pos, corners);
    const platform::Vec3 points[5] = {pos, corners[0], corners[1], corners[2], corners[3]};
    std::optional<pos_state> result;
    for (size_t i = 0; i < 5; ++i) {
        const platform::Vec3& p = points[i];
        // A point equal to the one before it would give the same answer, so it is not read again.
        if (i > 0 && p == points[i - 1]) continue;
        if (!readable(p)) {
            faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: BUG!!!! checking position with invalid node");
            return pos_state::invalid;
        }
        platform::content_t id = reads.at(i == 0 ? platform::V3i{at.cx, at.y, at.cz} : at.corner(i - 1));
        uint8_t f = table[id];
        if (f & NODE_MEDIA) continue;
        if (p == pos) {
            // The point itself outranks the corners: if it lies in water or air that is not among
            // the media, the test ends before they are read.
            if (f & NODE_WATER) {
                result = pos_state::in_water;
                break;
            }
            if (is_air(id)) {
                result = pos_state::in_air;
                break;
            }
        } else {
            // The loop goes on after a collision, because a later corner that cannot be read still
            // turns the answer into invalid.
            result = pos_state::collision;
        }
    }
    if (!result) {
        auto surface = [&] {
            switch (check_surface(pos, at.cx, at.y_surface, at.cz, table, reads)) {
                case surface_kind::ok: return pos_state::ok;
                case surface_kind::possible: return pos_state::possible_surface;
                default: return pos_state::wrong_surface;
            }
        };
        if (!can_fly(who)) {
            double limit = get_min_max_ground_dist(who).second;
            // The limit is 1 here, so at most 2 nodes are scanned. If the node at pos and the one
            // below are both media, the distance is 2 and the point is a drop; with ground
            // directly below it is 1 and the surface decides.
            bool drop = ground_distance(at.cx, at.y, at.cz, table, reads, ground_scan_length(limit)) > limit;
            result = drop ? pos_state::drop : surface();
        } else {
            // Without an environment there is no height band, so lo and hi equal pos.y and only
            // the surface test remains.
            auto [lo, hi] = who.environment ? absolute_min_max_pos(*who.environment, pos, table, reads)
                                            : std::pair<double, double>{pos.y, pos.y};
            if (pos.y < lo)
                result = pos_state::below_limit;
            else if (pos.y > hi)
                result = pos_state::above_limit;
            else
                result = surface();
        }
    }
    // Asks whether the place one node higher is ok; a merely possible surface there is not enough.
    // Passing true stops the inner call from looking higher still, so the recursion is one level
    // deep.
    if (*result == pos_state::collision && !dont_do_jumpcheck &&
        state_of(pos + ONE_UP, who, true, table, reads) == pos_state::ok)
        result = pos_state::collision_jumpable;
    return *result;
}

}  // namespace detail

pos_state pos_state_of(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck) {
    detail::node_reads reads;
    return detail::state_of(pos, who, dont_do_jumpcheck, detail::node_table(who.environment), reads);
}

pos_state pos_state_of(const platform::Vec3& pos, const mob_entity& entity, bool dont_do_jumpcheck) {
    return pos_state_of(pos, subject_of(entity), dont_do_jumpcheck);
}

std::string pos_is_ok(const platform::Vec3& pos, const position_subject& who, bool dont_do_jumpcheck) {
    return pos_state_text(pos_state_of(pos, who, dont_do_jumpcheck));
}

std::string pos_is_ok(const platform::Vec3& pos, const mob_entity& entity, bool dont_do_jumpcheck) {
    return pos_is_ok(pos, subject_of(entity), dont_do_jumpcheck);
}

// Accepts whatever the body can be in without being blocked, so drops, wrong surfaces and a wrong
// medium pass as well. Callers that need good ground must test further.
bool possible_pos(const mob_entity& entity, const platform::Vec3& pos) {
    pos_state r = pos_state_of(pos, entity);
    return r != pos_state::collision && r != pos_state::collision_jumpable && r != pos_state::invalid;
}

namespace {

// Walks through the nodes the box covers and stops at the first that is not passable. An
// unregistered node lacks that flag, so a box reaching into one does not fit.
bool fits(const std::array<double, 6>& box, const platform::Vec3& p, env_node_table::view table,
          const detail::node_reads& reads) {
    constexpr double INSET = 0.01;  // as the rating's corners, a box touching a node's face fits
    // Gives the node coordinate, since node n reaches from n - 0.5 to n + 0.5. A box from -0.5 to
    // 0.5 around x = 3 runs from 2.51 to 3.49 after the inset and covers node 3 only; without it,
    // 3.5 would add node 4.
    auto first = [](double v) { return int(std::floor(v + 0.5)); };
    for (int z = first(p.z + box[2] + INSET); z <= first(p.z + box[5] - INSET); ++z)
        for (int y = first(p.y + box[1] + INSET); y <= first(p.y + box[4] - INSET); ++y)
            for (int x = first(p.x + box[0] + INSET); x <= first(p.x + box[3] - INSET); ++x)
                if (!(table[reads.at(platform::V3i{x, y, z})] & detail::NODE_PASSABLE)) return false;
    return true;
}

}  // namespace

// An unreadable position is kept unrounded, and readable_ makes the searches return nothing before
// the centre is used.
same_level_spots::same_level_spots(const platform::Vec3& pos, const mob_entity& entity, spot_rule rule)
    : entity_(entity), rule_(rule), readable_(readable(pos)), center_(readable_ ? faunex_round_pos(pos) : pos) {}

// Searches rings 1 to maxsearcharea and picks at random among the spots that pass. Rated spots
// stay in the object, so a later pick with another check or a wider area rates only rings not yet
// visited, apart from invalid spots.
template <class Check>
std::optional<platform::Vec3> same_level_spots::pick_if(int maxsearcharea, const Check& check) {
    if (!readable_) return std::nullopt;
    position_subject who = subject_of(entity_);
    detail::node_reads reads;
    env_node_table::view table = detail::node_table(who.environment);
    size_t passed = 0, reach = 0;  // spots that pass; spots of the rings searched
    auto test = [&](spot& sp) {
        sp.passed = check(sp.quality);
        passed += sp.passed;
        ++reach;
    };
    for (int s = 1; s <= maxsearcharea; ++s) {
        // This ring was rated by an earlier pick. Spots are stored ring by ring, so reach moves
        // through them in order and equals count_ when the first new ring begins.
        if (s <= rings_) {
            for (; reach < count_ && at(reach).ring == s;) {
                spot& sp = at(reach);
                // A search of its own rates again what an earlier pick rated: only an invalid
                // rating shows it, by its warning.
                if (!sp.quality.valid) sp.quality = detail::rate(sp.pos, who, table, reads);
                test(sp);
            }
            continue;
        }
        for_each_on_ring(center_, s, [&](const platform::Vec3& p) {
            // The cheap node tests come before the rating. A spot they turn away is not stored,
            // which holds for later picks too because rule_ belongs to the object.
            if (rule_ != spot_rule::any && !(table[reads.at(p)] & detail::NODE_PASSABLE)) return;
            if (rule_ == spot_rule::free_body && !fits(entity_.collisionbox, object_pos_at(entity_, p), table, reads))
                return;
            // The spot is stored whether or not it passes, as a later pick may use a milder check.
            const spot sp{p, detail::rate(p, who, table, reads), s, false};
            // The object's own storage is filled first and more_ takes the rest. The pointer
            // serves only this one test, because a later insertion into more_ may move its
            // elements.
            spot* kept = count_ < first_.size() ? new (&first_[count_].kept) spot(sp) : &more_.emplace_back(sp);
            ++count_;
            test(*kept);
        });
        rings_ = s;
    }
    // This also keeps the random range below from being empty.
    if (passed == 0) return std::nullopt;
    // Every candidate of every ring is as likely as any other.
    size_t i = size_t(platform::server().random().integer(0, int64_t(passed) - 1));
    // Counts down over the passing spots: with 3 of them and i = 1, the first lowers i to 0 and
    // the second is returned. Spots beyond reach may carry marks from a wider earlier pick and are
    // left out.
    for (size_t k = 0; k < reach; ++k)
        if (at(k).passed && i-- == 0) return at(k).pos;
    return std::nullopt;  // not reached
}

std::optional<platform::Vec3> same_level_spots::pick(int maxsearcharea, const quality_check& checkfunc) {
    return pick_if(maxsearcharea, checkfunc);
}

namespace {

// The ability to fly decides first, so accept_possible has no effect on fliers. The entity must
// have its prototype.
const quality_limits& suitable_limits(const mob_entity& entity, bool accept_possible) {
    return entity.data->movement.canfly.value_or(false) ? LT_GOOD_FLY_POS
           : accept_possible                            ? LT_SAFE_POSSIBLE_EDGE_POS
                                                        : LT_SAFE_EDGE_POS;
}

}  // namespace

std::optional<platform::Vec3> same_level_spots::pick(int maxsearcharea, const quality_limits& limits) {
    return pick_if(maxsearcharea, [&limits](const position_quality& q) { return evaluate_state(q, limits); });
}

std::optional<platform::Vec3> same_level_spots::pick_suitable(int maxsearcharea, bool accept_possible) {
    return pick(maxsearcharea, suitable_limits(entity_, accept_possible));
}

// Rates everything anew for a single pick. For several picks around one position, keep a
// same_level_spots object, which reuses its ratings.
std::optional<platform::Vec3> get_pos_same_level(const platform::Vec3& pos, int maxsearcharea, const mob_entity& entity,
                                                 const quality_check& checkfunc, spot_rule rule) {
    return same_level_spots(pos, entity, rule).pick(maxsearcharea, checkfunc);
}

platform::Vec3 object_pos_at(const mob_entity& entity, const platform::Vec3& spot) {
    // Raises the object so that a box reaching lower than 0.5 stands on the lower face of the
    // spot's node: a bottom at -1 gives a lift of 0.5, one at -0.3 gives none.
    double lift = entity.collisionbox[1] < -0.5 ? -(entity.collisionbox[1] + 0.5) : 0;
    return spot + platform::Vec3{0, lift, 0};
}

bool body_fits(const std::array<double, 6>& box, const platform::Vec3& p) {
    detail::node_reads reads;
    // Passability does not depend on an environment, so the table without one is enough.
    return fits(box, p, detail::node_table(nullptr), reads);
}

std::optional<platform::Vec3> get_suitable_pos_same_level(const platform::Vec3& pos, int maxsearcharea,
                                                          const mob_entity& entity, bool accept_possible,
                                                          spot_rule rule) {
    return same_level_spots(pos, entity, rule).pick_suitable(maxsearcharea, accept_possible);
}

std::optional<double> get_default_gravity(const std::optional<platform::Vec3>& pos,
                                          const std::vector<std::string>& media, bool fly) {
    if (!pos || !readable(*pos)) return std::nullopt;
    platform::content_t id = platform::get_node_raw(*pos).content;
    // The flier's test comes first, because air or water among its media would otherwise pull it
    // down by the rules below. Keep this order in step with gravity_of.
    if (fly && is_media_element(platform::node_def(id).name, &media)) return 0.0;
    if (detail::is_air(id)) return -9.81;
    if (detail::is_water(id)) return -2.5;
    if (platform::node_def(id).name == base::LAVA_SOURCE) return 0.1;
    return -9.81;
}

std::optional<double> get_default_gravity(const std::optional<platform::Vec3>& pos, const environment_record* env,
                                          bool fly) {
    if (!pos) return std::nullopt;
    detail::node_reads reads;
    return detail::default_gravity(*pos, fly, detail::node_table(env), reads);
}

namespace detail {

std::optional<double> default_gravity(const platform::Vec3& pos, bool fly, env_node_table::view table,
                                      const node_reads& reads) {
    if (!readable(pos)) return std::nullopt;
    return gravity_of(reads.at(pos), fly, table);
}

double gravity_of(platform::content_t id, bool fly, env_node_table::view table) {
    uint8_t f = table[id];
    // The media flag counts only for fliers; a walker in its own medium falls at the rate of the
    // node it is in.
    if (fly && (f & NODE_MEDIA)) return 0.0;
    if (is_air(id)) return -9.81;
    if (f & NODE_WATER) return -2.5;
    if (f & NODE_LAVA) return 0.1;
    return -9.81;
}

}  // namespace detail

// Lifts a mob whose lower end is in a different kind of node than its centre, then returns the
// base position as it stands after any move. A center_to_bottom of 0.5 or less leaves the object
// where it is.
platform::Vec3 fix_base_pos(mob_entity& entity, double center_to_bottom) {
    if (center_to_bottom > 0.5) {
        if (auto pos = entity.object.get_pos(); pos && readable(*pos)) {
            // The lower end is read 0.1 higher, so a mob resting exactly on a node's face is not
            // taken to reach into the node below.
            platform::Vec3 bottom{pos->x, pos->y - center_to_bottom + 0.1, pos->z};
            if (readable(bottom) && node_name(*pos) != node_name(bottom)) {
                double d = faunex_surface_distance(*pos);
                // The smaller the measured distance to the surface, the greater the lift: with
                // center_to_bottom 1.5 and a distance of 1, the object rises by 1.
                platform::Vec3 moved = *pos + platform::Vec3{0, center_to_bottom - d + 0.5, 0};
                entity.object.set_pos(moved);
                // The stored spawnpoint follows the move, so that it does not keep naming the
                // place the mob was lifted out of.
                if (entity.dynamic_data && entity.dynamic_data->spawning)
                    entity.dynamic_data->spawning->spawnpoint = moved;
            }
        }
    }
    return entity.getbasepos();
}

}  // namespace environment

// Without a prototype canfly stays empty, which can_fly reads as unable to fly.
position_subject subject_of(const mob_entity& entity) {
    return {entity.collisionbox, entity.environment, entity.data ? entity.data->movement.canfly : std::nullopt};
}

// Returns one byte of flags per content id, building them on first use and again when the lists or
// the node definitions change. Lists are compared by address and length, so a name replaced in
// place goes unnoticed. A view points into flags_ and must not be kept across a rebuild.
env_node_table::view env_node_table::get(const environment_record& env) const {
    const std::vector<std::string>* good = env.surfaces ? &env.surfaces->good : nullptr;
    const std::vector<std::string>* possible =
        env.surfaces && env.surfaces->possible ? &*env.surfaces->possible : nullptr;
    // The lists as they were at the last build: the usual case, tested field by field.
    if (!flags_.empty() && lists_[0] == env.media.data() && sizes_[0] == env.media.size() &&
        lists_[1] == (good ? good->data() : nullptr) && sizes_[1] == (good ? good->size() + 1 : 0) &&
        lists_[2] == (possible ? possible->data() : nullptr) && sizes_[2] == (possible ? possible->size() + 1 : 0) &&
        version_ == platform::node_definitions_version())
        return {flags_.data(), flags_.size()};
    const std::array<const void*, 3> lists{env.media.data(), good ? good->data() : nullptr,
                                           possible ? possible->data() : nullptr};
    // Surface lists count one more than their length, so an empty list (1) differs from a missing
    // one (0) even if both have a null address. The difference matters because a missing good list
    // accepts walkable nodes.
    const std::array<size_t, 3> sizes{env.media.size(), good ? good->size() + 1 : 0,
                                      possible ? possible->size() + 1 : 0};
    uint64_t version = platform::node_definitions_version();
    if (version != version_ || lists != lists_ || sizes != sizes_ || flags_.empty()) {
        using namespace environment::detail;
        size_t n = platform::content_id_count();
        flags_.assign(n, 0);
        for (size_t c = 0; c < n; ++c) {
            const platform::NodeDef& def = platform::node_def(platform::content_t(c));
            uint8_t f = 0;
            if (faunex_contains(env.media, def.name)) f |= NODE_MEDIA;
            // A good list, even an empty one, replaces the walkable rule entirely.
            if (good ? faunex_contains(*good, def.name) : def.registered && def.walkable) f |= NODE_GOOD;
            if (possible && faunex_contains(*possible, def.name)) f |= NODE_POSSIBLE;
            if (is_water(def.name)) f |= NODE_WATER;
            if (def.registered && !def.walkable) f |= NODE_PASSABLE;
            if (def.name == base::LAVA_SOURCE) f |= NODE_LAVA;
            flags_[c] = f;
        }
        // The version and the lists are recorded together with the flags they belong to; the
        // comparison at the top relies on that.
        version_ = version;
        lists_ = lists;
        sizes_ = sizes;
    }
    return {flags_.data(), flags_.size()};
}
