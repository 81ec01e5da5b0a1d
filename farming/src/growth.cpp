// The plant-stage registry and growth by node timers.

#include <algorithm>
#include <cmath>

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace farming {

using platform::NodeDef;
using platform::V3i;

namespace {

constexpr double SHORT_SPAN = 0.1;   // mean stages below this: no growth
constexpr double SINGLE_STEP = 2.0;  // mean stages below this: at most one stage
constexpr double MIDNIGHT = 0.0;
constexpr double NOON = 0.5;

// "<digits>" in plain decimal form, bounded.
std::optional<int> stage_number(std::string_view s) {
    if (s.empty() || s.size() > 6 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_STAGE) return std::nullopt;
    return n;
}

std::string stage_name(std::string_view plant, int stage) { return std::string(plant) + "_" + std::to_string(stage); }

// The node registered under exactly this name (no alias), or nothing.
const NodeDef* exact_node(const std::string& name) {
    const NodeDef* d = platform::registered_node(name);
    return d && d->registered && d->name == name ? d : nullptr;
}

void install_growth_handlers(const std::string& name) {
    platform::override_node(name, [&name](NodeDef& d) {
        auto construct = std::move(d.on_construct);
        d.on_construct = [construct](V3i p) {
            if (construct) construct(p);
            handle_growth(p);
        };
        auto destruct = std::move(d.on_destruct);
        d.on_destruct = [destruct](V3i p) {
            platform::get_node_timer(p).stop();
            if (destruct) destruct(p);
        };
        d.on_timer = [name](V3i p, double elapsed) { return plant_growth_timer(p, elapsed, name); };
    });
}

// The record of a stage, building the records of the chain that follows it. A stage gets a
// record when it is growing, or when it is reached from a growing stage (the last stage).
const PlantStage* reg_plant_stages(std::string_view plant, int stage, bool reached) {
    auto& stages = detail::state().plant_stages;
    // Walk forward to the first stage that has a record or ends the chain.
    struct Link {
        std::string name;
        int stage;
        bool growing;
    };
    std::vector<Link> chain;
    const PlantStage* tail = nullptr;
    for (int s = stage; s <= MAX_STAGE; ++s) {
        std::string name = stage_name(plant, s);
        if (auto it = stages.find(name); it != stages.end()) {
            tail = &it->second;
            break;
        }
        const NodeDef* def = exact_node(name);
        if (!def) break;
        bool growing = platform::group_of(def->groups, "growing") > 0;
        bool from_growing = reached || s > stage;  // reached from an earlier growing stage
        if (!growing && !from_growing) break;
        chain.push_back({std::move(name), s, growing});
        if (!growing) break;
    }
    // Build backwards: each record's later stages are the next one and its later stages.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        PlantStage rec{std::string(plant), it->name, it->stage, {}};
        if (it->growing && tail) {
            rec.stages_left.reserve(tail->stages_left.size() + 1);
            rec.stages_left.push_back(tail->name);
            rec.stages_left.insert(rec.stages_left.end(), tail->stages_left.begin(), tail->stages_left.end());
        }
        bool handlers = !rec.stages_left.empty();
        tail = &stages.emplace(it->name, std::move(rec)).first->second;
        if (handlers) install_growth_handlers(it->name);
    }
    // With an empty chain, tail is the record found at the first stage, if any.
    return tail;
}

// The number of later stages of a node's crop, or nothing when it is no crop stage.
std::optional<size_t> register_plant_node(const std::optional<StageName>& split) {
    if (!split) return std::nullopt;
    const PlantStage* rec = reg_plant_stages(split->plant, split->stage, false);
    if (!rec) return std::nullopt;
    return rec->stages_left.size();
}

void set_growing(V3i pos, size_t count) {
    platform::NodeTimerRef timer = platform::get_node_timer(pos);
    if (count > 0 && !timer.is_started()) {
        double length =
            std::clamp(detail::normal(STAGE_LENGTH_AVG, STAGE_LENGTH_DEV), STAGE_LENGTH_MIN, STAGE_LENGTH_MAX);
        double u = platform::server().random().uniform();
        timer.set(length, -0.5 * u * STAGE_LENGTH_AVG);
    } else if (count == 0 && timer.is_started()) {
        timer.stop();
    }
}

bool lit_enough(std::optional<int> light) {
    int l = light.value_or(0);
    return l >= MIN_LIGHT && l <= MAX_LIGHT;
}

bool supported(const PlantStage& rec, V3i pos) {
    if (rec.plant_name == COCOA) {
        static const std::vector<std::string> support{base::JUNGLETREE, GREEN_JUNGLE_LEAVES};
        return platform::find_node_near(pos, 1, support).has_value();
    }
    // An unloaded node below reads "ignore".
    return platform::get_node_def(pos - V3i{0, 1, 0}).name == SOIL_WET;
}

// The counted half of each day within the span: day is [0.25, 0.75), night the rest.
double day_or_night_time(double elapsed, bool count_day) {
    if (!(elapsed > 0)) return 0;
    double t = platform::get_timeofday();
    std::optional<double> cycle = detail::state().secs_per_cycle;
    if (!cycle) {
        // Time stands still: the whole span lies where the day is now.
        bool day = t >= 0.25 && t < 0.75;
        return day == count_day ? elapsed : 0.0;
    }
    // Beyond this many days the part of a day left over is lost in rounding: half is day.
    constexpr double COUNTLESS_DAYS = 1e12;
    if (elapsed / *cycle > COUNTLESS_DAYS) return elapsed / 2;
    double t1 = t - elapsed / *cycle;
    double shift = count_day ? (t < 0.25 ? 0.75 : -0.25) : (t < 0.75 ? 0.25 : -0.75);
    double a = t1 + shift, b = t + shift;
    double share = std::clamp(b, 0.0, 0.5) - std::clamp(a, 0.0, 0.5);
    if (a < -0.5) {
        double c = std::floor(-a);
        a += c;
        share += 0.5 * c + std::clamp(-a - 0.5, 0.0, 0.5);
    }
    return share * *cycle;
}

}  // namespace

std::optional<StageName> plant_name_stage(std::string_view name) {
    if (name.empty() || name == "ignore") return std::nullopt;
    size_t us = name.rfind('_');
    if (us != std::string_view::npos && us > 0)
        if (auto n = stage_number(name.substr(us + 1))) return StageName{std::string(name.substr(0, us)), *n};
    return StageName{std::string(name), 0};
}

std::optional<StageName> plant_name_stage(V3i pos) {
    if (!platform::is_loaded(pos)) return std::nullopt;
    return plant_name_stage(platform::get_node(pos).name);
}

const PlantStage* plant_stage(std::string_view node_name) {
    auto& stages = detail::state().plant_stages;
    if (auto it = stages.find(node_name); it != stages.end()) return &it->second;
    auto split = plant_name_stage(node_name);
    if (!split) return nullptr;
    return reg_plant_stages(split->plant, split->stage, false);
}

void handle_growth(V3i pos, const std::optional<platform::Node>& node) {
    auto count = register_plant_node(node ? plant_name_stage(node->name) : plant_name_stage(pos));
    if (count) set_growing(pos, *count);
}

bool plant_growth_timer(V3i pos, double elapsed, std::string_view node_name) {
    auto& stages = detail::state().plant_stages;
    auto it = stages.find(node_name);
    if (it == stages.end()) return false;
    const PlantStage& rec = it->second;
    const auto n = int64_t(rec.stages_left.size());
    if (n <= 0) return false;
    if (!supported(rec, pos)) return true;

    double mean = elapsed / STAGE_LENGTH_AVG;
    if (mean < SHORT_SPAN) return true;

    V3i above = pos + V3i{0, 1, 0};
    int64_t g = 1;
    if (n == 1 || mean < SINGLE_STEP) {
        if (!lit_enough(platform::get_node_light(above))) return true;
    } else {
        bool night = lit_enough(platform::get_node_light(above, MIDNIGHT));
        bool day = lit_enough(platform::get_node_light(above, NOON));
        if (!night && !day) return true;
        if (day && !night)
            mean = day_time(elapsed) / STAGE_LENGTH_AVG;
        else if (night && !day)
            mean = night_time(elapsed) / STAGE_LENGTH_AVG;
        g = detail::poisson(mean, n);
        if (g < 1) return true;
    }
    // A swap keeps the running timer; the next expiry runs the new stage's handler.
    platform::swap_node(pos, platform::Node{rec.stages_left[size_t(g - 1)], 0, 0});
    return g != n;
}

std::optional<double> secs_per_cycle() { return detail::state().secs_per_cycle; }
double day_time(double elapsed) { return day_or_night_time(elapsed, true); }
double night_time(double elapsed) { return day_or_night_time(elapsed, false); }

}  // namespace farming
