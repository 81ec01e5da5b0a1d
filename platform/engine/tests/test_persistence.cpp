#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/faulty_vfs.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"
#include "test_fixture.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

struct Keeper : EntityScript {
    std::string data;
    void on_activate(std::string_view s, double) override { data = std::string(s); }
    std::string get_staticdata() override { return data; }
};

// Its save takes 10 ms of the server's clock, more than a step gives a periodic save, so that
// such a save is gathered over several steps. It notes the step of each save.
std::vector<uint64_t> slow_saves;
struct SlowKeeper : Keeper {
    std::string get_staticdata() override {
        slow_saves.push_back(server().stats().steps);
        server().clock().advance_manual_ms(10);
        return data;
    }
};

const Package& keeper_package() {
    static const Package p{"keep", {}, {}, [] {
        EntityDef d;
        d.name = "keep:thing";
        d.factory = [] { return std::make_unique<Keeper>(); };
        register_entity(d);
        d.name = "keep:slow";
        d.factory = [] { return std::make_unique<SlowKeeper>(); };
        register_entity(d);
    }};
    return p;
}

WorldSpec disk_spec(const TempDir& dir, bool with_keeper = true) {
    WorldSpec s = test_spec();
    s.world_dir = dir.path();
    if (with_keeper) s.packages.push_back(&keeper_package());
    return s;
}

std::vector<std::string> entity_data() {
    std::vector<std::string> out;
    for (auto& o : active_entities())
        if (auto* k = o.entity_as<Keeper>()) out.push_back(k->data);
    return out;
}

// A connection of its own to a world's map.sqlite.
class Sql {
public:
    // Waits out the server's own save thread, which may hold the write lock.
    explicit Sql(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Sql() { sqlite3_close(db_); }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of every row; nothing when the query fails.
    std::optional<std::vector<std::string>> column(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.emplace_back(t ? t : "");
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return std::nullopt;
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

void build_world(TestWorld& w) {
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{1, 1, 1}, {"t:stone", 0, 3});
    set_node(V3i{2, 1, 1}, {"unregistered:thing"});
    get_meta({1, 1, 1}).set_string("owner", "ann");
    get_node_timer({1, 1, 1}).set(50, 5);
    add_entity({3, 3, 3}, "keep:thing", "first");
    ObjectRef p = w.player("ann", Vec3{4, 4, 4});
    p.inventory()->add_item("main", ItemStack("t:stick 7"));
    set_player_privs("ann", {"interact", "fly"});
}

void check_world() {
    EXPECT_EQ(get_node(V3i{1, 1, 1}), (Node{"t:stone", 0, 3}));
    EXPECT_EQ(get_node(V3i{2, 1, 1}).name, "unregistered:thing");
    EXPECT_EQ(get_meta({1, 1, 1}).get_string("owner"), "ann");
    EXPECT_TRUE(get_node_timer({1, 1, 1}).is_started());
    EXPECT_EQ(entity_data(), (std::vector<std::string>{"first"}));
    EXPECT_TRUE(get_player_privs("ann").count("fly"));
}

}  // namespace

TEST(Persistence, RestartKeepsBlocksObjectsPlayersAndGameTime) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        build_world(w);
        w.run(10, 1.0);
    }
    TestWorld w(disk_spec(dir));
    EXPECT_NEAR(get_gametime(), 10, 1e-9);
    w.area({0, 0, 0}, {15, 15, 15});
    check_world();
    ObjectRef p = w.player("ann", std::nullopt);
    EXPECT_EQ(p.get_pos(), (Vec3{4, 4, 4}));
    EXPECT_TRUE(p.inventory()->contains_item("main", ItemStack("t:stick 7")));
    w.run(5, 1.0);
    EXPECT_NEAR(get_gametime(), 15, 1e-9);
}

// Metadata of many nodes of one block, changed in no particular order: every read follows
// each change, a restart keeps it all, and a block saved again unchanged writes the same bytes.
TEST(Persistence, NodeMetadataFollowsEachChangeAndIsWrittenAgainAsItWasRead) {
    using Fields = std::map<std::string, std::string>;
    enum Kind { SET, CLEAR, REPLACE_NODE, SWAP_NODE };
    struct Op {
        Kind kind;
        V3i p;
        const char* key = "";
        const char* value = "";
    };
    std::vector<Op> ops = {
        {SET, {15, 15, 15}, "owner", "ann"},  {SET, {0, 0, 0}, "n", "42"},
        {SET, {7, 3, 9}, "f", "2.5"},         {SET, {0, 0, 0}, "owner", "bob"},
        {SET, {1, 0, 0}, "n", "-7"},          {SET, {0, 0, 1}, "text", "a b\nc"},
        {SET, {8, 8, 8}, "n", "1e3"},         {SET, {0, 0, 0}, "n", "43"},
        {SET, {7, 3, 9}, "f", ""},            // the last field: the node has none left
        {SET, {15, 15, 15}, "none", ""},      // deleting a key it never had
        {SET, {3, 2, 1}, "n", "5"},           {CLEAR, {1, 0, 0}},
        {CLEAR, {9, 9, 9}},                   {REPLACE_NODE, {3, 2, 1}},
        {SET, {2, 2, 2}, "n", "x"},           {SWAP_NODE, {2, 2, 2}},
        {SET, {0, 0, 0}, "a", "first"},       {SET, {7, 3, 9}, "f", "0.25"},
    };
    // Then enough nodes that a lookup searches only the entries of its group of 64 node
    // indices: set in scattered order and at the groups' borders, some cleared again.
    auto at = [](int i) { return V3i{i & 15, (i >> 4) & 15, i >> 8}; };
    for (int k = 0; k < 40; ++k) ops.push_back({SET, at((k * 1031 + 5) % 4096), "n", "5"});
    for (int i : {64, 63, 4095, 128, 127, 1, 4032, 4031}) ops.push_back({SET, at(i), "n", "-7"});
    for (int k = 0; k < 40; k += 3) ops.push_back({k % 2 ? CLEAR : REPLACE_NODE, at((k * 1031 + 5) % 4096)});
    for (int i : {64, 4095, 1}) ops.push_back({SET, at(i), "n", ""});
    ops.push_back({SET, at(2048), "owner", "cy"});
    std::map<V3i, Fields> model;
    std::vector<V3i> places;
    for (const Op& op : ops) places.push_back(op.p);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    const std::map<std::string, int64_t> ints = {{"42", 42}, {"43", 43}, {"-7", -7}, {"1e3", 1000}, {"5", 5}, {"x", 0}};
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (V3i p : places) {
            SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << "," << p.z);
            const Fields& want = model[p];
            NodeMetaRef m = get_meta(p);
            auto list = m.to_list();
            EXPECT_EQ(Fields(list.begin(), list.end()), want);
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
            for (auto& [k, v] : want) {
                EXPECT_TRUE(m.contains(k));
                EXPECT_EQ(m.get_string(k), v);
            }
            EXPECT_EQ(m.get_int("n"), want.count("n") ? ints.at(want.at("n")) : 0);
            EXPECT_EQ(m.get_float("f"), want.count("f") ? std::stod(want.at("f")) : 0.0);
            EXPECT_FALSE(m.contains("missing"));
            EXPECT_EQ(m.get_string("missing"), "");
            EXPECT_EQ(m.get_int("missing"), 0);
            EXPECT_EQ(m.get_float("missing"), 0.0);
        }
    };
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {15, 15, 15});
        for (size_t i = 0; i < ops.size(); ++i) {
            const Op& op = ops[i];
            switch (op.kind) {
                case SET:
                    get_meta(op.p).set_string(op.key, op.value);
                    if (*op.value) model[op.p][op.key] = op.value;
                    else model[op.p].erase(op.key);
                    break;
                case CLEAR:
                    get_meta(op.p).clear();
                    model[op.p].clear();
                    break;
                case REPLACE_NODE:
                    set_node(op.p, {"t:stone"});
                    model[op.p].clear();
                    break;
                case SWAP_NODE:
                    swap_node(op.p, {"t:dirt"});
                    break;
            }
            check("after change " + std::to_string(i));
        }
    }
    auto stored = [&] {
        // The block's bytes after the format version and the time it was last active.
        auto rows = Sql(dir.path() / "map.sqlite").column("SELECT hex(data) FROM blocks ORDER BY pos");
        EXPECT_TRUE(rows && !rows->empty());
        std::string all;
        for (auto& r : rows.value_or(std::vector<std::string>{})) all += r.substr(std::min<size_t>(18, r.size())) + "|";
        return all;
    };
    const std::string first = stored();
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {15, 15, 15});
        check("after a restart");
        get_meta({0, 0, 0}).set_string("a", "first");  // the block is written again, unchanged
    }
    EXPECT_EQ(stored(), first);
    TestWorld w(disk_spec(dir));
    w.area({0, 0, 0}, {15, 15, 15});
    check("after a second restart");
}

TEST(Persistence, AKilledServerKeepsEverythingCommittedAtItsLastSave) {
    TempDir dir;
    pid_t pid = fork_child([&] {
        TestWorld w(disk_spec(dir));
        build_world(w);
        w.run(3, 1.0);
        w.server().save();
        // Changes after the save are lost with the process.
        set_node(V3i{1, 1, 1}, {"t:dirt"});
        add_entity({5, 5, 5}, "keep:thing", "second");
        std::raise(SIGKILL);
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    TestWorld w(disk_spec(dir));
    EXPECT_NEAR(get_gametime(), 3, 1e-9);
    w.area({0, 0, 0}, {15, 15, 15});
    check_world();
}

TEST(Persistence, AnEntityOfAnUnknownTypeIsKeptAsStored) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {15, 15, 15});
        add_entity({3, 3, 3}, "keep:thing", "precious");
    }
    {
        TestWorld w(disk_spec(dir, false));
        w.area({0, 0, 0}, {15, 15, 15});
        EXPECT_TRUE(active_entities().empty());
        set_node(V3i{0, 0, 0}, {"t:stone"});  // the block is written again
    }
    TestWorld w(disk_spec(dir));
    w.area({0, 0, 0}, {15, 15, 15});
    EXPECT_EQ(entity_data(), (std::vector<std::string>{"precious"}));
}

TEST(Persistence, ACorruptBlockIsReportedAndNeverOverwritten) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {31, 15, 15});
        set_node(V3i{20, 1, 1}, {"t:stone"});
    }
    int64_t key = block_key({0, 0, 0});
    ASSERT_EQ(Sql(dir.path() / "map.sqlite").exec("UPDATE blocks SET data = x'0102030405' WHERE pos = " + std::to_string(key)),
              SQLITE_OK);
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {31, 15, 15});
        EXPECT_EQ(get_node(V3i{1, 1, 1}).name, "ignore");
        EXPECT_EQ(get_node(V3i{20, 1, 1}).name, "t:stone");
        EXPECT_EQ(w.capture().count_log("map.sqlite: block (0,0,0)"), 1u);
        EXPECT_FALSE(set_node(V3i{1, 1, 1}, {"t:dirt"}));
    }
    EXPECT_EQ(Sql(dir.path() / "map.sqlite").column("SELECT length(data) FROM blocks WHERE pos = " + std::to_string(key)),
              std::vector<std::string>{"5"});
}

TEST(Persistence, AnUnreadableWorldConfNamesTheFileAndLine) {
    TempDir dir;
    {
        std::ofstream(dir.path() / "world.conf") << "mg_name = flat\nthis line is broken\n";
    }
    try {
        TestWorld w(disk_spec(dir));
        FAIL() << "expected a WorldError";
    } catch (const WorldError& e) {
        EXPECT_NE(std::string(e.what()).find("world.conf:2"), std::string::npos) << e.what();
    }
    // The file is left as it was.
    std::ifstream in(dir.path() / "world.conf");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "mg_name = flat\nthis line is broken\n");
}

TEST(Persistence, ANodeTimerOfAnUnloadedBlockFiresOnceWithTheTimeAway) {
    TestWorld w(test_spec());
    std::vector<double> fired;
    override_node("t:stone", [&](NodeDef& d) {
        d.on_timer = [&](V3i, double elapsed) {
            fired.push_back(elapsed);
            return false;
        };
    });
    w.area({0, 0, 0}, {15, 15, 15});
    set_node(V3i{1, 1, 1}, {"t:stone"});
    get_node_timer({1, 1, 1}).set(10, -2);
    w.run(3, 1.0);
    EXPECT_TRUE(fired.empty());
    w.server().unload_area({0, 0, 0}, {15, 15, 15});
    w.run(1000, 5.0);
    w.area({0, 0, 0}, {15, 15, 15});
    w.step(1.0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 1 + 1000 + 1, 1e-6);
}

TEST(Persistence, AKillAfterAnEntityWalkedIntoAnotherBlockLeavesExactlyOneCopy) {
    for (bool into_active : {false, true}) {
        SCOPED_TRACE(into_active ? "into an active block" : "into an inactive block");
        TempDir dir;
        pid_t pid = fork_child([&] {
            TestWorld w(disk_spec(dir));
            w.area({0, 0, 0}, {15, 15, 15});
            if (into_active) w.area({16, 0, 0}, {31, 15, 15});
            else w.server().emerge_area({16, 0, 0}, {31, 15, 15});
            ObjectRef e = add_entity({3, 3, 3}, "keep:thing", "walker");
            w.server().save();
            e.set_pos({20, 3, 3});  // into the next block
            w.step(1.0);
            // The block it left (or entered) leaves memory; then the process dies.
            if (into_active) w.server().unload_area({0, 0, 0}, {15, 15, 15});
            else w.server().unload_area({16, 0, 0}, {31, 15, 15});
            std::raise(SIGKILL);
        });
        ASSERT_GE(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {31, 15, 15});
        EXPECT_EQ(entity_data(), (std::vector<std::string>{"walker"}));
    }
}

TEST(Persistence, AnEntityStandingWhereNothingIsLoadedIsKept) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.server().emerge_area({290, 0, 290}, {310, 15, 310});
        w.server().unload_area({290, 0, 290}, {310, 15, 310});
        add_entity({300, 3, 300}, "keep:thing", "stray");  // its block is stored, not loaded
    }
    TestWorld w(disk_spec(dir));
    w.area({290, 0, 290}, {310, 15, 310});
    EXPECT_EQ(entity_data(), (std::vector<std::string>{"stray"}));
}

TEST(Persistence, AFailedSaveKeepsItsChangesForTheNextSave) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.area({0, 0, 0}, {15, 15, 15});
        w.server().save();
        set_node(V3i{1, 1, 1}, {"t:stone"});
        w.player("ann", Vec3{1, 2, 1});
        // Another connection makes writing players fail for one save.
        Sql other(dir.path() / "map.sqlite");
        ASSERT_EQ(other.exec("CREATE TRIGGER refuse BEFORE INSERT ON players BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                  SQLITE_OK);
        EXPECT_THROW(w.server().save(), WorldError);
        ASSERT_EQ(other.exec("DROP TRIGGER refuse;"), SQLITE_OK);
        w.server().save();
    }
    TestWorld w(disk_spec(dir));
    w.area({0, 0, 0}, {15, 15, 15});
    EXPECT_EQ(get_node(V3i{1, 1, 1}).name, "t:stone");
}

namespace {

// Steps until the periodic save in flight has been taken in (for at most a minute). No game
// time passes, so no further save starts meanwhile, however long a loaded disk takes.
void step_until_saved(TestWorld& w, uint64_t saved_before) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (w.server().stats().blocks_saved == saved_before && std::chrono::steady_clock::now() < give_up) {
        w.step(0.0);
        usleep(1000);
    }
}

// Runs a world on disk in a child: build, two seconds with the periodic save starting in the
// last step, then, once that save was taken in, after; the child is killed there. False when
// the save was never taken in.
bool killed_after_periodic_save(const TempDir& dir, const std::function<void(TestWorld&)>& build,
                                const std::function<void()>& after) {
    pid_t pid = fork_child([&] {
        WorldSpec s = disk_spec(dir);
        s.conf["save_interval"] = "2";
        TestWorld w(s);
        build(w);
        w.run(2, 1.0);
        step_until_saved(w, 0);
        if (w.server().stats().blocks_saved == 0) _exit(2);
        after();
        std::raise(SIGKILL);
    });
    if (pid < 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

}  // namespace

TEST(Persistence, AKillAfterAPeriodicSaveKeepsWhatItCommitted) {
    TempDir dir;
    ASSERT_TRUE(killed_after_periodic_save(dir, build_world, [] { set_node(V3i{1, 1, 1}, {"t:dirt"}); }))
        << "the periodic save was never taken in";
    TestWorld w(disk_spec(dir));
    EXPECT_NEAR(get_gametime(), 2, 1e-9);
    w.area({0, 0, 0}, {15, 15, 15});
    check_world();
}

// A periodic save holds its blocks' bytes in pieces of memory of its own until the commit:
// blocks larger than a piece, and many that fill several, come back exactly.
TEST(Persistence, AKillAfterAPeriodicSaveOfLargeBlocksKeepsTheirBytes) {
    const std::vector<std::pair<V3i, size_t>> marks = {
        {{1, 1, 1}, 3u << 20}, {{17, 1, 1}, 700u << 10}, {{33, 1, 1}, 700u << 10},
        {{1, 1, 17}, 300u << 10}, {{17, 1, 17}, 1}, {{33, 1, 17}, 1u << 20},
    };
    auto text = [](size_t n, size_t i) {
        std::string s(n, 'a');
        for (size_t j = 0; j < n; j += 4099) s[j] = char('b' + (i + j) % 20);
        return s;
    };
    TempDir dir;
    auto build = [&](TestWorld& w) {
        w.area({0, 0, 0}, {47, 15, 31});
        for (size_t i = 0; i < marks.size(); ++i) get_meta(marks[i].first).set_string("m", text(marks[i].second, i));
    };
    ASSERT_TRUE(killed_after_periodic_save(dir, build, [] {})) << "the periodic save was never taken in";
    TestWorld w(disk_spec(dir));
    w.area({0, 0, 0}, {47, 15, 31});
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_TRUE(get_meta(marks[i].first).get_string("m") == text(marks[i].second, i)) << i;
}

// A block that leaves memory with a periodic save whose commit fails is read from that save
// and written by the next one.
TEST(Persistence, AFailedPeriodicSaveKeepsTheBlocksThatLeftMemory) {
    TempDir dir;
    {
        WorldSpec s = disk_spec(dir);
        s.conf["save_interval"] = "1";
        TestWorld w(s);
        w.area({0, 0, 0}, {15, 15, 15});
        w.server().emerge_area({32, 0, 0}, {47, 15, 15});
        set_node(V3i{33, 1, 1}, {"t:stone"});
        w.server().save();
        set_node(V3i{34, 1, 1}, {"t:dirt"});  // changed after the save, in a block nobody needs
        Sql other(dir.path() / "map.sqlite");
        ASSERT_EQ(other.exec("CREATE TRIGGER refuse BEFORE INSERT ON blocks BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                  SQLITE_OK);
        // Idle for the unload time, the block is retired and leaves memory with a periodic save.
        for (int i = 0; i < 40 && is_loaded(V3i{34, 1, 1}); ++i) w.step(1.0);
        EXPECT_FALSE(is_loaded(V3i{34, 1, 1}));
        for (int i = 0; i < 2000 && !w.capture().count_log("saving the world failed"); ++i) {
            w.step(0.01);
            usleep(1000);
        }
        EXPECT_GE(w.capture().count_log("saving the world failed"), 1u);
        w.server().emerge_area({32, 0, 0}, {47, 15, 15});
        EXPECT_EQ(get_node(V3i{34, 1, 1}).name, "t:dirt") << "read from the failed save";
        ASSERT_EQ(other.exec("DROP TRIGGER refuse;"), SQLITE_OK);
        w.server().unload_area({32, 0, 0}, {47, 15, 15});
    }
    TestWorld w(disk_spec(dir));
    w.server().emerge_area({32, 0, 0}, {47, 15, 15});
    EXPECT_EQ(get_node(V3i{33, 1, 1}).name, "t:stone");
    EXPECT_EQ(get_node(V3i{34, 1, 1}).name, "t:dirt");
}

// ---- a periodic save gathered over several steps ------------------------------------------

namespace {

// Four blocks in a row, each with a slow keeper "k<i>" and a stone marked 1.
const V3i ROW_MIN{0, 0, 0}, ROW_MAX{63, 15, 15};

WorldSpec spread_spec(const TempDir& dir) {
    WorldSpec s = disk_spec(dir);
    s.conf["save_interval"] = "2";
    return s;
}

void build_row(TestWorld& w) {
    w.area(ROW_MIN, ROW_MAX);
    for (int i = 0; i < 4; ++i) {
        set_node(V3i{i * 16 + 1, 1, 1}, {"t:stone", 0, 1});
        add_entity({i * 16 + 3.0, 3, 3}, "keep:slow", "k" + std::to_string(i));
    }
}

// Runs until the periodic save has begun (a step near the step budget leaves it to the next).
void begin_spread_save(TestWorld& w) {
    slow_saves.clear();
    w.run(2, 1.0);
    for (int i = 0; i < 2 && slow_saves.empty(); ++i) w.step(0.0);
}
// No two steps of the save follow each other.
bool every_other_step() {
    for (size_t i = 1; i < slow_saves.size(); ++i)
        if (slow_saves[i] == slow_saves[i - 1] + 1) return false;
    return true;
}
bool spread_over_steps() {
    return !slow_saves.empty() && slow_saves.front() != slow_saves.back();
}
// The save began and has not yet taken every keeper's block.
bool still_gathered() { return !slow_saves.empty() && slow_saves.size() < 4; }

// While the save is gathered: every keeper walks into the next block, "k2" is replaced by
// "k2-new", and every block's stone is marked 2.
void change_row() {
    for (ObjectRef o : active_entities()) {
        auto* k = o.entity_as<Keeper>();
        Vec3 p = *o.get_pos();
        if (k->data == "k2") {
            o.remove();
            add_entity(p, "keep:slow", "k2-new");
        } else {
            o.set_pos({std::fmod(p.x + 16, 64), p.y, p.z});
        }
    }
    for (int i = 0; i < 4; ++i) set_node(V3i{i * 16 + 1, 1, 1}, {"t:stone", 0, 2});
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<int> row_marks() {
    std::vector<int> out;
    for (int i = 0; i < 4; ++i) out.push_back(get_node(V3i{i * 16 + 1, 1, 1}).param2);
    return out;
}

}  // namespace

// The save holds the world as it was when it began: what changed while it was gathered, the
// objects that moved between its blocks and the one replaced included, each object once. So
// also when every step comes near the step budget: such a step leaves the save's work to the
// next one, never two in a row.
TEST(Saving, AKillAfterASpreadSaveKeepsTheWorldAsItWasWhenItBegan) {
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "every step near the step budget" : "steps within the budget");
        TempDir dir;
        pid_t pid = fork_child([&] {
            TestWorld w(spread_spec(dir));
            if (busy) register_globalstep([](double) { server().clock().advance_manual_ms(48); });
            build_row(w);
            begin_spread_save(w);
            change_row();
            step_until_saved(w, 0);
            if (w.server().stats().blocks_saved == 0) _exit(2);
            if (!spread_over_steps()) _exit(4);
            if (busy && !every_other_step()) _exit(5);
            std::raise(SIGKILL);
        });
        ASSERT_GE(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status)
                                         << " (2: never saved, 4: not spread, 5: in steps next to each other)";
        TestWorld w(disk_spec(dir));
        EXPECT_NEAR(get_gametime(), 2, 1e-9);
        w.area(ROW_MIN, ROW_MAX);
        EXPECT_EQ(sorted(entity_data()), (std::vector<std::string>{"k0", "k1", "k2", "k3"}));
        EXPECT_EQ(row_marks(), (std::vector<int>{1, 1, 1, 1}));
    }
}

// Blocks a periodic save lets go leave memory in the time its steps give the save: what the
// save's last step leaves waiting goes in the next step, except a block changed meanwhile, and
// every block comes back as it was.
TEST(Saving, BlocksLeftForTheNextStepLeaveThenUnlessChangedAndComeBackAsTheyWere) {
    TempDir dir;
    WorldSpec s = disk_spec(dir);
    s.conf["save_interval"] = "32";
    const V3i far_min{256, 0, 0}, far_max{271, 15, 79};
    auto far_block = [&](int i) { return far_min + V3i{1, 1, 16 * i + 1}; };
    auto far_loaded = [&] {
        std::vector<bool> out;
        for (int i = 0; i < 5; ++i) out.push_back(is_loaded(far_block(i)));
        return out;
    };
    {
        TestWorld w(s);
        w.area({0, 0, 0}, {47, 15, 15});
        add_entity({3, 3, 3}, "keep:slow", "a");
        add_entity({19, 3, 3}, "keep:slow", "b");
        w.server().emerge_area(far_min, far_max);
        for (int i = 0; i < 5; ++i) set_node(far_block(i), {"t:stone", 0, uint8_t(i)});
        w.server().save();
        slow_saves.clear();
        // The unneeded blocks retire at 30 s; the periodic save begins at 32 s and takes one
        // keeper's block in its first step.
        w.run(32, 1.0);
        ASSERT_EQ(slow_saves.size(), 1u);
        // Both keepers walk into a block the save does not hold: the one not yet taken is
        // saved in the save's last step, which uses up its time.
        for (ObjectRef o : active_entities()) o.set_pos({35, 3, 3});
        w.step(0.0);
        ASSERT_EQ(slow_saves.size(), 2u);
        ASSERT_EQ(slow_saves.back(), w.server().stats().steps);
        EXPECT_EQ(far_loaded(), std::vector<bool>(5, true));
        swap_node(far_block(2), {"t:dirt", 0, 2});
        w.step(0.0);
        EXPECT_EQ(far_loaded(), (std::vector<bool>{false, false, true, false, false}));
    }
    TestWorld w(s);
    w.server().emerge_area(far_min, far_max);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(get_node(far_block(i)).name, i == 2 ? "t:dirt" : "t:stone") << i;
        EXPECT_EQ(get_node(far_block(i)).param2, i) << i;
    }
}

// Blocks that retired together start one save early when they are many, and leave memory over
// the steps after it; while they wait to leave, the idle scan of each step does not count them
// again, which would start another save at once.
TEST(Saving, ManyRetiredBlocksStartOneSaveAndThenLeave) {
    TempDir dir;
    WorldSpec s = disk_spec(dir);
    s.conf["save_interval"] = "3600";
    TestWorld w(s);
    w.area({1600, 0, 0}, {1631, 15, 15});
    add_entity({1603, 3, 3}, "keep:slow", "a");
    add_entity({1619, 3, 3}, "keep:slow", "b");
    const V3i far_min{0, 0, 0}, far_max{16 * 20 - 1, 16 * 15 - 1, 16 * 15 - 1};  // 4,500 blocks
    w.server().emerge_area(far_min, far_max);
    w.server().save();
    slow_saves.clear();
    // After 30 s idle they retire, which starts a save; it takes one keeper's block first.
    for (int i = 0; i < 40 && slow_saves.empty(); ++i) w.step(1.0);
    ASSERT_EQ(slow_saves.size(), 1u);
    // The other keeper walks into the taken block: kept in the save's last step, it leaves that
    // step's time to a first batch of the retired blocks, the next steps take the rest.
    for (ObjectRef o : active_entities()) o.set_pos({o.get_pos()->x < 1616 ? 1619.0 : 1603.0, 3, 3});
    for (int i = 0; i < 6; ++i) w.step(1.0);
    EXPECT_EQ(slow_saves.size(), 2u) << "each keeper saved once, by one save";
    EXPECT_FALSE(is_loaded(far_min));
    EXPECT_FALSE(is_loaded(far_max));
    EXPECT_EQ(sorted(entity_data()), (std::vector<std::string>{"a", "b"}));
}

// What changed while a save was gathered goes with the next one: the next periodic save, or a
// save asked for while one is gathered; a failed commit of a spread save loses nothing.
TEST(Saving, ChangesWhileASaveIsGatheredGoWithTheNextSave) {
    enum class next { periodic, asked_while_gathered, after_a_failed_commit };
    for (next road : {next::periodic, next::asked_while_gathered, next::after_a_failed_commit}) {
        SCOPED_TRACE(int(road));
        TempDir dir;
        pid_t pid = fork_child([&] {
            TestWorld w(spread_spec(dir));
            build_row(w);
            std::optional<Sql> other;
            if (road == next::after_a_failed_commit) {
                other.emplace(dir.path() / "map.sqlite");
                if (other->exec("CREATE TRIGGER refuse BEFORE INSERT ON blocks BEGIN SELECT RAISE(ABORT, 'refused'); "
                                "END;") != SQLITE_OK)
                    _exit(5);
            }
            begin_spread_save(w);
            if (!still_gathered()) _exit(4);
            change_row();
            if (road == next::asked_while_gathered) {
                w.server().save();
            } else {
                if (road == next::periodic) {
                    step_until_saved(w, 0);
                    if (w.server().unsaved().blocks < 4) _exit(6);  // every block changed after it was taken
                } else {
                    for (int i = 0; i < 2000 && !w.capture().count_log("saving the world failed"); ++i) {
                        w.step(0.0);
                        usleep(1000);
                    }
                    if (!w.capture().count_log("saving the world failed")) _exit(7);
                    if (other->exec("DROP TRIGGER refuse;") != SQLITE_OK) _exit(5);
                }
                const uint64_t saved = w.server().stats().blocks_saved;
                w.run(2, 1.0);  // the next periodic save
                step_until_saved(w, saved);
                if (w.server().stats().blocks_saved == saved) _exit(2);
            }
            std::raise(SIGKILL);
        });
        ASSERT_GE(pid, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        TestWorld w(disk_spec(dir));
        w.area(ROW_MIN, ROW_MAX);
        EXPECT_EQ(sorted(entity_data()), (std::vector<std::string>{"k0", "k1", "k2-new", "k3"}));
        EXPECT_EQ(row_marks(), (std::vector<int>{2, 2, 2, 2}));
        // Each keeper stands in the block it walked into.
        for (ObjectRef o : active_entities()) {
            const std::string& d = o.entity_as<Keeper>()->data;
            if (d == "k2-new") continue;
            int from = d[1] - '0';
            EXPECT_EQ(int(o.get_pos()->x) / 16, (from + 1) % 4) << d;
        }
    }
}

// ---- map.sqlite damaged or failing -----------------------------------------------------

namespace {

constexpr int PAGE = 4096;

std::string file_bytes(const std::filesystem::path& p, long offset, size_t n) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(offset);
    std::string out(n, '\0');
    in.read(out.data(), std::streamsize(n));
    return out;
}

// Many blocks, each with a stone whose param2 tells the block.
const V3i MANY_MIN{0, 0, 0}, MANY_MAX{16 * 8 - 1, 15, 16 * 8 - 1};

void mark_blocks(int generation) {
    for (int bz = 0; bz < 8; ++bz)
        for (int bx = 0; bx < 8; ++bx)
            set_node(V3i{bx * 16 + 1, 1, bz * 16 + 1}, {"t:stone", 0, uint8_t(generation)});
}

}  // namespace

TEST(Database, AnUnreadablePageMakesItsBlocksCorruptOnceAndTheRestOfTheWorldRuns) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.area(MANY_MIN, MANY_MAX);
        mark_blocks(7);
    }
    auto file = dir.path() / "map.sqlite";
    std::vector<std::string> keys, bad;
    long page_offset = 0;
    {
        Sql sql(file);
        keys = *sql.column("SELECT pos FROM blocks ORDER BY pos");
        auto leaves = sql.column("SELECT pageno FROM dbstat WHERE name = 'blocks' AND pagetype = 'leaf' ORDER BY pageno");
        if (!leaves) GTEST_SKIP() << "this SQLite has no dbstat table";
        ASSERT_GE(leaves->size(), 3u);
        page_offset = (std::stol((*leaves)[leaves->size() / 2]) - 1) * PAGE;
    }
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(page_offset);
        f << std::string(PAGE, '\xff');
    }
    {
        Sql sql(file);
        for (auto& k : keys)
            if (!sql.column("SELECT length(data) FROM blocks WHERE pos = " + k)) bad.push_back(k);
    }
    ASSERT_FALSE(bad.empty());
    ASSERT_LT(bad.size(), keys.size() / 2);
    {
        TestWorld w(disk_spec(dir));
        w.area(MANY_MIN, MANY_MAX);
        for (int bz = 0; bz < 8; ++bz)
            for (int bx = 0; bx < 8; ++bx) {
                V3i p{bx * 16 + 1, 1, bz * 16 + 1};
                bool corrupt = std::count(bad.begin(), bad.end(), std::to_string(block_key(block_of(p)))) > 0;
                Node expected = corrupt ? Node{"ignore"} : Node{"t:stone", 0, 7};
                EXPECT_EQ(get_node(p), expected) << p.x << "," << p.z;
            }
        // Each damaged block the world needed is told once.
        for (int bz = 0; bz < 8; ++bz)
            for (int bx = 0; bx < 8; ++bx) {
                if (std::count(bad.begin(), bad.end(), std::to_string(block_key({bx, 0, bz}))) == 0) continue;
                std::string line = "map.sqlite: block " + printpos(V3i{bx * 16, 0, bz * 16}.to_vec()) + " ";
                EXPECT_EQ(w.capture().count_log(line), 1u) << line;
            }
        size_t lines = w.capture().count_log("map.sqlite: block (");
        EXPECT_LE(lines, bad.size());
        EXPECT_EQ(w.server().stats().log_errors, lines);
        w.run(40, 1.0);  // steps and a periodic save
        EXPECT_EQ(w.capture().count_log("map.sqlite: block ("), lines) << "each is told once";
        EXPECT_EQ(w.server().stats().log_errors, lines);
        // Every other block grows: writing them meets the damage, and they go to a table of their own.
        for (int x = 0; x < 128; x += 2)
            for (int z = 0; z < 128; z += 3) set_node(V3i{x, 5, z}, {"t:dirt", 0, uint8_t(x + z)});
        w.server().save();
        EXPECT_EQ(w.capture().count_log("map.sqlite: the table of blocks is damaged"), 1u);
        EXPECT_EQ(w.server().stats().log_errors, lines + 1);
    }
    // The damaged page was never written over; the rest of the world came back as saved.
    EXPECT_EQ(file_bytes(file, page_offset, PAGE), std::string(PAGE, '\xff'));
    TestWorld w(disk_spec(dir));
    w.area(MANY_MIN, MANY_MAX);
    for (int x = 0; x < 128; x += 2)
        for (int z = 0; z < 128; z += 3) {
            V3i p{x, 5, z};
            bool corrupt = std::count(bad.begin(), bad.end(), std::to_string(block_key(block_of(p)))) > 0;
            Node expected = corrupt ? Node{"ignore"} : Node{"t:dirt", 0, uint8_t(x + z)};
            ASSERT_EQ(get_node(p), expected) << x << "," << z;
        }
}

TEST(Database, ADatabaseThatCannotBeReadAsAWholeStopsTheRunOnce) {
    FaultyVfs vfs;
    TempDir dir;
    TestWorld w(disk_spec(dir));
    w.area({0, 0, 0}, {15, 15, 15});
    w.server().save();
    vfs.fail_locks(true);  // the disk is gone
    w.area({160, 0, 0}, {175, 15, 15});
    EXPECT_EQ(get_node(V3i{160, 0, 0}).name, "ignore") << "nothing is generated over what may be stored";
    ASSERT_TRUE(w.server().failure());
    EXPECT_NE(w.server().failure()->find("map.sqlite"), std::string::npos) << *w.server().failure();
    EXPECT_FALSE(w.server().run_for(10, 1.0));
    EXPECT_EQ(get_gametime(), 0);
    EXPECT_EQ(w.capture().count_log("the world's database cannot be read"), 1u);
    EXPECT_EQ(w.server().stats().log_errors, 1u);
    vfs.fail_locks(false);
}

TEST(Database, AnUnreadablePlayerRecordIsKeptAsideAndNeverOverwritten) {
    TempDir dir;
    {
        TestWorld w(disk_spec(dir));
        w.player("ann", Vec3{1, 2, 3}).inventory()->add_item("main", ItemStack("t:stick 9"));
    }
    auto file = dir.path() / "map.sqlite";
    const std::vector<std::string> damaged{"{\"pos\" = cut", "not a record at all"};
    for (const std::string& record : damaged) {
        {
            Sql sql(file);
            ASSERT_EQ(sql.exec("UPDATE players SET data = '" + record + "' WHERE name = 'ann'"), SQLITE_OK);
        }
        TestWorld w(disk_spec(dir));
        ObjectRef ann = w.player("ann", std::nullopt);
        EXPECT_EQ(w.capture().count_log("the stored record of player ann is unreadable; it is kept aside"), 1u);
        // She starts afresh: new privileges, empty inventory, the spawn point.
        EXPECT_TRUE(ann.inventory()->is_empty("main"));
        EXPECT_EQ(get_player_privs("ann"), (Privs{"interact", "shout"}));
        w.server().save();
        w.server().save();
    }
    Sql sql(file);
    // Every damaged record is kept, in order; the player's own record is readable again.
    EXPECT_EQ(sql.column("SELECT data FROM players_kept WHERE name = 'ann' ORDER BY id"), damaged);
    auto now = sql.column("SELECT data FROM players WHERE name = 'ann'");
    ASSERT_TRUE(now && now->size() == 1);
    EXPECT_TRUE(deserialize((*now)[0]));
}

TEST(Database, AKillDuringASaveOfManyBlocksLeavesTheLastCommittedSave) {
    // The child marks every block with a new generation and saves, again and again, telling
    // each committed generation; it is killed at some moment, mostly inside a save.
    for (int delay_ms : {150, 260, 370, 480}) {
        SCOPED_TRACE(delay_ms);
        TempDir dir;
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork_child([&] {
            close(pipefd[0]);
            TestWorld w(disk_spec(dir));
            w.area(MANY_MIN, MANY_MAX);
            for (int generation = 1;; generation = generation % 250 + 1) {
                mark_blocks(generation);
                w.server().save();
                unsigned char g = uint8_t(generation);
                (void)!write(pipefd[1], &g, 1);
            }
        });
        ASSERT_GE(pid, 0);
        close(pipefd[1]);
        int committed = -1;
        unsigned char g = 0;
        auto read_one = [&] {
            if (read(pipefd[0], &g, 1) != 1) return false;
            committed = g;
            return true;
        };
        ASSERT_TRUE(read_one()) << "the first save";
        usleep(useconds_t(delay_ms) * 1000);
        kill(pid, SIGKILL);
        while (read_one()) {
        }
        close(pipefd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        // Every block holds the last generation told, or the one whose commit came just before
        // the kill; all the same one.
        TestWorld w(disk_spec(dir));
        w.area(MANY_MIN, MANY_MAX);
        std::set<int> seen;
        for (int bz = 0; bz < 8; ++bz)
            for (int bx = 0; bx < 8; ++bx) {
                Node n = get_node(V3i{bx * 16 + 1, 1, bz * 16 + 1});
                EXPECT_EQ(n.name, "t:stone");
                seen.insert(n.param2);
            }
        ASSERT_EQ(seen.size(), 1u) << "a save is never half applied";
        int found = *seen.begin();
        EXPECT_TRUE(found == committed || found == committed % 250 + 1) << found << " after " << committed;
    }
}

TEST(Saving, AFailingSaveIsTriedAtABoundedRateAndCountsOnlyCommittedBlocks) {
    TempDir dir;
    TestWorld w(disk_spec(dir));
    // More idle blocks than may wait to leave memory: they ask for a save whenever they retire.
    w.server().emerge_area({0, 0, 0}, {479, 79, 479});
    w.server().save();
    w.area({0, 0, 0}, {47, 15, 15});
    for (int x : {1, 17, 33}) set_node(V3i{x, 1, 1}, {"t:stone"});
    const uint64_t saved_before = w.server().stats().blocks_saved;
    Sql other(dir.path() / "map.sqlite");
    ASSERT_EQ(other.exec("CREATE TRIGGER refuse BEFORE INSERT ON meta BEGIN SELECT RAISE(ABORT, 'disk full'); END;"),
              SQLITE_OK);
    w.run(100, 1.0);
    size_t tries = w.capture().count_log("saving the world failed: map.sqlite");
    EXPECT_GE(tries, 5u);
    EXPECT_LE(tries, 11u) << "one try in 10 s";
    EXPECT_EQ(w.server().stats().blocks_saved, saved_before) << "nothing was committed";
    EXPECT_GT(w.server().unsaved().blocks, 0u);

    ASSERT_EQ(other.exec("DROP TRIGGER refuse;"), SQLITE_OK);
    w.run(10, 1.0);
    step_until_saved(w, saved_before);  // the save in flight is taken in
    EXPECT_EQ(w.server().stats().blocks_saved, saved_before + 3);
    EXPECT_EQ(w.server().unsaved().blocks, 0u);
}
