/*
 * Checks the Table and Value containers, the text form that serialize() writes and deserialize()
 * reads, and the indented output of dump(). A Table keeps keys 1..n in an array and other keys in
 * an ordered map, and this split decides both equality and the order of the written text. The
 * serializer tests send values to text and back, then feed in malformed, oversized and randomly
 * damaged text. One test also passes serialized text through a copy of the settings file layout,
 * which explains why braces and commas inside strings are written as escapes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "platform/serialize.hpp"
#include "platform/value.hpp"
#include "platform/vec.hpp"

using namespace platform;

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of Value.
// Failed comparisons then show the value as dump() text.
static void PrintTo(const Value& v, std::ostream* os) { *os << dump(v); }
}  // namespace platform

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The innermost {1} counts as the first level: nested(1) is {1} and nested(3) is {{{1}}}. A depth
// below 1 still gives one level.
Value nested(int depth) {
    Value v = Table::list({1});
    for (int i = 1; i < depth; ++i) v = Table::list({v});
    return v;
}

// ---- Table and Value --------------------------------------------------------------------

TEST(Table, WholeKeysGrowTheArrayAndPullFollowingKeys) {
    // Keys 3 and 2 wait in fields because the array has no element 1 yet, and size() counts the
    // array alone. Setting 1 starts the array, which then takes over 2 and 3.
    Table t;
    t.set(3, "c");
    t.set(2, "b");
    EXPECT_EQ(t.size(), 0u);
    t.set(1, "a");
    EXPECT_EQ(t.array, (std::vector<Value>{"a", "b", "c"}));
    EXPECT_TRUE(t.fields.empty());

    // Key 5 does not follow on from size 3, so it waits in fields until push() fills 4.
    t.set(5, "e");
    t.push("d");  // pulls 5 as well
    EXPECT_EQ(t.size(), 5u);
    EXPECT_TRUE(t.fields.empty());
    t.push(Value());  // a nil is not stored
    EXPECT_EQ(t.size(), 5u);
}

TEST(Table, OtherNumberKeysAndStringsGoToFieldsInOrder) {
    Table t;
    for (Key k : {Key("b"), Key(2.5), Key("a"), Key(0), Key(-1), Key(1e300), Key("")}) t.set(k, true);
    t.set(Key(nan), 1);  // cannot be ordered or written: ignored
    t.set(Key(-inf), 1);
    EXPECT_EQ(t.size(), 0u);
    std::vector<Key> order;
    for (const auto& [k, v] : t.fields) order.push_back(k);
    // Numbers sort before strings, each in ascending order, whatever the order of insertion. The
    // written text relies on this to come out the same for equal tables. 0 and -1 are whole
    // numbers but lie outside 1..n, so they stay in fields.
    EXPECT_EQ(order, (std::vector<Key>{-1, 0, 2.5, 1e300, "", "a", "b"}));
    EXPECT_EQ(t.get(2.5), Value(true));
    EXPECT_TRUE(t.has("a"));
    EXPECT_FALSE(t.has("c"));
}

TEST(Table, SettingNilRemoves) {
    Table t = Table::list({"a", "b", "c", "d"});
    t.set("k", 1);
    t.set("k", Value());
    EXPECT_FALSE(t.has("k"));

    t.set(4, Value());  // the last element
    EXPECT_EQ(t.size(), 3u);

    // The array may not hold a gap, so "c" goes to fields under its old key 3 and only "a"
    // remains.
    t.set(2, Value());  // inside the array: the tail moves to the keyed part
    EXPECT_EQ(t.array, (std::vector<Value>{"a"}));
    EXPECT_EQ(t.get(3), Value("c"));
    EXPECT_TRUE(t.get(2).is_nil());
    t.set(2, "B");  // filling the hole joins them again
    EXPECT_EQ(t.array, (std::vector<Value>{"a", "B", "c"}));
    EXPECT_TRUE(t.fields.empty());

    // The array ends before the first nil, so the 3 behind it is not counted.
    EXPECT_EQ(Table::list({1, Value(), 3}).size(), 1u);
}

TEST(Value, CopiesAreDeepAndEqualityIsDeep) {
    Value a = Table{{"inner", Table{{"n", 1}}}, {"s", "x"}};
    Value b = a;
    EXPECT_EQ(a, b);
    // This changes a table two levels down in b. The copy in a must keep its 1, so the inner table
    // cannot be shared.
    b.get_table()->fields.at("inner").get_table()->set("n", 2);
    EXPECT_EQ(a["inner"]["n"], Value(1));
    EXPECT_NE(a, b);

    Value c;
    c = a;
    EXPECT_EQ(c, a);
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(false), Value());
    // Numbers compare as doubles do: the two zeros are equal and a NaN differs from itself.
    // Equality therefore cannot show a lost minus sign on zero.
    EXPECT_EQ(Value(0.0), Value(-0.0));
    EXPECT_NE(Value(nan), Value(nan));
}

TEST(Value, TypedReads) {
    // The get_ calls give an empty result on a type mismatch and the as_ calls give the fallback.
    // Nothing is converted: the number 2 read as a string gives "none", not "2".
    Value t = Table{{"n", 2}, {"s", "x"}, {"b", false}};
    EXPECT_EQ(t["n"].get_number(), 2);
    EXPECT_FALSE(t["s"].get_number());
    EXPECT_EQ(t["s"].as_number(7), 7);
    EXPECT_EQ(t["n"].as_string("none"), "none");
    EXPECT_EQ(*t["s"].get_string(), "x");
    EXPECT_FALSE(t["b"].truthy());
    EXPECT_TRUE(t["missing"].is_nil());
    EXPECT_FALSE(t["missing"].truthy());
    // Zero counts as true, as in Lua, unlike in C++.
    EXPECT_TRUE(Value(0).truthy());
    // Indexing something that is not a table gives nil, so a chain of lookups needs no check at
    // each step.
    EXPECT_TRUE(Value("x")["field"].is_nil());
    EXPECT_EQ(Value(Table::list({"a"}))[1], Value("a"));
    EXPECT_TRUE(Value(Table::list({"a"}))[2].is_nil());
}

TEST(Value, Positions) {
    EXPECT_EQ(value_pos(pos_value({1, -2.5, 3})), (Vec3{1, -2.5, 3}));
    // A position needs x, y and z, each a finite number. The string "2" is not converted, and a
    // plain list does not match because its keys are 1, 2 and 3.
    const Value bad[] = {
        Value(),
        Value("1,2,3"),
        Table{{"x", 1}, {"y", 2}},
        Table{{"x", 1}, {"y", "2"}, {"z", 3}},
        Table{{"x", 1}, {"y", nan}, {"z", 3}},
        Table{{"x", 1}, {"y", 2}, {"z", -inf}},
        Table::list({1, 2, 3}),
    };
    for (const Value& v : bad) EXPECT_FALSE(value_pos(v)) << dump(v);
}

// ---- serializer -------------------------------------------------------------------------

std::string all_bytes() {
    std::string s;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) s += char(c);
    return s;
}

TEST(Serialize, RoundTripsExactly) {
    // Key 4 leaves a gap at 3, so this table has both an array and keyed parts, with 0 among the
    // latter.
    Table holes = Table::list({1, 2});
    holes.set(4, 4);
    holes.set(0, "zero");
    Table keys;
    // These strings would read as literals, reserved words or syntax if written bare, apart from
    // _ok1, which is a plain name.
    for (const char* k : {"true", "nil", "end", "with space", "", "_ok1", "1abc", "a,b", "{"}) keys.set(k, k);
    for (double k : {-0.5, 2.5, 1e300, -1e-300, 5e-324}) keys.set(k, k);

    const Value cases[] = {
        Value(), true, false, 0, 1, -1, 0.1, 1.0 / 3, -123456789.125, 9007199254740993.0,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), 1e20, 1e-7,
        "", "plain", "quote\" back\\ nl\n cr\r tab\t {a, b} \x01\x1f\x7f \xc3\xa9", all_bytes(),
        Table{}, Table::list({Table{}, Table{}}), holes, keys,
        Table{{"list", Table::list({"a", Table{{"b", Table::list({true, false})}}})}, {"n", -2}},
        nested(SerializeLimits{}.max_depth),
    };
    for (const Value& v : cases) {
        std::string text = serialize(v);
        auto back = deserialize(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, v) << text;
        // Writing the result again must give the same text, so reading may not change the order or
        // the form of anything.
        EXPECT_EQ(serialize(*back), text);
    }

    // Zero needs its own check, since -0.0 would pass the equality above even if the sign were
    // lost.
    auto zero = deserialize(serialize(-0.0));
    ASSERT_TRUE(zero && zero->is_number());
    EXPECT_TRUE(std::signbit(*zero->get_number()));
}

TEST(Serialize, TextForm) {
    Table t = Table::list({1, "a"});
    t.set("x", 2);
    t.set("two words", 3);
    t.set(2.5, true);
    t.set("end", Table{});
    // Array items come first without keys, then the fields in key order. A key that is a plain
    // name is written bare; "end" is a reserved word and so needs brackets and quotes.
    EXPECT_EQ(serialize(t), R"({1,"a",[2.5]=true,["end"]={},["two words"]=3,x=2})");
    // Comma and braces become the decimal escapes \044, \123 and \125. Always using three digits
    // keeps a digit that follows from being read as part of the escape.
    EXPECT_EQ(serialize(Value("a,{b}\n\"\\")), R"("a\044\123b\125\n\"\\")");
    EXPECT_EQ(serialize(1e20), "1e+20");
    EXPECT_EQ(serialize(0.5), "0.5");
    EXPECT_EQ(serialize(-0.0), "-0");
}

TEST(Serialize, StringsHoldNoLayoutOrControlCharacters) {
    std::string text = serialize(all_bytes());
    std::string inner = text.substr(1, text.size() - 2);
    for (char c : inner) {
        // char may be signed, and bytes from 0x80 up would then be negative and fail the test
        // against 0x20.
        unsigned char u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7f && c != '{' && c != '}' && c != ',') << int(u);
    }
}

TEST(Serialize, NonFiniteNumbersAreWrittenAsNil) {
    EXPECT_EQ(serialize(nan), "nil");
    EXPECT_EQ(serialize(inf), "nil");
    Table t{{"x", -inf}, {"y", 1}};
    // A NaN is a number, not nil, so push() does store it and it takes the first place in the
    // array. Once written as nil it is dropped on reading, as is x, and only y survives.
    t.push(nan);
    EXPECT_EQ(serialize(t), "{nil,x=nil,y=1}");
    EXPECT_EQ(deserialize(serialize(t)), Value(Table{{"y", 1}}));
}

TEST(Deserialize, IgnoresBlanksBetweenTokens) {
    // A comma before the closing brace is allowed, and [7]=nil is accepted but stores nothing.
    auto v = deserialize(" {\n\t1 ,  \"two\",\r\n x = { } , [ \"k k\" ] = -3.5e2 , [ 7 ]\t=\tnil , } \n");
    ASSERT_TRUE(v);
    Table want = Table::list({1, "two"});
    want.set("x", Table{});
    want.set("k k", -350);
    EXPECT_EQ(*v, Value(want));
}

TEST(Deserialize, ReadsEscapesAndNormalisesKeys) {
    // Digits after a backslash are decimal, so \65 and \066 are A and B, while \x43 is hexadecimal
    // and gives C. The length 12 is given because the string holds a nul.
    EXPECT_EQ(deserialize(R"("\65\066\x43\t\n\r\"\\\'\0z\255")"), Value(std::string("ABC\t\n\r\"\\'\0z\xff", 12)));
    // Keyed and positional items build the same table as Table::set would.
    EXPECT_EQ(deserialize(R"({[2]="b","a",[3]="c"})"), Value(Table::list({"a", "b", "c"})));
    // The nil still uses up position 1, so "b" gets key 2. With no element 1 the array stays empty
    // and "b" is the one entry in fields.
    EXPECT_EQ(deserialize(R"({nil,"b"})")->get_table()->fields.size(), 1u);
    EXPECT_EQ(deserialize("nil"), Value());
    EXPECT_EQ(deserialize("+1.5"), Value(1.5));
}

TEST(Deserialize, RefusesAnythingElse) {
    // The reader takes data only: no calls, arithmetic, variables or comments, though some of
    // these are valid Lua. Keys must be strings or finite numbers, \256 is past the largest byte,
    // and a raw newline or tab inside a string is refused because the writer escapes both.
    const char* bad[] = {
        "", "  ", "{", "}", "{1,,2}", "{,}", "{1 2}", "1 2", "nil nil", "{1}junk", "\"a\"\"b\"",
        R"("abc)", R"("a\q")", R"("\256")", R"("\x4")", R"("\x4g")", "\"a\nb\"", "\"a\tb\"", R"("\)",
        "inf", "-inf", "nan", "NaN", "0x10", "1e999", "-1e999", "1e", ".", "-", "1.5.2", "1-2", "--1",
        "{[nil]=1}", "{[{}]=1}", "{[true]=1}", "{[1e999]=1}", "{[1]}", "{[1]=}", "{x}", "{true=1}",
        "{end=1}", "{x=}", "{=1}", "{x==1}", "{[\"a\"]1}", "{1;2}", "return 1", "os.exit()",
        "function() end", "{x=1+1}", "{x=y}", "'single'", "[[long]]", "--comment\n1",
    };
    for (const char* text : bad) EXPECT_FALSE(deserialize(text)) << text;
}

TEST(Deserialize, DepthAndSizeLimits) {
    const int max = SerializeLimits{}.max_depth;
    EXPECT_TRUE(deserialize(std::string(size_t(max), '{') + std::string(size_t(max), '}')));
    EXPECT_FALSE(deserialize(std::string(size_t(max) + 1, '{') + std::string(size_t(max) + 1, '}')));
    EXPECT_FALSE(deserialize(serialize(nested(max + 1))));
    // The depth limit has to stop this early, since recursing once per brace could exhaust the
    // stack.
    EXPECT_FALSE(deserialize(std::string(1000000, '{')));

    SerializeLimits small;
    small.max_depth = 2;
    // The limit counts the whole text with its quotes: eight digits make 10 bytes and pass, nine
    // make 11 and fail.
    small.max_input = 10;
    EXPECT_TRUE(deserialize("{{}}", small));
    EXPECT_FALSE(deserialize("{{{}}}", small));
    EXPECT_TRUE(deserialize("\"12345678\"", small));
    EXPECT_FALSE(deserialize("\"123456789\"", small));

    // Each brace is written as a four-byte escape, so 3 MiB of data becomes about 12 MiB of text.
    // The default input limit has to allow for that growth.
    std::string huge = serialize(std::string(3 << 20, '{'));
    EXPECT_EQ(deserialize(huge)->get_string()->size(), size_t(3 << 20));
}

TEST(Deserialize, TruncatedAndMangledTextNeverCrashes) {
    Value v = Table{{"list", Table::list({"a,b", 1.5, Table{{"q", "\"}"}}})}, {"f", false}, {"e", Table{}}};
    const std::string text = serialize(v);
    // The outer table closes with the very last character, so every shorter prefix is incomplete,
    // the empty one included.
    for (size_t n = 0; n < text.size(); ++n) EXPECT_FALSE(deserialize(text.substr(0, n))) << text.substr(0, n);

    std::mt19937 gen(7);
    const std::string alphabet = "{}[]=,\"\\ \n0123456789.-+eExtruefalsnil";
    for (int round = 0; round < 3000; ++round) {
        std::string m = text;
        for (int k = 0; k < 3; ++k) {
            // The text is far longer than the few characters that can be erased, so the size is
            // not zero here. The fixed seed makes a failing round repeatable.
            size_t at = gen() % m.size();
            switch (gen() % 3) {
                case 0: m[at] = alphabet[gen() % alphabet.size()]; break;
                case 1: m.erase(at, 1); break;
                default: m.insert(at, 1, alphabet[gen() % alphabet.size()]); break;
            }
        }
        // Whatever is read must write and read back to itself.
        if (auto got = deserialize(m)) {
            EXPECT_EQ(deserialize(serialize(*got)), got) << m;
        }
    }
}

// The settings file layout: line breaks and indentation around every brace and comma,
// blanks after them dropped; reading removes every newline.
std::string settings_layout(std::string_view text) {
    // line_start means the output is at the start of a line. comma means the next comma was
    // already written together with its brace. non_blank means something visible has followed the
    // last brace or comma, so spaces are now kept.
    std::string out, prefix;
    bool line_start = false, comma = false, non_blank = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            if (!line_start) out += '\n';
            out += prefix + "{\n";
            prefix += "    ";
            line_start = true;
            non_blank = false;
        } else if (c == '}') {
            if (!line_start) out += '\n';
            // Stops at zero, so a stray closing brace does not wrap the unsigned size around to a
            // huge value.
            prefix.resize(prefix.size() >= 4 ? prefix.size() - 4 : 0);
            // A brace followed directly by a comma is written as one piece. The flag makes the
            // comma branch skip its own output on the next turn.
            if (i + 1 < text.size() && text[i + 1] == ',') {
                out += prefix + "},\n";
                comma = true;
            } else {
                out += prefix + "}\n";
            }
            non_blank = false;
            line_start = true;
        } else if (c == ',') {
            if (!comma) out += ",\n";
            comma = false;
            line_start = true;
            non_blank = false;
        } else if (c == ' ') {
            // The layout knows nothing of quotes. A raw "a, b" would be broken at its comma, lose
            // the space and gain indentation, which is why the serializer escapes commas and
            // braces. Leading spaces in a string survive because the opening quote comes first.
            if (non_blank) out += c;
        } else {
            if (line_start) out += prefix;
            out += c;
            line_start = false;
            non_blank = true;
        }
    }
    out += '\n';
    return out;
}

TEST(Serialize, StoredListSurvivesTheSettingsFileLayout) {
    const Value list = Table::list({"a, b", "{x}", "  lead", "trail  ", " , { } ,", "", "tab\there", "},{"});
    Table map;
    // The list is serialized twice, first here and then as a string within the map, so its quotes,
    // backslashes, braces and commas are escaped in the outer text.
    map.set("faunex_path_data", serialize(list));
    map.set("faunex_lifebar", true);
    map.set("nested", Table{{"deep", Table::list({"c ,d", 2})}, {"more", -1.5}});

    std::string file = settings_layout(serialize(map));
    EXPECT_EQ(file.substr(0, 2), "\n{");
    EXPECT_NE(file.find("},\n"), std::string::npos);
    // Only newlines go. The indentation stays, but it lies between tokens, where deserialize()
    // skips blanks.
    std::erase(file, '\n');

    auto read = deserialize(file);
    ASSERT_TRUE(read) << file;
    EXPECT_EQ(*read, Value(map));
    // The second read undoes the inner serialization, and even the strings made of braces, commas
    // and spaces must match.
    auto inner = deserialize(*(*read)["faunex_path_data"].get_string());
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, list);
}

TEST(Dump, ReadableAndDeterministic) {
    Table t = Table::list({"a", Table{}});
    t.set("name", "x \"y\"\n");
    t.set("two words", 1.0 / 3);
    t.set(2.5, Table{{"ok", true}});
    // Items follow the same order as in serialize(), with a trailing comma after each. Numbers are
    // cut to 14 digits, so 1/3 does not read back exactly as it does from serialize().
    EXPECT_EQ(dump(t),
              "{\n"
              "  \"a\",\n"
              "  {},\n"
              "  [2.5] = {\n"
              "    ok = true,\n"
              "  },\n"
              "  name = \"x \\\"y\\\"\\n\",\n"
              "  [\"two words\"] = 0.33333333333333,\n"
              "}");
    EXPECT_EQ(dump(Value()), "nil");
    // Braces and commas stay raw here, so this text would not survive the settings layout.
    EXPECT_EQ(dump("a,{b}"), "\"a,{b}\"");
    EXPECT_EQ(dump(3), "3");
}

}  // namespace
