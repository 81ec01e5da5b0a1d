// Node light queries and the hooks that keep light in step with the map.
//
// Day curve: full sunlight gives 15 while the time of day is within 0.2 of noon (0.3 to 0.7),
// NIGHT_LIGHT (5) farther than 0.3 from noon (before 0.2 and after 0.8), and a straight ramp
// in between (10 at sunrise 0.25 and at sunset 0.75). Sunlight below 15 loses as much as full
// sunlight does, so a node in shade with 14 reads 4 at midnight.

#include <algorithm>
#include <cmath>

#include "light_engine.hpp"

namespace platform {

namespace {

constexpr int NIGHT_LIGHT = 5;
constexpr double FULL_DAY_FROM_NOON = 0.2;
constexpr double NIGHT_FROM_NOON = 0.3;
// Pending node changes beyond this many are applied at once.
constexpr size_t MAX_PENDING = 4096;

}  // namespace

int light::daylight(double time_of_day) {
    double t = time_of_day - std::floor(time_of_day);
    double from_noon = std::fabs(t - 0.5);
    if (from_noon <= FULL_DAY_FROM_NOON) return FULL_SUN;
    if (from_noon >= NIGHT_FROM_NOON) return NIGHT_LIGHT;
    double f = (NIGHT_FROM_NOON - from_noon) / (NIGHT_FROM_NOON - FULL_DAY_FROM_NOON);
    return NIGHT_LIGHT + int(std::lround(f * (FULL_SUN - NIGHT_LIGHT)));
}

void light_block_changed(ServerImpl& s, V3i p) {
    light::LightState& st = light::state(s);
    st.pending.push_back(p);
    if (st.pending.size() >= MAX_PENDING) light::Engine(s).flush();
}

void light_chunk_generated(ServerImpl& s, V3i minp, V3i maxp) {
    V3i b0 = block_of(minp), b1 = block_of(maxp);
    std::vector<Block*> blocks;
    for (int z = b0.z; z <= b1.z; ++z)
        for (int y = b0.y; y <= b1.y; ++y)
            for (int x = b0.x; x <= b1.x; ++x)
                if (Block* b = s.map.get({x, y, z}); b && !b->light_valid) blocks.push_back(b);
    if (!blocks.empty()) light::Engine(s).light_new_blocks(std::move(blocks));
}

void light_block_loaded(ServerImpl& s, Block& b) {
    if (!b.light_valid) light::Engine(s).light_new_blocks({&b});
}

void light_blocks_unloading(ServerImpl& s, const std::vector<Block*>& blocks) {
    light::Engine(s).remember_unloading(blocks);
}

std::optional<int> get_node_light(V3i p, std::optional<double> time_of_day) {
    ServerImpl& s = impl();
    double t = time_of_day ? *time_of_day : s.clock.time_of_day();
    if (!std::isfinite(t) || !in_world(p)) return std::nullopt;
    Block* b = s.map.get(block_of(p));
    if (!b) return std::nullopt;
    if (!light::state(s).pending.empty()) light::Engine(s).flush();
    if (!b->light_valid) light_block_loaded(s, *b);
    uint8_t l = b->light[size_t(block_index(p))];
    int sun = std::max(0, (l & 15) - (light::FULL_SUN - light::daylight(t)));
    return std::max(int(l >> 4), sun);
}

}  // namespace platform
