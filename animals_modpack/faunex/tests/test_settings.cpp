/*
 * Checks the world settings store together with the file it keeps in the world folder: the
 * defaults of a fresh world, values that survive a restart, unreadable files and failed writes.
 * The tests with a folder go through SettingsWorld, whose start() drops the running world, opens
 * another on the same folder and loads the settings, so a value read after a second start() has
 * come back from disk. A damaged file has to be written before start(), because the file is read
 * there. The setting functions take no world and throw until faunex_init_world_specific_settings()
 * has run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "faunex/utils/settings.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"

using namespace platform;
using namespace platform::testing;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are on disk, so layouts compare byte for byte. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A world folder whose store is opened anew by each start().
struct SettingsWorld {
    // Declared before world and therefore destroyed after it: the world is torn down while its
    // folder object still exists.
    TempDir dir;
    std::unique_ptr<TestWorld> world;

    fs::path file() const { return dir.path() / "faunex_settings.conf"; }
    TestWorld& start() {
        // The old world has to go first. The assignment below builds the new world before it frees
        // the old one, so without the reset two worlds would be open on the same folder.
        world.reset();
        world = std::make_unique<TestWorld>(WorldSpec{.world_dir = dir.path()});
        faunex_init_world_specific_settings();
        return *world;
    }
};

// The exact bytes of a file with untouched defaults: keys in alphabetical order, no comma after
// the last, an empty line before and after. A changed or added default has to be entered here,
// since several tests compare whole files with it.
const char* const FRESH_FILE =
    "\n"
    "{\n"
    "    faunex_animal_spawning_secondary=false,\n"
    "    faunex_delayed_spawning=true,\n"
    "    faunex_disable_3d_mode=false,\n"
    "    faunex_disable_animal_spawning=false,\n"
    "    faunex_disable_pathfinding=true,\n"
    "    faunex_enable_statistics=false,\n"
    "    faunex_grief_protection=false,\n"
    "    faunex_lifebar=true,\n"
    "    faunex_log_bug_warnings=false,\n"
    "    faunex_log_removed_entities=false,\n"
    "    faunex_show_spawners=false,\n"
    "    grevil_3d_burn_animation_enabled=false\n"
    "}\n"
    "\n";

}  // namespace

TEST(WorldSettings, FreshWorldWritesTheTwelveDefaultsLaidOutOnePerLine) {
    SettingsWorld s;
    TestWorld& w = s.start();
    // The missing file is reported, yet the start goes on and writes the defaults.
    EXPECT_TRUE(w.capture().has_log("FAUNEX: failed to open world specific config file"));
    EXPECT_EQ(read_text(s.file()), FRESH_FILE);
    // Settings are written by way of a .tmp file, which must be gone once the real file stands.
    EXPECT_FALSE(fs::exists(s.dir.path() / "faunex_settings.conf.tmp"));
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(true));
    EXPECT_EQ(faunex_get_world_setting("faunex_show_spawners"), Value(false));
    // Never written: nothing, which counts as off.
    EXPECT_TRUE(faunex_get_world_setting("faunex_enable_callback_statistics").is_nil());
    EXPECT_FALSE(faunex_world_setting_true("faunex_enable_callback_statistics"));
}

TEST(WorldSettings, StoredValuesKeepTheirTypeAcrossStarts) {
    SettingsWorld s;
    s.start();
    faunex_set_world_setting("faunex_lifebar", false);
    faunex_set_world_setting("some_number", 2.5);
    faunex_set_world_setting("some_text", "two  words");
    faunex_set_world_setting("some_text", "two  words, again");  // every write rewrites the whole map

    TestWorld& w = s.start();
    // The capture belongs to the second world, so this line would show up only if that start had
    // not found the file.
    EXPECT_FALSE(w.capture().has_log("FAUNEX: failed to open world specific config file"));
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
    EXPECT_FALSE(faunex_world_setting_true("faunex_lifebar"));
    EXPECT_EQ(faunex_get_world_setting("some_number"), Value(2.5));
    EXPECT_EQ(faunex_get_world_setting("some_text"), Value("two  words, again"));
    // Nobody set this one: a default must survive the rewrites that the other keys caused.
    EXPECT_EQ(faunex_get_world_setting("faunex_delayed_spawning"), Value(true));
}

TEST(WorldSettings, StoredListsWithBracesCommasAndBlanksRoundTripThroughTheFile) {
    SettingsWorld s;
    s.start();
    // Keys and values hold the characters that the file layout itself uses: commas, braces, and
    // blanks at both ends. The table is serialized first, so the store sees one long string and
    // must give it back unchanged.
    Table inner = Table::list({"x", Value(Table{{"owner", "a,b"}})});
    Value paths(Table{{"anna", Value(Table{{"a, b", Value(inner)}, {" {odd} name ", true}})}});
    std::string stored = serialize(paths);
    faunex_set_world_setting("faunex_path_data", stored);

    s.start();
    Value back = faunex_get_world_setting("faunex_path_data");
    ASSERT_TRUE(back.is_string());
    EXPECT_EQ(*back.get_string(), stored);
    EXPECT_EQ(deserialize(*back.get_string()), std::optional<Value>(paths));
}

// The texts are a cut-off table, plain words, entries without a key, a number as key, and nothing
// at all. An existing but empty file thus counts as unreadable, not as a fresh world; in each case
// the old text is kept and the defaults are written anew.
TEST(WorldSettings, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    for (std::string_view text : {"{ faunex_lifebar = fals", "not a table", "{true,false}", "{[1]=true}", ""}) {
        SCOPED_TRACE(std::string(text));
        SettingsWorld s;
        write_text(s.file(), text);
        TestWorld& w = s.start();
        EXPECT_EQ(w.capture().count_log("is unreadable, kept as"), 1u);
        EXPECT_EQ(read_text(s.dir.path() / "faunex_settings.conf.broken"), text);
        EXPECT_EQ(read_text(s.file()), FRESH_FILE);
    }
}

TEST(WorldSettings, AnotherUnreadableFileNeverOverwritesAnEarlierCopy) {
    SettingsWorld s;
    const fs::path dir = s.dir.path();
    for (std::string_view text : {"first {", "second {", "third {"}) {
        // From the second pass on this replaces the good file that the start before had written.
        write_text(s.file(), text);
        s.start();
    }
    EXPECT_EQ(read_text(dir / "faunex_settings.conf.broken"), "first {");
    EXPECT_EQ(read_text(dir / "faunex_settings.conf.broken.1"), "second {");
    EXPECT_EQ(read_text(dir / "faunex_settings.conf.broken.2"), "third {");
    // The error line names the file it wrote.
    EXPECT_EQ(s.world->capture().count_log("is unreadable, kept as " + (dir / "faunex_settings.conf.broken.2").string()),
              1u);
    EXPECT_EQ(read_text(s.file()), FRESH_FILE);
}

TEST(WorldSettings, WorldWithoutFolderKeepsItsSettingsInMemory) {
    TestWorld w;
    faunex_init_world_specific_settings();
    EXPECT_FALSE(w.capture().has_log("FAUNEX: failed to open world specific config file"));
    EXPECT_TRUE(faunex_world_setting_true("faunex_disable_pathfinding"));
    faunex_set_world_setting("faunex_blacklist", "{}");
    EXPECT_EQ(faunex_get_world_setting("faunex_blacklist"), Value("{}"));
    // Setting an empty value takes the setting away: reading it then gives nil, as for a key never
    // written.
    faunex_set_world_setting("faunex_blacklist", Value());
    EXPECT_TRUE(faunex_get_world_setting("faunex_blacklist").is_nil());
}

TEST(WorldSettings, FailedWriteReportsAndKeepsTheValueInMemory) {
    SettingsWorld s;
    fs::create_directory(s.dir.path() / "faunex_settings.conf.tmp");  // the temporary file cannot be made
    TestWorld& w = s.start();  // the start goes on with its defaults in memory
    EXPECT_TRUE(w.capture().has_log("FAUNEX: failed to open world specific config file"));
    EXPECT_TRUE(faunex_world_setting_true("faunex_lifebar"));
    EXPECT_FALSE(fs::exists(s.file()));

    // A failed write is reported with the assertion's backtrace; the caller goes on.
    size_t reported = w.capture().count_log("assertion failed");
    // The start's own failed write may already have been reported, so only the increase by one is
    // tested.
    faunex_set_world_setting("faunex_lifebar", false);
    EXPECT_EQ(w.capture().count_log("assertion failed"), reported + 1);
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
}

// Without the init call even a known key throws, whereas after it an unknown key just reads as
// nil.
TEST(WorldSettings, UseBeforeInitIsABrokenInvariant) {
    TestWorld w;
    EXPECT_THROW(faunex_get_world_setting("faunex_lifebar"), AssertionFailure);
    EXPECT_THROW(faunex_set_world_setting("faunex_lifebar", true), AssertionFailure);
}
