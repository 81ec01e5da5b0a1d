// Wild plants and decorations through the console, as a player takes them: a lily on a
// pond, a column of gates and a windmill.

#include <gtest/gtest.h>

#include <sstream>

#include "console.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace faunex_server {
namespace {

class ConsolePlants : public ::testing::Test {
protected:
    ConsolePlants() : world(spec()), console(world.server(), out) {}
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = all_packages();
        s.mapgen = "flat";  // dirt with grass at y = 8
        return s;
    }
    std::string run(const std::string& line) {
        out.str("");
        console.execute(line);
        return out.str();
    }
    int count(const std::string& item) { return platform::testing::count_items(console.player(), item); }
    bool node_is(const std::string& at, const std::string& text) {
        return run(":node " + at).find(text) != std::string::npos;
    }

    platform::testing::TestWorld world;
    std::ostringstream out;
    Console console;
};

TEST_F(ConsolePlants, ALilyOnAPondAGateColumnAndAWindmill) {
    run(":goto 0 9 -3");
    // A pond poured from a bucket.
    run(":dig 2 8 0");
    run(":give bucket:bucket_water");
    run(":wield bucket:bucket_water");
    run(":place 2 7 0");
    ASSERT_TRUE(node_is("2 8 0", "base:water_source")) << out.str();

    // A lily aimed at the water lies on the node above it.
    run(":give flowers:waterlily 2");
    run(":wield flowers:waterlily");
    std::string placed = run(":place 2 8 0");
    EXPECT_NE(placed.find("flowers:waterlily"), std::string::npos) << placed;
    EXPECT_TRUE(node_is("2 8 0", "base:water_source"));
    EXPECT_EQ(count("flowers:waterlily"), 1);
    run(":dig 2 9 0");
    EXPECT_EQ(count("flowers:waterlily"), 2);
    // Sneaking: the first variant, turned as the admin looks (along -x: facing 3).
    run(":control sneak");
    run(":look 90");
    run(":place 2 8 0");
    EXPECT_EQ(platform::get_node(platform::V3i{2, 9, 0}), (platform::Node{"flowers:waterlily", 0, 3}));
    EXPECT_TRUE(node_is("2 9 0", "flowers:waterlily")) << out.str();
    run(":control");
    std::string dug = run(":dig 2 9 0");
    EXPECT_NE(dug.find("Dug flowers:waterlily"), std::string::npos) << dug;
    EXPECT_EQ(count("flowers:waterlily"), 2);

    // Three classic gates stacked from y 9 to 11 (sneaking, so that placing on a gate does
    // not click it).
    run(":give gates_wooden:classic 3");
    run(":wield gates_wooden:classic");
    run(":control sneak");
    for (int y = 8; y <= 10; ++y) run(":place 0 " + std::to_string(y) + " 2");
    run(":control");
    for (int y = 9; y <= 11; ++y) ASSERT_TRUE(node_is("0 " + std::to_string(y) + " 2", "gates_wooden:classic ")) << y;
    std::string clicked = run(":rightclick 0 10 2");
    EXPECT_NE(clicked.find("Right-clicked gates_wooden:classic"), std::string::npos) << clicked;
    for (int y = 9; y <= 11; ++y) EXPECT_TRUE(node_is("0 " + std::to_string(y) + " 2", "gates_wooden:classic_open")) << y;
    // Standing at the foot of the top gateway: it stays open, the two below close.
    run(":goto 0 10.5 2");
    run(":rightclick 0 11 2");
    EXPECT_TRUE(node_is("0 11 2", "gates_wooden:classic_open"));
    EXPECT_TRUE(node_is("0 10 2", "gates_wooden:classic "));
    EXPECT_TRUE(node_is("0 9 2", "gates_wooden:classic "));

    // A windmill crafted into its reverse and back, hung on a wall that is then dug.
    run(":goto 0 9 -3");
    run(":give windmill:windmill");
    run(":craft windmill:windmill_reverse");
    EXPECT_EQ(count("windmill:windmill_reverse"), 1) << out.str();
    EXPECT_EQ(count("windmill:windmill"), 0);
    run(":craft windmill:windmill");
    EXPECT_EQ(count("windmill:windmill"), 1) << out.str();
    run(":give base:wood");
    run(":wield base:wood");
    run(":place 5 8 0");
    run(":wield windmill:windmill");
    run(":place 5 9 0 +x");
    ASSERT_TRUE(node_is("6 9 0", "windmill:windmill")) << out.str();
    run(":dig 5 9 0");
    EXPECT_TRUE(node_is("6 9 0", "air"));
    std::string objects = run(":objects 8");
    EXPECT_NE(objects.find("__builtin:item"), std::string::npos) << objects;
    int dropped = 0;
    for (platform::ObjectRef o : platform::get_objects_inside_radius({6, 9, 0}, 1))
        if (o.entity_name() == "__builtin:item" && o.entity() && o.entity()->get_staticdata().find("windmill:windmill") !=
                                                                      std::string::npos)
            ++dropped;
    EXPECT_EQ(dropped, 1);
}

}  // namespace
}  // namespace faunex_server
