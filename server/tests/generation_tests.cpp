// Generated land with the game's content and its light, against digests recorded from an
// earlier build of the generator and the light engine: the same seed, and the same order of
// emerging, unloading and reloading, must give the same nodes and light, bit for bit.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "packages.hpp"
#include "platform/testing.hpp"

namespace faunex_server {
namespace {

using namespace platform;
using namespace platform::testing;

uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

V3i chunk_min(V3i c) { return {-32 + CHUNK_SIZE * c.x, -32 + CHUNK_SIZE * c.y, -32 + CHUNK_SIZE * c.z}; }

// Node names, param2 and the light at noon and at midnight of every node of a chunk.
std::string digest_chunk(V3i c) {
    std::map<content_t, std::string> names;
    uint64_t nodes = 1469598103934665603ull, light = nodes;
    V3i lo = chunk_min(c);
    for (int z = lo.z; z < lo.z + CHUNK_SIZE; ++z)
        for (int y = lo.y; y < lo.y + CHUNK_SIZE; ++y)
            for (int x = lo.x; x < lo.x + CHUNK_SIZE; ++x) {
                V3i p{x, y, z};
                MapNode n = get_node_raw(p);
                auto it = names.find(n.content);
                if (it == names.end()) it = names.emplace(n.content, get_node(p).name).first;
                nodes = fnv1a(nodes, it->second.data(), it->second.size() + 1);
                nodes = fnv1a(nodes, &n.param2, sizeof n.param2);
                int l[2] = {get_node_light(p, 0.5).value_or(-1), get_node_light(p, 0.0).value_or(-1)};
                light = fnv1a(light, l, sizeof l);
            }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llx %016llx", static_cast<unsigned long long>(nodes),
                  static_cast<unsigned long long>(light));
    return buf;
}

TEST(Generation, LandAndLightAsTheRecordedDigests) {
    WorldSpec spec;
    spec.packages = all_packages();
    spec.mapgen = "classic";
    spec.seed = 4242;
    TestWorld w(spec);
    auto emerge = [&](V3i c) { w.area(chunk_min(c), chunk_min(c) + V3i{79, 79, 79}); };
    // Chunks beside, below and above each other, in an order that makes light cross their
    // borders both ways; one chunk away and back; land with mountains that reach the chunk above.
    for (V3i c : {V3i{0, 0, 0}, V3i{1, 0, 0}, V3i{0, -1, 0}, V3i{0, 1, 0}, V3i{-16, 0, 29}, V3i{-16, 1, 29}})
        emerge(c);
    w.server().unload_area(chunk_min({1, 0, 0}), chunk_min({1, 0, 0}) + V3i{79, 79, 79});
    emerge({1, 0, 0});
    struct Case {
        V3i chunk;
        const char* digest;
    };
    const Case cases[] = {
        {{0, 0, 0}, "666b2936d089677d c1e2b02a4e297877"},
        {{1, 0, 0}, "4b3d775d39263080 d65a8fee901565e7"},
        {{0, -1, 0}, "9716f5fa5caca15d 162358d3c50b0383"},  // dark all through
        {{0, 1, 0}, "f7d510f52b3fe383 d9a548982b480383"},
        {{-16, 0, 29}, "27ef3d8bf310eb31 162358d3c50b0383"},  // under the mountains: dark
        {{-16, 1, 29}, "80d8b80b9b6280e7 d6d008d892e16e73"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(digest_chunk(c.chunk), c.digest) << "chunk " << c.chunk.x << "," << c.chunk.y << "," << c.chunk.z;
}

}  // namespace
}  // namespace faunex_server
