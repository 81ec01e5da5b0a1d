// Other players through the console: :join, :as and :leave, and the refusals they walk.

#include <gtest/gtest.h>

#include <sstream>

#include "console.hpp"
#include "faunex/utils/settings.hpp"
#include "packages.hpp"
#include "platform/chat.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

using testing::record;

// The length is compared first because text.size() - end.size() would wrap round for a shorter
// text and make compare throw. Only the end is checked where a reply may give a reason ahead of
// its usage line.
bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The console keeps working on world_ and out_, so it is declared after both. This world has no
// directory set, unlike the one in the preserved mob test below.
class ConsolePlayers : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = all_packages();
        s.packages.push_back(&testing::test_package());
        s.mapgen = "flat";  // dirt with grass at y = 8
        return s;
    }
    ConsolePlayers() : world_(spec()), console_(world_.server(), out_) {}

    // The stream is emptied first, so the result is the reply to this line alone. Chat sent to a
    // player is checked on world_.capture() instead.
    std::string run(const std::string& line) {
        out_.str("");
        console_.execute(line);
        return out_.str();
    }
    // The admin comes first in the expected lists because the fixture's console has joined it
    // before a test adds anyone.
    std::vector<std::string> in_game() {
        std::vector<std::string> names;
        for (auto& p : platform::connected_players()) names.push_back(p.player_name());
        return names;
    }

    platform::testing::TestWorld world_;
    std::ostringstream out_;
    Console console_;
};

// The same reply is expected for each server-wide command, whatever arguments follow it.
constexpr const char* REFUSED_SERVER =
    "You don't have permission to run this command (missing privileges: server)\n";

TEST_F(ConsolePlayers, AJoinedPlayerActsWithANewPlayersPrivilegesAndLeaves) {
    EXPECT_EQ(run(":join bob"), "bob joins the game at (0,9,0).\n");
    EXPECT_EQ(record().joined.back(), "bob");
    EXPECT_EQ(in_game(), (std::vector<std::string>{"admin", "bob"}));

    // Chat to bob is printed, marked with its name.
    world_.capture().clear();
    run(":as bob /privs");
    EXPECT_TRUE(world_.capture().has_console("[to bob] Privileges of bob: interact, shout"));
    run(":as bob hello");
    EXPECT_TRUE(world_.capture().has_console("<bob> hello"));

    // The server-wide commands and :give need their privileges, as chat commands do.
    EXPECT_EQ(run(":as bob :quit"), REFUSED_SERVER);
    // The result matters as well as the text: a refused :quit must return ok, or bob could end the
    // session. At the end of this test the same line returns quit, once bob holds the server
    // privilege.
    EXPECT_EQ(console_.execute(":as bob :quit"), Console::Result::ok);
    run(":as bob /shutdown");
    EXPECT_TRUE(world_.capture().has_console(
        "[to bob] You don't have permission to run this command (missing privileges: server)"));
    EXPECT_FALSE(world_.server().shutdown_requested());
    EXPECT_EQ(run(":as bob :step 5"), REFUSED_SERVER);
    EXPECT_EQ(run(":as bob :time 0.2"), REFUSED_SERVER);
    EXPECT_EQ(run(":as bob :save"), REFUSED_SERVER);
    EXPECT_EQ(run(":as bob :join carl"), REFUSED_SERVER);
    // The inner :as is itself refused for want of the server privilege, although the :inv behind
    // it needs none.
    EXPECT_EQ(run(":as bob :as bob :inv"), REFUSED_SERVER);
    EXPECT_EQ(run(":as bob :give base:dirt"),
              "You don't have permission to run this command (missing privileges: give)\n");
    // The refused :step 5 did not move the game on.
    EXPECT_EQ(platform::get_gametime(), 0);
    EXPECT_EQ(run(":as bob :inv"), "The inventory is empty.\n");

    // /grant works on it as on any player.
    run("/grant bob give");
    EXPECT_EQ(run(":as bob :give base:dirt 2"), "Gave 2 base:dirt\n");
    // Moving bob away from (0,9,0) lets the second join tell a restored position from a fresh one.
    EXPECT_EQ(run(":as bob :goto 5 9 5"), "bob is at (5,9,5)\n");
    EXPECT_EQ(run(":inv"), "The inventory is empty.\n") << "the admin's inventory is its own";

    EXPECT_EQ(run(":leave bob"), "bob left the game.\n");
    EXPECT_EQ(record().left, (std::vector<std::string>{"bob"})) << "its leave handlers ran";
    EXPECT_EQ(in_game(), (std::vector<std::string>{"admin"}));
    // Once bob has left, :as treats the name like that of an unknown player and answers with its
    // usage.
    EXPECT_TRUE(ends_with(run(":as bob :inv"), "Usage: :as NAME line\n"));

    // It comes back where it left, with its items and privileges.
    EXPECT_EQ(run(":join bob"), "bob joins the game at (5,9,5).\n");
    EXPECT_EQ(run(":as bob :inv"), "main 1: base:dirt 2 (wielded)\n");
    EXPECT_TRUE(platform::check_player_privs("bob", {"give"}));

    run("/grant bob server");
    EXPECT_EQ(console_.execute(":as bob :quit"), Console::Result::quit);
}

TEST_F(ConsolePlayers, APlayerWithoutInteractIsRefusedDiggingPlacingUsingAndPunching) {
    // Bob gets the wand and the dirt while the test sets up, so the refusals below come from the
    // missing interact privilege and not from an empty hand. The give privilege stays with him
    // throughout.
    run(":join bob");
    run("/grant bob give");
    run(":as bob :give testpkg:wand");
    run(":as bob :give base:dirt 3");
    platform::ObjectRef dummy = platform::add_entity({1, 9, 1}, testing::DUMMY);
    std::string id = std::to_string(dummy.serial());
    world_.capture().clear();
    run("/revoke bob interact");
    EXPECT_TRUE(world_.capture().has_console("Revoked interact from bob. Privileges of bob: give, shout"));

    // Each line is paired with the verb its refusal names. Punching appears twice because an
    // object id and a node position are separate forms of the command.
    const std::pair<std::string, std::string> refused[] = {
        {":dig 2 8 2", "dig"}, {":place 2 8 2", "place"}, {":use 2 8 2", "use"},
        {":punch " + id, "punch"}, {":punch 2 8 2", "punch"},
    };
    for (auto& [line, what] : refused)
        EXPECT_EQ(run(":as bob " + line), "Cannot " + what + ": bob lacks the privilege interact.\n") << line;
    // These checks look for side effects behind the refusals: the grass is still there, no dirt
    // lies on it, the dummy has its full 10 hit points, the wand recorded no use and no item was
    // spent.
    EXPECT_EQ(platform::get_node(platform::V3i{2, 8, 2}).name, "base:dirt_with_grass");
    EXPECT_EQ(platform::get_node(platform::V3i{2, 9, 2}).name, "air");
    EXPECT_EQ(dummy.get_hp(), 10);
    EXPECT_EQ(record().used_on, "");
    EXPECT_EQ(run(":as bob :inv"), "main 1: testpkg:wand (wielded)\nmain 2: base:dirt 3\n");

    run("/grant bob interact");
    // The reply is compared by its beginning because further lines may follow. With the privilege
    // back, the same commands work, which shows that nothing else was stopping them.
    EXPECT_TRUE(run(":as bob :dig 2 8 2").starts_with("Dug base:dirt_with_grass at (2,8,2); got base:dirt.\n"));
    EXPECT_TRUE(run(":as bob :punch " + id).starts_with("Punched " + id + " (testpkg:dummy): damage 1, hp 9"));
    run(":as bob :use 3 8 3");
    EXPECT_EQ(record().used_on, "node (3,8,3)");
}

TEST_F(ConsolePlayers, BadNamesAndUnknownPlayersGiveTheUsageAndChangeNothing) {
    run(":join bob");
    // The lines cover missing and surplus names, a forbidden character, an empty name, one of 21
    // letters, and an :as with nothing but blanks behind the name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {":join", ":join NAME"},
        {":join a b", ":join NAME"},
        {":join bad!name", ":join NAME"},
        {":join \"\"", ":join NAME"},
        {":join " + std::string(21, 'a'), ":join NAME"},
        {":as", ":as NAME line"},
        {":as bob", ":as NAME line"},
        {":as bob   ", ":as NAME line"},
        {":as nobody :give base:dirt", ":as NAME line"},
        {":as bad!name :inv", ":as NAME line"},
        {":as bob :as nobody :inv", ":as NAME line"},
        {":leave", ":leave NAME"},
        {":leave nobody", ":leave NAME"},
        {":leave bob carl", ":leave NAME"},
        {":leave bad!name", ":leave NAME"},
    };
    // This must come before the loop: without the server privilege the nested ":as bob :as nobody
    // :inv" would be refused before the unknown name is looked at.
    run("/grant bob server");
    for (auto& [line, usage] : cases) EXPECT_TRUE(ends_with(run(line), "Usage: " + usage + "\n")) << line;
    // The list also shows that ":join a b" let neither name in, and the next check that ":leave
    // bob carl" sent nobody away.
    EXPECT_EQ(in_game(), (std::vector<std::string>{"admin", "bob"}));
    EXPECT_TRUE(record().left.empty());

    EXPECT_EQ(run(":join bob"), "bob is already in the game.\n");
    EXPECT_EQ(run(":join admin"), "admin is already in the game.\n");
    EXPECT_EQ(run(":leave admin"), "admin is the console's own player (:quit stops the server).\n");
    EXPECT_EQ(in_game(), (std::vector<std::string>{"admin", "bob"}));
    // The platform refuses such names itself.
    EXPECT_FALSE(world_.server().join_player("bad name").valid());
    EXPECT_FALSE(world_.server().join_player("").valid());
}

TEST_F(ConsolePlayers, PunchesLightAndDarkenTheLanternButNotInAnotherPlayersArea) {
    run(":give farming:jackolantern 2");
    run(":wield farming:jackolantern");
    run(":place 1 8 0");
    // The first punch turns the node into its lit form with light 14 and the second turns it back,
    // so the lantern is dark again when bob punches it later.
    EXPECT_EQ(run(":punch 1 9 0"),
              "Punched farming:jackolantern at (1,9,0): now (1,9,0) farming:jackolantern_on param1 0 param2 0 light 14\n");
    EXPECT_EQ(run(":punch 1 9 0"),
              "Punched farming:jackolantern_on at (1,9,0): now (1,9,0) farming:jackolantern param1 0 param2 0 light 0\n");
    EXPECT_EQ(run(":punch 1 8 0"), "base:dirt_with_grass at (1,8,0) does nothing when punched.\n");

    // In the admin's area bob's punch changes nothing; the admin's own punch does.
    run(":goto 100 9 -2");
    // This second lantern stands on ground that belongs to the admin, while the first at (1,9,0)
    // lies outside it.
    run(":place 100 8 0");
    run(":join bob");
    // Bob holds interact, so the command itself is accepted; it is the node that stays as it was,
    // and the reply says so.
    EXPECT_EQ(run(":as bob :punch 100 9 0"), "Punched farming:jackolantern at (100,9,0); nothing changed.\n");
    EXPECT_EQ(platform::get_node(platform::V3i{100, 9, 0}).name, "farming:jackolantern");
    // Exactly 36 characters reach as far as "(1,9", which covers the node's name and the start of
    // its position and leaves the rest of the reply open.
    EXPECT_EQ(run(":as bob :punch 1 9 0").substr(0, 36), "Punched farming:jackolantern at (1,9");
    EXPECT_NE(run(":punch 100 9 0").find("now (100,9,0) farming:jackolantern_on"), std::string::npos) << out_.str();
    EXPECT_EQ(run(":punch 5000 9 0"), "ignore at (5000,9,0) does nothing when punched.\n");
}

// A player without privileges sends the take button of another player's preserved mob.
TEST(ConsoleRefusals, APreservedMobIsTakenOnlyByItsOwner) {
    // The directory is declared before the world so that it is still there through the restart and
    // until the world is gone.
    platform::testing::TempDir dir;
    platform::testing::WorldSpec s;
    s.packages = all_packages();
    s.packages.push_back(&testing::mob_package());
    s.mapgen = "flat";
    s.world_dir = dir.path();
    platform::testing::TestWorld world(s);
    // The admin lost a calf it had placed; its entry waits in the world's settings.
    platform::Table entry{{"modname", "testmobs"}, {"name", "calf"}, {"owner", "admin"}, {"reason", "unknown"}};
    platform::Table list;
    list.push(std::move(entry));
    // The setting holds a serialized list, here with a single entry. It is written before the
    // restart, so that the next start finds it, and the console is made afterwards on the
    // restarted server.
    faunex_set_world_setting("faunex_preserve_mobs", platform::serialize(platform::Value(std::move(list))));
    world.restart();

    std::ostringstream out;
    Console console(world.server(), out);
    auto run = [&](const std::string& line) {
        out.str("");
        console.execute(line);
        return out.str();
    };
    auto holds = [](const std::string& player) {
        return platform::get_player_by_name(player).inventory()->contains_item("main", platform::ItemStack(testing::CALF));
    };
    EXPECT_EQ(run("/faunex_restore_mobs"), "Form mob_preserve:main is shown (see :form)\n");
    EXPECT_NE(run(":form").find("take_1__1_0"), std::string::npos) << out.str();

    run(":join bob");
    EXPECT_EQ(run(":as bob /faunex_restore_mobs"), "Form mob_preserve:main is shown (see :as bob :form)\n");
    std::string bobs = run(":as bob :form");
    EXPECT_EQ(bobs.find("take_"), std::string::npos) << "bob sees no entry: " << bobs;
    // A bare element name is looked up in the form that bob sees, so this is stopped by the
    // console. The field=value form below is passed on unchecked, which puts the ownership rule of
    // the form's own handler to the test.
    EXPECT_EQ(run(":as bob :submit mob_preserve:main take_1"), "Form mob_preserve:main has no element take_1.\n");
    // Sent anyway, the admin's button gives bob nothing and keeps the entry.
    EXPECT_EQ(run(":as bob :submit mob_preserve:main take_1__1_0=take"), "Submitted mob_preserve:main.\n");
    EXPECT_FALSE(holds("bob"));
    // The admin's form still offers the entry, so bob's attempt has not used it up.
    EXPECT_NE(run(":form").find("take_1__1_0"), std::string::npos);

    run(":submit mob_preserve:main take_1__1_0");
    EXPECT_TRUE(holds("admin"));
    EXPECT_EQ(run(":form").find("take_"), std::string::npos) << "the entry is taken";
}

}  // namespace
}  // namespace faunex_server
