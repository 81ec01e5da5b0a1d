/*
 * Checks how a mob's lasting data is turned into the text saved with it and read back.
 * faunex_serialize_permanent_entity_data writes a version 3 table, and
 * faunex_deserialize_permanent_entity_data reads that table as well as an older form with fields
 * ended by semicolons; text that is neither gives a default record. Mobs are put together by hand
 * on the CodecTest fixture, because the parts a mob carries at that moment decide what is saved.
 * Records are compared as one line of text through describe().
 */
#include <gtest/gtest.h>

#include <memory>

#include "faunex/entity.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

// An absent value becomes "-" while an empty string stays empty, so "po=-" and "po=" in the
// expected lines mean different things. A type other than string, bool or Vec3 must convert to
// double or get a branch of its own.
template <class T>
std::string opt(const std::optional<T>& v) {
    if (!v) return "-";
    // The branches have to be chosen at compile time: with a plain if, returning *v as a string
    // would also have to compile for a Vec3.
    if constexpr (std::is_same_v<T, std::string>)
        return *v;
    else if constexpr (std::is_same_v<T, bool>)
        return *v ? "true" : "false";
    else if constexpr (std::is_same_v<T, Vec3>)
        return printpos(*v);
    else
        return format_number(double(*v));
}

// Every field of a record, for comparing whole records in one line.
std::string describe(const permanent_data& d) {
    // custom_persistent and factions are not part of this line, so a test that cares about them
    // has to compare them itself.
    return "sp=" + opt(d.spawnpoint) + " ps=" + opt(d.playerspawned) + " t=" + opt(d.original_spawntime) +
           " spawner=" + opt(d.spawner) + " v=" + opt(d.version) + " state=" + opt(d.state) +
           " pi=" + opt(d.pathindex) + " po=" + opt(d.pathowner) + " pn=" + opt(d.pathname);
}

// What reading falls back to: the origin, not player-placed, spawn time -1 and state "default".
// The version is absent, which tells this record from a version 3 one.
const std::string DEFAULT_RECORD = "sp=(0,0,0) ps=false t=-1 spawner=- v=- state=default pi=- po=- pn=-";

// The world is the first member, so it is there before the constructor sets up the settings and is
// destroyed after the other members.
struct CodecTest : ::testing::Test {
    TestWorld world;
    state_definition walking{.name = "walking"};

    CodecTest() { faunex_init_world_specific_settings(); }

    // No dynamic_data is attached here; each test adds the parts it needs.
    mob_entity make_mob() {
        auto proto = std::make_shared<mob_prototype>();
        proto->modname = "testmobs";
        proto->name = "critter";
        return mob_entity(proto, nullptr, "3d", {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4});
    }

    // A mob with spawning data: placed by anna at (1.5, 2, -3) at 77.25 s, walking.
    mob_entity spawned_mob() {
        mob_entity m = make_mob();
        m.dynamic_data = std::make_unique<dynamic_data>();
        m.dynamic_data->spawning = spawning_dynamic_data{
            .player_spawned = true, .spawnpoint = {1.5, 2, -3}, .original_spawntime = 77.25, .spawner = "anna"};
        // Only the address of the state is stored. The fixture member outlives the mobs that are
        // local to a test body; a state local to this method would leave the pointer dangling.
        m.dynamic_data->state = state_dynamic_data{.current = &walking};
        return m;
    }
};

}  // namespace

TEST_F(CodecTest, NothingEmptyAndUnreadableTextsGiveTheDefaultRecord) {
    EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(std::nullopt)), DEFAULT_RECORD);
    // Being a readable table is not enough. The fourth text has a spawnpoint but no version, so
    // its 1, 2, 3 is ignored and the result is still (0,0,0).
    for (std::string_view text : {"", "garbage", "{}", "{spawnpoint={x=1,y=2,z=3}}", "5"}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(text)), DEFAULT_RECORD);
    }
}

TEST_F(CodecTest, OlderSemicolonFormReadsFieldByField) {
    struct Case {
        std::string_view text, expected;
    };
    // The fields in order are the player flag, x, y, z, spawn time, spawner, state, path index,
    // path owner and path name. A field the text never reaches keeps its default, but one that is
    // reached and cannot be read becomes absent: "soon" gives t=-, while a text ending after z
    // gives t=-1. One bad coordinate drops the whole spawn point.
    for (const Case& c : std::vector<Case>{
             {"true;10;5;-3;1234;;walking;;;;",
              "sp=(10,5,-3) ps=true t=1234 spawner=- v=- state=walking pi=- po=- pn=-"},
             // The y field has no terminating ";".
             {"false;1;2", "sp=(1,0,0) ps=false t=-1 spawner=- v=- state=default pi=- po=- pn=-"},
             // An empty state field leaves the state absent; a text too short to reach it keeps "default".
             {"true;1;2;3;4;bob;;", "sp=(1,2,3) ps=true t=4 spawner=bob v=- state=- pi=- po=- pn=-"},
             {"true;1;2;3;4;bob;", "sp=(1,2,3) ps=true t=4 spawner=bob v=- state=default pi=- po=- pn=-"},
             // A coordinate or time that is no number; only "true" sets the flag.
             {"TRUE;1;x;3;soon;", "sp=- ps=false t=- spawner=- v=- state=default pi=- po=- pn=-"},
             {"true;0x10;2;3;", "sp=- ps=true t=-1 spawner=- v=- state=default pi=- po=- pn=-"},
             // Path fields; an index must be a whole number; fields past the tenth are ignored.
             {"false;1;2;3;4;;s;7;anna;a path;extra;", "sp=(1,2,3) ps=false t=4 spawner=- v=- state=s pi=7 po=anna pn=a path"},
             {"false;1;2;3;4;;s;7.5;;;", "sp=(1,2,3) ps=false t=4 spawner=- v=- state=s pi=- po=- pn=-"},
         }) {
        // Names the input in a failure message, since the cases share one expectation.
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(c.text)), c.expected);
    }
}

TEST_F(CodecTest, VersionThreeRecordRoundTrips) {
    mob_entity m = spawned_mob();
    auto path = std::make_shared<p_movement_record>();
    path->next_path_index = 3;
    path->pathowner = "anna";
    // Commas and braces are also table syntax in the saved text, so the name only comes back whole
    // if strings are quoted properly.
    path->pathname = "a, {b}";
    m.dynamic_data->p_movement = path;
    m.dynamic_data->custom_persistent = Value(Table{{"eggs", 2}, {"names", Value(Table::list({"x, y"}))}});
    // The factions are not stored on the mob; saving asks this hook for them.
    faunex_rtd().factions_cleanupentity = [](mob_entity&) { return Value(Table::list({"wolfs", "sheep"})); };

    std::string saved = faunex_serialize_permanent_entity_data(m);
    std::optional<Value> raw = deserialize(saved);
    ASSERT_TRUE(raw && raw->is_table());
    EXPECT_EQ((*raw)["pathindex"], Value("3"));  // saved as decimal text
    EXPECT_EQ((*raw)["version"], Value(3));

    // The index went out as the text "3" and has to come back as the number 3.
    permanent_data d = faunex_deserialize_permanent_entity_data(saved);
    EXPECT_EQ(describe(d), "sp=(1.5,2,-3) ps=true t=77.25 spawner=anna v=3 state=walking pi=3 po=anna pn=a, {b}");
    EXPECT_EQ(d.custom_persistent, m.dynamic_data->custom_persistent);
    EXPECT_EQ(d.factions, Value(Table::list({"wolfs", "sheep"})));
}

TEST_F(CodecTest, MobWithoutPathOrFactionsSavesEmptyTextsAndGetsASpawnTime) {
    mob_entity m = spawned_mob();
    // With no spawn time, saving has to fill one in from the game clock, set to 42 below.
    m.dynamic_data->spawning->original_spawntime.reset();
    m.dynamic_data->state.reset();
    world.server().clock().set_game_time(42);

    std::string saved = faunex_serialize_permanent_entity_data(m);
    EXPECT_TRUE(world.capture().has_log("FAUNEX: deactivating entity without spawntime setting current time"));
    // Saving changes the mob too, not just the text, so a second save would keep the same time.
    EXPECT_EQ(m.dynamic_data->spawning->original_spawntime, 42);
    std::optional<Value> raw = deserialize(saved);
    ASSERT_TRUE(raw);
    for (const char* key : {"pathindex", "pathowner", "pathname", "factions"}) EXPECT_EQ((*raw)[key], Value("")) << key;
    EXPECT_TRUE((*raw)["custom_persistent"].is_nil());
    // The empty texts do not read back alike: an empty index is no number and becomes absent,
    // while empty owner and name stay as empty strings. The missing state was saved as "default".
    EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(saved)),
              "sp=(1.5,2,-3) ps=true t=42 spawner=anna v=3 state=default pi=- po= pn=");
}

TEST_F(CodecTest, PendingMobsSaveWhatTheyCarry) {
    // The string it was activated with, unchanged.
    mob_entity kept = make_mob();
    kept.dynamic_data = std::make_unique<dynamic_data>();
    // This text is in the older form, so getting it back unchanged shows that it is not converted
    // to version 3 on the way.
    kept.dynamic_data->last_static_data = "true;1;2;3;";
    EXPECT_EQ(faunex_serialize_permanent_entity_data(kept), "true;1;2;3;");

    // A replacement's hand-over record.
    mob_entity replaced = make_mob();
    replaced.dynamic_data = std::make_unique<dynamic_data>();
    // An empty activation string must not be returned as it is, or the data handed over below
    // would be lost.
    replaced.dynamic_data->last_static_data = "";
    mob_entity carried = spawned_mob();
    // The data is moved, so carried has none left and the replacement owns it until it is
    // activated.
    replaced.dyndata_delayed = dyndata_delayed_record{.data = std::move(carried.dynamic_data)};
    EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(faunex_serialize_permanent_entity_data(replaced))),
              "sp=(1.5,2,-3) ps=true t=77.25 spawner=anna v=3 state=walking pi=- po= pn=");

    // A placement waiting for the activation.
    mob_entity placed = make_mob();
    placed.dynamic_data = std::make_unique<dynamic_data>();
    placed.dynamic_data->delayed_placement = delayed_placement_record{.spawner = "bert"};
    // Only the spawner comes from the placement. The player flag is set because it was placed, and
    // position and time are the default values.
    EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data(faunex_serialize_permanent_entity_data(placed))),
              "sp=(0,0,0) ps=true t=-1 spawner=bert v=3 state=default pi=- po= pn=");
}

TEST_F(CodecTest, MobWithoutSpawningDataSavesNothingWithABugWarning) {
    mob_entity m = make_mob();
    // dynamic_data exists but its spawning part does not, which is the case under test.
    m.dynamic_data = std::make_unique<dynamic_data>();
    EXPECT_EQ(faunex_serialize_permanent_entity_data(m), "");
    // The save above already met the missing data; the warning stays out of the log until the
    // setting is switched on.
    EXPECT_EQ(world.capture().count_log("No spawning information"), 0u);

    faunex_set_world_setting("faunex_log_bug_warnings", true);
    EXPECT_EQ(faunex_serialize_permanent_entity_data(m), "");
    EXPECT_TRUE(world.capture().has_log("FAUNEX: >\"testmobs:critter\"< removed=false entity=" + m.identity() +
                                        " No spawning information available on saving mob"));
}

TEST_F(CodecTest, VersionThreeFieldsOfTheWrongTypeAreLeftOut) {
    // The spawnpoint fails through y alone, which is text. The spawn time "5" is refused although
    // it looks like a number, whereas a path index is expected as text and fails here because
    // "abc" is not numeric.
    Value stored(Table{{"version", 3},
                       {"spawnpoint", Value(Table{{"x", 1}, {"y", "2"}, {"z", 3}})},
                       {"playerspawned", "yes"},
                       {"original_spawntime", "5"},
                       {"spawner", Value(Table{})},
                       {"state", 7},
                       {"pathindex", "abc"},
                       {"pathowner", true},
                       {"factions", Value(Table::list({"wolfs", 5, Value(Table{})}))}});
    // Each bad field is dropped by itself, and the version still reads as 3.
    permanent_data d = faunex_deserialize_permanent_entity_data(serialize(stored));
    EXPECT_EQ(describe(d), "sp=- ps=- t=- spawner=- v=3 state=- pi=- po=- pn=-");
    // The factions adapter judges the field as a whole.
    EXPECT_EQ(d.factions, Value(Table::list({"wolfs", 5, Value(Table{})})));
    // No defaults are merged into a versioned record.
    EXPECT_EQ(describe(faunex_deserialize_permanent_entity_data("{version=3}")),
              "sp=- ps=- t=- spawner=- v=3 state=- pi=- po=- pn=-");
}
