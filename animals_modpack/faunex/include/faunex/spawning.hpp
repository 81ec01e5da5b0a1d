#pragma once
// The one road by which mobs come into the world and leave it: the spawn algorithm
// registry and set-up, entity creation, the spawn position tests, removal, replacement,
// crowd culling and lifetime.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "faunex/entity.hpp"
#include "faunex/pos_quality.hpp"

struct environment_record;

// One algorithm's record for one mob and one spawning entry: its own copy of the entry
// with the mob's names and environment. Shared by the algorithm's callbacks, jobs and
// spawner entity type.
struct spawning_data : spawning_parameters {
    std::string name;            // "<modname>:<name>" of the mob
    std::string name_secondary;  // what the mob becomes when harvested, or ""
    const environment_record* environment = nullptr;
    // The y range the current placement may use, written before each placement.
    std::optional<double> minp;
    std::optional<double> maxp;
    bool relaxed_y_check = false;  // water spawners skip their position tests
};

using initialize_spawning_fn = std::function<void(const std::shared_ptr<spawning_data>&)>;

// How an algorithm works; it decides which entry fields its set-up needs.
enum class spawn_algorithm_kind {
    none,      // sets up nothing
    periodic,  // a periodic node action: needs a rate in (0, 1]
    mapgen,    // map-generation division: needs a positive density
    spawner,   // map-generation spawner entities: a positive density and a respawndelay
};

struct spawn_algorithm {
    initialize_spawning_fn initialize_spawning;
    spawn_algorithm_kind kind = spawn_algorithm_kind::none;
};

namespace spawning {

// False when the name is taken (the first registration stays).
bool register_spawn_algorithm(const std::string& name, initialize_spawning_fn initialize_spawning,
                              spawn_algorithm_kind kind = spawn_algorithm_kind::none);
const spawn_algorithm* get_spawn_algorithm(std::string_view name);
// Sets up the mob's spawn algorithms; called once per registered definition.
void register_mob(const mob_prototype& definition);
void setup_algorithm(const std::string& mob_name, const std::string& secondary_name, const spawning_parameters& entry,
                     const std::string& envid);
// Refuses definitions whose spawning section holds numbers that are not finite.
bool check_definition(const mob_prototype& definition);

// Adds an entity and checks that one came into being; nullptr (with a bug warning) otherwise.
platform::EntityScript* spawn_and_check(std::string_view name, const platform::Vec3& pos, std::string_view caller);
// The rating of a spawn position for a one-node model of the mob that cannot fly.
position_quality pos_quality(const spawning_data& data, const platform::Vec3& pos);
// A mob of the kind within 1.5 nodes.
bool position_in_use(const platform::Vec3& pos, const spawning_data& data);
// A mob of the kind within the entry's density.
bool population_density_limit(const platform::Vec3& pos, const spawning_data& data);
// The position with a whole-number y in the water of its column between the depths
// (min_depth the highest, max_depth the lowest y), searching min_y..max_y; nothing otherwise.
std::optional<platform::Vec3> spawner_get_water_pos(platform::Vec3 pos, double min_depth, double max_depth,
                                                    double min_y, double max_y);

// True only while replace_entity adds the new entity.
bool replacing_now();
// Adds an entity that stands in for one still in place (replacing_NOW raised around the add).
platform::ObjectRef add_replacement(const platform::Vec3& pos, std::string_view name);

void init_dynamic_data(mob_entity& entity, double now);
// The only way a live mob is removed; runs its side effects once.
void remove(mob_entity& entity, std::optional<std::string_view> reason = std::nullopt);
void remove(mob_entity* entity, std::optional<std::string_view> reason = std::nullopt);
void remove_uninitialized(mob_entity& entity, std::optional<std::string_view> staticdata);
mob_entity* replace_entity(mob_entity& entity, std::string_view name);
// A replacement goes on with the carried record; what the new type's activation built and
// the carried record lacks is kept. Marks the record initialized.
void take_over(dynamic_data& carried, const dynamic_data& built);
std::optional<bool> population_density_check(mob_entity& entity, double now, double dtime);
bool lifecycle_callback(mob_entity& entity, double now);
std::optional<double> population_density_get_min(const mob_prototype& definition);

// The mobs the removal road removed since the server started, by reason ("unknown" for none).
const std::map<std::string, int>& removals_by_reason();

}  // namespace spawning
