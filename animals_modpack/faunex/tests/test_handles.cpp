/*
 * Stores values of any type under a number and a player name, and hands each one out once to that
 * player. The number may come back as an integer or as text, and text is parsed strictly. A
 * TestWorld has to exist before the first store, since numbering, clock and player list belong to
 * its server. An entry goes away by being redeemed, by age or when its player leaves.
 */
#include <gtest/gtest.h>

#include <string>

#include "faunex/utils/handles.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

TEST(HandleStore, HandlesRunFromZeroPerServerAndAreRedeemedOnce) {
    {
        // The block ends the first world before the second begins, so the numbering can be seen to
        // start at 0 again.
        TestWorld w;
        EXPECT_EQ(faunex_global_data_store(std::string("first"), "anna"), 0);
        EXPECT_EQ(faunex_global_data_store(std::string("second"), "anna"), 1);
        EXPECT_EQ(faunex_global_data_get_as<std::string>("0", "anna"), "first");
        // The line above already took this entry out.
        EXPECT_FALSE(faunex_global_data_get(0, "anna"));
        EXPECT_EQ(faunex_global_data_get_as<std::string>("1", "anna"), "second");
    }
    TestWorld fresh;
    EXPECT_EQ(faunex_global_data_store(1, "anna"), 0);
}

TEST(HandleStore, HandleTextMustBeAWholeDecimal) {
    TestWorld w;
    struct Case {
        std::string prefix, suffix;
        bool redeems;
    };
    // ".0" and "e0" would leave the value unchanged if the text were read as a floating-point
    // number, so they show that it is read as an integer. Space around the digits and a leading
    // plus are accepted.
    for (const Case& c : std::vector<Case>{{"", "", true},
                                           {" ", "\t", true},
                                           {"+", "", true},
                                           {"", ".0", false},
                                           {"", "e0", false},
                                           {"0x", "", false},
                                           {"", "abc", false},
                                           {"-", "", false}}) {
        // A new entry for each case, so the handle differs every time and the text has to be built
        // from it.
        int64_t h = faunex_global_data_store(42, "anna");
        std::string text = c.prefix + std::to_string(h) + c.suffix;
        SCOPED_TRACE(text);
        EXPECT_EQ(faunex_global_data_get_as<int>(text, "anna").has_value(), c.redeems);
        // A text that does not redeem leaves the entry in place.
        EXPECT_EQ(faunex_global_data_get(h, "anna").has_value(), !c.redeems);
    }
    EXPECT_FALSE(faunex_global_data_get("", "anna"));
    // Too large for 64 bits: this must fail, not wrap round to some other handle.
    EXPECT_FALSE(faunex_global_data_get("99999999999999999999999", "anna"));
}

TEST(HandleStore, EntryIsRedeemedOnlyByItsPlayer) {
    TestWorld w;
    int64_t h = faunex_global_data_store(7, "anna");
    // A wrong name fails without using up the entry, since the right player still redeems it two
    // lines on.
    EXPECT_FALSE(faunex_global_data_get(h, "bert"));
    EXPECT_FALSE(faunex_global_data_get(h, ""));
    EXPECT_EQ(faunex_global_data_get_as<int>(std::to_string(h), "anna"), 7);
}

TEST(HandleStore, EntriesExpireSixHundredSecondsAfterStoring) {
    TestWorld w;
    w.server().clock().set_game_time(100);
    int64_t kept = faunex_global_data_store(1, "anna");
    int64_t lost = faunex_global_data_store(2, "anna");
    // Stored at 100, the entries are 599.5 s old here and still redeemable. At 700 they are
    // exactly 600 s old, and that is already too late.
    w.server().clock().set_game_time(699.5);
    EXPECT_EQ(faunex_global_data_get_as<int>(std::to_string(kept), "anna"), 1);
    w.server().clock().set_game_time(700);
    EXPECT_EQ(faunex_global_data_store(3, "anna"), 2);  // storing sweeps; handles are never reused
    EXPECT_FALSE(faunex_global_data_get(lost, "anna"));
}

TEST(HandleStore, EntriesOfAPlayerWhoLeavesAreForgotten) {
    TestWorld w;
    w.player("anna", Vec3{0, 0, 0});
    w.player("bert", Vec3{0, 0, 0});
    int64_t of_anna = faunex_global_data_store(1, "anna");
    int64_t of_bert = faunex_global_data_store(2, "bert");
    w.server().leave_player("anna");
    // The same name joins again, so a name match alone would find the entry if leaving had not
    // dropped it.
    w.player("anna", Vec3{0, 0, 0});
    EXPECT_FALSE(faunex_global_data_get(of_anna, "anna"));
    EXPECT_EQ(faunex_global_data_get_as<int>(std::to_string(of_bert), "bert"), 2);
}

TEST(HandleStore, StoringNothingUsesUpAHandleThatRedeemsAsNothing) {
    TestWorld w;
    EXPECT_EQ(faunex_global_data_store(std::any(), "anna"), 0);
    EXPECT_EQ(faunex_global_data_store(5, "anna"), 1);
    // The first call finds an empty value and the second finds no entry; a caller cannot tell them
    // apart.
    EXPECT_FALSE(faunex_global_data_get(0, "anna"));
    EXPECT_FALSE(faunex_global_data_get(0, "anna"));
    // A value of another type than asked for gives nothing as well.
    EXPECT_FALSE(faunex_global_data_get_as<std::string>("1", "anna"));
}
