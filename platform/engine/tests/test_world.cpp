/*
 * Checks the engine's world through its public calls: node lookup and rounding, loading and
 * unloading of blocks, node searches, registration, and the order of work inside a server step. A
 * test typically opens a TestWorld, changes it through free functions such as set_node and
 * register_alias, which take no world argument, and reads the result back the same way. Where a
 * second world is needed, the first is closed before it opens. Time moves when a test calls step
 * or run, or advances the clock by hand, so the timing tests count exact steps. The search tests
 * compare the engine with a slower scan or with a second search function.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "node_pos_pair.hpp"
#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

TEST(World, IgnoreOutsideLoadedBlocksAndRoundingOfPositions) {
    TestWorld w(test_spec());
    // Before anything is loaded a lookup gives "ignore". After the fill the same position holds
    // stone and its neighbour in the same block is air, so "air" and "ignore" tell an empty node
    // from an unloaded one.
    EXPECT_EQ(get_node(V3i{0, 0, 0}).name, "ignore");
    w.fill({0, 0, 0}, {0, 0, 0}, "t:stone");
    EXPECT_EQ(get_node(V3i{0, 0, 0}).name, "t:stone");
    EXPECT_EQ(get_node(V3i{0, 1, 0}).name, "air");
    EXPECT_EQ(get_node(V3i{0, 40000, 0}).name, "ignore");
    // The node containing a point is floor(c + 0.5).
    EXPECT_EQ(get_node(Vec3{0.49, -0.5, -0.49}).name, "t:stone");
    EXPECT_EQ(get_node(Vec3{0.5, 0, 0}).name, "air");
    EXPECT_EQ(get_node(Vec3{0, 0.5, 0}).name, "air");
    // The halves go upward on both sides of zero: -0.5 gives floor(0.0) = 0, -0.51 gives
    // floor(-0.01) = -1, and 2.5 gives floor(3.0) = 3.
    EXPECT_EQ(node_pos({-0.5, -0.51, 2.5}), (V3i{0, -1, 3}));
}

// node_coord against floor(c + 0.5) clamped to +-1e9 (NaN: 1e9), near every half and whole
// number of a range, next to the limits and at the special values; node_pos_pair against
// node_pos; block_of and block_index against floor division by 16.
TEST(World, NodeAndBlockOfAPointAreFloorsOfItsCoordinates) {
    auto reference = [](double c) {
        double r = std::floor(c + 0.5);
        // The range test is written negated so that NaN, which fails both comparisons, takes this
        // branch too. There r < 0 is false for NaN, which gives the +1000000000 the engine must
        // match, and the cast below never sees a value that int32_t cannot hold.
        if (!(r > -1e9 && r < 1e9)) return r < 0 ? -1000000000 : 1000000000;
        return int32_t(r);
    };
    std::vector<double> cases{0.0, -0.0, 1e9 - 0.5, 1e9 - 1.5, -1e9 - 0.5, -1e9 + 0.5, -1e9 - 1.5, 1e9, -1e9,
                              3e9, -3e9, 1e300, -1e300, 4.9e-324, -4.9e-324, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Steps of 0.25 from -64 to 64 cover 16 nodes to either side of each base, including every
    // whole and half number there. The bases near 1e9 make the range cross the limit itself.
    for (double base : {0.0, 30000.0, -30000.0, 8388608.0, -8388608.0, 1e9 - 64, -1e9 + 64})
        for (int k = -64; k <= 64; ++k) {
            double c = base + k * 0.25;
            // The neighbouring doubles catch shortcuts in the rounding. The largest double below
            // 0.5, for example, gives exactly 1.0 when 0.5 is added, so the reference yields 1 and
            // node_coord must yield 1 as well.
            cases.insert(cases.end(), {c, std::nextafter(c, 1e308), std::nextafter(c, -1e308)});
        }
    for (double c : cases) EXPECT_EQ(node_coord(c), reference(c)) << std::hexfloat << c;
    // Two points at once: each lane as node_pos, in range or not.
    for (size_t i = 0; i + 5 < cases.size(); ++i) {
        const Vec3 a{cases[i], cases[i + 1], cases[i + 2]}, b{cases[i + 3], cases[i + 4], cases[i + 5]};
        V3i na, nb;
        node_pos_pair(a, b, na, nb);
        EXPECT_EQ(na, node_pos(a)) << i;
        EXPECT_EQ(nb, node_pos(b)) << i;
    }
    // The block of a node and its index there: floor division and remainder by 16.
    for (int32_t base : {0, 1000000000, -1000000000})
        for (int32_t k = -40; k <= 40; ++k) {
            const int32_t a = base + k;
            // The three axes get different values, so a mix-up of axes shows. For a = -1 the node
            // is {-1, 1, 0}: its block is {-1, 0, 0} and its index is 0 * 256 + 1 * 16 + 15 = 31.
            const V3i n{a, -a, a / 3};
            EXPECT_EQ(block_of(n), (V3i{floor_div(a, 16), floor_div(-a, 16), floor_div(a / 3, 16)})) << a;
            EXPECT_EQ(block_index(n), floor_mod(a / 3, 16) * 256 + floor_mod(-a, 16) * 16 + floor_mod(a, 16)) << a;
        }
}

TEST(World, BlocksStayFoundWhileOthersLeaveAroundThem) {
    TestWorld w(test_spec());
    // 10 x 10 x 10 blocks, each with a stone at its origin.
    const int side = 10, height = 10;
    w.area({0, 0, 0}, {side * 16 - 1, height * 16 - 1, side * 16 - 1});
    // An assertion here rather than an expectation: if a stone could not be placed, the later
    // checks would report blocks as lost that were never filled.
    for (int bz = 0; bz < side; ++bz)
        for (int by = 0; by < height; ++by)
            for (int bx = 0; bx < side; ++bx) ASSERT_TRUE(set_node(V3i{bx * 16, by * 16, bz * 16}, {"t:stone"}));
    // Every third slab of blocks along x leaves, then every other one along z.
    auto gone = [](int bx, int bz) { return bx % 3 == 1 || bz % 2 == 0; };
    for (int bx = 1; bx < side; bx += 3) w.server().unload_area({bx * 16, 0, 0}, {bx * 16 + 15, height * 16 - 1, side * 16 - 1});
    for (int bz = 0; bz < side; bz += 2) w.server().unload_area({0, 0, bz * 16}, {side * 16 - 1, height * 16 - 1, bz * 16 + 15});
    for (int bz = 0; bz < side; ++bz)
        for (int by = 0; by < height; ++by)
            for (int bx = 0; bx < side; ++bx) {
                V3i p{bx * 16, by * 16, bz * 16};
                SCOPED_TRACE(printpos(p.to_vec()));
                EXPECT_EQ(is_loaded(p), !gone(bx, bz));
                EXPECT_EQ(get_node(p).name, gone(bx, bz) ? "ignore" : "t:stone");
                // The node beside the stone shows that the block found is the right one with its
                // other contents, not just that some stone is returned.
                EXPECT_EQ(get_node(p + V3i{1, 0, 0}).name, gone(bx, bz) ? "ignore" : "air");
            }
    // What left comes back from storage.
    w.area({0, 0, 0}, {side * 16 - 1, height * 16 - 1, side * 16 - 1});
    for (int bz = 0; bz < side; ++bz)
        for (int bx = 0; bx < side; ++bx) EXPECT_EQ(get_node(V3i{bx * 16, 16, bz * 16}).name, "t:stone");
}

// A block leaves memory once nothing needs it any more, whatever needed it before, and a block
// needed again stays.
TEST(World, BlocksLeaveMemoryOnceNoLongerNeededAndStayWhileNeeded) {
    TestWorld w(test_spec());
    w.area({0, 0, 0}, {15, 15, 15});
    // The second box is loaded first by emerge_area and, after unforce_active, asked for again by
    // area. The first box is not asked for again, so after the 70 steps of one second it must be
    // gone while the second remains.
    w.server().emerge_area({32, 0, 0}, {47, 15, 15});
    w.run(5, 1.0);
    w.server().unforce_active();
    w.area({32, 0, 0}, {47, 15, 15});
    w.run(70, 1.0);
    EXPECT_FALSE(is_loaded(V3i{1, 1, 1}));
    EXPECT_TRUE(is_loaded(V3i{33, 1, 1}));
}

TEST(World, SetRunsHandlersAndClearsMetadataAndTimerSwapKeepsThem) {
    TestWorld w(test_spec());
    std::vector<std::string> calls;
    // Each handler writes its name into one shared list, so the final comparison checks the order
    // of the calls as well as their number.
    override_node("t:stone", [&](NodeDef& d) {
        d.on_construct = [&](V3i) { calls.push_back("construct stone"); };
        d.on_destruct = [&](V3i) { calls.push_back("destruct stone"); };
        d.after_destruct = [&](V3i, const Node& old) { calls.push_back("after " + old.name); };
    });
    w.area({0, 0, 0}, {1, 1, 1});
    V3i p{0, 0, 0};
    set_node(p, {"t:stone"});
    get_meta(p).set_string("k", "v");
    get_node_timer(p).start(5);
    // Swapping to dirt and back leaves metadata and timer in place and runs none of the handlers.
    // That is why the list at the end holds one construct, from the first set_node, and one
    // destruct pair, from the last.
    swap_node(p, {"t:dirt"});
    EXPECT_EQ(get_meta(p).get_string("k"), "v");
    EXPECT_TRUE(get_node_timer(p).is_started());
    swap_node(p, {"t:stone"});
    set_node(p, {"t:dirt"});
    EXPECT_EQ(get_meta(p).get_string("k"), "");
    EXPECT_FALSE(get_node_timer(p).is_started());
    EXPECT_EQ(calls, (std::vector<std::string>{"construct stone", "destruct stone", "after t:stone"}));
    EXPECT_FALSE(set_node(V3i{500, 0, 0}, {"t:stone"}));  // not loaded
}

TEST(World, FindNodes) {
    TestWorld w(test_spec());
    w.area({-4, -4, -4}, {4, 4, 4});
    set_node(V3i{2, 0, 0}, {"t:stone"});
    set_node(V3i{-1, 1, 0}, {"t:dirt"});
    set_node(V3i{0, 0, 0}, {"t:dirt"});
    EXPECT_EQ(find_node_near({0, 0, 0}, 3, {"t:stone"}), (V3i{2, 0, 0}));
    EXPECT_EQ(find_node_near({0, 0, 0}, 1, {"t:stone"}), std::nullopt);
    // The dirt at {0, 0, 0} is the centre of the search and does not count unless the last
    // argument is true. Without it the nearest soil is {-1, 1, 0} at cube distance 1; with it the
    // centre wins at distance 0.
    EXPECT_EQ(find_node_near({0, 0, 0}, 2, {"group:soil"}), (V3i{-1, 1, 0}));
    EXPECT_EQ(find_node_near({0, 0, 0}, 2, {"group:soil"}, true), (V3i{0, 0, 0}));
    EXPECT_TRUE(any_node_near({0, 0, 0}, 2, {"group:soil"}));
    EXPECT_FALSE(any_node_near({0, 0, 0}, 1, {"t:stone"}));
    EXPECT_FALSE(any_node_near({-1, 1, 0}, 0, {"t:dirt"}));
    EXPECT_TRUE(any_node_near({-1, 1, 0}, 0, {"t:dirt"}, true));
    auto all = find_nodes_in_area({-4, -4, -4}, {4, 4, 4}, {"t:stone", "t:dirt"});
    // The results come in scan order with x running fastest: both nodes at y = 0 precede {-1, 1,
    // 0}, although that one has the smallest x.
    EXPECT_EQ(all, (std::vector<V3i>{{0, 0, 0}, {2, 0, 0}, {-1, 1, 0}}));
}

// The nearest match by cube distance, the first in z, y, x order among equals: the search
// against a plain scan, across block borders and as nodes come and go after searches.
TEST(World, FindNodeNearIsTheNearestAcrossBlocksAsTheMapChanges) {
    TestWorld w(test_spec());
    w.area({-40, -40, -40}, {40, 40, 40});
    auto plain = [](V3i c, int r, content_t id) -> std::optional<V3i> {
        // Walks cube shells outward from distance 1, so the centre is skipped and the first hit is
        // a nearest one. The inner loops visit the whole cube, and the maximum of the three
        // offsets keeps just the nodes on the shell of distance d.
        for (int d = 1; d <= r; ++d)
            for (int z = -d; z <= d; ++z)
                for (int y = -d; y <= d; ++y)
                    for (int x = -d; x <= d; ++x)
                        if (std::max({std::abs(x), std::abs(y), std::abs(z)}) == d &&
                            get_node_raw(c + V3i{x, y, z}).content == id)
                            return c + V3i{x, y, z};
        return std::nullopt;
    };
    const content_t stone = content_id("t:stone");
    Random rng(7);
    std::vector<V3i> placed;
    for (int round = 0; round < 60; ++round) {
        // A node comes or goes somewhere; searches from points around it.
        if (placed.empty() || rng.uniform() < 0.6) {
            V3i p{int(rng.integer(-35, 35)), int(rng.integer(-35, 35)), int(rng.integer(-35, 35))};
            set_node(p, {"t:stone"});
            // The same position can be drawn twice and then stands in the list twice. After one
            // entry is removed the other points at a node that is no longer stone, which does no
            // harm because the plain scan reads the map and not this list.
            placed.push_back(p);
        } else {
            size_t i = size_t(rng.integer(0, int64_t(placed.size()) - 1));
            remove_node(placed[i]);
            placed.erase(placed.begin() + long(i));
        }
        for (int q = 0; q < 8; ++q) {
            // A centre up to 30 out with a radius up to 20 reaches coordinate 50, beyond the 40
            // that was asked to load, so some searches run over the edge of the loaded blocks.
            V3i c{int(rng.integer(-30, 30)), int(rng.integer(-30, 30)), int(rng.integer(-30, 30))};
            int r = int(rng.integer(1, 20));
            SCOPED_TRACE(printpos(c.to_vec()) + " radius " + std::to_string(r));
            const auto nearest = plain(c, r, stone);
            ASSERT_EQ(find_node_near(c, r, {"t:stone"}), nearest);
            ASSERT_EQ(any_node_near(c, r, {"t:stone"}), nearest.has_value());
            // From the match itself, which does not count, right after it was found.
            if (nearest) {
                // The centre here is stone for certain, so a search that forgot to leave it out
                // would answer true where the plain scan finds no other stone within 2.
                ASSERT_EQ(any_node_near(*nearest, 2, {"t:stone"}), plain(*nearest, 2, stone).has_value());
            }
        }
    }
    // Outside the loaded map nothing is found, and nothing goes wrong at the world's edge.
    EXPECT_EQ(find_node_near({0, 0, 0}, 20, {"t:dirt"}), std::nullopt);
    EXPECT_EQ(find_node_near({WORLD_LIMIT - 1, 0, 0}, 1000, {"t:stone"}), std::nullopt);
    EXPECT_FALSE(any_node_near({0, 0, 0}, 20, {"t:dirt"}));
    EXPECT_FALSE(any_node_near({WORLD_LIMIT - 1, 0, 0}, 1000, {"t:stone"}));
}

// Whether a box holds a match, against the full search: boxes and columns with corners in any
// order, across block borders, at the world's edge and outside the loaded map.
TEST(World, AnyNodeInAreaIsWhetherTheAreaSearchFindsOne) {
    TestWorld w(test_spec());
    w.area({-40, -40, -40}, {40, 40, 40});
    Random rng(5);
    for (int i = 0; i < 40; ++i)
        set_node(V3i{int(rng.integer(-35, 35)), int(rng.integer(-35, 35)), int(rng.integer(-35, 35))},
                 {i % 2 ? "t:stone" : "t:dirt"});
    auto coord = [&] { return int(rng.integer(-45, 45)); };
    // The lists cover a single name, several names, a group and a name that no node placed here
    // carries, which must give false for every box.
    const std::vector<std::vector<std::string>> wanted{{"t:stone"}, {"t:dirt", "t:stone"}, {"group:soil"}, {"t:nothing"}};
    for (int q = 0; q < 300; ++q) {
        V3i a{coord(), coord(), coord()}, b{coord(), coord(), coord()};
        // In every six queries, 1 and 5 are columns sharing x and z, 2 and 4 are free boxes, and 0
        // and 3 are small boxes of up to 3 nodes to each side. The second line replaces b, so it
        // overrides the column when q is odd and a multiple of 3.
        if (q % 2) b.x = a.x, b.z = a.z;  // a column
        if (q % 3 == 0) b = a + V3i{int(rng.integer(-3, 3)), int(rng.integer(-3, 3)), int(rng.integer(-3, 3))};
        for (const auto& names : wanted) {
            SCOPED_TRACE(printpos(a.to_vec()) + " " + printpos(b.to_vec()) + " " + names[0]);
            ASSERT_EQ(any_node_in_area(a, b, names), !find_nodes_in_area(a, b, names).empty());
        }
    }
    EXPECT_FALSE(any_node_in_area({0, 0, 100}, {0, 0, 200}, {"t:stone"}));
    // Even "air" must not match here: the box crosses the world's limit and none of it is loaded,
    // and an unloaded node is "ignore", not air.
    EXPECT_FALSE(any_node_in_area({WORLD_LIMIT - 10, 0, 0}, {WORLD_LIMIT + 10, 0, 0}, {"air"}));
}

// The names a search asks for resolve as the registry stands at that search: an alias, a
// group given by either override or a node registered since an earlier search count at once.
TEST(World, SearchesFollowTheRegistryAsItChanges) {
    TestWorld w(test_spec());
    w.area({-8, -8, -8}, {8, 8, 8});
    set_node(V3i{2, 0, 0}, {"t:stone"});
    // Asks both search functions and expects one answer. The box of 3 includes the centre and the
    // near search does not, so they agree as long as no match is placed at {0, 0, 0}.
    auto found = [](const std::vector<std::string>& names) {
        const bool near = any_node_near({0, 0, 0}, 3, names);
        EXPECT_EQ(any_node_in_area({-3, -3, -3}, {3, 3, 3}, names), near);
        return near;
    };
    struct change_case {
        const char* what;
        std::vector<std::string> names;
        std::function<void()> change;
    };
    const std::vector<change_case> cases{
        {"an alias", {"old:rock"}, [] { register_alias("old:rock", "t:stone"); }},
        {"a group by override_node", {"group:hard"},
         [] { override_node("t:stone", [](NodeDef& d) { d.groups["hard"] = 1; }); }},
        {"a group by override_item", {"t:dirt", "group:heavy"},
         [] { override_item("t:stone", [](ItemDef& d) { d.groups["heavy"] = 2; }); }},
        {"a node registered and placed", {"t:late"},
         [] {
             NodeDef d;
             d.name = "t:late";
             register_node(d);
             set_node(V3i{0, -2, 0}, {"t:late"});
         }},
    };
    // All cases run in one world and their changes add up, so each needs names that no earlier
    // case has made match. In the third, "t:dirt" stands beside the group but was never placed,
    // which leaves the group to decide.
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(found(c.names));
        // The repeated search is deliberate: a result remembered from the first one must give the
        // same answer now and must not survive the change below.
        EXPECT_FALSE(found(c.names));
        c.change();
        EXPECT_TRUE(found(c.names));
    }
}

TEST(World, AliasChainsResolveAndCyclesStayUnresolved) {
    TestWorld w(test_spec());
    // The first alias points at a name that is not registered yet, so the chain has to be followed
    // to its end: old:stick, older:stick, t:stick. An ItemStack built from the old name goes
    // through the same resolution.
    register_alias("old:stick", "older:stick");
    register_alias("older:stick", "t:stick");
    register_alias("t:stone", "t:dirt");  // a registered name beats an alias
    EXPECT_EQ(resolve_alias("old:stick"), "t:stick");
    EXPECT_EQ(resolve_alias("t:stone"), "t:stone");
    EXPECT_EQ(ItemStack("old:stick 3").name(), "t:stick");
    register_alias("a:x", "a:y");
    register_alias("a:y", "a:x");
    // A name caught in a cycle comes back as it was given, and the log holds one message about it.
    EXPECT_EQ(resolve_alias("a:x"), "a:x");
    EXPECT_EQ(w.capture().count_log("forms a cycle"), 1u);
}

TEST(World, RegistrationNamesFollowThePackage) {
    // The spec holds pointers to packages, so the package must outlive every world built from it,
    // which static storage ensures. The three names try the package's own prefix, a foreign prefix
    // behind a leading colon, and a foreign prefix without it. The colon is dropped from the
    // registered name, and the last item is not registered.
    static const Package pkg{"pkg", {}, {}, [] {
        ItemDef ok;
        ok.name = "pkg:ok";
        register_craftitem(ok);
        ItemDef foreign;
        foreign.name = ":other:thing";
        register_craftitem(foreign);
        ItemDef wrong;
        wrong.name = "other:wrong";
        register_craftitem(wrong);
    }};
    WorldSpec spec;
    spec.packages = {&pkg};
    TestWorld w(spec);
    EXPECT_NE(registered_item("pkg:ok"), nullptr);
    EXPECT_NE(registered_item("other:thing"), nullptr);
    EXPECT_EQ(registered_item("other:wrong"), nullptr);
}

TEST(World, PackagesLoadInDependencyOrderTiesByName) {
    // Static, so that the loaders can append to it without capturing anything; it is cleared first
    // because it would keep its entries if the test ran twice in one process.
    static std::vector<std::string> order;
    order.clear();
    static const Package c{"c", {"b"}, {}, [] { order.push_back("c"); }};
    static const Package b{"b", {}, {}, [] { order.push_back("b"); }};
    static const Package a{"a", {}, {"c"}, [] { order.push_back("a"); }};
    static const Package z{"z", {}, {}, [] { order.push_back("z"); }};
    static const Package opt{"opt", {}, {}, [] { order.push_back("opt"); }, true};
    static const Package broken{"broken", {"missing"}, {}, [] { order.push_back("broken"); }};
    WorldSpec spec;
    spec.packages = {&z, &c, &a, &b, &opt, &broken};
    {
        TestWorld w(spec);
        // At first b and z are free to load, since c waits for b and a waits for c. b goes first
        // by name, then c becomes free and precedes z, then a does the same, and z is last.
        // "broken" names a package that does not exist and is left out, and "opt" waits for its
        // setting.
        EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "z"}));
        EXPECT_FALSE(package_loaded("opt"));
    }
    order.clear();
    spec.conf["load_package_opt"] = "true";
    TestWorld w2(spec);
    EXPECT_TRUE(package_loaded("opt"));
}

TEST(World, DeferredCallsAndServerSteps) {
    TestWorld w(test_spec());
    std::vector<std::string> calls;
    register_globalstep([&](double) { calls.push_back("step"); });
    after(0, [&] { calls.push_back("after0"); });
    after(0.25, [&] { calls.push_back("after0.25"); });
    w.step(0.1);
    // The handler registered for every step runs before the deferred call that is already due, and
    // a delay of 0 still means the next step, not an immediate call.
    EXPECT_EQ(calls, (std::vector<std::string>{"step", "after0"}));
    w.step(0.1);
    w.step(0.1);
    // The delay of 0.25 s is passed in the third step, at 0.3 s. The call is last in the list
    // because the step handler of that same step comes before it.
    EXPECT_EQ(calls.back(), "after0.25");
}

TEST(World, JobsRunInALaterStepNeverInsideTheCallThatAddedThem) {
    TestWorld w(test_spec());
    std::vector<int> ran;
    job_queue().add([&] {
        ran.push_back(1);
        // The second job is added while the queue is running the first, and still has to wait:
        // after one step the list is {1}, after two {1, 2}.
        job_queue().add([&] { ran.push_back(2); });
    });
    EXPECT_TRUE(ran.empty());
    w.step();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    w.step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Jobs of 10 ms each, a step budget of 50 ms: a step whose other work took `rest` ms leaves
// the job queue what remains of the budget, and never less than one job.
TEST(World, JobsRunInTheTimeTheRestOfTheLastStepLeft) {
    // What is left of 50 ms is 50, 20, 5 and -30 ms, at 10 ms a job. That gives 5 and 2 jobs, one
    // job that overruns the last 5 ms, and the one job that always runs.
    for (auto [rest_ms, expected] : {std::pair{0.0, 5}, {30.0, 2}, {45.0, 1}, {80.0, 1}}) {
        SCOPED_TRACE(rest_ms);
        TestWorld w(test_spec());
        auto& clock = w.server().clock();
        int ran = 0;
        // The queue must not run dry during the count: the first step takes 5 jobs and the next
        // three at most 5 each, 20 in all out of 40.
        for (int i = 0; i < 40; ++i)
            job_queue().add([&] {
                ++ran;
                clock.advance_manual_ms(10);
            });
        register_globalstep([&](double) { clock.advance_manual_ms(rest_ms); });
        w.step();
        EXPECT_EQ(ran, 5) << "the first step knows no other work yet";
        for (int step = 0; step < 3; ++step) {
            ran = 0;
            w.step();
            EXPECT_EQ(ran, expected);
        }
    }
}

TEST(World, StepBudgetIsChargedAndResetEachStep) {
    TestWorld w(test_spec());
    auto& clock = w.server().clock();
    step_budget().set_limit_ms(10);
    bool exceeded_inside = false;
    register_globalstep([&](double) {
        double start = clock.time_ms();
        clock.advance_manual_ms(12);
        // Charges the time passed since start, here 12 ms against a limit of 10, so the budget is
        // already exceeded inside the handler.
        step_budget().consume(start);
        exceeded_inside = step_budget().is_exceeded();
    });
    w.step();
    EXPECT_TRUE(exceeded_inside);
    step_budget().initialize();
    EXPECT_FALSE(step_budget().is_exceeded());
}

TEST(World, TheMillisecondClockReadsTheSteadyClockUnlessSetByHand) {
    Clock clock;
    auto steady_ms = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // Every read lies between the steady clock's reads around it, in the same milliseconds.
    for (int i = 0; i < 1000; ++i) {
        double before = steady_ms(), read = clock.time_ms(), after = steady_ms();
        // Holds if the clock uses the same epoch and the same conversion to a double as the lambda
        // above; an offset or a coarser unit would put the read outside the two bounds.
        ASSERT_LE(before, read);
        ASSERT_LE(read, after);
    }
    clock.set_manual_ms(12.5);
    EXPECT_EQ(clock.time_ms(), 12.5);
    clock.advance_manual_ms(0.25);
    EXPECT_EQ(clock.time_ms(), 12.75);
    // An empty value ends the manual time, so the next read follows the steady clock again rather
    // than staying at 12.75.
    clock.set_manual_ms(std::nullopt);
    double before = steady_ms();
    EXPECT_GE(clock.time_ms(), before);
}

TEST(World, TimeOfDayAdvancesWithTimeSpeed) {
    WorldSpec spec = test_spec();
    spec.conf["time_speed"] = "72";
    TestWorld w(spec);
    set_timeofday(0.5);
    w.run(600, 1.0);  // 600 s at 72x is half a day
    // 600 s times 72 is 43200 s, half of a day's 86400, so 0.5 moves on to 1.0, which wraps to
    // 0.0. The game time counts the 600 s without the factor.
    EXPECT_NEAR(get_timeofday(), 0.0, 1e-6);
    EXPECT_NEAR(get_gametime(), 600, 1e-6);
}

TEST(World, WorkAddedDuringAStepWaitsForTheNextStep) {
    TestWorld w(test_spec());
    std::vector<std::string> calls;
    EntityDef counter;
    counter.name = "t:counter";
    struct Counter : EntityScript {
        std::vector<std::string>* calls = nullptr;
        void on_step(double) override { calls->push_back("entity step"); }
    };
    counter.factory = [&] {
        auto c = std::make_unique<Counter>();
        c->calls = &calls;
        return c;
    };
    register_entity(counter);
    w.area({0, 0, 0}, {15, 15, 15});
    bool once = true;
    register_globalstep([&](double) {
        // Without this guard every step would add another deferred call and another entity, and
        // the list after the second step could not be compared exactly.
        if (!once) return;
        once = false;
        after(0, [&] { calls.push_back("after"); });
        add_entity({1, 1, 1}, "t:counter");
    });
    w.step();
    // Neither the call with delay 0 nor the new entity runs in the step that added it. In the next
    // step the deferred call comes before the entity's own step.
    EXPECT_TRUE(calls.empty());
    w.step();
    EXPECT_EQ(calls, (std::vector<std::string>{"after", "entity step"}));
}

TEST(World, ATimerClearedByAnEarlierHandlerOfTheSamePassDoesNotFire) {
    TestWorld w(test_spec());
    std::vector<V3i> fired;
    override_node("t:dirt", [&](NodeDef& d) {
        d.on_timer = [&](V3i p, double) {
            fired.push_back(p);
            // Both timers are due in the same step. Setting the node again clears its timer
            // although the name stays the same, so the second must not fire even if it was already
            // picked as due. The expected list also fixes that {1, 1, 1} comes first.
            set_node(V3i{2, 1, 1}, {"t:dirt"});  // clears the neighbour's timer
            return false;
        };
    });
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{1, 1, 1}, {"t:dirt"});
    set_node(V3i{2, 1, 1}, {"t:dirt"});
    get_node_timer({1, 1, 1}).start(1);
    get_node_timer({2, 1, 1}).start(1);
    w.step(1.0);
    EXPECT_EQ(fired, (std::vector<V3i>{{1, 1, 1}}));
}
