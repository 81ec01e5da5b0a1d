/*
 * Drives the faction functions inside simulated worlds and checks their answers. Each test builds
 * its own TestWorld from spec(), which lists the factions package next to a small package that
 * registers a mob, so both players and entities can join. Tests that look at the saved file also
 * pass a temporary folder, then restart the world or build a second one on the same folder. The
 * faction functions take no world argument, so a TestWorld must be alive whenever they are called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "factions/factions.hpp"
#include "platform/chat.hpp"
#include "platform/registry.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"

namespace {

using platform::ObjectRef;
using platform::testing::TestWorld;
using platform::testing::WorldSpec;
using Names = std::vector<std::string>;

// The package is a function-local static because the WorldSpec keeps only its address, which must
// stay good for as long as a world uses it.
const platform::Package& mobs_package() {
    static const platform::Package p{"ft", {}, {}, [] {
        platform::register_entity({.name = "ft:mob", .initial_properties = {}, .factory = [] {
                                       return std::make_unique<platform::EntityScript>();
                                   }});
    }};
    return p;
}

// With enabled false the factions package is still listed but its setting is absent, which is the
// case the absence test needs. The mob package needs no setting.
WorldSpec spec(bool enabled = true, std::filesystem::path dir = {}) {
    WorldSpec s;
    s.packages = {&factions::package(), &mobs_package()};
    if (enabled) s.conf["load_package_factions"] = "true";
    s.world_dir = std::move(dir);
    return s;
}

// Needs a running world in which the mob package has registered ft:mob.
ObjectRef mob(platform::Vec3 at = {0, 0, 0}) { return platform::add_entity(at, "ft:mob"); }

TEST(Factions, OperationsInOrder) {
    TestWorld w(spec());
    ObjectRef ann = w.player("ann", platform::Vec3{0, 0, 0});
    // The operation is stored as a function so that it runs at its turn in the loop, not while the
    // array is being built.
    struct Step {
        const char* what;
        std::function<bool()> op;
        bool expected;
    };
    // The rows share one world and build on each other, so their order matters: herd must exist
    // before ann is invited, joining uses up the invitation, and leaving succeeds just once. A row
    // put in between can change what later rows should expect.
    const Step steps[] = {
        {"no herd yet", [] { return factions::faction_exists("herd"); }, false},
        {"create herd", [] { return factions::create_faction("herd"); }, true},
        {"create herd again", [] { return factions::create_faction("herd"); }, false},
        {"create with no name", [] { return factions::create_faction(""); }, false},
        {"create with a line break", [] { return factions::create_faction("a\nb"); }, false},
        {"herd exists", [] { return factions::faction_exists("herd"); }, true},
        {"players always exists", [] { return factions::faction_exists(factions::PLAYERS); }, true},
        {"join a missing faction", [&] { return factions::join_faction("nowhere", ann); }, false},
        {"not a member before joining", [&] { return factions::is_faction_member("herd", ann); }, false},
        {"invite ann", [] { return factions::invite_to_faction("herd", "ann"); }, true},
        {"ann is invited", [] { return factions::is_invited("herd", "ann"); }, true},
        {"join herd", [&] { return factions::join_faction("herd", ann); }, true},
        {"joining uses the invitation", [] { return factions::is_invited("herd", "ann"); }, false},
        {"member after joining", [&] { return factions::is_faction_member("herd", ann); }, true},
        {"a member is not invited", [] { return factions::invite_to_faction("herd", "ann"); }, false},
        {"every player is in players", [&] { return factions::is_faction_member(factions::PLAYERS, ann); }, true},
        {"factions of ann", [&] { return factions::factions_of(ann) == Names{"herd", "players"}; }, true},
        {"list", [] { return factions::list_factions() == Names{"herd", "players"}; }, true},
        {"no admin yet", [] { return factions::is_faction_admin("herd", "ann"); }, false},
        {"make admin", [] { return factions::make_faction_admin("herd", "ann", true); }, true},
        {"admin", [] { return factions::is_faction_admin("herd", "ann"); }, true},
        {"another player is no admin", [] { return factions::is_faction_admin("herd", "bob"); }, false},
        {"admin of a missing faction", [] { return factions::make_faction_admin("nowhere", "ann", true); }, false},
        {"unmake admin", [] { return factions::make_faction_admin("herd", "ann", false); }, true},
        {"admin no more", [] { return factions::is_faction_admin("herd", "ann"); }, false},
        {"closed at first", [] { return factions::is_open_faction("herd"); }, false},
        {"open it", [] { return factions::set_open_faction("herd", true); }, true},
        {"open", [] { return factions::is_open_faction("herd"); }, true},
        {"invite nobody", [] { return factions::invite_to_faction("herd", ""); }, false},
        {"leave herd", [&] { return factions::leave_faction("herd", ann); }, true},
        {"leave herd again", [&] { return factions::leave_faction("herd", ann); }, false},
        {"players cannot be left", [&] { return factions::leave_faction(factions::PLAYERS, ann); }, false},
        {"factions after leaving", [&] { return factions::factions_of(ann) == Names{"players"}; }, true},
    };
    // A mismatch prints its label and the loop goes on, so one early failure can bring others
    // after it.
    for (const Step& s : steps) EXPECT_EQ(s.op(), s.expected) << s.what;
}

// An entity can be named by its ObjectRef or by its script. Joins, queries and leaving mix the two
// forms on purpose, so the test fails if they are taken for different members.
TEST(Factions, AnEntityAndItsScriptNameOneMemberAndAGoneEntityIsNone) {
    TestWorld w(spec());
    factions::create_faction("animals");
    factions::create_faction("wolfs");
    // The second mob joins nothing and shows that membership belongs to one entity, not to its
    // kind.
    ObjectRef wolf = mob(), other = mob();
    // Stops here on failure, since the lines below dereference wolf.entity().
    ASSERT_TRUE(wolf.valid());
    EXPECT_TRUE(factions::join_faction("animals", *wolf.entity()));  // as at activation
    EXPECT_TRUE(factions::join_faction("wolfs", wolf));              // as from a form
    EXPECT_TRUE(factions::is_faction_member("animals", wolf));
    EXPECT_TRUE(factions::is_faction_member("wolfs", *wolf.entity()));
    EXPECT_EQ(factions::factions_of(wolf), (Names{"animals", "wolfs"}));
    EXPECT_EQ(factions::factions_of(*wolf.entity()), (Names{"animals", "wolfs"}));
    EXPECT_TRUE(factions::factions_of(other).empty());
    EXPECT_FALSE(factions::is_faction_member(factions::PLAYERS, wolf));
    EXPECT_TRUE(factions::leave_faction("wolfs", wolf));
    EXPECT_EQ(factions::factions_of(*wolf.entity()), (Names{"animals"}));

    wolf.remove();
    w.step();
    ASSERT_FALSE(wolf.valid());
    // The wolf never left animals, so this answer comes from the entity being gone, not from a
    // leave.
    EXPECT_FALSE(factions::is_faction_member("animals", wolf));
    EXPECT_TRUE(factions::factions_of(wolf).empty());
    EXPECT_FALSE(factions::join_faction("animals", wolf));
    // A mob created afterwards must not take over the membership the removed wolf had.
    EXPECT_TRUE(factions::factions_of(mob()).empty());
}

TEST(Factions, ReputationsDefaultToZeroAndTheLowestOfAMembersFactionsCounts) {
    TestWorld w(spec());
    // Written before the faction exists, as the wolves do while they load.
    EXPECT_TRUE(factions::write_base_reputation("wolfs", "players", -25));
    // Three refusals: a faction toward itself, a value that is not a number, and an empty faction
    // name.
    EXPECT_FALSE(factions::write_base_reputation("wolfs", "wolfs", -1));
    EXPECT_FALSE(factions::write_base_reputation("wolfs", "players", std::nan("")));
    EXPECT_FALSE(factions::write_base_reputation("", "players", 1));
    EXPECT_EQ(factions::read_base_reputation("wolfs", "players"), -25);
    // A reputation has a direction: -25 from wolfs toward players leaves players toward wolfs at
    // the default 0.
    EXPECT_EQ(factions::read_base_reputation("players", "wolfs"), 0);
    EXPECT_EQ(factions::read_base_reputation("nobody", "nothing"), 0);

    // Creating wolfs now must keep the -25 written earlier, which the first check on the wolf
    // below relies on.
    for (const char* f : {"animals", "forrest_animals", "wolfs", "npc"}) factions::create_faction(f);
    factions::write_base_reputation("animals", "npc", 5);
    ObjectRef wolf = mob(), rat = mob();
    for (const char* f : {"animals", "forrest_animals", "wolfs"}) factions::join_faction(f, *wolf.entity());
    factions::join_faction("animals", *rat.entity());
    ObjectRef ann = w.player("ann", platform::Vec3{0, 0, 0});

    // The wolf is in three factions. Toward players, animals and forrest_animals have nothing
    // written and count as 0 while wolfs has -25, so the lowest is -25.
    EXPECT_EQ(factions::reputation_toward("players", *wolf.entity()), -25);
    EXPECT_EQ(factions::reputation_toward("players", *rat.entity()), 0);
    // The rat is in animals alone, so the 5 stands; an unset pair does not pull it down to 0 when
    // the member is not in that faction.
    EXPECT_EQ(factions::reputation_toward("npc", rat), 5);
    // Ann belongs to players, which has nothing written toward wolfs.
    EXPECT_EQ(factions::reputation_toward("wolfs", ann), 0);
    EXPECT_EQ(factions::reputation_toward("wolfs", *wolf.entity()), 0);  // its own faction
    factions::write_base_reputation("wolfs", "npc", -3);
    // Toward npc the wolf's factions now give 5, nothing written, and -3, so -3 wins.
    EXPECT_EQ(factions::reputation_toward("npc", wolf), -3);
}

TEST(Factions, ThePackageIsAbsentUnlessEnabled) {
    {
        // The inner block ends this world before the enabled one is built. While the package is
        // absent the calls answer false or empty, even for the built-in players faction.
        TestWorld w(spec(false));
        EXPECT_FALSE(platform::package_loaded(factions::PACKAGE));
        EXPECT_FALSE(factions::create_faction("herd"));
        EXPECT_FALSE(factions::faction_exists(factions::PLAYERS));
        EXPECT_TRUE(factions::list_factions().empty());
        EXPECT_FALSE(factions::write_base_reputation("wolfs", "players", -25));
        EXPECT_FALSE(factions::join_faction(factions::PLAYERS, w.player("ann", platform::Vec3{0, 0, 0})));
        Names privs = platform::registered_privileges();
        EXPECT_EQ(std::find(privs.begin(), privs.end(), factions::PRIV_ADMIN), privs.end());
    }
    TestWorld w(spec(true));
    EXPECT_TRUE(platform::package_loaded(factions::PACKAGE));
    EXPECT_EQ(factions::list_factions(), Names{factions::PLAYERS});
    Names privs = platform::registered_privileges();
    EXPECT_NE(std::find(privs.begin(), privs.end(), factions::PRIV_ADMIN), privs.end());
    EXPECT_NE(std::find(privs.begin(), privs.end(), factions::PRIV_USER), privs.end());
}

TEST(Factions, FactionsPlayersAdminsAndReputationsOutliveARestartEntityMembershipsDoNot) {
    // Declared before the world so that it is destroyed after it, and the folder outlasts the
    // world that writes there.
    platform::testing::TempDir dir;
    TestWorld w(spec(true, dir.path()));
    w.area({-8, -8, -8}, {8, 8, 8});
    ObjectRef ann = w.player("ann", platform::Vec3{0, 0, 0});
    factions::create_faction("guild");
    factions::join_faction("guild", ann);
    factions::make_faction_admin("guild", "ann", true);
    factions::invite_to_faction("guild", "bob");
    factions::set_open_faction("guild", true);
    factions::write_base_reputation("guild", "players", 7.5);
    factions::join_faction("guild", mob());
    // Checked before the restart, so the file has to be written while the world runs. No .tmp file
    // may remain, since saving ends by renaming it.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / factions::FILE_NAME));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (std::string(factions::FILE_NAME) + ".tmp")));

    w.restart();
    // The player is fetched anew, as the restarted world has its own objects; membership returns
    // through the name.
    ann = w.player("ann", platform::Vec3{0, 0, 0});
    EXPECT_EQ(factions::list_factions(), (Names{"guild", "players"}));
    EXPECT_TRUE(factions::is_faction_member("guild", ann));
    EXPECT_TRUE(factions::is_faction_admin("guild", "ann"));
    EXPECT_TRUE(factions::is_invited("guild", "bob"));
    EXPECT_TRUE(factions::is_open_faction("guild"));
    EXPECT_EQ(factions::read_base_reputation("guild", "players"), 7.5);
    // The area is set up again so that the saved mob at the origin becomes active.
    w.area({-8, -8, -8}, {8, 8, 8});
    w.step();
    std::vector<ObjectRef> back = platform::active_entities();
    // Exactly one entity shows that the mob itself came back, so its empty faction list means a
    // lost membership, not a lost mob. It also guards back[0].
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(factions::factions_of(back[0]).empty());
}

TEST(Factions, AnUnreadableFileIsKeptAsideAndTheFactionsStartEmpty) {
    platform::testing::TempDir dir;
    {
        // This world writes a good file and must be gone before the file is overwritten below.
        TestWorld w(spec(true, dir.path()));
        factions::create_faction("guild");
    }
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // next world loads.
    std::ofstream(dir.path() / factions::FILE_NAME) << "{ broken";
    TestWorld w(spec(true, dir.path()));
    // Guild is gone, while the built-in players faction is there without any file.
    EXPECT_EQ(factions::list_factions(), Names{factions::PLAYERS});
    EXPECT_EQ(w.capture().count_log("factions.dat cannot be read"), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (std::string(factions::FILE_NAME) + ".broken")));
}

}  // namespace
