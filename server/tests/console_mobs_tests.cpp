// Mobs through the console, as a player meets them: a grazer placed with its item, its
// health bar, its drops, its meal and its sounds; a follower that keeps to its owner.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "base/base.hpp"
#include "console.hpp"
#include "faunex/api.hpp"
#include "faunex/mgen_follow.hpp"
#include "packages.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

// The item the grazer drops. The object lying in the world is listed under a different name,
// "consolemobs:tuft_ent", so the test looks for that one on the ground and for this one in the
// inventory.
const std::string TUFT = "consolemobs:tuft";

// The last two arguments are both doubles and easily swapped: the state's typical time comes
// first, then its chance, so "walking" below has time 10 and chance 0.3.
state_definition state(std::string name, std::string movgen, double time, double chance) {
    state_definition s;
    s.name = std::move(name);
    s.movgen = std::move(movgen);
    s.typical_state_time = time;
    s.chance = chance;
    return s;
}

// The box gives the lower corner's x, y, z and then the upper corner's. A lower y of -0.5 puts the
// mob's position half a node above its feet, which the height checks in the tests rely on.
graphics_3d_info look(std::string mesh, std::array<double, 6> box) {
    graphics_3d_info g;
    g.mesh = std::move(mesh);
    g.textures = {"consolemobs.png"};
    g.collisionbox = box;
    return g;
}

// A sheep-like grazer: it wanders, eats grass plants within 4 nodes, leaves tufts of wool
// and bleats.
mob_prototype grazer() {
    mob_prototype p;
    p.name = "grazer";
    p.modname = "consolemobs";
    p.generic.description = "Grazer";
    p.generic.base_health = 10;
    p.generic.envid = "meadow";
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.05, .max_accel = 0.1,
                  .min_speed = 0.1, .max_speed = 0.5};
    // The list has to be filled before its first element is given a look below. Only "default"
    // gets one; the other two states leave their graphics unset.
    p.states = {state("default", "none", 20, 0), state("walking", "probab_mov_gen", 10, 0.3),
                state("eating", "none", 5, 0)};
    p.states[0].graphics_3d = look("grazer.b3d", {-0.45, -0.5, -0.45, 0.45, 0.5, 0.45});
    // The test plants its grass one node beside the grazer, well inside this range of 4.
    p.hunger = hunger_section{.target_nodes = std::vector<std::string>(std::begin(base::GRASS), std::end(base::GRASS)),
                              .range = 4,
                              .chance = 0.6,
                              .typical_walk_time = 30};
    p.random_drop = random_drop_section{.result = TUFT, .min_delay = 30, .chance = 0.5};
    sound_section s;
    s.random = random_sound{.sounds = soundspec{.name = {"consolemobs_bleat"}, .max_hear_distance = 12},
                            .min_delta = 10,
                            .chance = 0.3};
    s.random_drop = soundspec{.name = {"consolemobs_tuft"}, .gain = 0.4, .max_hear_distance = 8};
    p.sound = s;
    // The tests expect exactly one mob after placing one, so neither prototype names a real
    // spawning algorithm.
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// A tamed wolf: it follows the player who placed it and is put beside that player when it
// has been away for more than 20 s.
mob_prototype follower() {
    mob_prototype p;
    p.name = "follower";
    p.modname = "consolemobs";
    p.generic.description = "Follower";
    p.generic.base_health = 10;
    p.generic.envid = "on_ground_2";
    p.movement = {.min_accel = 0.3, .max_accel = 0.9, .max_speed = 1.5};
    p.movement.guardspawnpoint = false;
    // The follower test is timed around this value: its first wait of 15 s stays below 20, and the
    // next 10 s bring the total to 25. Change the two together.
    p.movement.teleportdelay = 20;
    p.movement.max_distance = 2;
    p.movement.follow_speedup = 20.0;
    p.states = {state("default", "follow_mov_gen", 30, 0)};
    p.states[0].graphics_3d = look("follower.b3d", {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    // Placing the mob is what ties it to its owner. Nothing else in this prototype gives the
    // following movement a target.
    p.generic.custom_on_place_handler = [](mob_entity& m, platform::ObjectRef placer, const platform::PointedThing&) {
        mgen_follow::set_target(m, placer);
    };
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// The package is a function-local static, built on the first call and kept until the program ends,
// because the world's package list holds a pointer to it.
const platform::Package& mobs_package() {
    static const platform::Package p{"consolemobs", {"faunex"}, {}, [] {
        platform::ItemDef tuft;
        tuft.name = TUFT;
        tuft.description = "Tuft of wool";
        tuft.type = platform::ItemType::craft;
        // The tuft is registered before the grazer, whose random drop names it.
        platform::register_craftitem(tuft);
        faunex_add_mob(grazer());
        faunex_add_mob(follower());
    }};
    return p;
}

// Each test gets a fresh fixture, so its own world, console and transcript; nothing carries over
// from one test to the next.
class ConsoleMobs : public ::testing::Test {
protected:
    static platform::testing::WorldSpec world_spec() {
        platform::testing::WorldSpec spec;
        spec.packages = testing::packages_without_farm_animals();
        spec.packages.push_back(&mobs_package());
        spec.mapgen = "flat";  // dirt with grass at y = 8
        return spec;
    }
    std::string run(const std::string& line) {
        // Emptying the stream first makes the return value the reply to this command alone, while
        // the transcript keeps the whole session for failure messages.
        out.str("");
        console.execute(line);
        transcript += "> " + line + "\n" + out.str();
        return out.str();
    }
    // The :objects lines of a type.
    std::vector<std::string> lines_of(const std::string& type, const std::string& radius = "12") {
        // The second word must equal the type exactly, so a longer name that starts the same is
        // not counted. Whole lines are kept because id_of and pos_of read different parts of them.
        std::istringstream lines(run(":objects " + radius));
        std::vector<std::string> found;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id, t;
            if (words >> id >> t && t == type) found.push_back(line);
        }
        return found;
    }
    static std::string id_of(const std::string& line) {
        std::istringstream words(line);
        std::string id;
        words >> id;
        return id;
    }
    static platform::Vec3 pos_of(const std::string& line) {
        std::smatch m;
        // Takes the first bracketed triple, so "(1.5,9,-3)" gives x 1.5, y 9, z -3. A line without
        // one leaves the groups empty, and std::stod then throws, which fails the test.
        std::regex_search(line, m, std::regex(R"(\((-?[0-9.e-]+),(-?[0-9.e-]+),(-?[0-9.e-]+)\))"));
        return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    }

    // Members are built in the order declared: the console takes the world's server and the
    // stream, so both must stand above it.
    platform::testing::TestWorld world{world_spec()};
    std::ostringstream out;
    Console console{world.server(), out};
    std::string transcript;
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(ConsoleMobs, AGrazerWithItsBarDropsEatsAndBleats) {
    run(":goto 0 9 -4");
    run(":give consolemobs:grazer");
    run(":wield consolemobs:grazer");
    ASSERT_TRUE(contains(run(":place 0 8 0"), "Wielded item now: nothing")) << transcript;
    auto grazers = lines_of("consolemobs:grazer");
    ASSERT_EQ(grazers.size(), 1u) << transcript;
    std::string grazer = id_of(grazers[0]);
    auto bars = lines_of("faunex:lifebar");
    ASSERT_EQ(bars.size(), 1u) << transcript;
    EXPECT_TRUE(contains(bars[0], " attached to " + grazer)) << transcript;

    // Sooner or later it leaves a tuft of wool, which a punch picks up.
    std::vector<std::string> tufts;
    // Drops depend on chance, so this polls every 5 s for up to 100 s instead of expecting one at
    // a fixed time.
    for (int i = 0; i < 20 && tufts.empty(); ++i) {
        run(":step 5");
        tufts = lines_of("consolemobs:tuft_ent", "20");
    }
    ASSERT_FALSE(tufts.empty()) << transcript;
    platform::Vec3 tuft = pos_of(tufts[0]);
    run(":goto " + std::to_string(tuft.x) + " 9 " + std::to_string(tuft.z + 1));
    EXPECT_TRUE(contains(run(":punch " + id_of(tufts[0])), "removed")) << transcript;
    EXPECT_TRUE(contains(run(":inv"), "main 1: consolemobs:tuft")) << transcript;
    EXPECT_TRUE(contains(run(":sounds"), "consolemobs_tuft at ")) << transcript;

    // Grass planted beside it is eaten; the grazer bleats now and then.
    platform::Vec3 g = pos_of(lines_of("consolemobs:grazer", "40").at(0));
    // Adding 0.5 and flooring rounds to the nearest node, below zero too: -2.3 becomes -2. The
    // extra 1 picks the next node along x.
    int gx = int(std::floor(g.x + 0.5)) + 1, gz = int(std::floor(g.z + 0.5));
    run(":goto " + std::to_string(gx) + " 9 " + std::to_string(gz - 3));
    run(":give base:grass_1");
    run(":wield base:grass_1");
    std::string grass_at = std::to_string(gx) + " 9 " + std::to_string(gz);
    // The command names the ground node at y = 8 and the plant appears above it at y = 9. This
    // must be an ASSERT: had the planting failed, the node would be air already and the loop below
    // would take it for eaten.
    ASSERT_TRUE(contains(run(":place " + std::to_string(gx) + " 8 " + std::to_string(gz)), "base:grass_1"))
        << transcript;
    run(":sounds");
    bool eaten = false;
    for (int i = 0; i < 60 && !eaten; ++i) {
        run(":step 5");
        // The spaces around "air" keep it from matching inside a longer node name.
        eaten = contains(run(":node " + grass_at), " air ");
    }
    EXPECT_TRUE(eaten) << transcript;
    EXPECT_TRUE(contains(run(":sounds"), "consolemobs_bleat at ")) << transcript;
    // Still one bar on it (a trader of a house nearby has its own).
    size_t own_bars = 0;
    for (const std::string& bar : lines_of("faunex:lifebar", "40")) own_bars += contains(bar, " attached to " + grazer);
    EXPECT_EQ(own_bars, 1u) << "still one bar" << transcript;

    // With a full inventory a punch leaves the next tuft where it lies.
    run(":give consolemobs:tuft 98");
    // With the tuft picked up earlier, the 98 make a stack of 99, so the begun stack has no room
    // either; the dirt then takes up the other slots.
    run(":give base:dirt 65535");
    // Without this the loop would end at once on the first tuft, which is already picked up.
    tufts.clear();
    for (int i = 0; i < 30 && tufts.empty(); ++i) {
        run(":step 5");
        tufts = lines_of("consolemobs:tuft_ent", "20");
    }
    ASSERT_FALSE(tufts.empty()) << transcript;
    tuft = pos_of(tufts[0]);
    run(":goto " + std::to_string(tuft.x) + " 9 " + std::to_string(tuft.z + 1));
    EXPECT_FALSE(contains(run(":punch " + id_of(tufts[0])), "removed")) << transcript;
    EXPECT_EQ(lines_of("consolemobs:tuft_ent", "20").size(), tufts.size()) << transcript;
}

// The owner walks 20 nodes away and climbs a pillar the follower cannot climb: once its
// delay is over, the follower is put beside its owner.
TEST_F(ConsoleMobs, AFollowerComesAfterItsOwner) {
    run(":goto 0 9 -3");
    run(":give consolemobs:follower");
    run(":wield consolemobs:follower");
    run(":place 0 8 0");
    ASSERT_EQ(lines_of("consolemobs:follower").size(), 1u) << transcript;
    run(":step 5");
    run(":goto 20 9 -6");
    run(":give base:stone 3");
    run(":wield base:stone");
    // Each stone goes on top of the node named, so y = 8 to 10 builds stones at 9, 10 and 11, and
    // the owner then stands at 12.
    for (int y = 8; y <= 10; ++y) run(":place 20 " + std::to_string(y) + " -3");
    ASSERT_TRUE(contains(run(":node 20 11 -3"), "base:stone")) << transcript;
    run(":goto 20 12 -3");
    run(":step 15");
    auto below = lines_of("consolemobs:follower", "6");
    ASSERT_EQ(below.size(), 1u) << "it came along" << transcript;
    // A mob standing on the ground has its position at about y = 9, and one on top of the pillar
    // at about 12, so 9.5 and the 11.9 further down tell the two apart.
    EXPECT_LT(pos_of(below[0]).y, 9.5) << "still at the foot of the pillar" << transcript;
    run(":step 10");
    auto found = lines_of("consolemobs:follower", "2");
    ASSERT_EQ(found.size(), 1u) << "beside its owner" << transcript;
    platform::Vec3 p = pos_of(found[0]);
    EXPECT_GT(p.y, 11.9) << "up on the pillar" << transcript;
    // The pillar stands at x = 20, z = -3, hence the plus 3; the follower must be less than one
    // node from its middle, height aside.
    EXPECT_LT(std::hypot(p.x - 20, p.z + 3), 1) << transcript;
}

}  // namespace
}  // namespace faunex_server
