// Plants spreading over their surfaces by periodic node actions.

#include <string>

#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace plantlib {

using platform::V3i;

namespace {

constexpr V3i UP{0, 1, 0};

// Compares the depth_max nodes below p with p itself. For depth_max = 2, water two deep differs at
// the second step down and is allowed, while water three or more deep is refused. A depth_max
// below 1 compares nothing and refuses.
bool deep_enough_to_refuse(V3i p, int depth_max) {
    platform::content_t surface = platform::get_node_raw(p).content;
    for (int d = 1; d <= depth_max; ++d)
        if (platform::get_node_raw(p - V3i{0, d, 0}).content != surface) return false;
    return true;
}

// Looks at the 26 nodes touching p, diagonals included, and leaves out p itself.
int count_around(V3i p, const detail::ContentSet& set) {
    int n = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy || dz) && set.contains(platform::get_node_raw(p + V3i{dx, dy, dz}).content)) ++n;
    return n;
}

// One try of a rule on a surface node that the periodic action chose.
void spawn_at(size_t index, V3i p) {
    detail::State& s = detail::state();
    // Must come before resolved_spawn is indexed, since rules or nodes may have been added since
    // the last try.
    detail::resolve(s);
    if (index >= s.spawning.size()) return;
    const plant_spawn_rule& r = s.spawning[index];
    const detail::ResolvedSpawn& rr = s.resolved_spawn[index];
    if (rr.plants.empty() || p.y < r.min_elevation || p.y > r.max_elevation) return;
    const V3i place = p + UP;
    if (platform::get_node_raw(place).content != platform::CONTENT_AIR) return;
    // Noise equal to the limit is refused, as is NaN.
    if (r.noise_limit && !(placement_noise(p.x, p.z, r.seed_diff) > *r.noise_limit)) return;
    if ((r.temp_min || r.temp_max) && !detail::temperature_fits(temperature_at(p.x, p.z), r.temp_min, r.temp_max))
        return;
    // Light is read where the plant would stand, not in the surface node; a position without a
    // light value is refused.
    std::optional<int> light = platform::get_node_light(place);
    if (!light || *light < r.light_min || *light > r.light_max) return;
    if (r.depth_max && deep_enough_to_refuse(p, *r.depth_max)) return;
    // The test looks at the names in the rule, not the resolved set. Names that resolve to nothing
    // therefore count 0 and block the rule when ncount is 1 or more.
    if (!r.neighbors.empty() && count_around(p, rr.neighbors) < r.ncount) return;
    // Reads the live world, so plants set by earlier tries count. A rule that lists its own plant
    // in avoid_nodes keeps its plants spaced apart.
    if (detail::any_within(place, r.avoid_radius, rr.avoid_nodes, std::nullopt)) return;

    // Random numbers are drawn after the checks have passed, and the plant choice draws none when
    // there is a single candidate.
    platform::Random& random = platform::server().random();
    const std::string& plant =
        rr.plants.size() > 1 ? rr.plants[size_t(random.integer(0, int64_t(rr.plants.size()) - 1))] : rr.plants[0];
    int facing = r.random_facedir ? int(random.integer(r.random_facedir->min, r.random_facedir->max))
                                  : r.facedir.value_or(0);
    // The cast loses nothing because registration limits facings to 0..23.
    platform::set_node(place, platform::Node{plant, 0, uint8_t(facing)});
}

bool valid_facing(int f) { return f >= 0 && f <= 23; }

}  // namespace

// Reports the first fault found and then stores nothing and registers no action.
bool register_spawn_rule(plant_spawn_rule rule) {
    const char* fault = nullptr;
    if (rule.spawn_surfaces.empty()) fault = "it names no spawn_surfaces";
    else if (rule.spawn_plants.empty()) fault = "it names no spawn_plants";
    else if (!(rule.spawn_delay > 0)) fault = "its spawn_delay is not positive";
    else if (rule.spawn_chance < 1) fault = "its spawn_chance is below 1";
    else if (rule.facedir && !valid_facing(*rule.facedir)) fault = "its facedir is outside 0..23";
    else if (rule.random_facedir && !(valid_facing(rule.random_facedir->min) &&
                                      valid_facing(rule.random_facedir->max) &&
                                      rule.random_facedir->min <= rule.random_facedir->max))
        fault = "its random_facedir is not a range within 0..23";
    if (fault) {
        platform::log_error(std::string("plantlib: spawn rule refused: ") + fault);
        return false;
    }
    detail::State& s = detail::state();
    // Taken before the push, so it is the position the rule will get. The action keeps this index
    // rather than a reference, which growth of the vector could invalidate.
    size_t index = s.spawning.size();
    // Copies what it needs from the rule, so it has to be built before the rule is moved into the
    // state.
    platform::AbmDef abm{.label = "plantlib: spawn " + rule.spawn_plants.front(),
                         .nodenames = rule.spawn_surfaces,
                         .neighbors = rule.neighbors,
                         .interval = rule.spawn_delay,
                         .chance = rule.spawn_chance,
                         .action = [index](V3i p, const platform::Node&, int, int) { spawn_at(index, p); }};
    s.spawning.push_back(std::move(rule));
    platform::register_abm(std::move(abm));
    return true;
}

const std::vector<plant_spawn_rule>& spawn_rules() { return detail::state().spawning; }

}  // namespace plantlib
