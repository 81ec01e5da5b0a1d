// The road of mob interaction through the console, as a player takes it: shearing, catching,
// placing and killing a sheep, a wolf's bites, and an archer's shots. A package of test mobs
// stands in for the game's animals.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "console.hpp"
#include "faunex/api.hpp"
#include "faunex/fighting.hpp"
#include "faunex/mgen_flee.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/weapons.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace faunex_server {
namespace {

using platform::ObjectRef;
using platform::Vec3;

graphics_3d_info look(std::array<double, 6> box) {
    graphics_3d_info g;
    g.mesh = "e2ezoo.b3d";
    g.textures = {"e2ezoo.png"};
    g.collisionbox = box;
    return g;
}

// The item and type names used in the console commands join modname and name, as in
// "e2ezoo:sheep". The spawning algorithm is "none", and the scenes place each mob themselves.
mob_prototype animal(std::string name, std::string envid, double health) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "e2ezoo";
    p.generic.description = p.name;
    p.generic.base_health = health;
    p.generic.envid = std::move(envid);
    p.generic.armor_groups = platform::Groups{{"fleshy", 100}};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 50}};
    return p;
}

// The sheep's numbers: sheared with scissors into its shorn type, caught with a lasso.
mob_prototype sheep(std::string name, bool woolly) {
    // Three health points fit the scene below: the owner's punch leaves 2, and bob's two hits of 1
    // take the rest.
    mob_prototype p = animal(std::move(name), "meadow", 3);
    p.generic.kill_result = {"zivovozivezidaz:meat_lamb 2"};
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.05, .max_accel = 0.1, .min_speed = 0.1,
                  .max_speed = 0.5};
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 30, .chance = 0.0};
    def.graphics_3d = look({-0.65, -0.8, -0.65, 0.65, 0.45, 0.65});
    state_definition flee{.name = "flee", .movgen = mgen_flee::NAME, .typical_state_time = 10, .chance = 0.0};
    p.states = {def, flee};
    p.catching = catching_section{.tool = zivovozivezidaz::LASSO, .consumed = true};
    if (woolly)
        p.harvest = harvest_section{.tool = zivovozivezidaz::SCISSORS,
                                    .max_tool_usage = 10,
                                    .min_delay = -1,
                                    .result = "wool:white 1",
                                    .transforms_to = "e2ezoo:sheep_naked"};
    return p;
}

// The wolf's numbers: it guards its spawn point, hears within 5 and bites up to 6.
mob_prototype wolf() {
    mob_prototype p = animal("wolf", "on_ground_2", 5);
    p.generic.kill_result = {"zivovozivezidaz:fur 1"};
    p.movement = {.canfly = false, .min_accel = 0.5, .max_accel = 0.9, .max_speed = 1.5, .guardspawnpoint = true,
                  .teleportdelay = 60, .follow_speedup = 10.0};
    state_definition def{.name = "default", .movgen = mgen_follow::NAME, .typical_state_time = 30, .chance = 0.0,
                         .animation = "stand"};
    def.graphics_3d = look({-0.5, -0.5, -0.5, 0.5, 0.5, 0.5});
    state_definition combat{.name = "combat", .movgen = mgen_follow::NAME, .typical_state_time = 9999, .chance = 0.0,
                            .animation = "walk"};
    p.states = {def, combat};
    // Hearing alone is worth 20, the same as attack_threshold, so a player within 5 nodes is
    // enough to start the fight; attention_max leaves room for 5 more.
    p.attention = attention_section{.hear_distance = 5,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 10,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attack_threshold = 20,
                                    .attention_max = 25};
    p.combat = combat_section{.starts_attack = true, .melee = melee_attack{.maxdamage = 5, .range = 2, .speed = 1}};
    return p;
}

// The archer's numbers: it stands and shoots arrows beyond 5 and within 17 nodes.
mob_prototype archer() {
    mob_prototype p = animal("archer", "on_ground_1", 40);
    p.generic.kill_result = {""};
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.3, .max_accel = 0.7, .min_speed = 0.01,
                  .max_speed = 1.5, .max_distance = 0.1, .guardspawnpoint = true, .teleportdelay = 60};
    state_definition distance{.name = "combat_distance", .movgen = "none", .typical_state_time = 9999, .chance = 0.0,
                              .state_mode = "combat"};
    state_definition combat{.name = "combat", .movgen = "none", .typical_state_time = 9999, .chance = 0.0,
                            .state_mode = "combat"};
    state_definition def{.name = "default", .movgen = mgen_follow::NAME, .typical_state_time = 180, .chance = 1.0,
                         .state_mode = "auto"};
    def.graphics_3d = look({-0.3, -1.0, -0.3, 0.3, 0.8, 0.3});
    p.states = {distance, combat, def};
    p.sound = sound_section{.shoot_distance = soundspec{.name = {"e2ezoo_shoot"}, .gain = 0.5, .max_hear_distance = 17}};
    // Between the melee reach of 2 and the min_range of 5 lies a gap in which neither attack
    // applies. The scene puts bob at 3, inside the gap, and then at 6, where the arrows start.
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 0.99,
                              .attack_hostile_mobs = true,
                              .melee = melee_attack{.maxdamage = 1, .range = 2, .speed = 1},
                              .distance = distance_attack{.attack = FAUNEX_ARROW_NAME,
                                                          .range = 17,
                                                          .min_range = 5,
                                                          .speed = 1,
                                                          .balistic = true}};
    return p;
}

// The sheep registers before its shorn type, as the game's sheep do.
const platform::Package& zoo_package() {
    // A static local, since the world specification stores a pointer to this package, which has to
    // stay valid after the call. The sheep's transforms_to names the shorn type before that type
    // is registered.
    static const platform::Package p{"e2ezoo", {"faunex", "zivovozivezidaz"}, {}, [] {
        faunex_add_mob(sheep("sheep", true));
        faunex_add_mob(sheep("sheep_naked", false));
        faunex_add_mob(wolf());
        faunex_add_mob(archer());
    }};
    return p;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A new world and console are built for each test. Tests act through run with typed commands and
// check the printed answer, then look into the mob's own data by the id that id_of finds. The
// admin is the console's player; other players join by command.
class InteractionRoad : public ::testing::Test {
protected:
    InteractionRoad() : world_(spec()), console_(world_.server(), out_) {
        // The scenes stand on bare grass: what the map generator grew there goes.
        world_.server().emerge_area({-8, 0, -36}, {48, 14, 12});
        // The land is emerged first, so that the air replaces generated nodes. The ground at y = 8
        // stays, as the air starts at 9. The box holds the scenes at x = 0, 20 and 40 and reaches
        // past z = -30, where the admin goes to leave the wolf behind.
        world_.fill({-8, 9, -36}, {48, 14, 12}, "air");
    }

    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = all_packages();
        s.packages.push_back(&zoo_package());
        s.mapgen = "flat";  // dirt with grass at y = 8
        return s;
    }
    // Emptying the stream first makes the result the answer to this one command. The text also
    // stays in out_ until the next run, which is why failure messages can print out_.str().
    std::string run(const std::string& line) {
        out_.str("");
        console_.execute(line);
        return out_.str();
    }
    // The id the console shows for the one object of the type near the admin.
    std::string id_of(const std::string& type) {
        // An empty result means that no such object was listed within 30 nodes, which the tests
        // also use to show that a mob is gone.
        std::istringstream lines(run(":objects 30"));
        std::string line, found;
        while (std::getline(lines, line)) {
            auto parts = platform::split(line, ' ', false);
            // The whole word is compared: a search for "e2ezoo:sheep" must not find
            // "e2ezoo:sheep_naked". With two matches the test fails but runs on with the last id.
            if (parts.size() > 2 && parts[1] == type) {
                EXPECT_TRUE(found.empty()) << "one " << type;
                found = parts[0];
            }
        }
        return found;
    }
    // std::stoull throws on an empty string, so the tests assert that id_of found something before
    // they use its id.
    ObjectRef object(const std::string& id) { return platform::object_by_serial(std::stoull(id)); }
    mob_entity* mob(const std::string& id) { return faunex_mob(object(id)); }
    int count(const std::string& item) {
        int n = 0;
        for (auto& s : console_.player().inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    }
    ObjectRef admin() { return console_.player(); }

    // The order of these members matters: console_ works with the server of world_ and writes to
    // out_, so both must be built before it and destroyed after it.
    platform::testing::TestWorld world_;
    std::ostringstream out_;
    Console console_;
};

TEST_F(InteractionRoad, ShearCatchPlaceAndKillASheep) {
    run(":goto 0 9 -4");
    run(":give e2ezoo:sheep");
    run(":wield e2ezoo:sheep");
    run(":place 0 8 0");
    std::string id = id_of("e2ezoo:sheep");
    ASSERT_FALSE(id.empty()) << run(":objects 30");

    // Shearing: one wool, the scissors worn, the shorn sheep in its place.
    run(":give zivovozivezidaz:scissors");
    run(":wield zivovozivezidaz:scissors");
    // Shearing removes the sheep and puts a new object there, so the old id is of no more use and
    // the shorn sheep has to be looked up.
    EXPECT_TRUE(contains(run(":punch " + id), "): damage 0, removed")) << out_.str();
    EXPECT_EQ(count("wool:white"), 1);
    // One of the 10 uses that max_tool_usage allows, out of a full wear of 65535: 65535 / 10 =
    // 6553.5, cut to 6553.
    EXPECT_EQ(admin().get_wielded_item().wear(), 6553);
    std::string naked = id_of("e2ezoo:sheep_naked");
    ASSERT_FALSE(naked.empty());
    EXPECT_EQ(id_of("e2ezoo:sheep"), "");

    // Catching: the lasso goes, the shorn sheep's item comes.
    run(":give zivovozivezidaz:lasso");
    run(":wield zivovozivezidaz:lasso");
    EXPECT_TRUE(contains(run(":punch " + naked), "): damage 0, removed")) << out_.str();
    EXPECT_EQ(count(zivovozivezidaz::LASSO), 0);
    EXPECT_EQ(count("e2ezoo:sheep_naked"), 1);
    EXPECT_EQ(id_of("e2ezoo:sheep_naked"), "");

    // Placed again. Its owner's punch only turns it; another player punches it dead by hand,
    // and every hit pushes it back and makes it flee.
    run(":wield e2ezoo:sheep_naked");
    run(":place 0 8 0");
    naked = id_of("e2ezoo:sheep_naked");
    ASSERT_FALSE(naked.empty());
    EXPECT_EQ(mob(naked)->dynamic_data->spawning->spawner, "admin");
    run(":wield 8");
    run(":step 1");  // a full punch comes a second after the last one
    double yaw = object(naked).get_yaw();
    EXPECT_TRUE(contains(run(":punch " + naked), "): damage 1, hp 2")) << out_.str();
    // The turn is an eighth of a circle, and fmod brings the sum back below a full one: a yaw of 6
    // becomes 6.785, then 0.502.
    EXPECT_NEAR(object(naked).get_yaw(), std::fmod(yaw + std::numbers::pi / 4, 2 * std::numbers::pi), 1e-9);
    EXPECT_EQ(mob(naked)->dynamic_data->state->current->name, "default");
    run(":join bob");
    for (int hit = 1; hit <= 2; ++hit) {
        SCOPED_TRACE(hit);
        run(":step 1");
        Vec3 at = *object(naked).get_pos();
        // Bob stands 3 nodes to the lower z side, so the push goes along z and can be checked as
        // at.z + 0.5.
        run(":as bob :goto " + platform::format_number(at.x) + " 9 " + platform::format_number(at.z - 3));
        std::string punched = run(":as bob :punch " + naked);
        EXPECT_TRUE(contains(punched, "): damage 1")) << punched;
        if (hit == 1) {
            EXPECT_NEAR(object(naked).get_pos()->z, at.z + 0.5, 1e-9) << "pushed away from the puncher";
            EXPECT_EQ(mob(naked)->dynamic_data->state->current->name, "flee");
        } else {
            EXPECT_TRUE(contains(punched, ", removed")) << punched;
        }
    }
    EXPECT_TRUE(contains(run(":as bob :inv"), "zivovozivezidaz:meat_lamb 2")) << out_.str();
    EXPECT_EQ(count("zivovozivezidaz:meat_lamb"), 0);
}

TEST_F(InteractionRoad, AWolfBitesAtMostOncePerSecondAndGivesUpBeyondItsRadius) {
    run(":give e2ezoo:wolf");
    run(":wield e2ezoo:wolf");
    // At 6 nodes the admin is outside the hearing distance of 5 while the wolf is placed; the
    // later move to 3 nodes starts the fight.
    run(":goto 20 9 -6");
    run(":place 20 8 0");
    std::string id = id_of("e2ezoo:wolf");
    ASSERT_FALSE(id.empty());
    run(":goto 20 9 -3");  // heard within 5 nodes
    // Starting last_bite at -10 lets the first bite pass the check of the one second gap.
    double hp = admin().get_hp(), last_bite = -10;
    int bites = 0;
    for (int i = 0; i < 12; ++i) {  // three seconds: at most 18 of the admin's 20
        run(":step 0.25");
        double now = platform::get_gametime(), h = admin().get_hp();
        if (h < hp) {
            EXPECT_GE(hp - h, 1);
            EXPECT_LE(hp - h, 6);
            EXPECT_GE(now - last_bite, 1 - 1e-9) << "at most one bite per second";
            last_bite = now;
            ++bites;
        }
        hp = h;
    }
    // Bites a second apart fit at most three times into the 12 steps of 0.25; asking for two
    // leaves the wolf time to walk up.
    EXPECT_GE(bites, 2);
    EXPECT_EQ(mob(id)->dynamic_data->state->current->name, "combat");
    // The wolf was last fighting near z = -3, so this is far beyond its attention_distance of 10,
    // and half a second must end the fight.
    run(":goto 20 9 -30");
    run(":step 0.5");
    EXPECT_FALSE(fighting::is_fighting(*mob(id)));
    EXPECT_EQ(mob(id)->dynamic_data->state->current->name, "default");
    EXPECT_FALSE(mob(id)->dynamic_data->state->locked);
}

TEST_F(InteractionRoad, AnArcherShootsAtSixNodesButNotAtThree) {
    run(":give e2ezoo:archer");
    run(":wield e2ezoo:archer");
    // The admin waits 20 nodes from the archer's place, beyond its range of 17, which leaves bob
    // as the player to shoot at.
    run(":goto 40 9 -20");
    run(":place 40 8 0");
    ASSERT_FALSE(id_of("e2ezoo:archer").empty());
    run(":join bob");
    run(":as bob :goto 40 9 3");
    // Reading the sounds empties the list. This look throws away what bob heard before, so the
    // next one covers just the 4 seconds.
    run(":as bob :sounds");
    run(":step 4");
    EXPECT_EQ(run(":as bob :sounds"), "No sounds heard since the last look.\n");
    EXPECT_EQ(platform::get_player_by_name("bob").get_hp(), 20);
    run(":as bob :goto 40 9 6");
    run(":step 3");
    // Kept in a variable, since a second look for the failure message would no longer hold these
    // sounds.
    std::string heard = run(":as bob :sounds");
    EXPECT_TRUE(contains(heard, "e2ezoo_shoot")) << heard;
    EXPECT_LT(platform::get_player_by_name("bob").get_hp(), 20) << "arrows hit";
}

}  // namespace
}  // namespace faunex_server
