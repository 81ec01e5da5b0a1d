// The real faunex-server binary: a simulation and its continuation, a piped console
// session, stop signals, the exit codes, one server per world, and a damaged or failing
// map.sqlite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/testing.hpp"
#include "process.hpp"

namespace faunex_server {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::run;

// Starts the server program as a child process and judges it from outside: by its exit code, its
// output and what it leaves in the world directory. Most cases use run, which takes the whole
// console input and gives back the finished result; cases that act on a live server hold a Process
// and wait for a printed line before the next move. Successive runs of a test are linked through
// the world directory, so a later start shows what an earlier one stored. Some cases damage that
// directory between runs through the map.sqlite helpers.
const std::string BINARY = FAUNEX_SERVER_BINARY;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The value of a summary row ("  label: value").
std::string row(const std::string& out, const std::string& label) {
    // The label goes into the pattern unescaped, so parentheses in it would form a group; rows
    // such as "step time mean (ms)" are therefore looked up with contains. For "\n  game time:
    // 60\n" the group yields "60". A missing row yields a text that names the label, which reads
    // well in a failed comparison but makes std::stoi throw.
    std::smatch m;
    if (std::regex_search(out, m, std::regex("\n  " + label + ": *([^\n]*)\n"))) return m[1];
    return "(no row " + label + ")";
}

// Runs SQL on a world's map.sqlite; false when it fails.
bool sql(const std::string& world, const std::string& text) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((world + "/map.sqlite").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return ok;
}

// The number of a leaf page of the blocks table in the middle of map.sqlite; 0 without one.
long middle_leaf(const std::string& world) {
    sqlite3* db = nullptr;
    sqlite3_open((world + "/map.sqlite").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::vector<long> pages;
    // The dbstat table exists only in SQLite builds that include it. Elsewhere the prepare fails,
    // the list stays empty and the result is 0, which cannot be a real page because SQLite counts
    // pages from 1.
    if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'blocks' AND pagetype = 'leaf' ORDER BY pageno",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // With fewer than three leaves there is no middle one with neighbours on both sides; with
    // five, index 2 is taken.
    return pages.size() < 3 ? 0 : pages[pages.size() / 2];
}

// The lines of a text that hold a part.
std::vector<std::string> lines_with(const std::string& text, std::string_view part) {
    // The part is looked for in the whole line and the line is cut afterwards. A line with ":
    // ERROR: " is kept from just after that first colon; in a line without it, find gives npos,
    // npos + 1 wraps to 0 and the whole line stays. Cutting the time makes equal messages compare
    // equal.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (contains(l, part)) out.push_back(l.substr(l.find(": ERROR: ") + 1));  // without the time stamp
    return out;
}

std::string last_line(const std::string& text) {
    // Trailing newlines go first, so "a\nb\n\n" gives "b". Both searches rely on npos + 1 being 0:
    // a text without a newline comes back whole, and one made of newlines alone gives an empty
    // string.
    std::string t = text.substr(0, text.find_last_not_of('\n') + 1);
    return t.substr(t.rfind('\n') + 1);
}

// GoogleTest builds a new fixture object for every test, so each has its own directory and no
// world carries over from one test to the next.
class EndToEnd : public ::testing::Test {
protected:
    // The world is a subdirectory that does not exist at first, so the server has to create it; a
    // test that needs a file there beforehand makes the directory itself.
    std::string world() const { return (dir_.path() / "w").string(); }
    platform::testing::TempDir dir_;
};

TEST_F(EndToEnd, ASimulationSavesAndASecondStartContinuesIt) {
    auto first = run({BINARY, "--world", world(), "--mapgen", "classic", "--seed", "2024", "--simulate", "60",
                      "--players", "1"});
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    // This row counts the seconds of the run, while "game time" is the age of the world. They
    // agree in the first run and part in the second: 10 against 60 + 10 = 70.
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

    // Seed 1 is passed on purpose although the world was made with 2024: the start must warn, keep
    // the stored seed and go on from 60 s.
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
    // Five game minutes of the whole game: a generous guard for a sanitizer build on a busy machine.
    auto demo = run({BINARY, "--world", world(), "--seed", "1", "--simulate", "300", "--players", "2"}, "",
                    std::chrono::minutes(10));
    ASSERT_EQ(demo.code, 0) << demo.out << demo.err;
    // Each kind was put into the world and lives there, around the players or stored with its
    // blocks. Which ones stand around the players at the end depends on how much of each step's
    // time budget (real milliseconds) the build leaves to spawning, so that is not asked.
    for (auto type : {"animal_chicken:chicken", "animal_chicken:rooster", "animal_sheep:sheep", "animal_cow:cow"}) {
        // The label starts with two more spaces because these rows are indented deeper than the
        // others.
        std::string n = row(demo.out, std::string("  spawned ") + type);
        // The pattern accepts whole numbers from 1 up, so it turns down both "0" and the text row
        // returns for a missing row.
        EXPECT_TRUE(std::regex_match(n, std::regex("[1-9][0-9]*"))) << type << ": " << n << demo.out;
    }
    // Only the presence of these two rows is asked, not their values.
    EXPECT_NE(row(demo.out, "eggs laid"), "(no row eggs laid)") << demo.out;
    EXPECT_NE(row(demo.out, "removals"), "(no row removals)") << demo.out;
    EXPECT_EQ(row(demo.out, "error log lines"), "0") << demo.out;
}

TEST_F(EndToEnd, APipedConsoleSessionRunsAndEndsWithItsInput) {
    // The input has no :quit, so its end alone must stop the server, with a save and code 0. The
    // unknown command and the :goto that lacks its z must each be answered without ending the
    // session or spoiling the exit code.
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
    // The :step 3 of the first session sets the lower bound; the time is not compared exactly, as
    // the clock may have run on besides.
    EXPECT_GE(std::stod(m[1]), 3.0);
    EXPECT_FALSE(contains(again.out, "Gave")) << "nothing runs after :quit";
}

TEST_F(EndToEnd, SigtermSavesAndExitsCleanly) {
    Process server({BINARY, "--world", world(), "--mapgen", "flat"});
    ASSERT_TRUE(server.wait_for_output("Console ready", 30s)) << server.out() << server.err();
    server.write_input(":give base:wood 7\n");
    // The signal must not overtake the command: only after this answer is the wood in the
    // inventory that the next start has to show.
    ASSERT_TRUE(server.wait_for_output("Gave 7 base:wood", 30s)) << server.out();
    server.send_signal(SIGTERM);
    // A code of 0 means that the server handled the signal and ended by itself.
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
    // Code 2 stands for a command line that cannot be used, and comes with the usage text; the
    // unusable world.conf below gives code 1.
    EXPECT_EQ(bad_flag.code, 2);
    EXPECT_TRUE(contains(bad_flag.err, "--players needs a whole number")) << bad_flag.err;
    EXPECT_TRUE(contains(bad_flag.err, "usage: faunex-server")) << bad_flag.err;

    std::filesystem::create_directories(dir_.path() / "w");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the server starts.
    std::ofstream(dir_.path() / "w" / "world.conf") << "seed = twelve\n";
    auto broken = run({BINARY, "--world", world(), "--simulate", "1"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_TRUE(contains(broken.err, "world.conf: seed = twelve is refused: it must be a whole number")) << broken.err;
}

TEST_F(EndToEnd, SigtermDuringALongStepSavesAndExitsAtOnce) {
    Process server({BINARY, "--world", world(), "--mapgen", "flat"});
    ASSERT_TRUE(server.wait_for_output("Console ready", 30s)) << server.err();
    // One command asks for a whole day of game time, and the second of sleep lets it get under
    // way, so the signal arrives in the middle of it.
    server.write_input(":step 86400\n");
    std::this_thread::sleep_for(1s);
    server.send_signal(SIGTERM);
    EXPECT_EQ(server.wait(10s), 0) << "the step ends within a step or two of the signal\n" << server.out();
    EXPECT_TRUE(contains(server.out(), "Stopped early at game time ")) << server.out();
    EXPECT_TRUE(contains(server.out(), "World saved.\n"));

    auto again = run({BINARY, "--world", world()}, ":time\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(again.out, m, std::regex("game time ([0-9.]+) s\n"))) << again.out;
    // The time lies strictly between the bounds: part of the day was simulated and saved, and the
    // rest was dropped.
    EXPECT_GT(std::stod(m[1]), 0.0);
    EXPECT_LT(std::stod(m[1]), 86400.0);
}

TEST_F(EndToEnd, AFailedFinalSaveExitsWith1AndTheLastLineSaysWhatIsLost) {
    // Creates the database with its tables and saves at game time 1 s, with no player. That save
    // is the last good one, which both later error messages must name.
    ASSERT_EQ(run({BINARY, "--world", world(), "--mapgen", "flat", "--simulate", "1", "--players", "0"}).code, 0);
    // A full disk, as far as writing players goes.
    ASSERT_TRUE(sql(world(), "CREATE TRIGGER refuse BEFORE INSERT ON players BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    const std::string lost = "World NOT saved (map.sqlite: cannot write a player: disk full): the changes to ";
    // The pattern takes up where the fixed text stops, so the number of blocks stays open and "1
    // map block" passes as well as "12 map blocks". The $ makes this the end of the last line.
    const std::regex told(" map blocks? and 1 player are lost \\(the last save that went through was at game time 1 s\\)\\.$");
    auto realtime = run({BINARY, "--world", world()}, ":give base:dirt 3\n");
    EXPECT_EQ(realtime.code, 1) << realtime.out << realtime.err;
    EXPECT_TRUE(contains(last_line(realtime.out), lost)) << realtime.out;
    EXPECT_TRUE(std::regex_search(last_line(realtime.out), told)) << realtime.out;
    EXPECT_FALSE(contains(realtime.out, "World saved."));

    auto simulation = run({BINARY, "--world", world(), "--simulate", "2", "--players", "1"});
    EXPECT_EQ(simulation.code, 1) << simulation.out << simulation.err;
    EXPECT_TRUE(contains(last_line(simulation.out), lost)) << simulation.out;
    EXPECT_TRUE(std::regex_search(last_line(simulation.out), told)) << simulation.out;
    // Blocks have no trigger of their own, so a 0 here shows that the refused player insert held
    // back the block writes too.
    EXPECT_EQ(row(simulation.out, "blocks saved"), "0") << "nothing was committed";

    ASSERT_TRUE(sql(world(), "DROP TRIGGER refuse;"));
    auto after = run({BINARY, "--world", world()}, ":inv\n:time\n");
    EXPECT_EQ(after.code, 0);
    // The 3 dirt were given in a session whose save failed, so they must be gone, and the clock
    // must be back at the 1 s of the first run.
    EXPECT_TRUE(contains(after.out, "The inventory is empty.")) << after.out;
    EXPECT_TRUE(contains(after.out, "game time 1")) << after.out;
}

TEST_F(EndToEnd, ASecondServerOnAWorldInUseExitsWith1AndChangesNothing) {
    Process first({BINARY, "--world", world(), "--mapgen", "flat"});
    ASSERT_TRUE(first.wait_for_output("Console ready", 30s)) << first.err();
    first.write_input(":give base:wood 7\n");
    ASSERT_TRUE(first.wait_for_output("Gave 7 base:wood", 30s));
    // Both ways of running are tried, simulation and console, since either would write to the
    // world if it got in.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{BINARY, "--world", world(), "--simulate", "5"}, {BINARY, "--world", world()}}) {
        auto second = run(args, ":give base:stone\n");
        EXPECT_EQ(second.code, 1);
        EXPECT_TRUE(contains(second.err, "world " + world() + " is in use by another server (process ")) << second.err;
        EXPECT_FALSE(contains(second.out, "World saved."));
    }
    // The first server is still running after both refused starts and must still save and exit
    // normally.
    first.write_input(":quit\n");
    EXPECT_EQ(first.wait(30s), 0) << first.out() << first.err();

    auto again = run({BINARY, "--world", world()}, ":inv\n");
    // The stone was sent to the refused servers only, so finding it would mean that one of them
    // had reached the world.
    EXPECT_EQ(again.out.find("base:stone"), std::string::npos) << again.out;
    EXPECT_TRUE(contains(again.out, "main 1: base:wood 7 (wielded)\n")) << again.out;
}

TEST_F(EndToEnd, AnUnreadablePageIsToldOncePerBlockInRealTimeAndInASimulation) {
    ASSERT_EQ(run({BINARY, "--world", world(), "--mapgen", "flat", "--seed", "1", "--simulate", "20", "--players", "1"}).code, 0);
    long page = middle_leaf(world());
    if (page == 0) GTEST_SKIP() << "this SQLite has no dbstat table";
    {
        // Opening for both reading and writing keeps the content; writing alone would empty the
        // file. The inner scope closes the stream, so the bytes are in the file before it is
        // copied.
        std::fstream f(world() + "/map.sqlite", std::ios::in | std::ios::out | std::ios::binary);
        // Pages count from 1 and are taken to be 4096 bytes long, so page 3 starts at byte 8192.
        f.seekp((page - 1) * 4096);
        f << std::string(4096, '\xff');
    }
    // The copy is taken before a server meets the damage, so the real-time run and the simulation
    // start from the same state.
    std::filesystem::copy(world(), world() + "2", std::filesystem::copy_options::recursive);

    // Each damaged block is told once; the first save that meets the damage moves the blocks'
    // writes to a table of their own, once; everything else runs and is saved.
    auto check_told = [](const std::string& err) {
        auto told = lines_with(err, "ERROR");
        auto corrupt = lines_with(err, "is corrupt");
        EXPECT_FALSE(corrupt.empty());
        // The one line beyond the corrupt blocks is the move to the other table: with 4 corrupt
        // blocks, up to 5 ERROR lines pass.
        EXPECT_LE(told.size(), corrupt.size() + 1) << err;
        EXPECT_LE(lines_with(err, "blocks are saved into the table blocks_moved from now on").size(), 1u);
        EXPECT_EQ(std::set<std::string>(told.begin(), told.end()).size(), told.size()) << "each once\n" << err;
        return told.size();
    };
    // Digs in blocks far apart: the damaged page holds the keys of some of them (a block
    // looked up there is told and left alone), not of all.
    const std::vector<std::string> spots{"5 8 5", "205 8 205", "-195 8 205", "205 8 -195", "-195 8 -195"};
    std::string session = ":goto 40 10 40\n:step 5\n:goto -40 10 -40\n:step 5\n";
    std::vector<std::string> goto_near;  // a walk to the spot, and time for its blocks to come
    for (const std::string& spot : spots) {
        std::istringstream xyz(spot);
        int x, y, z;
        xyz >> x >> y >> z;
        // The player stands 5 nodes short of the spot in x and z: for "205 8 -195" the command is
        // ":goto 200 10 -200".
        goto_near.push_back(":goto " + std::to_string(x - 5) + " 10 " + std::to_string(z - 5) + "\n:step 2\n");
        session += goto_near.back() + ":dig " + spot + "\n";
    }
    auto realtime = run({BINARY, "--world", world()}, session);
    EXPECT_EQ(realtime.code, 0) << realtime.err;
    std::string probe;
    std::vector<std::string> dug;
    for (size_t i = 0; i < spots.size(); ++i) {
        std::string at = "(" + spots[i] + ")";
        // The output writes positions with commas, so "5 8 5" becomes "(5,8,5)".
        std::replace(at.begin(), at.end(), ' ', ',');
        // Which spots are hit depends on the damaged page, so each may go either way, but a spot
        // that was not dug must be reported as ignore.
        if (!contains(realtime.out, "Dug base:dirt_with_grass at " + at)) {
            EXPECT_TRUE(contains(realtime.out, "Cannot dig ignore at " + at)) << realtime.out;
            continue;
        }
        dug.push_back(at);
        // Only the spots that were dug are visited again in the next session, each with its walk
        // first so that its blocks are there when :node asks.
        probe += goto_near[i] + ":node " + spots[i] + "\n";
    }
    // Without at least one dug spot the check for saved nodes below would pass without testing
    // anything.
    EXPECT_FALSE(dug.empty()) << realtime.out;
    EXPECT_TRUE(contains(realtime.out, "World saved.\n")) << realtime.out;
    check_told(realtime.err);
    auto again = run({BINARY, "--world", world()}, probe);
    for (const std::string& at : dug)
        EXPECT_TRUE(contains(again.out, at + " air ")) << "the dug node was saved\n" << again.out;

    auto simulation = run({BINARY, "--world", world() + "2", "--simulate", "5", "--players", "3"});
    EXPECT_EQ(simulation.code, 0) << simulation.err;
    size_t told = check_told(simulation.err);
    size_t counted = std::stoul(row(simulation.out, "error log lines"));  // the final save's come after
    EXPECT_GE(counted, 1u);
    // The summary is printed before the final save, so its count can be lower than the lines in
    // the error output but not higher.
    EXPECT_LE(counted, told) << "not one line per step";
}

}  // namespace
}  // namespace faunex_server
