// Generated land with the game's content and its light, against digests recorded from an
// earlier build of the generator and the light engine: the same seed, and the same order of
// emerging, unloading and reloading, must give the same nodes and light, bit for bit.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/base.hpp"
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

// Node changes on generated land, each read back at once, beside blocks that went away while
// their light lay in the land (an edge of the loaded area, where a roof lets light in from that
// side only, and tops under a missing block): the light at noon and midnight of every node
// after each batch, against digests recorded from an earlier build of the light engine.
TEST(Generation, LightAfterChangesBesideUnloadedBlocksAsTheRecordedDigests) {
    WorldSpec spec;
    spec.packages = all_packages();
    spec.mapgen = "classic";
    spec.seed = 4242;
    TestWorld w(spec);
    for (V3i c : {V3i{0, 0, 0}, V3i{1, 0, 0}, V3i{0, 1, 0}}) w.area(chunk_min(c), chunk_min(c) + V3i{79, 79, 79});
    // The land rises to 14..18 here: under the roof, light comes in from the sides.
    for (int x = 36; x <= 47; ++x)
        for (int z = 0; z <= 15; ++z) set_node(V3i{x, 24, z}, {base::STONE});
    w.server().unload_area({48, -32, -32}, {63, 47, 47});
    w.server().unload_area({-32, 48, -32}, {15, 63, 15});
    const V3i lo{-32, -32, -32}, hi{63, 63, 47};
    auto digest = [&] {
        uint64_t h = 1469598103934665603ull;
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int x = lo.x; x <= hi.x; ++x) {
                    int l[2] = {get_node_light({x, y, z}, 0.5).value_or(-1), get_node_light({x, y, z}, 0.0).value_or(-1)};
                    h = fnv1a(h, l, sizeof l);
                }
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return std::string(buf);
    };
    uint64_t seed = 12345;
    auto draw = [&](int a, int b) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return a + int((seed >> 33) % uint64_t(b - a + 1));
    };
    // Replacements that pass light as the node did (the node itself, leaves for leaves) and
    // ones that do not.
    const char* const others[] = {"air", base::LEAVES, base::JUNGLELEAVES, base::STONE, base::GLASS,
                                  base::WATER_SOURCE, base::TORCH, base::TREE};
    std::vector<std::string> got;
    for (int batch = 0; batch < 6; ++batch) {
        for (int k = 0; k < 80; ++k) {
            V3i p;
            switch (draw(0, 3)) {
                case 0:  // the tops under the missing blocks
                    p = {draw(-32, 15), draw(44, 47), draw(-32, 15)};
                    break;
                case 1:  // under the roof
                    p = {draw(40, 47), draw(17, 23), draw(0, 15)};
                    break;
                default:  // near the surface by the missing blocks
                    p = {draw(24, 47), 47, draw(-32, 47)};
                    while (p.y > -32 && get_node(p).name == "air") --p.y;
                    p.y += draw(-3, 1);
            }
            const int pick = draw(0, 11);
            const std::string name = pick >= 8 ? get_node(p).name : others[pick];
            set_node(p, {name});
            (void)get_node_light(p);
        }
        got.push_back(digest());
    }
    const char* const want[] = {"55ad6d2b1b5d5fdc", "30e3131a89f6375a", "42066a5aaafb7599",
                                "c01cd76a4667b0c2", "c3b8906413c79de3", "8487068de234e012"};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "batch " << i;
}

}  // namespace
}  // namespace faunex_server
