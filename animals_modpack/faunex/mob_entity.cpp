// The mob entity: activation, the 0.25 s mob tick, punches, right-clicks and saving.

#include "faunex/entity.hpp"

#include <bit>
#include <cmath>
#include <map>
#include <mutex>

#include "faunex/environment.hpp"
#include "faunex/graphics.hpp"
#include "faunex/hooks.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/lifebar.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_inventory.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/movement.hpp"
#include "faunex/ride.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "utils/script_cast.hpp"

namespace {

// Runs a mob from activation through its ticks, punches and right-clicks to deactivation.
// on_activate keeps the saved text and tries the activation; if that is put off, on_step tries
// again from the kept text until the mob is initialized. After that on_step gathers engine time
// and, once a quarter second is due and the step budget allows it, runs the lifecycle check, the
// movement generator and the step hooks in that order. Much of the mob's changing state hangs on
// dynamic_data, which handlers may replace or clear, so it is tested again after calls that can do
// so.
constexpr double TICK_S = 0.25;
constexpr size_t MANY_HOOKS = 32;
constexpr double OVERLAP_RADIUS = 0.25;

// The tick's timing names of a mob type with a number of step hooks.
struct timing_name_cache {
    // Keyed by type name and hook count, so a type whose mobs carry different numbers of hooks
    // gets one list per number. Mobs keep plain pointers to these lists, so an entry must not be
    // erased while mobs still use it.
    std::map<std::pair<std::string, size_t>, std::shared_ptr<const std::vector<std::string>>, std::less<>> lists;
};

const std::vector<std::string>* timing_names_of(const std::string& mob, size_t hooks) {
    auto& lists = platform::server().state<timing_name_cache>().lists;
    auto key = std::make_pair(mob, hooks);
    if (auto it = lists.find(key); it != lists.end()) return it->second.get();
    auto names = std::make_shared<std::vector<std::string>>();
    // Index 0 holds the name for the whole tick, then each hook adds two names. Hook i therefore
    // finds its pair at 2 * i + 1 and 2 * i + 2: with two hooks the list has five names, and the
    // second hook (i = 1) uses indices 3 and 4. on_step relies on this layout and on the size 2 *
    // hooks + 1.
    names->push_back("on_step_" + mob + "_total");
    for (size_t i = 0; i < hooks; ++i) {
        std::string nr = std::to_string(i + 1);
        names->push_back("callback_os_" + mob + "_" + nr);
        names->push_back("callback nr " + nr);
    }
    return lists.emplace(std::move(key), std::move(names)).first->second.get();
}

// The boxes of the mob types (one each, and one per size): each mob refers to one copy, told
// apart bit for bit.
const std::array<double, 6>& shared_box(const std::array<double, 6>& box) {
    // Entries are never erased and map nodes do not move, so the returned reference stays valid
    // after the lock is released. Comparing bits instead of doubles gives a strict order even for
    // NaN, and keeps 0.0 and -0.0 apart.
    static std::mutex lock;
    static std::map<std::array<uint64_t, 6>, std::array<double, 6>> boxes;
    std::array<uint64_t, 6> bits;
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = std::bit_cast<uint64_t>(box[i]);
    std::lock_guard hold(lock);
    return boxes.try_emplace(bits, box).first->second;
}

}  // namespace

mob_entity* faunex_mob(platform::ObjectRef o) { return faunex_detail::script_cast<mob_entity>(o.entity()); }

mob_entity::mob_entity(std::shared_ptr<const mob_prototype> proto, const environment_record* env, std::string m,
                       std::array<double, 6> box)
    : data(std::move(proto)), environment(env), mode(std::move(m)), collisionbox(shared_box(box)) {
    // Read through data, because proto has already been moved from at this point.
    hp_max = data->generic.base_health;
}

std::string mob_entity::identity() const { return name + "#" + std::to_string(object.serial()); }

// Only a box reaching lower than half a node below the object's position shifts the result. With a
// bottom of -1.5 a mob at y = 10 gets the base y = 10 - 1.5 + 0.5 = 9; with a bottom of -0.5 or
// higher the position is returned as it is. An object without a position yields a default vector,
// so callers cannot tell that case apart.
platform::Vec3 mob_entity::getbasepos() const {
    platform::Vec3 p = object.get_pos().value_or(platform::Vec3{});
    if (collisionbox[1] < -0.5) p.y += collisionbox[1] + 0.5;
    return p;
}

bool mob_entity::is_on_ground() const {
    platform::Vec3 b = getbasepos() - platform::Vec3{0, 1, 0};
    for (double dx : {-0.5, 0.0, 0.5})
        for (double dz : {-0.5, 0.0, 0.5}) {
            platform::Node n = platform::get_node(b + platform::Vec3{dx, 0, dz});
            std::optional<platform::Node> node;
            if (n.name != "ignore") node = n;
            if (!faunex_is_walkable(node)) return true;
        }
    return false;
}

namespace {

// The activation proper; leaves `initialized` false when it is put off.
void activate_handler(mob_entity& self, std::string_view staticdata) {
    // Nothing has been touched yet, so returning here simply leaves the mob uninitialized and
    // on_step tries again later with the kept text.
    if (faunex_step_quota::is_exceeded()) return;
    double start = faunex_get_time_ms();
    auto& dd = *self.dynamic_data;
    auto pos = self.object.get_pos();
    if (!pos) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: mob at nil pos!");
        return;
    }
    std::string node = platform::get_node(*pos).name;
    permanent_data restored = faunex_deserialize_permanent_entity_data(staticdata);

    // Overlap test: spawners and lifebars do not count, players do.
    int count = 0;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(*pos, OVERLAP_RADIUS)) {
        platform::EntityScript* e = o.entity();
        if (e && (dynamic_cast<faunex_spawner_entity*>(e) || o.entity_name() == "faunex:lifebar")) continue;
        ++count;
    }
    // The limit of 1 leaves room for the mob itself, and a replacement gets one more for the mob
    // it takes over from. A count of 2 thus removes an ordinary mob but lets a replacement
    // through.
    if (count > (self.replaced ? 2 : 1)) {
        faunex_bug_warning(LOGLEVEL_WARNING, "FAUNEX: trying to activate mob \"" + self.data->name + " at " +
                                                 platform::printpos(*pos) + " (" + self.identity() +
                                                 ")\" within something else! originaly spawned by: " +
                                                 restored.spawner.value_or("unknown") + " --> removing");
        spawning::remove_uninitialized(self, staticdata);
        faunex_step_quota::consume(start);
        return;
    }
    // The extra room in the overlap test is granted for one successful pass only.
    self.replaced = false;

    if (!environment::is_media_element(node, self.environment ? &self.environment->media : nullptr)) {
        platform::log(LOGLEVEL_WARNING, "FAUNEX: trying to activate mob " + self.data->name + " at invalid position");
        platform::log(LOGLEVEL_WARNING, "\tActivation at: " + platform::printpos(*pos) + " " + node + " --> removing");
        spawning::remove_uninitialized(self, staticdata);
        faunex_step_quota::consume(start);
        return;
    }

    double now = faunex_get_current_time();
    // Has to come before the restoring below, which dereferences dd.spawning without a test.
    spawning::init_dynamic_data(self, now);
    faunex::init_on_step_callbacks(self, now);
    faunex::init_on_punch_callbacks(self, now);
    faunex_ride::init(self);

    // A mob that takes over another one's record ends its activation in this branch: the saved
    // text is not applied, no state is entered, and health and yaw come from the handover.
    if (self.dyndata_delayed) {
        platform::log(LOGLEVEL_ERROR,
                      "FAUNEX: delayed activation for replacement mob.This shouldn't happen at all but if we can fix it");
        dyndata_delayed_record handover = std::move(*self.dyndata_delayed);
        self.dyndata_delayed.reset();
        if (handover.data) {
            spawning::take_over(*handover.data, *self.dynamic_data);
            // The fresh record that dd refers to is destroyed by this assignment, so the rest of
            // the branch goes through self.dynamic_data. take_over has to run first, while both
            // records still exist.
            self.dynamic_data = std::move(handover.data);
            // The record has changed, so on_step must repeat its initialization and riding tests.
            self.step_checked = false;
        }
        self.object.set_hp(handover.health);
        self.object.set_yaw(handover.orientation);
        faunex::init_on_rightclick_callbacks(self, now);
        faunex::setup_lifebar(self);
        self.dynamic_data->initialized = true;
        faunex_step_quota::consume(start);
        return;
    }

    spawning_dynamic_data& sp = *dd.spawning;
    // A stored spawn point at zero counts as none; the rounded current position is used then.
    if (restored.spawnpoint && !faunex_pos_is_zero(*restored.spawnpoint)) sp.spawnpoint = *restored.spawnpoint;
    else sp.spawnpoint = faunex_round_pos(*pos);
    sp.player_spawned = restored.playerspawned.value_or(false);
    // A stored -1 means there is no spawn time, and the field is left as it was.
    if (restored.original_spawntime && *restored.original_spawntime != -1)
        sp.original_spawntime = restored.original_spawntime;
    if (restored.spawner) {
        platform::log(LOGLEVEL_INFO, "FAUNEX: setting spawner to: " + *restored.spawner);
        sp.spawner = restored.spawner;
    }
    if (!dd.state) dd.state.emplace();
    state_dynamic_data& st = *dd.state;
    if (restored.state) {
        platform::log(LOGLEVEL_INFO, "FAUNEX: setting current state to: " + *restored.state);
        st.current = mob_state::get_state_by_name(self, *restored.state);
    }
    if (restored.custom_persistent.is_nil()) dd.custom_persistent.reset();
    else dd.custom_persistent = restored.custom_persistent;

    const state_definition* def_state = mob_state::get_state_by_name(self, "default");
    // The restored state is kept only if it was found, its mode is unset, "auto" or "user_def",
    // and its precondition does not refuse. A precondition that returns no value counts as
    // consent; only an explicit false falls back to the default state.
    bool fallback = !st.current;
    if (!fallback && st.current->state_mode && *st.current->state_mode != "auto" && *st.current->state_mode != "user_def")
        fallback = true;
    if (!fallback && st.current->HANDLER_precondition) {
        auto ok = st.current->HANDLER_precondition(self, *st.current);
        if (ok && *ok == false) fallback = true;
    }
    if (fallback) st.current = def_state;
    if (st.current && st.current->state_mode && *st.current->state_mode == "user_def") mob_state::lock(self, true);

    const state_definition* cur = st.current;
    // The state's own generator wins and the default state's fills the gap; the animation below is
    // chosen the same way. Both states may be null here, hence the tests.
    std::optional<std::string> movgen = cur && cur->movgen ? cur->movgen : (def_state ? def_state->movgen : std::nullopt);
    dd.current_movement_gen = getMovementGen(movgen.value_or(""));
    graphics::set_animation(self, cur && cur->animation ? cur->animation : (def_state ? def_state->animation : std::nullopt));
    platform::check(dd.current_movement_gen != nullptr, "a movement generator for " + self.data->name);
    dd.current_movement_gen->init_dynamic_data(self, now, &restored);
    // A handler may replace or remove the mob: then its activation ends here.
    auto gone = [&] { return !self.dynamic_data || self.removed; };
    if (cur && cur->HANDLER_enter_state) cur->HANDLER_enter_state(self);
    if (gone()) return faunex_step_quota::consume(start);
    if (self.data->generic.armor_groups) self.object.set_armor_groups(*self.data->generic.armor_groups);
    if (auto& setup = faunex_rtd().factions_setupentity) setup(self, restored.factions);
    // Passes the distance from the object's position down to the bottom of its box: a bottom of
    // -1.5 gives 1.5.
    environment::fix_base_pos(self, -self.collisionbox[1]);
    if (self.data->generic.custom_on_activate_handler) self.data->generic.custom_on_activate_handler(self);
    if (gone()) return faunex_step_quota::consume(start);
    faunex::init_on_rightclick_callbacks(self, now);
    faunex::setup_lifebar(self);
    // Set only after the handlers above have run without removing the mob, since on_step and
    // on_punch take this flag as leave to use the whole record.
    self.dynamic_data->initialized = true;

    if (auto& placement = self.dynamic_data->delayed_placement) {
        // The record is moved out and cleared before its callback runs, so the callback works on a
        // local copy even if it replaces dynamic_data, and the placement is not carried out twice.
        delayed_placement_record rec = std::move(*placement);
        placement.reset();
        self.dynamic_data->spawning->player_spawned = rec.player_spawned;
        self.dynamic_data->spawning->spawner = rec.spawner;
        // The right-click callbacks were set up before the spawner was known, so they are built
        // again now that there is one.
        if (rec.spawner) faunex::init_on_rightclick_callbacks(self, now);
        if (rec.callback) rec.callback(self, rec.placer, rec.pointed_thing);
    }
    faunex_step_quota::consume(start);
}

}  // namespace

void mob_entity::on_activate(std::string_view staticdata, double) {
    double start = faunex_get_time_ms();
    dynamic_data = std::make_unique<::dynamic_data>();
    step_checked = false;
    // Kept until the activation completes, so an activation that fails halfway loses nothing.
    dynamic_data->last_static_data = std::string(staticdata);
    if (spawning::replacing_now()) replaced = true;
    auto pos = object.get_pos();
    if (pos && entity_at_loaded_pos(pos, data->name)) activate_handler(*this, staticdata);
    // The activation may have removed the mob and its record with it.
    if (!dynamic_data) return;
    if (dynamic_data->initialized) dynamic_data->last_static_data.reset();
    else platform::log(LOGLEVEL_INFO, "FAUNEX: delaying activation");
    faunex_warn_long_fct(start, "onactivate_total_" + data->name, "onactivate_total");
}

void mob_entity::on_step(double dtime) {
    // A step that runs no tick is timed only while the statistics watch: its own work costs
    // less than the clock reads. Every tick is timed.
    faunex_part_timing timing;
    double start = timing.watched() ? faunex_get_time_ms() : NAN;
    // A NaN start means the clock has not been read in this step. The first call reads it and
    // later calls return the same value, so all timings of the step share one start.
    auto started = [&] {
        if (std::isnan(start)) start = faunex_get_time_ms();
        return start;
    };
    if (removed) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: on_step: " + data->name + " on_step for removed entity???? (" +
                                               identity() + ")");
        timing.end(started(), "on_step_total_removed", "on_step_total");
        return;
    }
    // Once set, steps skip the initialization and riding tests. on_activate and a handover of the
    // record clear it.
    const bool checked = step_checked;
    // Clock values are read once and passed on: the end of one timing starts the next.
    bool activated_now = false;
    if (!checked) {
        if (!dynamic_data) {
            faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: on_step: no dynamic data available!");
            timing.end(started(), "on_step_total_no_dyn", "on_step_total");
            return;
        }
        if (!dynamic_data->initialized) {
            started();
            if (!entity_at_loaded_pos(object.get_pos(), data->name)) {
                timing.end(start, "on_step_total_no_init", "on_step_total");
                return;
            }
            // Copied, because the activation may destroy dynamic_data, which owns the text, while
            // it is still reading it.
            std::string kept = dynamic_data->last_static_data.value_or("");
            activate_handler(*this, kept);
            // The kept text stays in place for the next attempt unless the activation completed.
            if (!dynamic_data || !dynamic_data->initialized) return;
            dynamic_data->last_static_data.reset();
            activated_now = true;
        }
    }
    // Every engine step, before riding and the budget: a mob whose ticks wait keeps its bar.
    faunex::lifebar_keep_alive(*this);

    if (!checked) {
        // A ridden mob is steered by its rider: no time gathers and no tick runs.
        if (faunex_ride::on_step_callback(*this)) {
            if (!std::isnan(start)) timing.end(start, "on_step_total_ride", "on_step_total");
            return;
        }
        // Initialized, and the ride test released any rider who left.
        step_checked = true;
    }

    // Time keeps gathering while the budget is used up, so a late tick covers all of it. With 0.2
    // s gathered, a step of 0.1 s gives 0.3 s, and the hooks are passed 0.3, not 0.25.
    current_dtime += dtime;
    if (faunex_step_quota::is_exceeded()) {
        if (current_dtime >= TICK_S) faunex_step_quota::tick_put_off();
        return;
    }
    const bool due = current_dtime >= TICK_S;
    // Nothing is due and nobody is watching the statistics, so the step ends without a single
    // clock read.
    if (!due && std::isnan(start)) return;
    started();
    // activate_handler has already charged its own time to the budget, so after an activation the
    // charge starts from a new clock value to avoid counting that time twice.
    double quota_start = activated_now ? faunex_get_time_ms() : start;
    double now = faunex_get_current_time();
    if (!due) {
        double end = timing.end(start, "on_step_total_pre_update", "on_step_total");
        faunex_step_quota::consume(quota_start, end);
        return;
    }
    // Copied for the hooks, because the gathered time is set back to zero when the tick ends.
    double tick = current_dtime;
    faunex_step_quota::tick_ran();
    // Every tick, also one a hook throws out of, resets the gathered time and charges the budget.
    struct tick_end {
        double& gathered;
        double quota_start;
        std::optional<double> end_ms;
        ~tick_end() {
            gathered = 0;
            if (end_ms) faunex_step_quota::consume(quota_start, *end_ms);
            else faunex_step_quota::consume(quota_start);
        }
    } end{current_dtime, quota_start, std::nullopt};
    auto finish = [&](std::string_view name) { end.end_ms = timing.end(start, name, "on_step_total"); };
    // A false result ends the tick before movement and hooks, but the time is still reset and
    // charged by tick_end.
    if (!spawning::lifecycle_callback(*this, now)) {
        finish("on_step_total_lifecycle");
        return;
    }
    double t = faunex_get_time_ms();
    // The clock value ending the last part, while nothing ran after it.
    double last_end = NAN;
    if (const movement_generator* gen = dynamic_data->current_movement_gen) {
        gen->callback(*this, now);
        t = timing.end(t, "on_step_movement", "movement");
        last_end = timing.last_end();
    }
    if (on_step_hooks().size() > MANY_HOOKS) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: " + identity() + " incredible high number of onstep hooks! " +
                                               std::to_string(on_step_hooks().size()) + " ohlist: " +
                                               std::to_string(reinterpret_cast<uintptr_t>(&on_step_hooks().get())));
        // Writing the message took time, so the movement's end can no longer stand for the tick's
        // end.
        last_end = NAN;
    }
    // Timing names are made once per type and hook count, not per tick.
    if (!step_timing_names || step_timing_names->size() != 2 * on_step_hooks().size() + 1) {
        step_timing_names = timing_names_of(data->name, on_step_hooks().size());
        last_end = NAN;
    }
    const std::vector<std::string>& names = *step_timing_names;
    // A removed mob runs no further hooks.
    for (size_t i = 0; i < on_step_hooks().size() && !removed; ++i) {
        last_end = NAN;
        std::optional<bool> r = on_step_hooks()[i](*this, now, tick);
        // Only an explicit false stops the remaining hooks; a hook that returns no value lets them
        // go on. The stopping hook gets no timing of its own, and the unset last_end makes the
        // tick read the clock again.
        if (r && !*r) break;
        t = timing.end(t, names[2 * i + 1], names[2 * i + 2]);
        last_end = timing.last_end();
    }
    // The last part's end is the tick's end when nothing ran or was written since.
    if (std::isnan(last_end))
        finish(names[0]);
    else
        end.end_ms = timing.end_at(start, last_end, names[0], "on_step_total");
}

// Offers the punch to the hooks in order until one returns true; the hooks after it do not see the
// punch. Mobs that are removed or not yet initialized ignore punches.
void mob_entity::on_punch(const platform::PunchInfo& info) {
    double start = faunex_get_time_ms();
    double now = faunex_get_current_time();
    if (!dynamic_data || !dynamic_data->initialized || removed) return;
    for (size_t i = 0; i < on_punch_hooks().size(); ++i) {
        if (on_punch_hooks()[i](*this, info.puncher, now, info.time_from_last_punch, info.caps, info.dir)) {
            // A hook before the ordinary hit took the punch: it does no damage.
            if (i < on_punch_hook_names().size() && on_punch_hook_names()[i] != "punching" && info.damage > 0)
                object.set_hp(object.get_hp() + info.damage);
            break;
        }
        std::string nr = std::to_string(i + 1);
        // The start is not renewed between hooks, so the time reported for the second hook
        // includes the first.
        faunex_warn_long_fct(start, "callback nr " + nr, "callback_op_" + data->name + "_" + nr);
    }
    faunex_warn_long_fct(start, "onpunch_total", "onpunch_total");
}

void mob_entity::on_rightclick(platform::ObjectRef clicker) {
    if (removed) return;
    faunex::rightclick_handler(*this, clicker);
}

std::string mob_entity::get_staticdata() { return faunex_serialize_permanent_entity_data(*this); }

void mob_entity::on_deactivate(bool) {
    if (data->trader_inventory) mob_inventory::release_trader_inventory(*this);
}
