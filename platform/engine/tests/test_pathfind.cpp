#include <gtest/gtest.h>

#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

// A stone floor at y = 0 over x, z in -12..12: the walkable cells are at y = 1.
struct Floor {
    TestWorld w{test_spec()};
    Floor() {
        w.area({-12, -1, -12}, {12, 6, 12});
        w.fill({-12, 0, -12}, {12, 0, 12}, "t:stone");
    }
    // A wall across the floor at x, `height` nodes high, over z in zmin..zmax.
    void wall(int x, int height, int zmin = -12, int zmax = 12) {
        w.fill({x, 1, zmin}, {x, height, zmax}, "t:stone");
    }
};

std::vector<V3i> line(V3i from, int n) {
    std::vector<V3i> out;
    for (int i = 0; i < n; ++i) out.push_back(from + V3i{i, 0, 0});
    return out;
}

}  // namespace

TEST(PathSearch, StraightPathListsEveryCellFromStartToGoal) {
    Floor f;
    EXPECT_EQ(find_path({0, 1, 0}, {4, 1, 0}, 5, 1, 1), line({0, 1, 0}, 5));
    EXPECT_EQ(find_path({0, 1, 0}, {0, 1, 0}, 5, 1, 1), (std::vector<V3i>{{0, 1, 0}}));
    // An endpoint floating above a standable cell is snapped down, within max_drop.
    EXPECT_EQ(find_path({0, 2, 0}, {4, 2, 0}, 5, 1, 1), line({0, 1, 0}, 5));
    EXPECT_EQ(find_path({0, 3, 0}, {4, 1, 0}, 5, 1, 1), std::nullopt);
    EXPECT_EQ(find_path({0, 0, 0}, {4, 1, 0}, 5, 1, 1), std::nullopt);  // inside the floor
    EXPECT_EQ(find_path({0, 1, 0}, {40, 1, 0}, 5, 1, 1), std::nullopt);  // not loaded
}

TEST(PathSearch, ClimbsUpToMaxJump) {
    Floor f;
    f.wall(2, 1);
    auto path = find_path({0, 1, 0}, {4, 1, 0}, 5, 1, 1);
    EXPECT_EQ(path, (std::vector<V3i>{{0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {3, 1, 0}, {4, 1, 0}}));
    f.wall(2, 2);
    EXPECT_EQ(find_path({0, 1, 0}, {4, 1, 0}, 5, 1, 2), std::nullopt);
    path = find_path({0, 1, 0}, {4, 1, 0}, 5, 2, 2);
    ASSERT_TRUE(path);
    EXPECT_EQ((*path)[2], (V3i{2, 3, 0}));
    // No room to jump: a ceiling right above the start's column.
    f.w.fill({1, 3, -12}, {1, 3, 12}, "t:stone");
    EXPECT_EQ(find_path({0, 1, 0}, {4, 1, 0}, 5, 2, 2), std::nullopt);
}

TEST(PathSearch, DropsOnlyWithinMaxDrop) {
    Floor f;
    f.w.fill({-12, 1, -12}, {0, 2, 12}, "t:stone");  // a ledge two nodes high over x <= 0
    EXPECT_EQ(find_path({0, 3, 0}, {3, 1, 0}, 5, 2, 1), std::nullopt);
    auto path = find_path({0, 3, 0}, {3, 1, 0}, 5, 2, 2);
    EXPECT_EQ(path, (std::vector<V3i>{{0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}));
}

TEST(PathSearch, StaysInsideTheSearchBox) {
    Floor f;
    f.wall(2, 2, -4, 4);  // a detour around it reaches z = 5 or -5
    EXPECT_EQ(find_path({0, 1, 0}, {4, 1, 0}, 4, 1, 1), std::nullopt);
    auto path = find_path({0, 1, 0}, {4, 1, 0}, 5, 1, 1);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->size(), 15u);
    EXPECT_EQ(path->front(), (V3i{0, 1, 0}));
    EXPECT_EQ(path->back(), (V3i{4, 1, 0}));
    for (size_t i = 1; i < path->size(); ++i) {
        V3i d = (*path)[i] - (*path)[i - 1];
        EXPECT_EQ(std::abs(d.x) + std::abs(d.z), 1) << i;
        EXPECT_LE(std::abs((*path)[i].z), 5);
    }
}

TEST(PathSearch, AlgorithmsAgreeOnTheCostAndRepeatTheirPaths) {
    Floor f;
    f.wall(2, 2, -4, 4);
    f.wall(-2, 1, -12, 12);
    V3i from{-4, 1, 1}, to{5, 1, -1};
    auto a = find_path(from, to, 6, 1, 1, "A*");
    ASSERT_TRUE(a);
    EXPECT_EQ(find_path(from, to, 6, 1, 1, "A*_noprefetch"), a);
    EXPECT_EQ(find_path(from, to, 6, 1, 1), a);
    EXPECT_EQ(find_path(from, to, 6, 1, 1, "no such algorithm"), a);
    EXPECT_EQ(find_path(from, to, 6, 1, 1, "A*"), a);
    auto d = find_path(from, to, 6, 1, 1, "Dijkstra");
    ASSERT_TRUE(d);
    auto cost = [](const std::vector<V3i>& p) {
        int c = 0;
        for (size_t i = 1; i < p.size(); ++i) c += 1 + std::abs(p[i].y - p[i - 1].y);
        return c;
    };
    EXPECT_EQ(cost(*d), cost(*a));
}
