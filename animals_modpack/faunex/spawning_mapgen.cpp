// Map-generation spawning: density cells, tries per cell, spawn jobs and the callbacks of
// the map-generation kinds.

#include "faunex/spawning_mapgen.hpp"

#include <climits>
#include <algorithm>
#include <cmath>
#include <string>

#include "faunex/environment.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"

namespace spawning {

namespace {

// A re-queuing job stops once its chunk has this many successes.
constexpr int ENOUGH_SPAWNED = 3;

// One axis of a chunk with both ends included; bounds() puts the ends in order, so the corners may
// be given either way round.
struct axis_bounds {
    int min, max;
};

axis_bounds bounds(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// A whole-number offset within a half width: ceil(-delta)..floor(delta).
double draw_offset(double delta) {
    // A half width of 3.5 draws from -3 to 3. One below 1 leaves only 0, so a narrow cell is tried
    // at its centre alone.
    return double(platform::server().random().integer(int64_t(std::ceil(-delta)), int64_t(std::floor(delta))));
}

// The density is the cell size that chunk_cell_count divides by, so it has to be present and above
// zero before any cell is counted.
void check_division(const spawning_data& data) {
    platform::check(data.density && *data.density > 0, "map-generation division with a positive density");
}

// Calls f(x cell, z cell) for every cell: x cells outer, z cells inner.
template <class F>
void for_each_cell(axis_bounds x, axis_bounds z, double density, F&& f) {
    // Both counts are fixed before the loops. Cells are numbered from 1, as chunk_get_center
    // expects.
    int nx = chunk_cell_count(x.min, x.max, density), nz = chunk_cell_count(z.min, z.max, density);
    for (int i = 1; i <= nx; ++i) {
        chunk_cell cx = chunk_get_center(x.min, x.max, i, density);
        for (int j = 1; j <= nz; ++j) {
            chunk_cell cz = chunk_get_center(z.min, z.max, j, density);
            f(cx, cz);
        }
    }
}

// Gives access to the shared record inside a queued job. A job holding another type, an empty
// pointer or no spawning data fails the check before it is used.
std::shared_ptr<mapgen_job_data>& job_data(std::any& data) {
    auto* d = std::any_cast<std::shared_ptr<mapgen_job_data>>(&data);
    platform::check(d && *d && (*d)->spawning_data, "spawn job data with a spawning record");
    return *d;
}

// The bookkeeping after a pass: count it down and queue the next while it is wanted.
void after_pass(const std::shared_ptr<mapgen_job_data>& d, int successes) {
    // The function is set only for budgets that ask for requeuing, so other jobs end after one
    // pass.
    if (!d->func) return;
    d->maxtries -= 1;
    d->spawned = d->spawned.value_or(0) + successes;
    // The same record is queued again, which carries the counts over. With a maxtries of 3 and no
    // success there are three passes; two successes and then one stop it after the second.
    if (*d->spawned < ENOUGH_SPAWNED && d->maxtries > 0) add_mapgen_job(d->func, d);
}

// Fills in what both kinds of job share. The caller still has to set the spawn and surface
// functions before queuing the record.
std::shared_ptr<mapgen_job_data> new_job(const std::shared_ptr<spawning_data>& data, platform::V3i minp,
                                         platform::V3i maxp, const mapgen_budget& budget, job_function jobfunc) {
    auto d = std::make_shared<mapgen_job_data>();
    d->minp = minp;
    d->maxp = maxp;
    d->spawning_data = data;
    d->maxtries = budget.job_maxtries;
    d->spawned = budget.spawned;
    if (budget.requeue) d->func = std::move(jobfunc);
    return d;
}

}  // namespace

// Takes the fractional positions drawn in a cell and turns them into the node column to search; no
// result makes divide_mapgen spend that try.
std::optional<int> sunlight_surface(double x, double z, int min_y, int max_y) {
    return faunex_get_sunlight_surface(platform::node_coord(x), platform::node_coord(z), min_y, max_y);
}

std::optional<int> air_surface(double x, double z, int min_y, int max_y) {
    return faunex_get_surface(platform::node_coord(x), platform::node_coord(z), min_y, max_y);
}

// From -16 to 15 with an interval of 10 this is floor(4.1), so 4 cells: three full ones and a
// narrow rest. The cap avoids casting a double that does not fit an int.
int chunk_cell_count(double min, double max, double interval) {
    double cells = std::floor((max - min) / interval + 1);
    return cells >= double(INT_MAX) ? INT_MAX : int(cells);
}

// The last cell is cut off at max. In the range -16 to 15 with interval 10, cell 1 has centre -11
// and half width 5, while cell 4 runs from 14 to 15 with centre 14.5 and half width 0.5.
chunk_cell chunk_get_center(double min, double max, int i, double interval) {
    double start = min + interval * (i - 1);
    double end = std::min(start + interval, max);
    double delta = (end - start) / 2;
    return {start + delta, delta};
}

// Tries random spots in each cell until one takes a mob, and returns how many cells succeeded. A
// cell adds at most one to the count.
int divide_mapgen(platform::V3i minp, platform::V3i maxp, spawning_data& data, const spawnfunc_t& spawnfunc,
                  const surfacefunc_t& surfacefunc, int maxtries) {
    check_division(data);
    platform::check(bool(spawnfunc) && bool(surfacefunc), "map-generation division with spawn and surface functions");
    const double density = *data.density;
    axis_bounds y = bounds(minp.y, maxp.y);
    int successes = 0;
    for_each_cell(bounds(minp.x, maxp.x), bounds(minp.z, maxp.z), density, [&](chunk_cell cx, chunk_cell cz) {
        // The bound is inclusive, so maxtries counts the repeats after the first try: 1 gives two
        // tries.
        for (int attempt = 0; attempt <= maxtries; ++attempt) {
            double x = cx.centre + draw_offset(cx.delta);
            double z = cz.centre + draw_offset(cz.delta);
            std::optional<int> ground = surfacefunc(x, z, y.min, y.max);
            if (!ground) continue;
            platform::Vec3 pos{x, double(*ground), z};
            // Even one mob of either name within the density radius rules the spot out, and the
            // next try draws another.
            if (faunex_mob_around(data.name, data.name_secondary, pos, density, true) > 0) continue;
            if (data.height && !faunex_air_above(pos, *data.height)) continue;
            // The quality is judged one node above the ground position, while the spawn function
            // receives the ground position itself.
            if (!environment::evaluate_state(pos_quality(data, pos + platform::Vec3{0, 1, 0}), LT_SAFE_POS)) continue;
            if (spawnfunc(data, pos, nullptr)) {
                ++successes;
                // Leaves only the lambda, which ends this cell; the division goes on with the next
                // one.
                return;
            }
        }
    });
    faunex_rtd().total_spawned += successes;
    return successes;
}

// Places spawners instead of mobs. The crowd test is made once per cell, around its centre, and a
// spawner found there skips the cell without any try.
int divide_mapgen_entity(platform::V3i minp, platform::V3i maxp, spawning_data& data,
                         const spawner_spawnfunc_t& spawnfunc, int maxtries) {
    check_division(data);
    platform::check(bool(spawnfunc), "spawner division with a placement function");
    const double density = *data.density;
    axis_bounds y = bounds(minp.y, maxp.y);
    int successes = 0;
    for_each_cell(bounds(minp.x, maxp.x), bounds(minp.z, maxp.z), density, [&](chunk_cell cx, chunk_cell cz) {
        std::optional<int> ground = air_surface(cx.centre, cz.centre, y.min, y.max);
        // Without a surface the test uses the middle height: for y from -16 to 15 that is -0.5.
        double centre_y = ground ? double(*ground) : y.min + (y.max - y.min) / 2.0;
        if (faunex_spawner_around(data.name, {cx.centre, centre_y, cz.centre}, density) > 0) return;
        for (int attempt = 0; attempt <= maxtries; ++attempt) {
            int x = platform::node_coord(cx.centre + draw_offset(cx.delta));
            int z = platform::node_coord(cz.centre + draw_offset(cz.delta));
            // Hands the chunk's height range to the placement function through the data record, so
            // it must be written before the call.
            data.minp = y.min;
            data.maxp = y.max;
            if (spawnfunc(data, x, z)) {
                ++successes;
                return;
            }
        }
    });
    faunex_rtd().total_spawned += successes;
    return successes;
}

// Wraps the shared pointer in exactly the type that job_data casts back to; the queued job then
// shares ownership of the record.
void add_mapgen_job(const job_function& callback, std::shared_ptr<mapgen_job_data> data) {
    faunex_job_queue::add_job(spawn_job{.callback = callback, .data = std::any(std::move(data))});
}

// One queued pass over the whole chunk, with two tries per cell. Copying the pointer keeps the
// record alive for after_pass, which may queue it again.
void divide_mapgen_jobfunc(std::any& data) {
    std::shared_ptr<mapgen_job_data> d = job_data(data);
    int n = divide_mapgen(d->minp, d->maxp, *d->spawning_data, d->spawnfunc, d->surfacefunc, 1);
    after_pass(d, n);
}

void divide_mapgen_entity_jobfunc(std::any& data) {
    std::shared_ptr<mapgen_job_data> d = job_data(data);
    int n = divide_mapgen_entity(d->minp, d->maxp, *d->spawning_data, d->spawner_spawnfunc, 1);
    after_pass(d, n);
}

// The setting is read once, here, and decides for good whether this mob's chunks are queued or
// handled directly. The callbacks copy the budget and functions but share one spawning_data.
void register_mapgen_spawning(std::shared_ptr<spawning_data> data, spawnfunc_t spawnfunc, surfacefunc_t surfacefunc,
                              const mapgen_budget& budget) {
    const std::string name = data->name;
    if (faunex_world_setting_true("faunex_delayed_spawning")) {
        platform::register_on_generated([=](platform::V3i minp, platform::V3i maxp, uint64_t) {
            double start = faunex_get_time_ms();
            auto d = new_job(data, minp, maxp, budget, divide_mapgen_jobfunc);
            d->spawnfunc = spawnfunc;
            d->surfacefunc = surfacefunc;
            // Queued last, after the functions are set, because the record is moved away here.
            add_mapgen_job(divide_mapgen_jobfunc, std::move(d));
            if (budget.time_queued) faunex_warn_long_fct(start, "on_mapgen " + name + "_job_queued", "mapgen");
        });
        return;
    }
    platform::register_on_generated([=](platform::V3i minp, platform::V3i maxp, uint64_t) {
        double start = faunex_get_time_ms();
        // The direct way makes one pass inside the callback with its own number of tries; it
        // neither requeues nor stops at ENOUGH_SPAWNED.
        divide_mapgen(minp, maxp, *data, spawnfunc, surfacefunc, budget.direct_maxtries);
        faunex_warn_long_fct(start, "on_mapgen " + name, "mapgen");
    });
}

// The same choice between queue and direct pass for spawners; the record needs only a placement
// function, since divide_mapgen_entity finds the surface itself.
void register_mapgen_spawner_placement(std::shared_ptr<spawning_data> data, spawner_spawnfunc_t spawnfunc,
                                       const mapgen_budget& budget) {
    const std::string name = data->name;
    if (faunex_world_setting_true("faunex_delayed_spawning")) {
        platform::register_on_generated([=](platform::V3i minp, platform::V3i maxp, uint64_t) {
            double start = faunex_get_time_ms();
            auto d = new_job(data, minp, maxp, budget, divide_mapgen_entity_jobfunc);
            d->spawner_spawnfunc = spawnfunc;
            add_mapgen_job(divide_mapgen_entity_jobfunc, std::move(d));
            if (budget.time_queued) faunex_warn_long_fct(start, "on_mapgen " + name + "_job_queued", "mapgen");
        });
        return;
    }
    platform::register_on_generated([=](platform::V3i minp, platform::V3i maxp, uint64_t) {
        double start = faunex_get_time_ms();
        divide_mapgen_entity(minp, maxp, *data, spawnfunc, budget.direct_maxtries);
        faunex_warn_long_fct(start, "on_mapgen " + name, "mapgen");
    });
}

}  // namespace spawning
