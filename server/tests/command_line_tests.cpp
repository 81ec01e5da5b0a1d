// The command line: parsing, usage errors, and how seed and map generator reach a world.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "command_line.hpp"
#include "platform/faulty_vfs.hpp"
#include "platform/testing.hpp"
#include "runner.hpp"

namespace faunex_server {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, DefaultsWithoutArguments) {
    ParseResult r = parse_command_line({});
    ASSERT_TRUE(r.line);
    EXPECT_EQ(r.line->world, DEFAULT_WORLD_DIR);
    // These fields are optional, and empty means not given. That differs from a given 0, which the
    // next test expects to be kept for the players and the simulated time.
    EXPECT_FALSE(r.line->seed);
    EXPECT_FALSE(r.line->mapgen);
    EXPECT_FALSE(r.line->simulate_s);
    EXPECT_FALSE(r.line->players);
    EXPECT_EQ(r.line->log_level, platform::LogLevel::error);
}

TEST(CommandLine, GoodArguments) {
    ParseResult r = parse_command_line({"--world", "w/demo", "--seed", "-42", "--mapgen", "flat", "--simulate", "12.5",
                                        "--players", "0", "--log-level", "warning"});
    ASSERT_TRUE(r.line) << r.error;
    EXPECT_EQ(r.line->world, "w/demo");
    // The seed stays text but is written anew from the number that was read, which is why 007
    // comes out as 7 further down.
    EXPECT_EQ(r.line->seed, "-42");
    EXPECT_EQ(r.line->mapgen, "flat");
    EXPECT_EQ(r.line->simulate_s, 12.5);
    EXPECT_EQ(r.line->players, 0);
    // The word "warning" on the command line selects the level that the platform calls action.
    EXPECT_EQ(r.line->log_level, platform::LogLevel::action);

    // A value may follow its option after an equals sign or as the next argument. The 100 players
    // and the 0 seconds are the outermost values still accepted.
    ParseResult eq = parse_command_line({"--seed=007", "--log-level=verbose", "--players=100", "--simulate", "0"});
    ASSERT_TRUE(eq.line) << eq.error;
    EXPECT_EQ(eq.line->seed, "7");
    EXPECT_EQ(eq.line->log_level, platform::LogLevel::verbose);
    EXPECT_EQ(eq.line->players, 100);
    EXPECT_EQ(eq.line->simulate_s, 0);

    // An option given twice is no error; the last value counts.
    ParseResult later = parse_command_line({"--mapgen", "flat", "--mapgen", "classic"});
    ASSERT_TRUE(later.line);
    EXPECT_EQ(later.line->mapgen, "classic");
}

TEST(CommandLine, BadArgumentsAreRefusedWithAReason) {
    struct Case {
        Args args;
        std::string in_error;
    };
    // Several rows lie just past a limit: 101 players where 100 is the most, and a seed made only
    // of digits that is too large for 64 bits. "inf" and "nan" are there because common number
    // readers accept them. An empty value, as in "--world=", gets another message than a missing
    // one.
    const std::vector<Case> cases{
        {{"--wrold", "x"}, "unknown option '--wrold'"},
        {{"world"}, "unknown option 'world'"},
        {{"-w"}, "unknown option"},
        {{"--world"}, "--world needs a value"},
        {{"--simulate", "5", "--players"}, "--players needs a value"},
        {{"--world="}, "--world needs a folder"},
        {{"--seed", "abc"}, "--seed needs a whole number"},
        {{"--seed", "1.5"}, "--seed needs a whole number"},
        {{"--seed", "0x10"}, "--seed needs a whole number"},
        {{"--seed", "99999999999999999999"}, "--seed needs a whole number"},
        {{"--mapgen", "valleys"}, "--mapgen is classic or flat"},
        {{"--simulate", "ten"}, "--simulate needs a number"},
        {{"--simulate", "-1"}, "--simulate needs a number"},
        {{"--simulate", "inf"}, "--simulate needs a number"},
        {{"--simulate", "nan"}, "--simulate needs a number"},
        {{"--players", "-1"}, "--players needs a whole number"},
        {{"--players", "101"}, "--players needs a whole number"},
        {{"--players", "2.5"}, "--players needs a whole number"},
        {{"--log-level", "loud"}, "--log-level is error"},
        {{"--log-level", ""}, "--log-level is error"},
    };
    for (auto& c : cases) {
        ParseResult r = parse_command_line(c.args);
        // A refused command line has no parsed result at all, only the error text, so nothing half
        // read can be used.
        EXPECT_FALSE(r.line) << c.args[0];
        EXPECT_NE(r.error.find(c.in_error), std::string::npos) << r.error;
    }
}

TEST(CommandLine, UsageErrorsExitWithCode2) {
    for (const Args& args : {Args{"--bogus"}, Args{"--seed"}, Args{"--players", "x"}, Args{"--log-level", "x"}}) {
        std::istringstream in;
        std::ostringstream out, err;
        // Code 2 stands for a wrong command line and 1 for a world that fails. The usage text goes
        // to the error stream here and normal output stays empty, whereas --help prints it as
        // normal output and returns 0.
        EXPECT_EQ(run_server(args, in, out, err), 2) << args[0];
        EXPECT_NE(err.str().find("usage: faunex-server [--world DIR]"), std::string::npos);
        EXPECT_EQ(out.str(), "");
    }
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(run_server({"--help"}, in, out, err), 0);
    EXPECT_NE(out.str().find("usage: faunex-server"), std::string::npos);
}

TEST(CommandLine, AWorldThatCannotBeOpenedExitsWithCode1) {
    platform::testing::TempDir dir;
    // The first line is valid, so the reported position world.conf:2 shows that lines are counted
    // from 1. The temporary stream closes at the end of the statement, which puts the text on disk
    // before the server reads it.
    std::ofstream(dir.path() / "world.conf") << "mg_name = flat\nthis line has no equals sign\n";
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(run_server({"--world", dir.path().string()}, in, out, err), 1);
    EXPECT_NE(err.str().find("world.conf:2"), std::string::npos) << err.str();
}

// Console input whose first read takes the disk away, once the server has the world open.
class DiskGoesAway : public std::streambuf {
public:
    // Keeps only a reference to the vfs, which must outlive this buffer. The text must not be
    // empty, because the first read returns its first character.
    DiskGoesAway(platform::testing::FaultyVfs& vfs, std::string lines) : vfs_(vfs), lines_(std::move(lines)) {}

protected:
    // The stream calls this when it has no characters left. The first call makes locks fail and
    // hands over all the lines at once; the second reports the end of input. The failure thus
    // begins only when the server starts to read commands.
    int_type underflow() override {
        if (read_) return traits_type::eof();
        read_ = true;
        vfs_.fail_locks(true);
        // The read area points straight into lines_, so that string must not change while the
        // stream is in use.
        setg(lines_.data(), lines_.data(), lines_.data() + lines_.size());
        return traits_type::to_int_type(lines_[0]);
    }

private:
    platform::testing::FaultyVfs& vfs_;
    std::string lines_;
    bool read_ = false;
};

TEST(CommandLine, AWorldWhoseDatabaseFailsWhileItRunsExitsWithCode1) {
    platform::testing::TempDir dir;
    const Args args{"--world", dir.path().string(), "--mapgen", "flat"};
    {
        // This run ends normally and saves, which gives the last run below a known state to find.
        std::istringstream in(":give base:wood 4\n");
        std::ostringstream out, err;
        ASSERT_EQ(run_server(args, in, out, err), 0) << err.str();
    }
    {
        platform::testing::FaultyVfs vfs;
        // The first command sends the player far away, and the second must never run: its item
        // name would appear in the output if it did.
        DiskGoesAway input(vfs, ":goto 500 9 500\n:give base:stone 1\n");
        std::istream in(&input);
        std::ostringstream out, err;
        EXPECT_EQ(run_server(args, in, out, err), 1);
        EXPECT_NE(err.str().find("faunex-server: the world stopped: map.sqlite"), std::string::npos) << err.str();
        std::string text = out.str();
        EXPECT_EQ(text.find("base:stone"), std::string::npos) << "nothing runs after the failure\n" << text;
        EXPECT_EQ(text.find("World saved."), std::string::npos) << text;
        EXPECT_NE(text.find("World NOT saved"), std::string::npos) << text;
        // Locks work again before the last run opens the same world.
        vfs.fail_locks(false);
    }
    std::istringstream in(":inv\n");
    std::ostringstream out, err;
    // The wood from the first run is still there, so the failed run has not damaged what was saved
    // before it.
    EXPECT_EQ(run_server(args, in, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("main 1: base:wood 4 (wielded)\n"), std::string::npos) << "as last saved\n" << out.str();
}

TEST(CommandLine, SeedAndMapgenGoOnlyIntoANewWorld) {
    platform::testing::TempDir dir;
    ParseResult r = parse_command_line({"--world", dir.path().string(), "--seed", "5", "--mapgen", "flat"});
    ASSERT_TRUE(r.line);

    std::vector<std::string> warnings;
    // The folder exists already but holds no world.conf, so the world still counts as new and both
    // options reach its configuration.
    platform::ServerOptions fresh = server_options(*r.line, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(fresh.conf.at("seed"), "5");
    EXPECT_EQ(fresh.conf.at("mg_name"), "flat");
    EXPECT_EQ(fresh.world_dir, dir.path());
    EXPECT_FALSE(fresh.packages.empty());

    std::ofstream(dir.path() / "world.conf") << "mg_name = classic\nseed = 9\n";
    // The same arguments now meet a world.conf. Neither option is passed on, and each adds one
    // warning, the seed first, to the list that was still empty.
    platform::ServerOptions existing = server_options(*r.line, warnings);
    EXPECT_TRUE(existing.conf.empty());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("--seed is ignored"), std::string::npos);
    EXPECT_NE(warnings[1].find("--mapgen is ignored"), std::string::npos);
}

TEST(CommandLine, PlayersWithoutSimulateIsWarnedAbout) {
    ParseResult r = parse_command_line({"--players", "3"});
    ASSERT_TRUE(r.line);
    std::vector<std::string> warnings;
    // Only the warning matters here, so the returned options are dropped. The number of players is
    // not refused, merely reported as having no use.
    server_options(*r.line, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "--players is used only with --simulate");
}

}  // namespace
}  // namespace faunex_server
