// The path generator: the waypoint to reach next, cycling or an end-of-path handler at the
// last one, paths toward targets through the engine's path search, and the restore of a
// stored path.

#include "faunex/mgen_pathbased.hpp"

#include <cmath>

#include "faunex/loglevels.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/movement.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace p_mov_gen {

namespace {

using platform::Vec3;

// Both set_path and set_target copy this into the follow record's max_distance, which callback
// uses as its reach, so a waypoint counts as reached within half a node.
constexpr double WAYPOINT_REACH = 0.5;
constexpr int SEARCH_DISTANCE = 5;
constexpr int MAX_JUMP = 1;
constexpr int MAX_DROP = 1;
// The follow generator's own default for a missing distance.
constexpr double DEFAULT_REACH = 1;

struct lookup_slot {
    path_lookup lookup;
};

// The reference lasts only as long as the record stays in dynamic_data, so code that runs
// handlers, such as callback, holds the shared pointer instead.
p_movement_record& path_record(mob_entity& e) {
    platform::check(e.dynamic_data && e.dynamic_data->p_movement, "the path generator's record");
    return *e.dynamic_data->p_movement;
}

movement_record& follow_record(mob_entity& e) {
    platform::check(e.dynamic_data && e.dynamic_data->movement, "the follow record beside the path");
    return *e.dynamic_data->movement;
}

// A value given through set_cycle_path wins, even when it is false; only an unset one falls back
// to the mob's patrol data, and a mob without patrol data does not cycle.
bool cycles(const mob_entity& e, const p_movement_record& rec) {
    if (rec.cycle_path) return *rec.cycle_path;
    return e.data->patrol && e.data->patrol->cycle_path;
}

// Indices count from 1, so index 1 reads element 0. Nothing is tested here: the path and the index
// must be set, with the index between 1 and the path's size.
const Vec3& waypoint(const p_movement_record& rec) { return (*rec.path)[size_t(*rec.next_path_index) - 1]; }

point_list stored_path(std::string_view owner, std::string_view name) {
    if (owner.empty() || name.empty()) return nullptr;
    const path_lookup& lookup = platform::server().state<lookup_slot>().lookup;
    return lookup ? lookup(owner, name) : nullptr;
}

// An unset setting counts as enabled; a value other than nil or false turns the search off.
bool pathfinding_enabled() {
    platform::Value v = faunex_get_world_setting("faunex_disable_pathfinding");
    return v.is_nil() || v == platform::Value(false);
}

}  // namespace

// Has to be set before init_dynamic_data restores a mob, since a stored path is looked up there
// and nowhere later; with an empty lookup the mob starts without a path.
void set_path_lookup(path_lookup lookup) { platform::server().state<lookup_slot>().lookup = std::move(lookup); }

// Height is left out: from (0, 0, 0) a waypoint at (3, 10, 4) is 5 away, so a mob on a slope or a
// step can still reach its waypoint.
double distance_to_next_point(const mob_entity& e, const Vec3& pos) {
    const p_movement_record& rec = *e.dynamic_data->p_movement;
    platform::check(rec.path && rec.next_path_index && *rec.next_path_index >= 1 &&
                        size_t(*rec.next_path_index) <= rec.path->size(),
                    "a waypoint to head for");
    const Vec3& p = waypoint(rec);
    return std::hypot(p.x - pos.x, p.z - pos.z);
}

void callback(mob_entity& e, double now) {
    // This copy keeps the record alive while the end-of-path handler runs, and lets the code after
    // it tell whether the record was replaced.
    std::shared_ptr<p_movement_record> rec = e.dynamic_data ? e.dynamic_data->p_movement : nullptr;
    platform::check(rec != nullptr, "the path generator's record");
    if (!rec->path) return;
    movement_record& follow = follow_record(e);
    // The follow record's own distance comes first, then the mob's configured one, then the
    // default.
    double reach = follow.max_distance ? *follow.max_distance : e.data->movement.max_distance.value_or(DEFAULT_REACH);
    platform::check(rec->next_path_index.has_value(), "a waypoint index");
    auto pos = e.object.get_pos();
    if (!pos) return;
    if (distance_to_next_point(e, *pos) < reach) {
        bool last = size_t(*rec->next_path_index) == rec->path->size();
        if (last && !cycles(e, *rec)) {
            if (rec->HANDLER_end_of_path) {
                // Called through a copy, because the handler may set another handler and so
                // destroy the function that is running. If the state is unchanged afterwards, the
                // step goes on to follow the last waypoint, and the handler runs again on later
                // steps while the mob stays within reach.
                auto handler = rec->HANDLER_end_of_path;
                handler(e);
                // The handler may have changed the state: this step is not the path's any more.
                if (!e.dynamic_data || e.removed || e.dynamic_data->p_movement != rec || !rec->path ||
                    !e.dynamic_data->current_movement_gen || e.dynamic_data->current_movement_gen->name != NAME)
                    return;
            }
        } else {
            // The 0 is there for the increment below: on a cycling path of three points, index 3
            // becomes 0 and then 1, while index 2 simply becomes 3.
            if (last) rec->next_path_index = 0;
            rec->next_path_index = *rec->next_path_index + 1;
            follow.target = waypoint(*rec);
        }
    } else if (std::holds_alternative<std::monostate>(follow.target)) {
        // Covers a path without a target, since init_dynamic_data restores the path and its index
        // but assigns no target itself.
        follow.target = waypoint(*rec);
    }
    mgen_follow::callback(e, now);
}

void init_dynamic_data(mob_entity& e, double now, const permanent_data* restored) {
    auto rec = std::make_shared<p_movement_record>();
    rec->next_path_index = 1;
    if (restored && restored->pathowner && restored->pathname) {
        rec->pathowner = restored->pathowner;
        rec->pathname = restored->pathname;
        rec->path = stored_path(*rec->pathowner, *rec->pathname);
        // A mob saved heading for the last waypoint starts again at the first.
        if (rec->path && restored->pathindex && *restored->pathindex > 0 &&
            size_t(*restored->pathindex) < rec->path->size())
            rec->next_path_index = *restored->pathindex;
    }
    e.dynamic_data->p_movement = std::move(rec);
    mgen_follow::init_dynamic_data(e, now);
}

bool set_path(mob_entity& e, point_list path) {
    p_movement_record& rec = path_record(e);
    movement_record& follow = follow_record(e);
    // The index goes together with the path. That is fine for callback, which returns on a missing
    // path before it checks the index.
    if (!path || path->empty()) {
        rec.next_path_index.reset();
        rec.path.reset();
        follow.max_distance.reset();
        follow.target = std::monostate{};
        return false;
    }
    rec.next_path_index = 1;
    follow.max_distance = WAYPOINT_REACH;
    rec.path = std::move(path);
    follow.target = (*rec.path)[rec.path->size() >= 2 ? 1 : 0];
    return true;
}

bool set_path(mob_entity& e, std::vector<Vec3> path) {
    return set_path(e, std::make_shared<std::vector<Vec3>>(std::move(path)));
}

bool set_target(mob_entity& e, const movement_target& target) {
    platform::check(!std::holds_alternative<std::monostate>(target), "a target for the path generator");
    p_movement_record& rec = path_record(e);
    movement_record& follow = follow_record(e);
    Vec3 start = e.getbasepos();
    std::optional<Vec3> goal = mgen_follow::target_position(target);
    if (!goal) return false;
    // Raised before the comparison below, so that lasttargetpos and the new goal both carry the
    // half node.
    if (const auto* o = std::get_if<platform::ObjectRef>(&target); o && o->is_player()) goal->y += 0.5;
    // An unchanged goal keeps the current path and the progress along it, and saves a new search.
    if (faunex_pos_is_same(rec.lasttargetpos, goal)) return true;

    rec.lasttargetpos = goal;
    rec.path.reset();
    rec.next_path_index = 1;
    follow.max_distance = WAYPOINT_REACH;
    if (pathfinding_enabled()) {
        auto found = platform::find_path(platform::node_pos(start), platform::node_pos(*goal), SEARCH_DISTANCE,
                                         MAX_JUMP, MAX_DROP);
        // Two points are needed because the target is taken from the second; a shorter result is
        // handled like a failed search.
        if (found && found->size() >= 2) {
            auto points = std::make_shared<std::vector<Vec3>>();
            for (const platform::V3i& p : *found) points->push_back(p.to_vec());
            rec.path = std::move(points);
            follow.target = (*rec.path)[1];
            return true;
        }
    }
    platform::log(LOGLEVEL_INFO, "FAUNEX: no pathfinding support/ no path found directly setting targetpos as path");
    // Reached both when the search is switched off and when it finds nothing usable. The goal
    // becomes a path of one point, which is first and last at once, so arriving there leads
    // straight to the cycling or end-of-path branch.
    rec.path = std::make_shared<std::vector<Vec3>>(1, *goal);
    follow.target = *goal;
    return true;
}

// An empty value hands the decision back to the patrol data, see cycles.
void set_cycle_path(mob_entity& e, std::optional<bool> value) { path_record(e).cycle_path = value; }

void set_end_of_path_handler(mob_entity& e, std::function<void(mob_entity&)> handler) {
    path_record(e).HANDLER_end_of_path = std::move(handler);
}

}  // namespace p_mov_gen

namespace faunex {

void register_path_movement_generator() {
    registerMovementGen(p_mov_gen::NAME, {.name = p_mov_gen::NAME,
                                       .callback = p_mov_gen::callback,
                                       .init_dynamic_data = p_mov_gen::init_dynamic_data,
                                       .set_target = p_mov_gen::set_target,
                                       .initialize = [] {}});
}

}  // namespace faunex
