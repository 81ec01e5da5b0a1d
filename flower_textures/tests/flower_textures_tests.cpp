/*
 * Loads the package into a test world and compares the whole captured console with one expected
 * entry, so a changed text or an extra line fails.
 */
#include <gtest/gtest.h>

#include "flower_textures/flower_textures.hpp"
#include "platform/testing.hpp"

TEST(FlowerTextures, TheCreditMessageWithItsLineBreaks) {
    platform::testing::TestWorld w({.packages = {&flower_textures::package()}});
    EXPECT_EQ(w.capture().console,
              std::vector<std::string>{
                  "By reading this you have contributed to the development of KVT, which means either making submods, "
                  "mods, textures, sounds or whatever, even testing the game, you've done your part. \n \n Thank you. "
                  "\n \n -Orlwyn."});
}
