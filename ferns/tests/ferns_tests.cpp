/*
 * Loads the fern package alone into a test world and compares each switch in the server's table
 * with its expected value.
 */
#include <gtest/gtest.h>

#include "ferns/ferns.hpp"
#include "platform/testing.hpp"

TEST(Ferns, TheTableReceivesTheFifteenSwitches) {
    platform::testing::TestWorld w({.packages = {&ferns::package()}});
    // Must come before the next line, which reads through the optional and needs a value there.
    ASSERT_TRUE(abstract_ferns().config.has_value());
    const ferns::fern_config& c = *abstract_ferns().config;
    const std::pair<bool, bool> switches[] = {
        {c.enable_lady_fern, true},
        {c.enable_horsetails, true},
        {c.enable_treefern, true},
        {c.enable_giant_treefern, true},
        {c.lady_ferns_near_tree, true},
        {c.lady_ferns_near_rock, true},
        {c.lady_ferns_near_ores, true},
        {c.lady_ferns_in_groups, false},
        {c.enable_horsetails_spawning, false},
        {c.enable_horsetails_on_grass, true},
        {c.enable_horsetails_on_stones, true},
        {c.enable_treeferns_in_jungle, true},
        {c.enable_treeferns_in_oases, true},
        {c.enable_giant_treeferns_in_jungle, true},
        {c.enable_giant_treeferns_in_oases, true},
    };
    // The pairs carry no names, so a failure prints the index, counted from 0: 7 is
    // lady_ferns_in_groups.
    for (size_t i = 0; i < std::size(switches); ++i) EXPECT_EQ(switches[i].first, switches[i].second) << i;
}
