// The real faunex-server binary: a simulation and its continuation, a piped console
// session, a stop signal, and the exit codes.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/testing.hpp"
#include "process.hpp"

namespace faunex_server {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::run;

const std::string BINARY = FAUNEX_SERVER_BINARY;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The value of a summary row ("  label: value").
std::string row(const std::string& out, const std::string& label) {
    std::smatch m;
    if (std::regex_search(out, m, std::regex("\n  " + label + ": *([^\n]*)\n"))) return m[1];
    return "(no row " + label + ")";
}

class EndToEnd : public ::testing::Test {
protected:
    std::string world() const { return (dir_.path() / "w").string(); }
    platform::testing::TempDir dir_;
};

TEST_F(EndToEnd, ASimulationSavesAndASecondStartContinuesIt) {
    auto first = run({BINARY, "--world", world(), "--mapgen", "classic", "--seed", "2024", "--simulate", "60",
                      "--players", "1"});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_EQ(row(first.out, "game seconds simulated"), "60");
    EXPECT_EQ(row(first.out, "game time"), "60");
    EXPECT_GT(std::stoi(row(first.out, "chunks generated")), 0);
    EXPECT_GT(std::stoi(row(first.out, "blocks saved")), 0);
    EXPECT_EQ(row(first.out, "players"), "1 (bot1)");
    EXPECT_EQ(row(first.out, "error log lines"), "0");
    EXPECT_TRUE(contains(first.out, "\n  step time mean (ms): ")) << first.out;
    EXPECT_TRUE(contains(first.out, "\n  step time max (ms): ")) << first.out;
    for (auto f : {"world.conf", "map.sqlite", "debug.log"})
        EXPECT_TRUE(std::filesystem::exists(dir_.path() / "w" / f)) << f;

    auto second = run({BINARY, "--world", world(), "--seed", "1", "--simulate", "10", "--players", "1"});
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_TRUE(contains(second.err, "--seed is ignored: the world already exists")) << second.err;
    EXPECT_TRUE(contains(second.out, "(classic, seed 2024), game time 60 s")) << second.out;
    EXPECT_EQ(row(second.out, "game seconds simulated"), "10");
    EXPECT_EQ(row(second.out, "game time"), "70");
    EXPECT_GT(std::stoi(row(second.out, "blocks loaded")), 0) << "the map comes back from map.sqlite";
}

// The demo world of scripts/run (its seed and length): the farm animals live there, by type.
TEST_F(EndToEnd, TheDemoShowsTheFarmAnimalsLiving) {
    auto demo = run({BINARY, "--world", world(), "--seed", "1", "--simulate", "300", "--players", "2"});
    ASSERT_EQ(demo.code, 0) << demo.out << demo.err;
    for (auto type : {"animal_chicken:chicken", "animal_chicken:rooster", "animal_sheep:sheep", "animal_cow:cow"}) {
        std::string n = row(demo.out, std::string("  ") + type);
        EXPECT_TRUE(std::regex_match(n, std::regex("[1-9][0-9]*"))) << type << ": " << n << demo.out;
    }
    EXPECT_NE(row(demo.out, "eggs laid"), "(no row eggs laid)") << demo.out;
    EXPECT_NE(row(demo.out, "removals"), "(no row removals)") << demo.out;
    EXPECT_EQ(row(demo.out, "error log lines"), "0") << demo.out;
}

TEST_F(EndToEnd, APipedConsoleSessionRunsAndEndsWithItsInput) {
    auto session = run({BINARY, "--world", world(), "--mapgen", "flat"},
                       "/status\n:give base:dirt 5\n:inv\nhello everybody\n:bogus\n:goto 1 2\n:step 3\n");
    ASSERT_EQ(session.code, 0) << session.out << session.err;
    EXPECT_TRUE(contains(session.out, "Console ready")) << session.out;
    EXPECT_TRUE(contains(session.out, "# Server: game time ")) << session.out;
    EXPECT_TRUE(contains(session.out, "clients={admin}")) << session.out;
    EXPECT_TRUE(contains(session.out, "Gave 5 base:dirt\n"));
    EXPECT_TRUE(contains(session.out, "main 1: base:dirt 5 (wielded)\n"));
    EXPECT_TRUE(contains(session.out, "<admin> hello everybody\n"));
    EXPECT_TRUE(contains(session.out, "Unknown console command :bogus"));
    EXPECT_TRUE(contains(session.out, "Usage: :goto x y z\n"));
    EXPECT_TRUE(contains(session.out, "World saved.\n"));

    // The next start has the admin's inventory and the game time back.
    auto again = run({BINARY, "--world", world()}, ":inv\n:time\n:quit\n:give base:dirt\n");
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_TRUE(contains(again.out, "main 1: base:dirt 5 (wielded)\n")) << again.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(again.out, m, std::regex("game time ([0-9.]+) s\n"))) << again.out;
    EXPECT_GE(std::stod(m[1]), 3.0);
    EXPECT_FALSE(contains(again.out, "Gave")) << "nothing runs after :quit";
}

TEST_F(EndToEnd, SigtermSavesAndExitsCleanly) {
    Process server({BINARY, "--world", world(), "--mapgen", "flat"});
    ASSERT_TRUE(server.wait_for_output("Console ready", 30s)) << server.out() << server.err();
    server.write_input(":give base:wood 7\n");
    ASSERT_TRUE(server.wait_for_output("Gave 7 base:wood", 30s)) << server.out();
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.wait(30s), 0) << server.out() << server.err();
    EXPECT_TRUE(contains(server.out(), "World saved.\n"));

    auto again = run({BINARY, "--world", world()}, ":inv\n");
    EXPECT_TRUE(contains(again.out, "main 1: base:wood 7 (wielded)\n")) << again.out;
}

TEST_F(EndToEnd, ShutdownCommandStopsTheServer) {
    Process server({BINARY, "--world", world(), "--mapgen", "flat"});
    ASSERT_TRUE(server.wait_for_output("Console ready", 30s)) << server.err();
    server.write_input("/shutdown\n");
    EXPECT_EQ(server.wait(30s), 0) << server.out() << server.err();
    EXPECT_TRUE(contains(server.out(), "*** Server shutting down (operator request).\n")) << server.out();
    EXPECT_TRUE(contains(server.out(), "World saved.\n"));
}

TEST_F(EndToEnd, ExitCodes) {
    auto bad_flag = run({BINARY, "--players", "many"});
    EXPECT_EQ(bad_flag.code, 2);
    EXPECT_TRUE(contains(bad_flag.err, "--players needs a whole number")) << bad_flag.err;
    EXPECT_TRUE(contains(bad_flag.err, "usage: faunex-server")) << bad_flag.err;

    std::filesystem::create_directories(dir_.path() / "w");
    std::ofstream(dir_.path() / "w" / "world.conf") << "seed = twelve\n";
    auto broken = run({BINARY, "--world", world(), "--simulate", "1"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_TRUE(contains(broken.err, "world.conf: seed is not a whole number: twelve")) << broken.err;
}

}  // namespace
}  // namespace faunex_server
