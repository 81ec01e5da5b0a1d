#pragma once
// Shared pieces of the library: rule state on the server, content sets and the
// conditions that map generation and spawning test alike.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "plantlib/plantlib.hpp"
#include "platform/defs.hpp"
#include "platform/mapgen.hpp"

namespace plantlib::detail {

// Content ids of node names and "group:x" entries, as a membership test.
class ContentSet {
public:
    ContentSet() = default;
    ContentSet(const std::vector<std::string>& names, const platform::ContentLookup& lookup);
    bool contains(platform::content_t id) const { return id < bits_.size() && bits_[id]; }
    bool empty() const { return empty_; }
    const std::vector<bool>& bits() const { return bits_; }

private:
    std::vector<bool> bits_;
    bool empty_ = true;
};

struct GenerationEntry {
    plant_generation_rule rule;
    plant_generator generator;  // or
    std::string node;
};

struct ResolvedGeneration {
    ContentSet surface, near_nodes, avoid_nodes;
    platform::content_t node = platform::CONTENT_IGNORE;  // node rules
};

struct ResolvedSpawn {
    ContentSet surfaces, avoid_nodes, neighbors;
    std::vector<std::string> plants;  // registered ones only
};

// The library's state on one server.
struct State {
    std::vector<GenerationEntry> generation;
    bool generation_hooked = false;
    std::vector<plant_spawn_rule> spawning;

    // Content ids of the rules, made again when rules or nodes were added since.
    std::vector<ResolvedGeneration> resolved_generation;
    std::vector<ResolvedSpawn> resolved_spawn;
    size_t resolved_for_nodes = 0;
    size_t resolved_for_generation = 0;
    size_t resolved_for_spawning = 0;
};

State& state();
// Brings the resolved content ids up to date.
void resolve(State& s);

// An inclusive box; reads outside it count as nothing.
struct Clip {
    platform::V3i minp, maxp;
    bool contains(platform::V3i p) const {
        return p.x >= minp.x && p.x <= maxp.x && p.y >= minp.y && p.y <= maxp.y && p.z >= minp.z && p.z <= maxp.z;
    }
};

// Both bounds optional; two bounds in either order.
bool temperature_fits(double t, std::optional<double> a, std::optional<double> b);
// True when a node of the set lies within radius (Euclidean) of p, inside clip when given.
bool any_within(platform::V3i p, double radius, const ContentSet& set, const std::optional<Clip>& clip);

}  // namespace plantlib::detail
