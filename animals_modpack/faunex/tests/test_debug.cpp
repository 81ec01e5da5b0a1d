// The debug chat commands and the right-click debug dump.

#include <gtest/gtest.h>

#include "faunex/debug.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/movement_generic.hpp"
#include "faunex/runtime.hpp"
#include "faunex/path.hpp"
#include "faunex/utils/settings.hpp"
#include "follow_fixture.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

using namespace faunex_test;

namespace {

// A spawner entity as the spawn algorithms make them.
class test_spawner : public faunex_spawner_entity {};

// The package is a function-local static because the spec stores only its address, so the object
// must stay alive for as long as a world uses that spec. The lambda runs when the package is
// loaded and registers the spawner entity under its full name.
const Package& spawner_package() {
    static const Package p{"testspawners", {"faunex"}, {}, [] {
        EntityDef def;
        def.name = "testspawners:spawner";
        // A spawner leaves the factory with its mob name and elapsed time already filled in.
        // Adding the entity without saved data is therefore enough to get a complete /listspawners
        // row, where 12.5 shows up as the TIME.
        def.factory = [] {
            auto s = std::make_unique<test_spawner>();
            s->spawner_mob_name = "testmobs:critter";
            s->spawner_time_passed = 12.5;
            return s;
        };
        register_entity(std::move(def));
    }};
    return p;
}

// A mob type that walks paths in every state.
mob_prototype path_walker() {
    // Starts from the guard mob and replaces the movement generator in all of its states, so a
    // change of state cannot take the mob away from mgen_path while a test looks at its path.
    mob_prototype p = guard_mob("walker");
    for (state_definition& s : p.states) s.movgen = "mgen_path";
    return p;
}

// Gives each test a fresh world with three mob types, the spawner package, an admin "boss" at the
// origin and "bob", who is not given faunexw_admin. Tests go in through chat(), which runs a whole
// command line with its privilege check, or through dump(), which calls the debug entry directly
// and so bypasses the right-click menu. Both empty the capture first, so anything collected
// earlier must be copied before the next call.
class Debug : public ::testing::Test {
protected:
    static WorldSpec spec() {
        WorldSpec s = mob_spec({test_mob(), follower_mob(), path_walker()});
        s.packages.push_back(&spawner_package());
        return s;
    }
    Debug() {
        meadow(w);
        admin = w.player("boss", Vec3{0, 0, 0});
        bob = w.player("bob", Vec3{2, 0, 2});
        // The call sets the complete privilege list, not an addition to it: later tests pass only
        // "interact" to take faunexw_admin away again.
        set_player_privs("boss", {"faunexw_admin", "interact"});
    }
    // Runs a chat line as the player and gives what reached the console and its chat.
    std::pair<std::vector<std::string>, std::vector<std::string>> chat(const std::string& player,
                                                                       const std::string& line) {
        w.capture().clear();
        as_callback([&] { run_chat_line(player, line); });
        std::vector<std::string> to_player;
        for (auto& c : w.capture().chat)
            if (c.to == player) to_player.push_back(c.text);
        // Console first, chat second: callers unpack the pair in this order. The chat half holds
        // only lines addressed to this player, so a message sent to somebody else would not show
        // up here.
        return {w.capture().console, to_player};
    }
    std::vector<mob_entity*> mobs() { return faunex_debug::active_mobs(); }
    // The console lines of one dump by the player.
    std::vector<std::string> dump(mob_entity& m, ObjectRef player) {
        w.capture().clear();
        as_callback([&] { faunex_debug::rightclick_callback(m, player); });
        return w.capture().console;
    }

    // The world is declared before the two references, so it is built before them and destroyed
    // after them. The references stay empty until the constructor body has created the players.
    TestWorld w{spec()};
    ObjectRef admin, bob;
};

// The trailing blank belongs to the answer, since the tests compare the whole string.
const std::string USAGE = "Usage: /spawnmob <mobname> <X,Y,Z> ";

// Each refused parameter string is checked in three places: the echo as the first console line,
// the answer in the player's chat, and the same answer as the last console line behind "CMD: boss>
// ". Accepted positions follow, where only the echo appears.
TEST_F(Debug, SpawnmobParametersAndTheirAnswers) {
    struct Case {
        std::string param;
        std::string answer;  // "" for none
    };
    // The cases also pin the order of the checks. A known mob with the bad position "1,a,3" gets
    // the usage line, while "nosuch:mob 1,a,3" gets the unknown name answer, so the name is judged
    // before the coordinates are read. Finite numbers can fail as well: 40000 and -30912 are
    // refused for their size, and 0x10 because hexadecimal is not accepted.
    const Case cases[] = {
        {"", USAGE},
        {"testmobs:critter 1,2,3 4", USAGE},
        {"testmobs:critter 1,2", USAGE},
        {"testmobs:critter 1,a,3", USAGE},
        {"testmobs:critter 1,,3", USAGE},
        {"testmobs:critter 1,2,3,4", USAGE},
        {"testmobs:critter 0x10,2,3", USAGE},
        {"testmobs:critter nan,2,3", USAGE},
        {"testmobs:critter 1,inf,3", USAGE},
        {"testmobs:critter 1e300,2,3", USAGE},
        {"testmobs:critter 40000,2,3", USAGE},
        {"testmobs:critter 1,-30912,3", USAGE},
        {"nosuch:mob 1,2,3", "Unknown mob name >nosuch:mob<"},
        {"nosuch:mob 1,a,3", "Unknown mob name >nosuch:mob<"},
        {"critter 1,2,3", "Unknown mob name >critter<"},
    };
    for (const Case& c : cases) {
        auto [console, told] = chat("boss", "/spawnmob " + c.param);
        // This must be an ASSERT: the next lines read console[0] and console.back(), which are
        // undefined on an empty vector.
        ASSERT_FALSE(console.empty()) << c.param;
        EXPECT_EQ(console[0], "name: boss param: \"" + c.param + "\"") << "the parameters are echoed";
        EXPECT_EQ(told, std::vector<std::string>{c.answer}) << c.param;
        EXPECT_EQ(console.back(), "CMD: boss> " + c.answer) << c.param;
        EXPECT_TRUE(mobs().empty()) << c.param;
    }
    // A position exactly as given, without a check of the place.
    for (Vec3 p : {Vec3{10, 5, -3}, Vec3{2.5, 3.25, -1.75}}) {
        // The coordinates make a round trip through text and are then compared for equality. That
        // works because 2.5, 3.25 and -1.75 are exact in binary. The fractions also show that the
        // position is not rounded to a node.
        auto [console, told] = chat("boss", "/spawnmob testmobs:critter " + format_number(p.x) + "," +
                                                 format_number(p.y) + "," + format_number(p.z));
        EXPECT_TRUE(told.empty()) << "nothing is told about the outcome";
        // The single line is the echo; a successful spawn adds no "CMD:" line.
        EXPECT_EQ(console.size(), 1u);
        ASSERT_EQ(mobs().size(), 1u) << printpos(p);
        EXPECT_EQ(mobs()[0]->object.get_pos(), p);
        // Without this removal the second pass would find two mobs, and both the size check and
        // mobs()[0] would be wrong.
        as_callback([&] { spawning::remove(*mobs()[0], "test"); });
    }
    // Control characters of the parameters reach the console as escapes.
    auto [console, told] = chat("boss", "/spawnmob a\nb");
    // The chat line holds a real newline, while the expected text holds a backslash followed by n,
    // so one command cannot write two console lines.
    EXPECT_EQ(console[0], "name: boss param: \"a\\nb\"");
}

TEST_F(Debug, WithoutAPositionTheMobLandsTwoNodesAboveTheFirstSurfaceFound) {
    // First try: offsets +10, +1, beyond the floor's edge (no surface); second: +5, -2.
    w.random().script({0.975, 0.5, 0.7, 0.35});
    // The four draws agree with a whole number from 1 to 20, less 10, for x and then z: 0.975
    // gives 20 - 10 = 10, 0.5 gives 11 - 10 = 1, 0.7 gives 15 - 10 = 5 and 0.35 gives 8 - 10 = -2.
    // Boss stands at the origin, so the offsets are also the coordinates of the mob.
    chat("boss", "/spawnmob testmobs:critter");
    ASSERT_EQ(mobs().size(), 1u);
    EXPECT_EQ(mobs()[0]->object.get_pos(), (Vec3{5, 2, -2}));

    // Ten tries without a surface spawn nothing; a name without a player does nothing.
    as_callback([&] { spawning::remove(*mobs()[0], "test"); });
    w.random().clear_script();
    // Each try takes one draw for x and one for z, so the loop queues twenty values. 0.975 is the
    // +10 offset that lay beyond the floor's edge above, so no try finds a surface.
    for (int i = 0; i < 10; ++i) w.random().script({0.975, 0.975});
    chat("boss", "/spawnmob testmobs:critter");
    EXPECT_TRUE(mobs().empty());
    EXPECT_EQ(w.random().scripted_left(), 0u) << "exactly ten tries";
    // A chat command needs a player who sends it, so the case of a name without a player is
    // reached by calling the two functions directly.
    as_callback([] { faunex_debug::spawn_mob("ghost", "testmobs:critter"); });
    as_callback([] { faunex_debug::add_tools("ghost"); });
    EXPECT_TRUE(mobs().empty());
}

// Runs two worlds on one directory: the first stores the blacklist, the second starts with it in
// force. An explicit position is used, so the spawn does not depend on random draws.
TEST(DebugBlacklist, ABlacklistedNameSpawnsItsPlaceholder) {
    TempDir dir;
    WorldSpec s = mob_spec();
    s.world_dir = dir.path();
    {
        // The inner block ends the first world before the second opens the same directory. The
        // setting has to be stored before that start, because it decides what gets registered
        // under the mob's name.
        TestWorld first(s);
        faunex_set_world_setting("faunex_blacklist", serialize(Value(Table::list({"testmobs:critter"}))));
    }
    TestWorld w(s);
    meadow(w);
    w.player("admin", Vec3{0, 0, 0});
    as_callback([] { run_chat_line("admin", "/spawnmob testmobs:critter 1,0,1"); });
    // The placeholder is not in active_mobs(), so it has to be looked up among all active entities
    // by its name.
    std::vector<ObjectRef> critters;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == "testmobs:critter") critters.push_back(o);
    ASSERT_EQ(critters.size(), 1u);
    EXPECT_EQ(critters[0].get_pos(), (Vec3{1, 0, 1}));
    EXPECT_EQ(faunex_mob(critters[0]), nullptr) << "the placeholder, not a mob";
    EXPECT_TRUE(faunex_debug::active_mobs().empty());
}

// Compares where each command writes: /listactivemobs gives the same rows to console and chat,
// while /listspawners writes to the console alone. Bob runs /faunex_count and /faunex_version,
// which need no admin privilege.
TEST_F(Debug, CountsListsAndTheVersion) {
    EXPECT_EQ(chat("bob", "/faunex_count").second, std::vector<std::string>{"Active mobs: 0"});
    auto [none, none_told] = chat("boss", "/listactivemobs");
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none_told.empty());
    for (Vec3 p : {Vec3{1, 0, 1}, Vec3{-2, 0, 3}, Vec3{4, 0, -4}}) add_mob(p);
    // The spawner is an entity but not a mob, so the count below stays at 3.
    add_entity({0, 0, 5}, "testspawners:spawner");
    EXPECT_EQ(chat("bob", "/faunex_count").second, std::vector<std::string>{"Active mobs: 3"});
    auto [console, told] = chat("boss", "/listactivemobs");
    const std::vector<std::string> listed{"1: critter at (1,0,1)", "2: critter at (-2,0,3)", "3: critter at (4,0,-4)"};
    EXPECT_EQ(console, listed);
    EXPECT_EQ(told, listed);
    EXPECT_EQ(chat("boss", "/listdefinedmobs").second,
              std::vector<std::string>{"FAUNEX: testmobs:critter testmobs:follower testmobs:walker "});
    // With the table of registered mobs emptied, the command still answers with its bare prefix.
    // The mobs already in the world do not bring their names back into the list.
    faunex_rtd().registred_mob.clear();
    EXPECT_EQ(chat("boss", "/listdefinedmobs").second, std::vector<std::string>{"FAUNEX: "});
    auto [spawners, spawners_told] = chat("boss", "/listspawners");
    EXPECT_EQ(spawners, std::vector<std::string>{"SPW: testmobs:critter         (0,0,5)          TIME: 12.5"});
    EXPECT_TRUE(spawners_told.empty());
    EXPECT_EQ(chat("bob", "/faunex_version").second, std::vector<std::string>{"FAUNEX version: 2.3.6"});
}

// Bob lacks faunexw_admin. The empty console proves that the handler was not entered, since
// /spawnmob echoes its parameters before it judges them; the bare "/spawnmob" likewise gets the
// refusal instead of the usage line. The empty mob list and inventory confirm that nothing took
// effect.
TEST_F(Debug, AdminCommandsAreRefusedBeforeTheirHandlerRuns) {
    for (const char* line : {"/spawnmob testmobs:critter 1,0,1", "/spawnmob", "/listactivemobs", "/listdefinedmobs",
                             "/mob_add_tools", "/listspawners"}) {
        auto [console, told] = chat("bob", line);
        EXPECT_TRUE(console.empty()) << line << ": no echo";
        ASSERT_EQ(told.size(), 1u) << line;
        EXPECT_NE(told[0].find("missing privileges: faunexw_admin"), std::string::npos) << told[0];
    }
    EXPECT_TRUE(mobs().empty());
    EXPECT_TRUE(bob.inventory()->is_empty("main"));
}

// The mob is added at game time 100 and dumped at 130, which gives "alive for 30 seconds". Saved
// data and state pointer are taken before the dump and compared afterwards, so a dump that altered
// the mob would fail.
TEST_F(Debug, ADefaultMobWritesItsRowsPaddedAndStaysUnchanged) {
    w.server().clock().set_game_time(100);
    mob_entity* m = add_mob({1, 0, 1});
    ASSERT_NE(m, nullptr);
    m->dynamic_data->spawning->spawner = "ann";
    w.server().clock().set_game_time(130);
    std::string saved = m->get_staticdata();
    const state_definition* state = m->dynamic_data->state->current;
    std::vector<std::string> lines = dump(*m, admin);
    // Rows with values that depend on the world, such as identity, acceleration and time to the
    // next state change, are built from the mob itself; the others are literal. Comparing the
    // whole vector fixes the order and the number of rows too, and a new row in the dump must be
    // added here in its place.
    const std::vector<std::string> expected{
        "FAUNEX: critter " + m->identity() + " is alive for 30 seconds",
        "FAUNEX: \tAbsolute spawntime:          100",
        "FAUNEX: \tCurrent state:               default",
        "FAUNEX: \tCurrent movgen:              none",
        "FAUNEX: \tTime to state change:        " + format_number(m->dynamic_data->state->time_to_next_change) +
            " seconds",
        "FAUNEX: \tCurrent environmental state: " + environment::pos_is_ok(m->getbasepos(), *m),
        "FAUNEX: \tCan fly:                     nil",
        "FAUNEX: \tCurrent accel:               " + printpos(m->object.get_acceleration()),
        "FAUNEX: \tCurrent speed:               (0,0,0)",
        "FAUNEX: \tSpawnpoint:                  (1,0,1)",
        "FAUNEX: \tSpawner:                     \"ann\"",
        "FAUNEX: \tCurrent pos:                 (1,0,1)",
        "FAUNEX: \tPredicted pos:               " + printpos(movement_generic::predict_next_block(
                                                        m->getbasepos(), {0, 0, 0}, m->object.get_acceleration())),
        "FAUNEX: \tPredicted state:             " + environment::pos_is_ok(m->getbasepos(), *m),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(m->get_staticdata(), saved);
    EXPECT_EQ(m->dynamic_data->state->current, state);

    // Nobody but an admin gets a dump, whoever calls the entry.
    EXPECT_TRUE(dump(*m, bob).empty());
    // The privilege is looked up at each dump, so the same player who got fourteen rows before now
    // gets none.
    set_player_privs("boss", {"interact"});
    EXPECT_TRUE(dump(*m, admin).empty());
}

TEST_F(Debug, PredictedHeightAndTheAttentionTable) {
    mob_entity* m = add_mob({1, 0, 1});
    ASSERT_NE(m, nullptr);
    m->object.set_velocity({0.5, 0.5, 0});
    m->object.set_acceleration({0, 1, 0});
    // Values start after the prefix "FAUNEX: " (8 characters), one tab and a label padded to 29,
    // so the cut is at 38. Each call makes a new dump and thus sees the mob as it is now.
    auto row = [&](const std::string& label) {
        for (const std::string& l : dump(*m, admin))
            if (l.starts_with("FAUNEX: \t" + label)) return l.substr(8 + 1 + 29);
        return std::string("missing");
    };
    // The mob at (1,0,1) moves with 0.5 along x, which predicts the next node at x = 2. The upward
    // speed and acceleration are ignored, so y stays 0.
    EXPECT_EQ(row("Predicted pos:"), printpos(Vec3{2, 0, 1})) << "a walker keeps its height";

    // The optional combat and attention rows come at the end of the dump, so they are read from
    // the back; n must not exceed the number of lines.
    auto tail = [&](size_t n) {
        std::vector<std::string> lines = dump(*m, admin);
        return std::vector<std::string>(lines.end() - long(n), lines.end());
    };
    m->dynamic_data->combat = combat_data{};
    EXPECT_EQ(tail(1), std::vector<std::string>{"FAUNEX: \tCurrent combat target:       invalid"});
    m->dynamic_data->combat->target = bob;
    // With the combat target set, the tail has 1 combat row, 1 table heading, 2 watched objects
    // and 1 top object, hence 5. The table names objects by serial number, the target rows by
    // player name.
    m->dynamic_data->attention = attention_data{
        .watched_objects = {{bob, 3.5}, {admin, 0.25}}, .most_relevant_target = bob, .current_value = 3.5};
    EXPECT_EQ(tail(5), (std::vector<std::string>{
                           "FAUNEX: \tCurrent combat target:       bob",
                           "FAUNEX: \t Current attention table:",
                           "FAUNEX: \t\t <object " + std::to_string(bob.serial()) + ">: 3.5",
                           "FAUNEX: \t\t <object " + std::to_string(admin.serial()) + ">: 0.25",
                           "FAUNEX: \tTop attention object:       bob",
                       }));
}

TEST(DebugSinglePlayer, EveryPlayerGetsTheDump) {
    WorldSpec s = mob_spec();
    // Set in the spec, so the world already starts as single player. Ann is given no privileges
    // here and still gets the same 14 rows as an admin gets for a default mob.
    s.conf["singleplayer"] = "true";
    TestWorld w(s);
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{0, 0, 0});
    mob_entity* m = add_mob({1, 0, 1});
    ASSERT_NE(m, nullptr);
    w.capture().clear();
    as_callback([&] { faunex_debug::rightclick_callback(*m, ann); });
    EXPECT_EQ(w.capture().console.size(), 14u);
}

TEST_F(Debug, AFollowerWhoseTargetIsGoneWritesInvalid) {
    mob_entity* m = add_mob({1, 0, 1}, "testmobs:follower");
    ASSERT_NE(m, nullptr);
    ObjectRef carl = w.player("carl", Vec3{4, 0, 1});
    mgen_follow::set_target(*m, carl);
    // In this test the rows with two tabs are those of the movement generator. The dump is
    // repeated on each call, so live and gone targets can be compared.
    auto rows = [&] {
        std::vector<std::string> out;
        for (const std::string& l : dump(*m, admin))
            if (l.starts_with("FAUNEX: \t\t")) out.push_back(l);
        return out;
    };
    std::vector<std::string> live = rows();
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0], "FAUNEX: \t\tmovement state:              same_height_los");
    EXPECT_EQ(live[2], "FAUNEX: \t\ttarget:                      <object " + std::to_string(carl.serial()) + ">");
    // Leaving makes the follower's stored reference stale. The dump must still write all three
    // rows, with "invalid" and "<object gone>" in place of values read from the target.
    w.server().leave_player("carl");
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "FAUNEX: \t\tmovement state:              invalid",
                          "FAUNEX: \t\tguard spawnpoint:            false",
                          "FAUNEX: \t\ttarget:                      <object gone>",
                      }));
}

TEST_F(Debug, APathWalkerGetsItsMarkersOnceAndNoneOnUnloadedPoints) {
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:walker");
    ASSERT_NE(m, nullptr);
    // Four points in the loaded meadow, one far outside it.
    const std::vector<Vec3> points{{1, 0, 0}, {2, 0, 0}, {3, 0, 1}, {500, 0, 500}, {3, 0, 3}};
    ASSERT_TRUE(p_mov_gen::set_path(*m, points));
    // Taken after set_path, so the comparison below covers the path data as well.
    std::string saved = m->get_staticdata();
    auto markers = [] {
        int n = 0;
        for (ObjectRef o : active_entities()) n += o.entity_name() == faunex_path::MARKER_ENTITY;
        return n;
    };
    // The first dump places one marker for each loaded point: of the five points (500,0,500) is
    // skipped, which leaves 4.
    std::vector<std::string> first = dump(*m, admin);
    EXPECT_EQ(markers(), 4);
    EXPECT_EQ(m->get_staticdata(), saved) << "the dump changes nothing";
    std::vector<std::string> labels;
    // Prefix 8 plus two tabs makes 10, where the 29 characters of the label begin. The path rows
    // follow the three rows that a follower also writes.
    for (const std::string& l : first)
        if (l.starts_with("FAUNEX: \t\t")) labels.push_back(l.substr(10, 29));
    std::vector<std::string> expected;
    for (const char* l : {"movement state:", "guard spawnpoint:", "target:", "path index:", "path:",
                          "distance to next point:"})
        expected.push_back(fixed_width(l, 29));
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(std::find(first.begin(), first.end(), "FAUNEX: \t\t" + fixed_width("path index:", 29) + "1") !=
                first.end());
    w.run(5);
    EXPECT_EQ(markers(), 4);
    std::vector<std::string> second = dump(*m, admin);
    EXPECT_EQ(markers(), 4) << "no second set within 30 s";
    // Only the markers are held back by the 30 s limit; the text rows are written again in full.
    EXPECT_EQ(second.size(), first.size());
    w.run(30);
    EXPECT_EQ(markers(), 0) << "the markers went after 30 s";
}

// With two entries the dump is chosen from the menu; the menu's handles serve their player
// once, and a privilege revoked after the menu was shown stops the dump.
TEST_F(Debug, TheMenuEntryIsOfferedToAdminsOnlyAndItsHandlesServeOnce) {
    mob_entity* m = add_mob({-2, 0, -2});
    ASSERT_NE(m, nullptr);
    faunex::register_on_rightclick_callback({.name = "other",
                                             .visiblename = std::string("Other"),
                                             .handler = [](mob_entity&, ObjectRef) {},
                                             .configcheck = [](mob_entity&) { return true; }});
    // The mob became active before the second entry was registered, so its callbacks are
    // initialised here by hand.
    faunex::init_on_rightclick_callbacks(*m, 0);
    // Closes the player's open form before the click, so an older menu cannot be mistaken for the
    // new one. If the click opens no menu, the map is empty and count() gives 0, which is also
    // what a missing entry gives.
    auto menu = [&](ObjectRef p) {
        close_form(p.player_name(), "");
        m->object.right_click(p);
        auto f = last_form(p.player_name());
        std::map<std::string, std::string> buttons;  // caption -> name
        if (f && f->name == "faunex_rightclick:main")
            for (auto& e : f->form.elements)
                if (auto* b = std::get_if<form::Button>(&e)) buttons[b->label] = b->name;
        return buttons;
    };
    auto dumped = [&](const std::string& player, const Fields& fields) {
        w.capture().clear();
        as_callback([&] { submit_form(player, "faunex_rightclick:main", fields); });
        return !w.capture().console.empty();
    };
    EXPECT_FALSE(menu(bob).count("Show debuginfo")) << "not offered to a player without the privilege";
    auto offered = menu(admin);
    ASSERT_TRUE(offered.count("Show debuginfo"));
    Fields pressed{{offered["Show debuginfo"], "Show debuginfo"}, {"quit", "true"}};
    // Bob's attempt comes first on purpose of the check after it: a refused press by another
    // player must not use up the handle, or boss's own press would fail.
    EXPECT_FALSE(dumped("bob", pressed)) << "another player's handles";
    EXPECT_TRUE(dumped("boss", pressed));
    EXPECT_FALSE(dumped("boss", pressed)) << "redeemed already";

    // The earlier handle is spent, so a new menu is needed. The privilege goes after the menu is
    // shown and before the press, which shows that it is checked again on submission and not only
    // when the menu is built.
    offered = menu(admin);
    set_player_privs("boss", {"interact"});
    EXPECT_FALSE(dumped("boss", {{offered["Show debuginfo"], "Show debuginfo"}})) << "revoked since";
    EXPECT_FALSE(menu(admin).count("Show debuginfo"));
}

}  // namespace
