#include <gtest/gtest.h>

#include <map>

#include "cell_lists.hpp"
#include "platform/random.hpp"

using namespace platform;

// Lists made, grown and dropped at random keep agreeing with a map of the same lists, through
// the table's growths and the closing of the gaps removals leave (runs across its end too):
// few keys in a nearly half-full small table, under many draws of their places, and many keys.
TEST(CellLists, AgreeWithAMapThroughGrowthAndRemovals) {
    struct Case {
        int keys, ops;
        uint64_t seed;
    };
    std::vector<Case> cases{{60, 20000, 1}, {600, 20000, 2}};
    for (uint64_t seed = 3; seed < 43; ++seed) cases.push_back({int(5 + seed % 4), 2000, seed});
    for (const Case& c : cases) {
        SCOPED_TRACE("keys " + std::to_string(c.keys) + " seed " + std::to_string(c.seed));
        Random random(c.seed);
        std::vector<int64_t> keys{0};
        while (keys.size() < size_t(c.keys)) keys.push_back(random.integer(0, int64_t(1) << 62));
        CellLists lists;
        std::map<int64_t, std::vector<uint32_t>> expected;
        auto agree = [&](int64_t key) {
            const std::vector<uint32_t>* l = lists.find(key);
            auto it = expected.find(key);
            return it == expected.end() ? l == nullptr : l != nullptr && *l == it->second;
        };
        for (uint32_t op = 0; op < uint32_t(c.ops); ++op) {
            int64_t key = keys[size_t(random.integer(0, c.keys - 1))];
            if (random.uniform() < 0.55) {
                lists.at(key).push_back(op);
                expected[key].push_back(op);
            } else if (expected.count(key)) {
                lists.remove(key);
                expected.erase(key);
            }
            ASSERT_EQ(lists.size(), expected.size()) << "op " << op;
            for (int64_t k : keys) ASSERT_TRUE(agree(k)) << "op " << op << " key " << k;
        }
    }
}
