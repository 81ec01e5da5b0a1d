// The wild plants over a simulated hour of a classic world: forests and seas, 100 active
// blocks with a player among them, the server loop at the world's step length on the real
// clock, with saves and the game's packages. Reports one run of each periodic action
// (blossoming, unblossoming, apples, lily and seaweed spawning over water) in ms, the queue
// entries worked off per step, and the step time with a full blossom queue against an
// empty one.
//
// A run's time is the time of a step in which it was due, less the median step with no action
// due and the runs of the other actions due in that step; the steps an action is due in
// follow the engine's interval timers, replayed here (and checked against the steps its
// calls came in).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "nature_classic/nature_classic.hpp"
#include "packages.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

using bench_clock = std::chrono::steady_clock;
double ms_since(bench_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(bench_clock::now() - t).count();
}

// The periodic actions measured, by label and the first node they act on.
struct measured_action {
    const char* name;
    const char* label;
    const char* node;
};
const measured_action ACTIONS[] = {
    {"blossoming", "nature_classic: blossoming", base::LEAVES},
    {"unblossoming", "nature_classic: unblossoming", nature_classic::BLOSSOM},
    {"apples", "nature_classic: apples", nature_classic::BLOSSOM},
    {"lilies_on_water", "plantlib: spawn flowers:waterlily", base::WATER_SOURCE},
    {"seaweed_on_water", "plantlib: spawn flowers:seaweed", base::WATER_SOURCE},
};

// Every periodic action as registered, with a replay of its interval timer.
struct abm_replay {
    std::string key;  // a measured action's name, else ""
    double interval = 0;
    double timer = 0;
    std::vector<std::string> nodenames;
    // Acts on no registered node: the engine skips its runs at once.
    bool idle() const {
        return std::all_of(nodenames.begin(), nodenames.end(), [](const std::string& n) {
            return !n.starts_with("group:") && content_id(n) == CONTENT_IGNORE;
        });
    }
};

struct bench_state {
    std::vector<abm_replay> abms;
    std::map<std::string, std::map<uint64_t, int>> calls_by_step;  // measured actions
    size_t queue_before = 0;
    size_t max_processed = 0;
};
bench_state& bench() {
    static bench_state s;
    return s;
}

std::string key_of(const AbmDef& d) {
    for (const measured_action& a : ACTIONS)
        if (d.label == a.label && !d.nodenames.empty() && d.nodenames.front() == a.node) return a.name;
    return {};
}

// Loaded first: sees every periodic action registered, counts the calls of the measured ones
// and notes the queue before the step works it off.
const Package& recording_package() {
    static const Package p{"aaa_plants_bench", {}, {}, [] {
        wrap_abm_registration([](AbmDef def, const std::function<void(AbmDef)>& next) {
            std::string key = key_of(def);
            bench().abms.push_back({key, def.interval, 0, def.nodenames});
            if (!key.empty()) {
                auto inner = def.action;
                def.action = [inner, key](V3i pos, const Node& n, int a, int b) {
                    ++bench().calls_by_step[key][server().stats().steps];
                    inner(pos, n, a, b);
                };
            }
            next(std::move(def));
        });
        register_globalstep([](double) { bench().queue_before = nature_classic::nature().blossomqueue.size(); });
    }};
    return p;
}

// Loaded after nature_classic: how many entries the step worked off.
const Package& queue_probe_package() {
    static const Package p{"zzz_plants_bench", {"nature_classic"}, {}, [] {
        register_globalstep([](double) {
            size_t now = nature_classic::nature().blossomqueue.size();
            if (bench().queue_before > now)
                bench().max_processed = std::max(bench().max_processed, bench().queue_before - now);
        });
    }};
    return p;
}

// One server step as the engine will take it: which actions fall due, and whether it saves.
struct step_record {
    uint64_t step = 0;
    std::vector<size_t> due;
    bool saves = false;
    double ms = 0;
};

class server_loop {
public:
    server_loop(TestWorld& w, double save_interval) : w_(w), save_interval_(save_interval) {}
    step_record step() {
        const double dtime = step_length();
        step_record r;
        r.step = w_.server().stats().steps + 1;
        for (size_t i = 0; i < bench().abms.size(); ++i) {
            abm_replay& a = bench().abms[i];
            a.timer += dtime;
            if (a.interval <= 0 || a.timer < a.interval) continue;
            a.timer -= a.interval;
            if (a.timer > a.interval) a.timer = 0;
            if (!a.key.empty() || !a.idle()) r.due.push_back(i);
        }
        save_timer_ += dtime;
        if (save_timer_ >= save_interval_) {
            save_timer_ = 0;
            r.saves = true;
        }
        auto t = bench_clock::now();
        w_.server().step();
        r.ms = ms_since(t);
        return r;
    }

private:
    TestWorld& w_;
    double save_interval_;
    double save_timer_ = 0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}
double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
}

constexpr int AREA_BLOCKS_XZ = 5, AREA_BLOCKS_Y = 4;  // 100 active blocks
constexpr int AREA_Y0 = -16;                         // blocks y -1 .. 2
constexpr double OLD_WORLD_S = 100000;               // past the first hour: changes may happen
constexpr double HOUR_S = 3600;
constexpr double SAVE_INTERVAL_S = 30;

struct area {
    V3i minp, maxp;
};

area area_at(V3i corner) {
    return {corner, corner + V3i{AREA_BLOCKS_XZ * BLOCK_SIZE - 1, AREA_BLOCKS_Y * BLOCK_SIZE - 1,
                                 AREA_BLOCKS_XZ * BLOCK_SIZE - 1}};
}

// The area of the classic world with the most forest that also has sea: the leaves or half
// the water, whichever is smaller, at its largest.
area forest_by_the_sea(TestWorld& w) {
    area best{};
    double best_score = -1;
    for (int cx = -3; cx <= 3; ++cx)
        for (int cz = -3; cz <= 3; ++cz) {
            area a = area_at({cx * 80, AREA_Y0, cz * 80});
            w.server().emerge_area(a.minp, a.maxp);
            double leaves = double(find_nodes_in_area(a.minp, a.maxp, {base::LEAVES}).size());
            double water = double(find_nodes_in_area(a.minp, a.maxp, {base::WATER_SOURCE}).size());
            double score = std::min(leaves, water / 2);
            if (score > best_score) {
                best_score = score;
                best = a;
            }
        }
    w.server().unforce_active();
    w.server().unload_unused_blocks();
    return best;
}

void BM_PlantsOverAnHour(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench() = {};
        TempDir dir;
        WorldSpec spec;
        spec.packages = faunex_server::all_packages();
        spec.packages.push_back(&recording_package());
        spec.packages.push_back(&queue_probe_package());
        spec.mapgen = "classic";
        spec.seed = 42;
        spec.world_dir = dir.path();
        spec.conf["active_block_range"] = "1";  // the player's blocks lie inside the forced area
        spec.conf["save_interval"] = std::to_string(int(SAVE_INTERVAL_S));
        TestWorld w(spec);
        w.server().enable_capture(false);
        area a = forest_by_the_sea(w);
        w.server().force_active(a.minp, a.maxp);
        // A player in the middle of it, on the ground.
        const int cx = (a.minp.x + a.maxp.x) / 2, cz = (a.minp.z + a.maxp.z) / 2;
        int ground = a.maxp.y;
        while (ground > a.minp.y && get_node(V3i{cx, ground, cz}).name == "air") --ground;
        w.player("anna", Vec3{double(cx), double(ground + 1), double(cz)});
        w.server().clock().set_game_time(OLD_WORLD_S);
        w.server().clock().set_manual_ms(std::nullopt);  // the real clock from here on
        const auto leaves = find_nodes_in_area(a.minp, a.maxp, {base::LEAVES});
        const auto water = find_nodes_in_area(a.minp, a.maxp, {base::WATER_SOURCE});
        server_loop loop(w, SAVE_INTERVAL_S);
        state.ResumeTiming();

        // The hour, at the world's step length.
        std::vector<step_record> hour;
        const auto hour_steps = size_t(HOUR_S / step_length());
        for (size_t i = 0; i < hour_steps; ++i) hour.push_back(loop.step());

        state.PauseTiming();
        // Calls come only in the steps the replay says are due.
        std::map<std::string, std::vector<uint64_t>> due_steps;
        for (const step_record& r : hour)
            for (size_t i : r.due)
                if (!bench().abms[i].key.empty()) due_steps[bench().abms[i].key].push_back(r.step);
        for (auto& [key, calls] : bench().calls_by_step)
            for (auto& [step, n] : calls)
                if (!std::binary_search(due_steps[key].begin(), due_steps[key].end(), step)) {
                    state.SkipWithError("the replay of the action timers is out of step with the engine");
                    return;
                }
        std::vector<double> idle, all;
        for (const step_record& r : hour) {
            all.push_back(r.ms);
            if (r.due.empty() && !r.saves) idle.push_back(r.ms);
        }
        const double baseline = median(idle);
        // The cost of a run of each action: from the steps it was due alone, then from steps
        // where every other action due has a known cost, until nothing more is learnt.
        std::vector<std::optional<double>> cost(bench().abms.size());
        for (bool learnt = true; learnt;) {
            learnt = false;
            std::map<size_t, std::vector<double>> samples;
            for (const step_record& r : hour) {
                if (r.saves) continue;
                std::optional<size_t> unknown;
                double known = 0;
                bool usable = true;
                for (size_t i : r.due) {
                    if (cost[i]) {
                        known += *cost[i];
                    } else if (!unknown) {
                        unknown = i;
                    } else {
                        usable = false;
                    }
                }
                if (usable && unknown) samples[*unknown].push_back(r.ms - baseline - known);
            }
            for (auto& [i, v] : samples) {
                cost[i] = std::max(0.0, median(v));
                learnt = true;
            }
        }
        for (const measured_action& act : ACTIONS) {
            int calls = 0;
            for (auto [step, n] : bench().calls_by_step[act.name]) calls += n;
            const double runs = double(due_steps[act.name].size());
            const std::string n = act.name;
            std::optional<double> c;
            for (size_t i = 0; i < bench().abms.size(); ++i)
                if (bench().abms[i].key == n) c = cost[i];
            if (!c) {
                // Due only together with other actions of unknown cost (the three seaweed rules
                // and the sunflowers share one interval): the run of the whole group.
                std::vector<double> group;
                for (const step_record& r : hour) {
                    if (r.saves || std::none_of(r.due.begin(), r.due.end(), [&](size_t i) { return bench().abms[i].key == n; }))
                        continue;
                    double rest = r.ms - baseline;
                    for (size_t i : r.due)
                        if (cost[i]) rest -= *cost[i];
                    group.push_back(rest);
                }
                state.counters[n + "_with_its_group_ms_per_run"] = mean(group);
            }
            state.counters[n + "_runs"] = runs;
            state.counters[n + "_ms_per_run"] = c.value_or(-1);
            state.counters[n + "_calls_per_run"] = runs > 0 ? calls / runs : 0;
        }
        state.counters["leaves"] = double(leaves.size());
        state.counters["water_sources"] = double(water.size());
        state.counters["blossoms_after"] = double(find_nodes_in_area(a.minp, a.maxp, {nature_classic::BLOSSOM}).size());
        state.counters["step_ms_idle_median"] = baseline;
        state.counters["step_ms_mean"] = mean(all);
        state.counters["step_ms_max"] = *std::max_element(all.begin(), all.end());
        state.counters["max_queue_entries_per_step"] = double(bench().max_processed);

        // Steps with the queue kept full of real offers against steps with it kept empty,
        // interleaved so that drift falls on both alike. The actions and saves due are not
        // shared out alike, so the queue's own cost is also taken from the steps with nothing
        // else due and set against the mean empty step.
        nature_classic::nature_table& t = nature_classic::nature();
        size_t next_leaf = 0;
        std::vector<double> full, empty, full_alone, empty_alone;
        for (int round = 0; round < 200; ++round)
            for (bool fill : {true, false})
                for (int i = 0; i < 100; ++i) {
                    // Topped up as offers come in, not rebuilt: a thousand fresh entries before
                    // each step would leave the full rounds alone with cold caches.
                    if (!fill) t.blossomqueue.clear();
                    if (fill)
                        while (t.blossomqueue.size() < t.blossomqueue_max && !leaves.empty()) {
                            V3i p = leaves[next_leaf++ % leaves.size()];
                            t.blossomqueue.push_back({p, get_node(p), t.blossom_node});
                        }
                    const step_record r = loop.step();
                    (fill ? full : empty).push_back(r.ms);
                    if (r.due.empty() && !r.saves) (fill ? full_alone : empty_alone).push_back(r.ms);
                }
        state.counters["full_queue_step_ms"] = mean(full);
        state.counters["empty_queue_step_ms"] = mean(empty);
        state.counters["full_over_empty_mean"] = mean(full) / mean(empty);
        state.counters["full_over_empty_median"] = median(full) / median(empty);
        const double queue_ms = mean(full_alone) - mean(empty_alone);
        state.counters["queue_ms_per_step"] = queue_ms;
        state.counters["full_over_empty_same_actions_due"] = (mean(empty) + queue_ms) / mean(empty);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlantsOverAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
