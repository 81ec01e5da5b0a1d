// Paths, patrols and riding through the console, as a player takes them: the marker tool
// and its forms, a mob sent on patrol, the management form, a restart, and a ride.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "console.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"

namespace faunex_server {
namespace {

using platform::Vec3;

// A guard that patrols and a horse to ride, with the game's movement numbers.
mob_prototype walker(std::string name) {
    // Both mobs start from this prototype: the guard adds a patrol state, the horse a ride
    // section. The base health of 10 is what the riding checks expect to find unchanged.
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "e2epaths";
    p.generic.description = "Walker";
    p.generic.base_health = 10;
    p.generic.envid = "on_ground_1";
    p.movement = {.min_accel = 0.3, .max_accel = 0.7, .max_speed = 1.5};
    p.movement.guardspawnpoint = true;
    p.movement.teleportdelay = 60;
    p.movement.max_distance = 0.2;
    p.movement.follow_speedup = 10.0;
    state_definition standing{.name = "default", .movgen = "follow_mov_gen", .typical_state_time = 30, .chance = 0.0};
    graphics_3d_info look;
    look.mesh = "walker.b3d";
    look.textures = {"walker.png"};
    look.collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    standing.graphics_3d = look;
    p.states = {standing};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// The spec takes the package by address, so it lives in a static that outlasts the worlds built
// from it. The mobs are registered when the lambda is called, not when the package object is made.
const platform::Package& walker_package() {
    static const platform::Package p{"e2epaths", {"faunex"}, {}, [] {
        mob_prototype guard = walker("guard");
        state_definition patrol{.name = "patrol", .movgen = "mgen_path", .typical_state_time = 30, .chance = 0.0};
        patrol.state_mode = "user_def";
        guard.states.push_back(patrol);
        // The section finds the state by its name, so both strings must match. With cycle_path the
        // guard goes from the fourth point back to the first, which the visit checks rely on.
        guard.patrol = patrol_section{.state = "patrol", .cycle_path = true};
        faunex_add_mob(guard);
        mob_prototype horse = walker("horse");
        horse.ride = ride_section{};
        faunex_add_mob(horse);
    }};
    return p;
}

platform::testing::WorldSpec world_spec(const std::filesystem::path& dir) {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.packages.push_back(&walker_package());
    spec.mapgen = "flat";  // dirt with grass at y = 8
    spec.world_dir = dir;
    return spec;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Members are built in order of declaration: world needs the path of dir, and open() needs world
// and out. They are destroyed in reverse, so the console goes before the server it works on.
class ConsolePaths : public ::testing::Test {
protected:
    ConsolePaths() : world(world_spec(dir.path())) { open(); }

    void open() { console = std::make_unique<Console>(world.server(), out); }
    // The console is bound to the server it was made with, so it is dropped before the restart and
    // made again from the server that world then returns.
    void restart() {
        console.reset();
        world.restart();
        open();
    }
    std::string run(const std::string& line) {
        out.str("");
        console->execute(line);
        transcript += "> " + line + "\n" + out.str();
        return out.str();
    }
    // The name of the first element of the shown form whose name, or whose rendered line,
    // passes the test.
    template <class Test>
    std::string element_where(Test&& test) {
        // Each form line is read as a kind and a name, so a button line gives "button" and
        // "unlock_path:loop:admin:". Lines with fewer than two words are skipped, and an empty
        // result means that nothing matched.
        std::istringstream lines(run(":form"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string kind, name;
            if (words >> kind >> name && test(name, line)) return name;
        }
        return "";
    }
    std::string element(const std::string& prefix) {
        return element_where([&](const std::string& name, const std::string&) { return name.starts_with(prefix); });
    }
    // The blank and the quotes belong to the match, so a longer caption that merely ends in the
    // same words is not taken.
    std::string captioned(const std::string& caption) {
        return element_where(
            [&](const std::string&, const std::string& line) { return line.ends_with(" \"" + caption + "\""); });
    }
    // Id and position of the first object of the type, as :objects lists it.
    std::optional<std::pair<std::string, Vec3>> object(const std::string& type) {
        // A line such as "7 player:admin (0,9,0) hp 20" gives the id, the type and the position,
        // whose brackets are cut off before the split at the commas. The heading line drops out
        // because its second word is not the wanted type.
        std::istringstream lines(run(":objects 30"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, t, pos;
            if (!(words >> id >> t >> pos) || t != type) continue;
            auto xyz = platform::split(pos.substr(1, pos.size() - 2), ',');
            if (xyz.size() != 3) continue;
            return std::pair{id, Vec3{*platform::parse_number(xyz[0]), *platform::parse_number(xyz[1]),
                                      *platform::parse_number(xyz[2])}};
        }
        return std::nullopt;
    }
    // Marks the spot above the grass at (x, z) into "loop".
    void mark(int x, int z, bool first) {
        // Clicking the grass at y 8 marks y 9. The first call names a new path; later ones pick
        // the existing entry, which is there only once "loop" has been made. The return type is
        // void because the ASSERT macros need that.
        run(":place " + std::to_string(x) + " 8 " + std::to_string(z));
        if (first) {
            std::string addnew = element("faunexpath:addnew:");
            ASSERT_FALSE(addnew.empty()) << transcript;
            run(":submit faunex:path:path_name_menu new_path_name=loop " + addnew);
        } else {
            std::string existing = element("faunexpath:existing:");
            ASSERT_TRUE(platform::ends_with(existing, ":loop")) << transcript;
            run(":submit faunex:path:path_name_menu " + existing);
        }
    }
    // Steps in seconds and gives the order in which the guard came within reach of the spots.
    std::vector<int> follow_guard(const std::vector<Vec3>& spots, int seconds) {
        // Visits are numbered from 1, and a guard staying at one spot counts once. At 1.5 nodes a
        // second a step covers 0.375 nodes, less than the 0.7 across a spot's reach, so a straight
        // pass over it is seen. Height is left out because the mob's origin lies above its feet.
        std::vector<int> visits;
        for (int s = 0; s < 4 * seconds; ++s) {
            run(":step 0.25");
            auto g = object("e2epaths:guard");
            EXPECT_TRUE(g) << transcript;
            if (!g) break;
            for (size_t i = 0; i < spots.size(); ++i)
                if (std::hypot(g->second.x - spots[i].x, g->second.z - spots[i].z) < 0.35 &&
                    (visits.empty() || visits.back() != int(i) + 1))
                    visits.push_back(int(i) + 1);
        }
        return visits;
    }

    platform::testing::TempDir dir;
    platform::testing::TestWorld world;
    std::ostringstream out;
    std::unique_ptr<Console> console;
    std::string transcript;
};

TEST_F(ConsolePaths, MarkAPathSendAGuardOnPatrolManageItRestartAndRide) {
    // The corners of a square with sides of 4 nodes, in the order they are marked below. A spot's
    // index plus one is the number that follow_guard reports.
    const std::vector<Vec3> spots{{4, 9, 2}, {4, 9, 6}, {0, 9, 6}, {0, 9, 2}};
    run(":goto 2 9.5 -3");
    run(":give faunex:path_marker");
    EXPECT_TRUE(has(run(":inv"), "main 1: faunex:path_marker (wielded)")) << transcript;
    mark(4, 2, true);
    mark(4, 6, false);
    mark(0, 6, false);
    mark(0, 2, false);
    EXPECT_TRUE(has(run(":inv"), "main 1: faunex:path_marker (wielded)")) << "the tool stays";

    // A guard placed on the grass and sent along "loop".
    run(":give e2epaths:guard");
    run(":wield e2epaths:guard");
    // The middle of the square is about 2.8 nodes from each corner, so the starting place does not
    // count as a visit.
    run(":place 2 8 4");
    auto guard = object("e2epaths:guard");
    ASSERT_TRUE(guard) << transcript;
    run(":rightclick " + guard->first);
    if (has(run(":form"), "faunex_rightclick:main")) run(":submit faunex_rightclick:main " + captioned("Select path"));
    std::string choice = element("faunexpath:");
    ASSERT_TRUE(platform::ends_with(choice, ":loop")) << transcript;
    run(":submit faunex:path:add_path_to_entity " + choice);
    std::vector<int> visits = follow_guard(spots, 40);
    // Four visits would show one pass along the path; the fifth shows that the guard turned back
    // to the first point.
    ASSERT_GE(visits.size(), 5u) << transcript;
    for (size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i], int(i % 4) + 1) << transcript;

    // The management form: select "loop", show its points, lock it.
    run("/faunex_manage_paths");
    EXPECT_TRUE(has(run(":form"), "loop (admin)")) << transcript;
    run(":submit faunex:path:management_menu tl_paths:::=CHG:1");
    std::string form = run(":form");
    // The form text puts a backslash before commas inside a list entry, hence the doubled
    // backslashes in this literal.
    EXPECT_TRUE(has(form, "1:   (4\\,9\\,2)")) << transcript;
    run(":submit faunex:path:management_menu show_points:loop:admin:");
    int markers = 0;
    std::istringstream listed(run(":objects 30"));
    for (std::string line; std::getline(listed, line);) markers += has(line, "faunex:path_marker_entity");
    EXPECT_EQ(markers, 4) << transcript;
    run(":submit faunex:path:management_menu lock_path:loop:admin:");
    // The button changes to "unlock" once the path is locked, so its name is how the test reads
    // the lock, here and after the restart.
    EXPECT_TRUE(has(run(":form"), "button unlock_path:loop:admin: \"unlock\"")) << transcript;
    run(":save");

    // After a restart the path is there, locked, and the guard patrols on.
    restart();
    run("/faunex_manage_paths");
    run(":submit faunex:path:management_menu tl_paths:::=DCL:1");
    EXPECT_TRUE(has(run(":form"), "button unlock_path:loop:admin: \"unlock\"")) << transcript;
    visits = follow_guard(spots, 30);
    EXPECT_GE(visits.size(), 4u) << transcript;
    // The guard may resume anywhere on the path, so each visit is compared with the one before it:
    // after 4 comes 1, after 2 comes 3.
    for (size_t i = 1; i < visits.size(); ++i) EXPECT_EQ(visits[i], visits[i - 1] % 4 + 1) << transcript;

    // A ride: six nodes along -x in two seconds, and the saddle back.
    run(":give e2epaths:horse");
    run(":wield e2epaths:horse");
    run(":place -3 8 -3");
    auto horse = object("e2epaths:horse");
    ASSERT_TRUE(horse) << transcript;
    run(":goto -3 9.5 -4");
    run(":give zivovozivezidaz:saddle");
    run(":wield zivovozivezidaz:saddle");
    // Punching with the saddle in hand mounts the horse: the saddle leaves the inventory and the
    // health stays at 10.
    EXPECT_TRUE(has(run(":punch " + horse->first), ", hp 10")) << "mounting costs no hit points";
    EXPECT_FALSE(has(run(":inv"), "zivovozivezidaz:saddle")) << transcript;
    run(":look 90");
    run(":control up");
    run(":step 2");
    auto moved = object("e2epaths:horse");
    ASSERT_TRUE(moved) << transcript;
    // The margin of 0.5 leaves room for a start that is not at full speed. The rider is then
    // expected at the same x, since it moves with the horse.
    EXPECT_NEAR(moved->second.x, horse->second.x - 6, 0.5) << transcript;
    EXPECT_NEAR(moved->second.z, horse->second.z, 0.1) << transcript;
    auto admin = object("player:admin");
    ASSERT_TRUE(admin);
    EXPECT_NEAR(admin->second.x, moved->second.x, 0.5) << transcript;
    run(":control");
    // A second punch dismounts, and the saddle returns to the inventory.
    EXPECT_TRUE(has(run(":punch " + horse->first), ", hp 10")) << transcript;
    EXPECT_TRUE(has(run(":inv"), "zivovozivezidaz:saddle")) << transcript;
}

}  // namespace
}  // namespace faunex_server
