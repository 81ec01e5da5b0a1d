/*
 * Turns the names in plant rules into content ids and supplies the distance, noise and temperature
 * tests that decide where plants may go. resolve() fills two resolved lists that match the rule
 * lists index by index, so a spawn try calls it first and then reads both lists at the same
 * position. Noise and temperature depend on the map seed and the x, z column, which makes them
 * repeatable within a world. The rest answers lookups about registered node definitions, the
 * creative setting and text translation.
 */
#include "plantlib/plantlib.hpp"

#include <algorithm>
#include <cmath>

#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace plantlib {

namespace detail {

// The id itself is the index into the bits, so a later test costs one array read. Names for which
// the lookup yields no ids add nothing, and a set built from such names stays empty.
ContentSet::ContentSet(const std::vector<std::string>& names, const platform::ContentLookup& lookup) {
    for (const std::string& name : names)
        for (platform::content_t id : lookup(name)) {
            // Letting this id in would make the set non-empty and let it match positions that read
            // as ignore.
            if (id == platform::CONTENT_IGNORE) continue;
            // Grows just far enough: id 130 arriving at a 10-entry vector makes it 131 long.
            // contains() relies on this by treating ids past the end as absent.
            if (id >= bits_.size()) bits_.resize(size_t(id) + 1, false);
            bits_[id] = true;
            empty_ = false;
        }
}

State& state() { return platform::server().state<State>(); }

// Change is detected by comparing three counts, so repeated calls are cheap. An edit that leaves
// all three counts equal does not trigger a rebuild.
void resolve(State& s) {
    size_t nodes = platform::registered_node_names().size();
    if (nodes == s.resolved_for_nodes && s.generation.size() == s.resolved_for_generation &&
        s.spawning.size() == s.resolved_for_spawning)
        return;
    platform::ContentLookup lookup = platform::registry_content_lookup();
    s.resolved_generation.clear();
    for (const GenerationEntry& e : s.generation) {
        ResolvedGeneration r{.surface = ContentSet(e.rule.surface, lookup),
                             .near_nodes = ContentSet(e.rule.near_nodes, lookup),
                             .avoid_nodes = ContentSet(e.rule.avoid_nodes, lookup)};
        // A rule with a generator keeps CONTENT_IGNORE in node, since it has no node name to
        // resolve.
        if (!e.generator) {
            r.node = platform::content_id(platform::resolve_alias(e.node));
            if (r.node == platform::CONTENT_IGNORE)
                platform::log_error("plantlib: the node " + e.node + " of a generation rule is not registered");
        }
        // Pushed even when the node is unregistered, because skipping it would shift the later
        // entries away from their rules.
        s.resolved_generation.push_back(std::move(r));
    }
    s.resolved_spawn.clear();
    for (const plant_spawn_rule& rule : s.spawning) {
        ResolvedSpawn r{.surfaces = ContentSet(rule.spawn_surfaces, lookup),
                        .avoid_nodes = ContentSet(rule.avoid_nodes, lookup),
                        .neighbors = ContentSet(rule.neighbors, lookup)};
        for (const std::string& plant : rule.spawn_plants) {
            std::string name = platform::resolve_alias(plant);
            // Unregistered plants are dropped without a log line. The rebuild after a later node
            // registration picks them up if they exist by then.
            if (platform::registered_node(name)) r.plants.push_back(std::move(name));
        }
        s.resolved_spawn.push_back(std::move(r));
    }
    // Storing the counts is what lets the next call return early; without it the lists would be
    // rebuilt at each spawn try.
    s.resolved_for_nodes = nodes;
    s.resolved_for_generation = s.generation.size();
    s.resolved_for_spawning = s.spawning.size();
}

// Bounds are inclusive. With both given their order is irrelevant: t = 10 fits a = 20, b = 5
// because the range becomes 5..20. Alone, a is a lower bound and b an upper one.
bool temperature_fits(double t, std::optional<double> a, std::optional<double> b) {
    if (a && b) return t >= std::min(*a, *b) && t <= std::max(*a, *b);
    if (a) return t >= *a;
    if (b) return t <= *b;
    return true;
}

bool any_within(platform::V3i p, double radius, const ContentSet& set, const std::optional<Clip>& clip) {
    // The negated comparison also turns away NaN. A radius of 0 is valid and tests p alone.
    if (set.empty() || !(radius >= 0)) return false;
    int r = int(std::floor(radius));
    double r2 = radius * radius;
    for (int dz = -r; dz <= r; ++dz)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // Trims the cube to a ball. For radius 2.5, r is 2 and r2 is 6.25, so offset (2,
                // 1, 1) with sum 6 is tested and (2, 2, 0) with sum 8 is skipped.
                if (double(dx * dx + dy * dy + dz * dz) > r2) continue;
                platform::V3i q = p + platform::V3i{dx, dy, dz};
                // Checked before the read, so no node outside the box is fetched.
                if (clip && !clip->contains(q)) continue;
                if (set.contains(platform::get_node_raw(q).content)) return true;
            }
    return false;
}

}  // namespace detail

namespace {

// Changing a value here moves the places where rules with a noise limit let plants grow.
const platform::NoiseParams PLACEMENT_NOISE{
    .offset = 0, .scale = 1, .spread = {125, 125, 125}, .seed = 2345, .octaves = 3, .persist = 0.6};
// The offset is 0 and the result is used unscaled, so temp_min and temp_max of a rule are on the
// scale of this noise.
const platform::NoiseParams TEMPERATURE_NOISE{
    .offset = 0, .scale = 1, .spread = {150, 150, 150}, .seed = 112, .octaves = 3, .persist = 0.5};

platform::Value string_list(const std::vector<std::string>& items) {
    platform::Table t;
    for (const std::string& s : items) t.push(s);
    return t;
}

platform::Value groups_table(const platform::Groups& groups) {
    platform::Table t;
    for (const auto& [name, rating] : groups) t.set(name, rating);
    return t;
}

using FieldReader = platform::Value (*)(const platform::NodeDef&);
// The readers capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
struct Field {
    std::string_view name;
    FieldReader read;
};

// The fields the lookup knows, by name.
constexpr Field FIELDS[] = {
    {"name", [](const platform::NodeDef& d) { return platform::Value(d.name); }},
    {"description", [](const platform::NodeDef& d) { return platform::Value(d.description); }},
    {"drawtype", [](const platform::NodeDef& d) { return platform::Value(d.drawtype); }},
    {"paramtype", [](const platform::NodeDef& d) { return platform::Value(d.paramtype); }},
    {"paramtype2", [](const platform::NodeDef& d) { return platform::Value(d.paramtype2); }},
    {"liquidtype", [](const platform::NodeDef& d) { return platform::Value(d.liquidtype); }},
    {"walkable", [](const platform::NodeDef& d) { return platform::Value(d.walkable); }},
    {"buildable_to", [](const platform::NodeDef& d) { return platform::Value(d.buildable_to); }},
    {"sunlight_propagates", [](const platform::NodeDef& d) { return platform::Value(d.sunlight_propagates); }},
    {"pointable", [](const platform::NodeDef& d) { return platform::Value(d.pointable); }},
    {"diggable", [](const platform::NodeDef& d) { return platform::Value(d.diggable); }},
    {"climbable", [](const platform::NodeDef& d) { return platform::Value(d.climbable); }},
    {"floodable", [](const platform::NodeDef& d) { return platform::Value(d.floodable); }},
    {"is_ground_content", [](const platform::NodeDef& d) { return platform::Value(d.is_ground_content); }},
    {"liquids_pointable", [](const platform::NodeDef& d) { return platform::Value(d.liquids_pointable); }},
    {"light_source", [](const platform::NodeDef& d) { return platform::Value(d.light_source); }},
    {"damage_per_second", [](const platform::NodeDef& d) { return platform::Value(d.damage_per_second); }},
    {"groups", [](const platform::NodeDef& d) { return groups_table(d.groups); }},
    {"tiles", [](const platform::NodeDef& d) { return string_list(d.tiles); }},
};

}  // namespace

// Works on a copy so the shared parameters stay intact. A seed_diff of 3 gives seed 2348 instead
// of 2345, which lets rules have separate patterns in one world.
double placement_noise(int x, int z, int seed_diff) {
    platform::NoiseParams np = PLACEMENT_NOISE;
    np.seed += seed_diff;
    return platform::noise2d_perlin(np, x, z, platform::map_seed());
}

double temperature_at(int x, int z) { return platform::noise2d_perlin(TEMPERATURE_NOISE, x, z, platform::map_seed()); }

// An unknown node and an unknown field both give an empty value, so a caller cannot tell the two
// apart.
platform::Value node_field(std::string_view node, std::string_view field) {
    const platform::NodeDef* def = platform::registered_node(node);
    if (!def) return {};
    for (const Field& f : FIELDS)
        if (f.name == field) return f.read(*def);
    return {};
}

bool infinite_stacks() { return platform::setting_bool("creative_mode"); }

std::string translate(std::string_view text) { return std::string(text); }

translator_fn translator() { return translate; }

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {}, .optional_depends = {}, .load = [] {}, .needs_enable = false};
    return pkg;
}

}  // namespace plantlib
