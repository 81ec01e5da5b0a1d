// A seeded world with mobs, stepped with a scripted random source, must end exactly as the
// recorded reference run: positions, states, save strings and the stored blocks.
// FAUNEX_WRITE_REFERENCE=1 writes the reference file instead of comparing with it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/base.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/utils/generic.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"

namespace faunex_server {
namespace {

using namespace platform;
using namespace platform::testing;

// Plays one small world in two legs, 40 s and then 20 s after a restart, and renders its mobs and
// map as text that the test compares with a file in the test data. The map seed, the starting
// places of the mobs and the random values are all fixed here, so two runs can be compared
// exactly. The text grows in one stream: the mobs after each leg, then the stored blocks once the
// world is closed. Changing the set-up, the order of calls or the output format changes that text,
// and the reference must then be written anew.
const char* const REFERENCE = FAUNEX_TEST_DATA_DIR "/determinism_reference.txt";

// The three test mobs differ in name, movement pattern, environment and canfly; health, speeds,
// look and states are shared, so a difference between them in the run comes from those four
// arguments.
mob_prototype walker(std::string name, std::string pattern, std::string envid, bool canfly) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "detmobs";
    p.generic.base_health = 10;
    p.generic.envid = std::move(envid);
    p.movement = {.pattern = std::move(pattern), .canfly = canfly, .min_accel = 0.3, .max_accel = 0.5, .max_speed = 0.5};
    graphics_3d_info look;
    look.mesh = "walker.b3d";
    look.textures = {"walker.png"};
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    state_definition def{.name = "default", .movgen = "probab_mov_gen", .typical_state_time = 20, .chance = 0.0};
    def.graphics_3d = look;
    state_definition walking{.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 15, .chance = 0.5};
    walking.graphics_3d = look;
    state_definition resting{.name = "resting", .movgen = "none", .typical_state_time = 10, .chance = 0.3};
    resting.graphics_3d = look;
    p.states = {def, walking, resting};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 2}};
    return p;
}

const Package& detmobs() {
    // A function-local static is built once and lives until the program ends, so the pointer that
    // run_reference_world puts into the package list stays valid.
    static const Package p{"detmobs", {"faunex"}, {}, [] {
        faunex_add_mob(walker("grazer", "stop_and_go", "meadow", false));
        faunex_add_mob(walker("hopper", "run_and_jump_low", "meadow", false));
        faunex_add_mob(walker("fish", "swim_pattern1", "open_waters", true));
    }};
    return p;
}

// A fixed stream of uniform values, the same on every platform.
void script_random(Random& r, uint64_t seed) {
    // The generator is plain unsigned 64-bit arithmetic, which wraps modulo 2^64 by definition, so
    // a seed gives the same sequence with any compiler.
    uint64_t x = seed;
    for (int i = 0; i < 200000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is
        // 2^-53, so the values lie in [0, 1): the largest is 1 - 2^-53.
        r.script_value(double(x >> 11) * (1.0 / 9007199254740992.0));
    }
}

// Hexadecimal output loses no bit of the value, so even a difference in the last place shows up in
// the comparison. The longest finite text, such as -0x1.fffffffffffffp+1023, has 24 characters and
// fits the buffer.
std::string exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Folds the bytes one after another, so their order counts as well as their values; with n = 0 the
// start value comes back and data is not read.
uint64_t fnv1a(const void* data, size_t n) {
    uint64_t h = 1469598103934665603ull;
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void populate() {
    int placed = 0;
    // Both loops take 19 values, so 361 columns are tried in a fixed order, and the mobs are added
    // in that same order.
    for (int x = -36; x <= 36; x += 4)
        for (int z = -36; z <= 36; z += 4) {
            std::optional<int> y = faunex_get_surface(x, z, -20, 40);
            if (y && get_node(V3i{x, *y - 1, z}).name == base::DIRT_WITH_GRASS) {
                // The surface value is the free node above the grass, hence y - 1 in the check.
                // Counting land mobs from 0, numbers 0, 3, 6 and so on are hoppers and the rest
                // grazers; fish do not advance the count.
                add_entity(Vec3{double(x), double(*y), double(z)}, placed % 3 ? "detmobs:grazer" : "detmobs:hopper");
                ++placed;
            } else if (get_node(V3i{x, -2, z}).name == base::WATER_SOURCE) {
                add_entity(Vec3{double(x), -2.0, double(z)}, "detmobs:fish");
            }
        }
}

void describe_mobs(std::ostream& out) {
    for (ObjectRef o : active_entities()) {
        out << "object " << o.serial() << ' ' << o.entity_name();
        Vec3 p = o.get_pos().value_or(Vec3{});
        Vec3 v = o.get_velocity();
        out << " pos " << exact(p.x) << ',' << exact(p.y) << ',' << exact(p.z);
        out << " vel " << exact(v.x) << ',' << exact(v.y) << ',' << exact(v.z);
        out << " yaw " << exact(o.get_yaw()) << " hp " << exact(o.get_hp());
        if (mob_entity* m = o.entity_as<mob_entity>()) {
            // Each link of the chain may be null, and a mob without a current state is written as
            // "-" instead of being dereferenced.
            const state_definition* s = m->dynamic_data && m->dynamic_data->state ? m->dynamic_data->state->current : nullptr;
            out << " state " << (s ? s->name : "-");
        }
        out << "\n  save " << o.entity()->get_staticdata() << '\n';
    }
}

// Every stored block of map.sqlite as its key and a digest of its data, in key order.
void describe_blocks(const std::filesystem::path& file, std::ostream& out) {
    sqlite3* db = nullptr;
    // The ASSERT macros return from the function they stand in and need it to be void, which is
    // why the text goes out through a stream parameter.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pos, data FROM blocks ORDER BY pos", -1, &st, nullptr), SQLITE_OK);
    size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Only the digest is hexadecimal; without the switch back to std::dec the next key and the
        // final count would be too.
        out << "block " << sqlite3_column_int64(st, 0) << ' ' << std::hex
            << fnv1a(sqlite3_column_blob(st, 1), size_t(sqlite3_column_bytes(st, 1))) << std::dec << '\n';
        ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    out << "blocks " << n << '\n';
}

std::string run_reference_world() {
    TempDir dir;
    WorldSpec spec;
    spec.packages = all_packages();
    spec.packages.push_back(&detmobs());
    spec.mapgen = "classic";
    spec.seed = 4242;
    spec.world_dir = dir.path();
    std::ostringstream out;
    {
        // The inner scope destroys the world before describe_blocks opens its database, while the
        // directory, declared earlier, still exists.
        TestWorld w(spec);
        w.server().enable_capture(false);
        script_random(w.random(), 1);
        w.area({-40, -24, -40}, {40, 40, 40});
        w.player("watcher", Vec3{0, 30, 0});
        populate();
        out << "mobs at start " << active_entities().size() << '\n';
        w.server().run_for(40);  // the step length of world.conf, with its periodic saves
        out << "after 40 s\n";
        describe_mobs(out);
        w.restart();
        // Capture, random script and area are set again for the restarted server, this time with
        // script seed 2.
        w.server().enable_capture(false);
        script_random(w.random(), 2);
        w.area({-40, -24, -40}, {40, 40, 40});
        w.server().run_for(20);
        out << "after the restart and 20 s more\n";
        describe_mobs(out);
    }
    describe_blocks(dir.path() / "map.sqlite", out);
    return out.str();
}

TEST(Determinism, ASeededWorldEndsAsTheReferenceRun) {
    std::string run = run_reference_world();
    // The variable must be exactly "1"; any other value, or none, leads to the comparison.
    if (const char* w = std::getenv("FAUNEX_WRITE_REFERENCE"); w && std::string(w) == "1") {
        std::ofstream(REFERENCE, std::ios::binary | std::ios::trunc) << run;
        GTEST_SKIP() << "reference written to " << REFERENCE;
    }
    std::ifstream in(REFERENCE, std::ios::binary);
    ASSERT_TRUE(in) << REFERENCE << " is missing; write it with FAUNEX_WRITE_REFERENCE=1";
    std::stringstream ref;
    ref << in.rdbuf();
    // Guards the scene itself: a reference recorded without fish would otherwise match a run
    // without fish.
    EXPECT_NE(run.find("detmobs:fish"), std::string::npos) << "the world has fish too";
    // Line by line, so that a difference names its first line.
    std::istringstream a(run), b(ref.str());
    std::string la, lb;
    // The reference sets the pace, and the first mismatch ends the test, since later lines would
    // mostly repeat the same divergence.
    for (int line = 1; std::getline(b, lb); ++line) {
        ASSERT_TRUE(std::getline(a, la)) << "the run ends before line " << line << " of the reference";
        ASSERT_EQ(la, lb) << "line " << line;
    }
    // The loop stops at the end of the reference, so surplus lines of the run are caught here.
    EXPECT_FALSE(std::getline(a, la)) << "the run goes on past the reference: " << la;
}

}  // namespace
}  // namespace faunex_server
