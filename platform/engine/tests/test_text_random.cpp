/*
 * Exercises the number parsing and formatting, the text helpers and the Random draws of the
 * platform library. Most tests walk a table of inputs and expected results and print the failing
 * input. The Random tests either queue known draws with script(), so that a result can be worked
 * out by hand and scripted_left() shows how many draws it took, or run a fixed seed many times and
 * compare the average or counts with theory. A seeded run repeats exactly, so its tolerances are
 * met or missed the same way each time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/random.hpp"
#include "platform/text.hpp"

using namespace platform;

namespace {

// ---- numbers ----------------------------------------------------------------------------

TEST(ParseNumber, AcceptsFiniteDecimals) {
    // The comparison is exact, so the largest double and the smallest subnormal must be read
    // without losing a bit. Spaces and tabs around the number are dropped.
    const std::pair<const char*, double> cases[] = {
        {"0", 0},         {" 1.5 ", 1.5},     {"\t-2\t", -2},  {"+3", 3},       {"1e3", 1000},
        {"1E-2", 0.01},   {"2.5e+1", 25},     {".5", 0.5},     {"5.", 5},       {"-.25", -0.25},
        {"007", 7},       {"0.1", 0.1},       {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_number(text), want) << text;
    // -0 == 0 holds for doubles, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(*parse_number("-0")));
}

TEST(ParseNumber, RefusesEverythingElse) {
    // Out of range counts as bad in both directions: 1e999 would overflow and 1e-400 would round
    // to zero. A newline is refused although spaces and tabs are dropped. The no-break space
    // literal is split so that the 1 does not join the hex escape.
    const char* bad[] = {"",      " ",     ".",    "-",        "+",     "-.",    "1e",     "1e+",   "e5",
                         "0x10",  "0X1p3", "inf",  "-inf",     "+inf",  "nan",   "NaN",    "infinity",
                         "1e999", "-1e999", "1e-400", "1.5x",  "1 2",   "--1",   "+-1",    "-+1",   "1,5",
                         "1..2",  "\n1",   "1\n",  "\xc2\xa0" "1"};
    for (const char* text : bad) EXPECT_FALSE(parse_number(text)) << text;
}

TEST(ParseInteger, WholeNumbersWithinInt64) {
    const std::pair<const char*, int64_t> cases[] = {
        {"42", 42}, {" -7 ", -7}, {"+0", 0}, {"0012", 12},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_integer(text), want) << text;
    // 1.0 and 1e3 are whole in value but still refused: only a sign and digits count. The two long
    // numbers lie one past each end of int64_t.
    const char* bad[] = {"", "-", "+", "1.0", "1e3", "1.", "9223372036854775808", "-9223372036854775809",
                         "0x1", "12a", "+-1", "-+1", "1 2", "inf"};
    for (const char* text : bad) EXPECT_FALSE(parse_integer(text)) << text;
}

TEST(FormatNumber, FourteenSignificantDigits) {
    // 123456789012345 has 15 digits, one too many, so it switches to exponent form and loses its
    // last digit. On the small side 0.0001 stays plain and 1e-5 does not. The last input is the
    // next double above 2 and prints as 2.
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {-2, "-2"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.33333333333333"},
        {-0.0, "-0"},  // as %.14g writes it
        {12345678901234, "12345678901234"},
        {123456789012345, "1.2345678901234e+14"},
        {1e20, "1e+20"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {2.0000000000000004, "2"},
    };
    for (const auto& [n, want] : cases) EXPECT_EQ(format_number(n), want) << want;
}

// ---- text helpers -----------------------------------------------------------------------

TEST(Text, FixedWidthCutsOrPadsOnTheRight) {
    EXPECT_EQ(fixed_width("ab", 5), "ab   ");
    EXPECT_EQ(fixed_width("abcdef", 3), "abc");
    EXPECT_EQ(fixed_width("abc", 3), "abc");
    EXPECT_EQ(fixed_width("abc", 0), "");
    EXPECT_EQ(fixed_width("", 2), "  ");
}

TEST(Text, TrimSplitAndAffixes) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    // Empty pieces are kept by default, so three commas give four pieces and an empty text gives
    // one empty piece. Passing false drops them, which can leave no pieces at all.
    EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("a,,b,", ',', false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
    EXPECT_TRUE(split("", ',', false).empty());
    EXPECT_TRUE(starts_with("faunex:wolf", "faunex:"));
    // A text shorter than the affix has to give false, not a read outside the text.
    EXPECT_FALSE(starts_with("fa", "faunex:"));
    EXPECT_TRUE(ends_with("wolf__default", "__default"));
    EXPECT_FALSE(ends_with("t", "__default"));
}

TEST(Text, Printpos) {
    EXPECT_EQ(printpos(Vec3{1, 2.5, -3}), "(1,2.5,-3)");
    EXPECT_EQ(printpos(Vec3{1.0 / 3, 0, 1e20}), "(0.33333333333333,0,1e+20)");
    // A missing position gives an empty string, while a single missing coordinate below keeps its
    // place as " ? ".
    EXPECT_EQ(printpos(std::optional<Vec3>()), "");
    EXPECT_EQ(printpos(std::optional<Vec3>(Vec3{0, 0, 0})), "(0,0,0)");
    EXPECT_EQ(printpos(1, std::nullopt, 3), "(1, ? ,3)");
    EXPECT_EQ(printpos(std::nullopt, std::nullopt, std::nullopt), "( ? , ? , ? )");
}

// ---- random -----------------------------------------------------------------------------

TEST(Text, EscapeTextLeavesNothingThatSteersATerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, with \\ and \"quotes\"", "plain text, with \\ and \"quotes\""},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x1b[2J\x1b]0;title\x07\x7f", "\\x1b[2J\\x1b]0;title\\x07\\x7f"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x91", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x91"},
        {"csi \xc2\x9b" "31m and \xc2\x85", "csi \\u009b31m and \\u0085"},  // C1 controls as UTF-8
        {"lone \x9b, cut \xe2\x82, overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "lone \\x9b, cut \\xe2\\x82, overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(escape_text(in), out) << in;
    // With true, newline and tab stay as they are but a carriage return is still escaped.
    EXPECT_EQ(escape_text("two\nlines\tand\r", true), "two\nlines\tand\\r");
}

TEST(Random, DeterministicForASeedAndScriptedValuesComeFirst) {
    Random a(42), b(42), c(43);
    std::vector<double> va, vb, vc;
    for (int i = 0; i < 100; ++i) {
        va.push_back(a.uniform());
        vb.push_back(b.uniform());
        vc.push_back(c.uniform());
    }
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vc);

    Random s(42);
    s.script({0.25, 0.75});
    EXPECT_EQ(s.scripted_left(), 2u);
    EXPECT_EQ(s.uniform(), 0.25);
    EXPECT_EQ(s.uniform(), 0.75);
    EXPECT_EQ(s.uniform(), va[0]);  // scripting does not advance the generator

    // Seeding again is needed because s has already drawn va[0]. The queued 0.5 must then be gone,
    // or it would come out first.
    s.seed(42);
    s.script_value(0.5);
    s.clear_script();
    EXPECT_EQ(s.uniform(), va[0]);
}

TEST(Random, UniformStaysInUnitInterval) {
    Random r(1);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        double u = r.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
    }
    // The standard error here is about 0.289 / sqrt(100000) = 0.0009, so 0.01 leaves wide room.
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

TEST(Random, IntegerFromScriptedDraws) {
    struct Case {
        double u;
        int64_t lo, hi, want;
    };
    // The results follow lo + floor(u * (hi - lo + 1)), kept within lo..hi: 0.5 over 1..6 gives 1
    // + 3 = 4, and 0.7 over -3..-1 gives -3 + 2 = -1. The full int64_t range has 2^64 values, a
    // count that does not fit in int64_t itself.
    const Case cases[] = {
        {0.0, 1, 6, 1},  {0.5, 1, 6, 4},  {0.9999999, 1, 6, 6}, {1.0, 1, 6, 6},    // clamped to hi
        {0.3, -3, -1, -3}, {0.7, -3, -1, -1}, {0.5, 5, 5, 5},    {0.5, 9, 2, 9},    // hi < lo gives lo
        {-0.5, 1, 6, 1},
        {0.0, INT64_MIN, INT64_MAX, INT64_MIN}, {0.5, INT64_MIN, INT64_MAX, 0}, {1.0, INT64_MIN, INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases) {
        Random r;
        r.script({c.u, 0.123});
        EXPECT_EQ(r.integer(c.lo, c.hi), c.want) << c.u << " " << c.lo << ".." << c.hi;
        EXPECT_EQ(r.scripted_left(), 1u);  // exactly one draw, whatever the range
    }

    Random r(3);
    std::vector<int> seen(6);
    for (int i = 0; i < 6000; ++i) {
        int64_t n = r.integer(1, 6);
        ASSERT_TRUE(n >= 1 && n <= 6);
        // The ASSERT above leaves the test on a bad n, so this index stays within the six
        // counters.
        ++seen[size_t(n - 1)];
    }
    // Each count has a standard deviation of about 29, so 150 is roughly five of them.
    for (int count : seen) EXPECT_NEAR(count, 1000, 150);
}

TEST(Random, NormalBoxMuller) {
    Random r;
    // With u1 = exp(-0.5) the radius sqrt(-2 ln u1) is 1. The angle 2 pi u2 then has cosine 1 for
    // u2 = 0 and -1 for 0.5, which gives 160 + 10 and 160 - 10.
    r.script({std::exp(-0.5), 0.0, std::exp(-0.5), 0.5});
    EXPECT_NEAR(r.normal(160, 10), 170, 1e-9);
    EXPECT_NEAR(r.normal(160, 10), 150, 1e-9);

    r.script({0.0, 0.0, 1.0, 0.3});  // log(0) guarded; u1 = 1 gives the mean
    EXPECT_TRUE(std::isfinite(r.normal(0, 1)));
    EXPECT_NEAR(r.normal(5, 2), 5, 1e-12);
    // Two calls used up four values, so each call takes two draws and keeps nothing for the next
    // one.
    EXPECT_EQ(r.scripted_left(), 0u);

    Random g(11);
    double sum = 0, sq = 0;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        double x = g.normal(160, 160.0 / 6);
        sum += x;
        sq += x * x;
    }
    double mean = sum / n;
    EXPECT_NEAR(mean, 160, 0.5);
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 160.0 / 6, 0.5);
}

TEST(Random, PoissonCumulativeSum) {
    // Mean 1: cumulative 0.3679, 0.7358, 0.9197, 0.9810 ...
    struct Case {
        double u, mean;
        int64_t max, want;
    };
    // The result is the first count whose cumulative sum exceeds u: 0.8 lies between 0.7358 and
    // 0.9197, so it gives 2. A mean of zero or less gives 0. With mean 1e6 the sum stays at zero,
    // so even u = 0 runs on to max.
    const Case cases[] = {
        {0.0, 1, 5, 0},   {0.3, 1, 5, 0},   {0.5, 1, 5, 1},  {0.8, 1, 5, 2},  {0.95, 1, 5, 3},
        {0.95, 1, 2, 2},  // the rest of the mass folded into max
        {0.999999, 1, 3, 3}, {0.5, 0, 5, 0},  {0.5, -2, 5, 0}, {0.5, 1, 0, 0},
        {0.0, 1e6, 7, 7},  // e^-mean underflows
    };
    for (const Case& c : cases) {
        Random r;
        r.script({c.u, 0.123});
        EXPECT_EQ(r.poisson(c.mean, c.max), c.want) << c.u << " mean " << c.mean << " max " << c.max;
        EXPECT_EQ(r.scripted_left(), 1u);
    }

    Random g(5);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        int64_t k = g.poisson(3, 100);
        ASSERT_TRUE(k >= 0 && k <= 100);
        sum += double(k);
    }
    // The cap of 100 is so far above the mean of 3 that it does not shift the average.
    EXPECT_NEAR(sum / 20000, 3, 0.05);
}

}  // namespace
