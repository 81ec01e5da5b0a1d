// Spawning run-time record, the removal road, replacement, crowd culling and lifetime.

#include "faunex/spawning.hpp"

#include <cmath>

#include "faunex/lifebar.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_preserve.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace spawning {

namespace {

// The flag is up only while add_replacement runs, so code called by that add can ask
// replacing_now() whether a mob is arriving as a replacement. The map counts finished calls to
// remove by their reason text.
struct spawning_state {
    bool replacing_NOW = false;
    std::map<std::string, int> removals;
};

spawning_state& state() { return platform::server().state<spawning_state>(); }

}  // namespace

bool replacing_now() { return state().replacing_NOW; }

const std::map<std::string, int>& removals_by_reason() { return state().removals; }

// The guard takes a reference to the shared flag, raises it, and lowers it in its destructor, so
// an early exit by exception cannot leave later spawns marked as replacements.
platform::ObjectRef add_replacement(const platform::Vec3& pos, std::string_view name) {
    // Lowered again even when the activation inside the add fails an assertion.
    struct raised {
        bool& flag;
        explicit raised(bool& f) : flag(f) { flag = true; }
        ~raised() { flag = false; }
    } guard(state().replacing_NOW);
    // The return value is built before the guard is destroyed, so the flag stays up for the whole
    // add and is down again when the caller gets the reference.
    return platform::add_entity(pos, name);
}

// The section's own density counts only when there are no primary entries. Entries with densities
// 30, none and 12 give 12; entries that all lack one give nothing, even if the section has a
// density.
std::optional<double> population_density_get_min(const mob_prototype& definition) {
    const auto& primary = definition.spawning.primary_algorithms;
    if (primary.empty()) return definition.spawning.density;
    std::optional<double> least;
    for (const spawning_parameters& p : primary)
        if (p.density && (!least || *p.density < *least)) least = p.density;
    return least;
}

// Starts a new spawning record and keeps only the player_spawned mark of the old one. The caller
// must already have allocated dynamic_data.
void init_dynamic_data(mob_entity& entity, double now) {
    bool was_player_spawned = entity.dynamic_data->spawning && entity.dynamic_data->spawning->player_spawned;
    spawning_dynamic_data d;
    d.player_spawned = was_player_spawned;
    // Counting from now delays the first crowd check by the full interval instead of running it on
    // the first step.
    d.ts_dense_check = now;
    d.spawnpoint = entity.object.get_pos().value_or(platform::Vec3{});
    d.original_spawntime = now;
    d.density = population_density_get_min(*entity.data);
    entity.removed = false;
    entity.dynamic_data->spawning = d;
}

void remove(mob_entity& entity, std::optional<std::string_view> reason) {
    // Whoever calls it, the removal happens once.
    if (entity.removal_done) return;
    // Set before any outside call, so a call below that leads back here returns at once. The test
    // is on this flag and not on removed, because population_density_check raises removed before
    // it calls in.
    entity.removal_done = true;
    std::string why = reason ? std::string(*reason) : std::string("unknown");
    ++state().removals[why];
    entity.removed = true;
    if (faunex_world_setting_true("faunex_log_removed_entities"))
        platform::log(LOGLEVEL_NOTICE, "FAUNEX: removing " + entity.data->name + " at " +
                                           platform::printpos(entity.object.get_pos()) + " due to: " + why);
    // The preserve handler, like the log line above, runs while the object still exists; the
    // object itself goes last.
    mob_preserve::handle_remove(entity, why);
    faunex_lifebar::del(entity.lifebar);
    entity.lifebar = {};
    entity.object.remove();
}

// Pointer form for callers that may hold no mob: null is logged and nothing is counted.
void remove(mob_entity* entity, std::optional<std::string_view> reason) {
    if (!entity) {
        platform::log(LOGLEVEL_ERROR, "Trying to delete an an non existant mob");
        return;
    }
    remove(*entity, reason);
}

// Removes a mob whose activation never finished. Without static data there is nothing to preserve,
// so the object goes directly, with no reason counted. Otherwise a spawning record is rebuilt from
// the saved data first, and the normal removal follows.
void remove_uninitialized(mob_entity& entity, std::optional<std::string_view> staticdata) {
    if (!staticdata || staticdata->empty()) {
        entity.removal_done = true;
        entity.removed = true;
        faunex_lifebar::del(entity.lifebar);  // one held from an earlier activation
        entity.lifebar = {};
        entity.object.remove();
        return;
    }
    // A saved spawn point or player mark that is absent falls back to the origin and to false.
    permanent_data decoded = faunex_deserialize_permanent_entity_data(*staticdata);
    if (!entity.dynamic_data) entity.dynamic_data = std::make_unique<dynamic_data>();
    spawning_dynamic_data s;
    s.spawnpoint = decoded.spawnpoint.value_or(platform::Vec3{});
    s.player_spawned = decoded.playerspawned.value_or(false);
    s.spawner = decoded.spawner;
    entity.dynamic_data->spawning = s;
    remove(entity, "remove uninitialized");
}

// Merges two sets of data for replace_entity: what the old mob carried wins, and a part it lacks
// is copied from the new mob. A carried combat record survives, for example, while a missing sound
// record is filled in.
void take_over(dynamic_data& carried, const dynamic_data& built) {
    if (!carried.state) carried.state = built.state;
    if (!carried.spawning) carried.spawning = built.spawning;
    if (!carried.movement) carried.movement = built.movement;
    if (!carried.p_movement) carried.p_movement = built.p_movement;
    if (!carried.current_movement_gen) carried.current_movement_gen = built.current_movement_gen;
    if (!carried.attention) carried.attention = built.attention;
    if (!carried.combat) carried.combat = built.combat;
    if (!carried.harvesting) carried.harvesting = built.harvesting;
    if (!carried.graphics) carried.graphics = built.graphics;
    if (!carried.random_drop) carried.random_drop = built.random_drop;
    if (!carried.sound) carried.sound = built.sound;
    carried.animation = built.animation;  // what the new object really plays
    carried.initialized = true;
}

// Returns the new mob, or null when no replacement took place; in each null case the old mob is
// left in place with its data.
mob_entity* replace_entity(mob_entity& entity, std::string_view name) {
    const platform::EntityDef* def = platform::registered_entity(name);
    if (!def) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: replace_entity: Bug no " + std::string(name) + " is registred");
        return nullptr;
    }
    if (entity.name == name) {
        platform::log(LOGLEVEL_INFO, "FAUNEX: not replacing " + std::string(name) + " by entity of same type!");
        return nullptr;
    }
    platform::Vec3 pos = entity.getbasepos();
    double health = entity.object.get_hp();
    double yaw = entity.object.get_yaw();
    // Moves the origin so that the new box's lower edge sits at the old base. With a base at y 10
    // and a lower edge of -1.0, the new mob is added at y 11.
    pos.y -= def->initial_properties.collisionbox[1];

    // The new mob comes first; the old one goes only once the new one stands.
    platform::ObjectRef obj = add_replacement(pos, name);
    mob_entity* fresh = faunex_mob(obj);
    if (!fresh) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: replace_entity 4 : Bug no " + std::string(name) + " has been created");
        obj.remove();  // an entity of another kind cannot carry the mob
        return nullptr;
    }
    // The new mob may already have been removed during its own activation. Leaving here, before
    // the data is moved, keeps the old mob whole.
    if (obj.removal_pending() || fresh->removed) return nullptr;

    // Ownership moves out before the removal, so the data outlives the old mob; from here on the
    // old entity has no dynamic data.
    std::unique_ptr<dynamic_data> carried = std::move(entity.dynamic_data);
    entity.step_checked = false;
    // Restarts the lifetime, so lifecycle_callback does not charge the new mob with the old one's
    // age.
    if (carried && carried->spawning) carried->spawning->original_spawntime = faunex_get_current_time();
    remove(entity, "replaced");

    if (fresh->dynamic_data && fresh->dynamic_data->initialized) {
        if (carried) {
            // Must come before the assignment below, which destroys the data the new mob built for
            // itself.
            take_over(*carried, *fresh->dynamic_data);
            fresh->dynamic_data = std::move(carried);
            fresh->step_checked = false;
        }
        obj.set_hp(health);
        obj.set_yaw(yaw);
    } else {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: replace_entity: dynamic data not set for " + std::string(name) +
                                          " maybe delayed activation?");
        // The new mob has no finished data to merge into yet, so the carried data, health and yaw
        // are stored on it instead of being applied now.
        fresh->dyndata_delayed = dyndata_delayed_record{std::move(carried), health, yaw};
    }
    return fresh;
}

// True means the mob stays. False means it was removed for crowding, or that its spawning record
// is missing, in which case it is reported but not removed.
std::optional<bool> population_density_check(mob_entity& entity, double now, double) {
    if (!entity.dynamic_data || !entity.dynamic_data->spawning) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!! " + entity.data->name +
                                               " pop dense check called for entity with missing spawn data entity=" +
                                               entity.identity());
        return false;
    }
    spawning_dynamic_data& s = *entity.dynamic_data->spawning;
    // With a last check at 100, a call at 104 returns here and a call at 105 goes on.
    if (s.ts_dense_check + 5 > now) return true;
    if (s.player_spawned) return true;
    // Returns without touching the timestamp, so the check is due again on the first call after
    // the target is gone.
    if (entity.dynamic_data->combat && entity.dynamic_data->combat->target.valid()) return true;
    // Stamped before the position tests, so a mob without a usable position also waits out the
    // interval before its next try.
    s.ts_dense_check = now;
    auto p = entity.object.get_pos();
    if (!p) return true;
    platform::Vec3 pos = faunex_round_pos(*p);
    if (faunex_pos_is_zero(pos)) return true;
    std::string secondary = entity.data->harvest ? entity.data->harvest->transforms_to : std::string();
    platform::check(s.density.has_value(), "population density check without a density");
    int count = faunex_mob_around(entity.data->full_name(), secondary, pos, *s.density, true);
    // A count of 5 is still accepted; 6 removes this mob.
    if (count > 5) {
        entity.removed = true;
        platform::log(LOGLEVEL_INFO, "FAUNEX: Too many " + std::to_string(count) + " " + entity.data->name +
                                         " at one place dying: " + (s.player_spawned ? "true" : "false"));
        remove(entity, "population density check");
        return false;
    }
    return true;
}

// False tells the caller that the mob has just been removed; a mob without a spawning record or a
// lifetime stays.
bool lifecycle_callback(mob_entity& entity, double now) {
    auto& s = entity.dynamic_data->spawning;
    if (!s) return true;
    // A record without a start time begins its lifetime at this call.
    if (!s->original_spawntime) {
        s->original_spawntime = now;
        return true;
    }
    if (auto lifetime = entity.data->spawning.lifetime) {
        double age = now - *s->original_spawntime;
        // With a lifetime of 300 and a start at 1000, the mob stays at 1300 and goes at the first
        // call after that. The test for a positive age keeps a mob whose start lies ahead of the
        // clock.
        if (age > 0 && age > *lifetime) {
            remove(entity, " limited mob lifetime");
            return false;
        }
    }
    return true;
}

}  // namespace spawning
