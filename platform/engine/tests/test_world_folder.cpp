// The world folder: one server at a time, world.conf that must match the stored land, the
// bounds of every setting, and files replaced whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "platform/files.hpp"
#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

std::string read_file(const std::filesystem::path& p) {
    // Binary mode keeps every byte, which the comparisons of whole files rely on. A file that
    // cannot be opened reads as an empty string, so tests check separately whether a file exists
    // where that matters.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement, before a server opens it. Earlier content is replaced.
void write_file(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Options as the server gives them: world.conf alone says what the world is.
ServerOptions plain_options(const TempDir& dir) {
    ServerOptions o;
    o.world_dir = dir.path();
    o.packages = {&test_nodes_package()};
    o.log_to_stderr = false;
    return o;
}

// Opens the world and expects a WorldError whose message holds every part.
void expect_refused(const ServerOptions& o, const std::vector<std::string>& parts) {
    try {
        // The constructor itself must throw. An exception of another type is not caught here and
        // fails the test through the framework.
        Server s(o);
        ADD_FAILURE() << "the world opened";
    } catch (const WorldError& e) {
        for (auto& part : parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

// A flat world with stored blocks.
void make_world(const TempDir& dir) {
    WorldSpec spec = test_spec("flat");
    spec.world_dir = dir.path();
    // The world closes when the function returns, which stores the blocks and frees the folder for
    // the server the caller opens next.
    TestWorld w(spec);
    w.area({0, 0, 0}, {15, 15, 15});
}

}  // namespace

TEST(WorldFolder, ASecondServerOnTheSameWorldIsRefusedNamingIt) {
    TempDir dir;
    WorldSpec spec = test_spec();
    spec.world_dir = dir.path();
    {
        TestWorld first(spec);
        // Both servers live in one process, so the refusal must work there too, and the process id
        // in the message is the test's own.
        expect_refused(options_for(spec), {"world " + dir.path().string() + " is in use by another server",
                                           "(process " + std::to_string(getpid()) + ")"});
    }
    // Once the first has closed the world, it opens again.
    TestWorld again(spec);
}

TEST(WorldFolder, TheLockOfAKilledServerDoesNotBlockTheNextStart) {
    TempDir dir;
    WorldSpec spec = test_spec();
    spec.world_dir = dir.path();
    pid_t pid = fork_child([&] {
        TestWorld w(spec);
        // SIGKILL cannot be caught, so no destructor runs and the child leaves its world open with
        // the lock file behind.
        std::raise(SIGKILL);
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // Makes sure the child died by the signal; had it ended normally, the world would have been
    // closed in order and the test would show nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "world.lock"));
    // The lock file still exists, yet this must open: a leftover file alone does not count as a
    // server in use. A refusal would throw and fail the test.
    TestWorld w(spec);
}

TEST(WorldFolder, AWorldConfWithoutTheLandsKeysBesideStoredBlocksIsRefusedAndKept) {
    struct Case {
        const char* name;
        // An empty string and no value are different cases: the first writes a file of zero bytes,
        // the second leaves the file out, and each has its own message.
        std::optional<std::string> conf;  // nothing: no world.conf at all
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "world.conf: the key mg_name is missing, but map.sqlite holds a world"},
        {"cut after the generator", "mg_name = flat\n", "world.conf: the key seed is missing"},
        {"cut inside a line", "mg_name = flat\nse", "world.conf:2: expected 'key = value'"},
        {"missing", std::nullopt, "world.conf is missing, but map.sqlite beside it holds a world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The blocks must be stored before world.conf is replaced, because it is the land in
        // map.sqlite that turns a missing key into a refusal.
        make_world(dir);
        std::filesystem::remove(dir.path() / "world.conf");
        if (c.conf) write_file(dir.path() / "world.conf", *c.conf);
        expect_refused(plain_options(dir), {c.message});
        // Nothing was written in its place.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "world.conf"), bool(c.conf));
        if (c.conf) {
            EXPECT_EQ(read_file(dir.path() / "world.conf"), *c.conf);
        }
    }
    // A map without blocks is a new world: it gets the defaults.
    TempDir dir;
    write_file(dir.path() / "world.conf", "");
    { Server s(plain_options(dir)); }
    std::string conf = read_file(dir.path() / "world.conf");
    // The generator is compared with its default value, the seed just for being written, as its
    // value is not fixed here.
    EXPECT_NE(conf.find("mg_name = classic\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("seed = "), std::string::npos) << conf;
}

TEST(WorldFolder, EverySettingOutsideItsRangeIsRefusedWithKeyValueAndRange) {
    struct Case {
        const char* key;
        const char* value;
        const char* range;
    };
    // The values sit just outside a range, far outside it, or do not parse at all.
    // 9223372036854775808 is one more than the largest signed 64-bit number, and 3000000000 is too
    // large for 32 bits, so a value cut down before its check would be noticed.
    const Case refused[] = {
        {"mg_name", "mountains", "one of classic, flat, empty"},
        {"seed", "twelve", "a whole number from -9223372036854775808 to 9223372036854775807"},
        {"seed", "9223372036854775808", "a whole number from"},
        {"time_speed", "-1", "a number from 0 to 86400"},
        {"time_speed", "1e300", "a number from 0 to 86400"},
        {"step_length", "1e-300", "a number from 0.01 to 1"},
        {"step_length", "2", "a number from 0.01 to 1"},
        {"save_interval", "0", "a number from 1 to 3600"},
        {"active_block_range", "100000", "a whole number from 1 to 4"},
        {"active_block_range", "3000000000", "a whole number from 1 to 4"},
        {"active_block_range", "2.5", "a whole number from 1 to 4"},
        {"creative_mode", "maybe", "true or false"},
        {"singleplayer", "", "true or false"},
        {"load_package_fire", "on", "true or false"},
        {"static_spawnpoint", "1,2", "x,y,z with each coordinate from -30911 to 30911"},
        {"static_spawnpoint", "0,1e9,0", "x,y,z with each coordinate from -30911 to 30911"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        TempDir dir;
        // The first two lines are valid, so the last one is the sole reason to refuse. For mg_name
        // and seed the key then appears twice, and the message must quote the later value.
        std::string conf = "mg_name = flat\nseed = 1\n" + std::string(c.key) + " = " + c.value + "\n";
        write_file(dir.path() / "world.conf", conf);
        expect_refused(plain_options(dir), {std::string("world.conf: ") + c.key + " = " + c.value + " is refused",
                                            c.range});
        EXPECT_EQ(read_file(dir.path() / "world.conf"), conf);
        // No map file may appear, so the settings have to be checked before the map is created.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "map.sqlite"));
    }
    // The ends of every range are accepted and used.
    TempDir dir;
    write_file(dir.path() / "world.conf",
               "mg_name = empty\nseed = -9223372036854775808\ntime_speed = 0\nstep_length = 0.01\n"
               "save_interval = 3600\nactive_block_range = 4\ncreative_mode = yes\nsingleplayer = 0\n"
               "static_spawnpoint = -30911,30911,0\n");
    Server s(plain_options(dir));
    EXPECT_EQ(step_length(), 0.01);
    // The seed is stored signed and read unsigned: -9223372036854775808 is -2^63, which has the
    // same 64 bits as 2^63.
    EXPECT_EQ(map_seed(), uint64_t(1) << 63);
    EXPECT_TRUE(setting_bool("creative_mode"));
    EXPECT_FALSE(is_singleplayer());
    // The first join places the player at the configured spawn point, which shows that both ends
    // of the coordinate range are used unchanged.
    EXPECT_EQ(s.join_player("ann").get_pos(), (Vec3{-30911, 30911, 0}));
}

TEST(WorldFolder, AReplacedFileIsWholeOrUntouched) {
    TempDir dir;
    auto file = dir.path() / "f.conf";
    // An empty string means success and anything else is the error text. The second call replaces
    // an existing file, and the temporary file must be gone afterwards.
    EXPECT_EQ(replace_file(file, "first\n"), "");
    EXPECT_EQ(replace_file(file, "second\n"), "");
    EXPECT_EQ(read_file(file), "second\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "f.conf.tmp"));
    // A folder in the temporary file's place: the write fails, the old file stays.
    std::filesystem::create_directory(dir.path() / "f.conf.tmp");
    EXPECT_NE(replace_file(file, "third\n"), "");
    EXPECT_EQ(read_file(file), "second\n");
    EXPECT_NE(replace_file(dir.path() / "no folder" / "g.conf", "x"), "");
}

// Every level reaches debug.log as "<local time>: <LEVEL>: <text>", the text escaped as the
// capture holds it, whether the capture records or not.
TEST(WorldFolder, DebugLogHoldsEveryLineEscapedWithItsTimeAndLevel) {
    TempDir dir;
    WorldSpec spec = test_spec();
    spec.world_dir = dir.path();
    struct line_case {
        LogLevel level;
        const char* tag;
        std::string text;
    };
    // The texts cover line breaks, a tab, an escape sequence, the two-byte form of a control
    // character, a line of over 300 bytes and an empty text. The first one occurs nowhere earlier
    // in the log, because the search below uses it to find the start.
    const line_case lines[] = {
        {LogLevel::error, "ERROR", "the first line of the test"},
        {LogLevel::action, "ACTION", "an action at 1,-2,3"},
        {LogLevel::info, "INFO", "two\nlines\tand \x1b[2J csi \xc2\x9b end\r"},
        {LogLevel::verbose, "VERBOSE", std::string(300, 'v') + "\x07"},
        {LogLevel::info, "INFO", ""},
    };
    {
        TestWorld w(spec);
        for (bool capture : {true, false}) {
            w.server().enable_capture(capture);
            for (const line_case& l : lines) log(l.level, l.text);
        }
        const auto& captured = w.server().capture().log;
        ASSERT_GE(captured.size(), std::size(lines));
        for (size_t i = 0; i < std::size(lines); ++i) {
            // Compares the last five entries, since the world may have logged lines of its own
            // before the loop.
            const auto& c = captured[captured.size() - std::size(lines) + i];
            EXPECT_EQ(c.level, lines[i].level);
            EXPECT_EQ(c.text, escape_text(lines[i].text, true));
        }
    }
    // Read after the block above has closed the world, so every line has reached the file.
    const std::string written = read_file(dir.path() / "debug.log");
    const size_t first = written.find(": ERROR: the first line of the test\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_GE(first, 19u);
    // The stamp "YYYY-MM-DD HH:MM:SS" is 19 characters long and stands directly before the text
    // that was found.
    size_t at = first - 19;
    for (int round = 0; round < 2; ++round)
        for (const line_case& l : lines) {
            SCOPED_TRACE(l.text);
            const std::string stamp = written.substr(at, 19);
            for (size_t k = 0; k < stamp.size(); ++k) {
                // The expected character at each place of the stamp, where '0' stands for any
                // digit: dashes at 4 and 7, a space at 10, colons at 13 and 16.
                const char want = k == 4 || k == 7 ? '-' : k == 10 ? ' ' : k == 13 || k == 16 ? ':' : '0';
                EXPECT_TRUE(want == '0' ? stamp[k] >= '0' && stamp[k] <= '9' : stamp[k] == want) << stamp;
            }
            const std::string rest = std::string(": ") + l.tag + ": " + escape_text(l.text, true) + "\n";
            ASSERT_EQ(written.substr(at + 19, rest.size()), rest);
            // Moves to the next stamp by the exact length of this line, so the ten lines of both
            // rounds must follow each other with nothing between them. A mismatch stops the test,
            // as every later position would be wrong.
            at += 19 + rest.size();
        }
}
