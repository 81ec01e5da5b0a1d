#pragma once
// Map-generation spawning: the division of a generated chunk into density cells, the tries
// per cell, the spawn jobs that run the division later, and the map-generation callbacks
// of the spawn algorithms built on them.

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "faunex/spawning.hpp"
#include "platform/vec.hpp"

class faunex_spawner_entity;

namespace spawning {

// Tries to add a mob at or above a ground position; true when the try counts as done.
// The spawner is given when a spawner entity's cycle calls it.
using spawnfunc_t = std::function<bool(spawning_data&, const platform::Vec3& ground, faunex_spawner_entity* spawner)>;
// Tries to place a spawner entity in a whole-node column, choosing y within data.minp..data.maxp.
using spawner_spawnfunc_t = std::function<bool(spawning_data&, int x, int z)>;
// The y of a column's ground within min_y..max_y, or nothing. x and z may lie on half nodes;
// the column is the node they lie in.
using surfacefunc_t = std::function<std::optional<int>(double x, double z, int min_y, int max_y)>;
using job_function = std::function<void(std::any& data)>;

// The two surface functions of the framework, as surfacefunc_t.
std::optional<int> sunlight_surface(double x, double z, int min_y, int max_y);
std::optional<int> air_surface(double x, double z, int min_y, int max_y);

// The data of a spawn job; the same record travels with every re-queued pass.
struct mapgen_job_data {
    platform::V3i minp, maxp;
    std::shared_ptr<::spawning_data> spawning_data;
    spawnfunc_t spawnfunc;                  // direct kinds
    spawner_spawnfunc_t spawner_spawnfunc;  // spawner kinds (their placement function)
    surfacefunc_t surfacefunc;              // direct kinds
    int maxtries = 0;                       // passes at most when the job re-queues
    std::optional<int> spawned;             // successes of the passes so far (absent: 0)
    job_function func;                      // re-queued with; empty: a single pass
};

struct chunk_cell {
    double centre = 0;
    double delta = 0;  // half width
};
// Cell i (from 1) of an axis from min to max cut into cells of `interval` nodes.
chunk_cell chunk_get_center(double min, double max, int i, double interval);
// Cells on an axis from min to max.
int chunk_cell_count(double min, double max, double interval);

// Places mobs: maxtries + 1 tries per cell; returns the successes (added to total_spawned).
int divide_mapgen(platform::V3i minp, platform::V3i maxp, spawning_data& data, const spawnfunc_t& spawnfunc,
                  const surfacefunc_t& surfacefunc, int maxtries = 2);
// Places spawner entities in the cells without a spawner of the mob near their centre.
int divide_mapgen_entity(platform::V3i minp, platform::V3i maxp, spawning_data& data,
                         const spawner_spawnfunc_t& spawnfunc, int maxtries = 2);
// The job functions: one pass of two tries per cell, re-queued while the data asks for it.
// The data holds a std::shared_ptr<mapgen_job_data>.
void divide_mapgen_jobfunc(std::any& data);
void divide_mapgen_entity_jobfunc(std::any& data);
// Queues a job around the data.
void add_mapgen_job(const job_function& callback, std::shared_ptr<mapgen_job_data> data);

// How a map-generation kind spends its work on a chunk.
struct mapgen_budget {
    int job_maxtries = 5;         // the job's maxtries
    bool requeue = false;         // the job carries its own function as func
    std::optional<int> spawned;   // the job's spawned, where the kind gives it
    int direct_maxtries = 2;      // maxtries of the division without delayed spawning
    bool time_queued = true;      // the delayed callback is timed
};

// Registers the map-generation callback of a direct kind: a job per chunk with delayed
// spawning on (read now), the division at once with it off.
void register_mapgen_spawning(std::shared_ptr<spawning_data> data, spawnfunc_t spawnfunc, surfacefunc_t surfacefunc,
                              const mapgen_budget& budget);
// The same for a spawner kind with its placement function.
void register_mapgen_spawner_placement(std::shared_ptr<spawning_data> data, spawner_spawnfunc_t spawnfunc,
                                       const mapgen_budget& budget);

}  // namespace spawning
