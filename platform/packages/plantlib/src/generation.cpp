// Plants placed at map generation, from the generation rules.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace plantlib {

using platform::content_t;
using platform::V3i;

namespace {

constexpr V3i UP{0, 1, 0};

// A random stream of its own per (world seed, chunk, rule), so that a chunk's plants depend
// on nothing else and the server's shared source is left alone.
class ChunkRandom {
public:
    ChunkRandom(uint64_t seed, V3i chunk_min, size_t rule, int seed_diff) {
        state_ = seed;
        for (uint64_t v : {uint64_t(uint32_t(chunk_min.x)), uint64_t(uint32_t(chunk_min.y)),
                           uint64_t(uint32_t(chunk_min.z)), uint64_t(rule), uint64_t(uint32_t(seed_diff))})
            state_ = mix(state_ ^ (v + 0x9E3779B97F4A7C15ull));
    }
    uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // Whole number in [lo, hi].
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }

private:
    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

// The surface rows a rule may use in this chunk: its band, below the chunk's top layer
// (the node above must lie in the chunk too).
std::pair<int, int> band(const plant_generation_rule& r, V3i minp, V3i maxp) {
    return {std::max(r.min_elevation, minp.y), std::min(r.max_elevation, maxp.y - 1)};
}

// Per-chunk answers that several candidates or rules share: the noises per column, and counts
// of a node set in horizontal squares of a layer (summed-area tables, made per layer on first
// use). Reads outside the chunk count as nothing, so a chunk's plants do not depend on which
// neighbours were generated first.
class ChunkView {
public:
    ChunkView(V3i minp, V3i maxp) : minp_(minp), maxp_(maxp), sx_(maxp.x - minp.x + 1), sz_(maxp.z - minp.z + 1) {}

    double noise(V3i p, int seed_diff) {
        std::vector<double>& memo = noise_[seed_diff];
        return memoized(memo, p, [&] { return placement_noise(p.x, p.z, seed_diff); });
    }
    double temperature(V3i p) {
        return memoized(temperature_, p, [&] { return temperature_at(p.x, p.z); });
    }

    // Nodes of the set in the box of half width `size` and half height `vertical` around p.
    int count(const detail::ContentSet& set, V3i p, int size, int vertical) {
        int n = 0;
        int x0 = std::max(p.x - size, minp_.x), x1 = std::min(p.x + size, maxp_.x);
        int z0 = std::max(p.z - size, minp_.z), z1 = std::min(p.z + size, maxp_.z);
        if (x0 > x1 || z0 > z1) return 0;
        for (int y = std::max(p.y - vertical, minp_.y); y <= std::min(p.y + vertical, maxp_.y); ++y) {
            const std::vector<int>& t = layer(set, y);
            auto at = [&](int x, int z) { return t[size_t(z - minp_.z) * size_t(sx_ + 1) + size_t(x - minp_.x)]; };
            n += at(x1 + 1, z1 + 1) - at(x0, z1 + 1) - at(x1 + 1, z0) + at(x0, z0);
        }
        return n;
    }
    // Forgets the layer counts (the map changed under them).
    void forget_layers() { layers_.clear(); }

private:
    template <class F>
    double memoized(std::vector<double>& memo, V3i p, F compute) {
        if (memo.empty()) memo.assign(size_t(sx_) * size_t(sz_), NAN);
        double& v = memo[size_t(p.z - minp_.z) * size_t(sx_) + size_t(p.x - minp_.x)];
        if (std::isnan(v)) v = compute();
        return v;
    }
    // Summed-area table of one layer, (sx + 1) x (sz + 1) entries, row z then column x.
    const std::vector<int>& layer(const detail::ContentSet& set, int y) {
        std::vector<int>& t = layers_[{&set, y}];
        if (!t.empty()) return t;
        size_t w = size_t(sx_ + 1);
        t.assign(w * size_t(sz_ + 1), 0);
        for (int z = 0; z < sz_; ++z)
            for (int x = 0; x < sx_; ++x) {
                int hit = set.contains(platform::get_node_raw(V3i{minp_.x + x, y, minp_.z + z}).content) ? 1 : 0;
                t[size_t(z + 1) * w + size_t(x + 1)] =
                    hit + t[size_t(z) * w + size_t(x + 1)] + t[size_t(z + 1) * w + size_t(x)] - t[size_t(z) * w + size_t(x)];
            }
        return t;
    }

    V3i minp_, maxp_;
    int sx_, sz_;
    std::map<int, std::vector<double>> noise_;
    std::vector<double> temperature_;
    std::map<std::pair<const detail::ContentSet*, int>, std::vector<int>> layers_;
};

bool near_nodes_ok(const plant_generation_rule& r, const detail::ResolvedGeneration& rr, V3i p, ChunkView& view) {
    if (r.near_nodes.empty()) return true;
    int found = view.count(rr.near_nodes, p, r.near_nodes_size, r.near_nodes_vertical);
    if (rr.near_nodes.contains(platform::get_node_raw(p).content)) --found;  // the surface itself
    return found >= r.near_nodes_count;
}

void place_rule(size_t index, const detail::GenerationEntry& e, const detail::ResolvedGeneration& rr,
                std::vector<V3i>& candidates, V3i minp, V3i maxp, uint64_t seed, ChunkView& view) {
    const plant_generation_rule& r = e.rule;
    if (!e.generator && rr.node == platform::CONTENT_IGNORE) return;
    ChunkRandom rng(seed, minp, index, r.seed_diff);
    for (size_t i = candidates.size(); i > 1; --i)
        std::swap(candidates[i - 1], candidates[size_t(rng.next() % i)]);
    // Near-node counts read the chunk as it is when the rule begins.
    view.forget_layers();
    const detail::Clip clip{minp, maxp};
    const bool temperature = r.temp_min || r.temp_max;
    int placed = 0;
    for (V3i p : candidates) {
        if (placed >= r.max_count) break;
        if (rng.uniform() * 100 < r.rarity) continue;
        // Earlier placements may have changed the place since the scan.
        if (!rr.surface.contains(platform::get_node_raw(p).content)) continue;
        if (platform::get_node_raw(p + UP).content != platform::CONTENT_AIR) continue;
        if (r.noise_limit && !(view.noise(p, r.seed_diff) > *r.noise_limit)) continue;
        if (temperature && !detail::temperature_fits(view.temperature(p), r.temp_min, r.temp_max)) continue;
        if (!near_nodes_ok(r, rr, p, view)) continue;
        if (detail::any_within(p + UP, r.avoid_radius, rr.avoid_nodes, clip)) continue;
        ++placed;
        if (e.generator) {
            e.generator(p);
        } else {
            int facing = r.random_facedir ? rng.range(r.random_facedir->min, r.random_facedir->max) : 0;
            platform::set_node(p + UP, platform::Node{e.node, 0, uint8_t(facing)});
        }
    }
}

void on_generated(V3i minp, V3i maxp, uint64_t seed) {
    detail::State& s = detail::state();
    if (s.generation.empty()) return;
    detail::resolve(s);
    // Copies: a generator may register rules, which would move the lists.
    const std::vector<detail::GenerationEntry> rules = s.generation;
    const std::vector<detail::ResolvedGeneration> resolved = s.resolved_generation;

    int ylo = INT_MAX, yhi = INT_MIN;
    std::vector<std::pair<int, int>> bands;
    std::vector<bool> any_surface;
    for (size_t i = 0; i < rules.size(); ++i) {
        bands.push_back(band(rules[i].rule, minp, maxp));
        auto [lo, hi] = bands.back();
        if (lo > hi) continue;
        ylo = std::min(ylo, lo);
        yhi = std::max(yhi, hi);
        const std::vector<bool>& bits = resolved[i].surface.bits();
        if (bits.size() > any_surface.size()) any_surface.resize(bits.size(), false);
        for (size_t id = 0; id < bits.size(); ++id)
            if (bits[id]) any_surface[id] = true;
    }
    if (ylo > yhi || any_surface.empty()) return;

    // The top node of each column (the first that is not air, from the chunk's top down),
    // when it lies in a rule's band and list: plants go on open ground, not into caves or
    // under canopies. Columns in z, then x order.
    std::vector<std::vector<V3i>> candidates(rules.size());
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int x = minp.x; x <= maxp.x; ++x)
            for (int y = maxp.y; y >= ylo; --y) {
                content_t id = platform::get_node_raw(V3i{x, y, z}).content;
                if (id == platform::CONTENT_AIR) continue;
                if (y <= yhi && id < any_surface.size() && any_surface[id])
                    for (size_t i = 0; i < rules.size(); ++i)
                        if (y >= bands[i].first && y <= bands[i].second && resolved[i].surface.contains(id))
                            candidates[i].push_back({x, y, z});
                break;
            }
    ChunkView view(minp, maxp);
    for (size_t i = 0; i < rules.size(); ++i)
        place_rule(i, rules[i], resolved[i], candidates[i], minp, maxp, seed, view);
}

bool valid_facing(const std::optional<facedir_range>& f) {
    return !f || (f->min >= 0 && f->max <= 23 && f->min <= f->max);
}

bool add_rule(detail::GenerationEntry e) {
    const char* fault = nullptr;
    if (e.rule.surface.empty()) fault = "it names no surface";
    else if (!e.generator && e.node.empty()) fault = "it has neither a generator nor a node";
    else if (e.rule.max_count < 0) fault = "its max_count is negative";
    else if (!valid_facing(e.rule.random_facedir)) fault = "its random_facedir is not a range within 0..23";
    if (fault) {
        platform::log_error(std::string("plantlib: generation rule refused: ") + fault);
        return false;
    }
    detail::State& s = detail::state();
    if (!s.generation_hooked) {
        s.generation_hooked = true;
        platform::register_on_generated(on_generated);
    }
    s.generation.push_back(std::move(e));
    return true;
}

}  // namespace

bool register_generation_rule(plant_generation_rule rule, plant_generator generator) {
    if (!generator) {
        platform::log_error("plantlib: generation rule refused: it has neither a generator nor a node");
        return false;
    }
    return add_rule({.rule = std::move(rule), .generator = std::move(generator), .node = {}});
}

bool register_generation_rule(plant_generation_rule rule, std::string node) {
    return add_rule({.rule = std::move(rule), .generator = {}, .node = std::move(node)});
}

std::vector<generation_record> generation_rules() {
    std::vector<generation_record> out;
    for (const detail::GenerationEntry& e : detail::state().generation) out.push_back({e.rule, e.node});
    return out;
}

}  // namespace plantlib
