// The tabs of the settings form: Known Mobs, Settings, Tools, Stats and Info.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_preserve.hpp"
#include "faunex/path.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex_settings/faunex_settings.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "wool/wool.hpp"

namespace {

using namespace faunex_settings;
using platform::Fields;
using platform::Value;
namespace form = platform::form;

// A mob with one state, no movement generator and "none" as its spawning algorithm.
// InfoFiguresAndTheirFormats relies on this, as it expects to count exactly the mobs it adds
// itself.
mob_prototype critter(std::string name) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "tabmobs";
    p.generic.envid = "meadow";
    state_definition standing;
    standing.name = "default";
    standing.movgen = "none";
    standing.typical_state_time = 30;
    standing.chance = 0.0;
    graphics_3d_info look;
    look.mesh = "critter.b3d";
    look.textures = {"critter.png"};
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    standing.graphics_3d = look;
    p.states = {standing};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// Static, because the specifications keep the package's address. hen is registered before cow, and
// the list of known mobs follows that order and not the alphabet, so the tests count on hen as row
// 1 and cow as row 2.
const platform::Package& mob_package() {
    static const platform::Package p{"tabmobs", {"faunex"}, {}, [] {
        faunex_add_mob(critter("hen"));
        faunex_add_mob(critter("cow"));
    }};
    return p;
}

// Goes through platform::submit_form like a real player, so the settings form's own parsing and
// rights checks take part. Settings live in a temporary world directory, which lets a test restart
// the world and see what was kept.
class SettingsTabs : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec(const std::filesystem::path& dir, bool singleplayer = false) {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(),    &dye::package(), &wool::package(),
                      &faunex::package(), &package(),      &mob_package()};
        s.world_dir = dir;
        if (singleplayer) s.conf["singleplayer"] = "true";
        return s;
    }
    // world is already set up here, since its default initialiser runs before the constructor's
    // body.
    SettingsTabs() { join(); }
    void join() {
        world->flat(8, -1, "base:stone");
        world->player("boss", platform::Vec3{0, 0, 0});
        world->player("anna", platform::Vec3{1, 0, 0});
        platform::set_player_privs("boss", {"faunexw_admin", "interact"});
    }
    // The players and their privileges have to be set up again for the new run, just as at the
    // start.
    void restart() {
        world->restart();
        join();
    }
    // Submits fields as the player; the form shown to it afterwards, when one was.
    std::optional<platform::Form> submit(const std::string& player, const Fields& fields) {
        // Counts the forms to learn whether this submission showed one, because last_form alone
        // would also return an older form. The result is empty too when a form of another name was
        // shown, as the Tools buttons do.
        size_t before = world->capture().forms.size();
        platform::run_callback("submit", [&] { platform::submit_form(player, formname, fields); });
        if (world->capture().forms.size() == before) return std::nullopt;
        auto shown = platform::last_form(player);
        if (!shown || shown->name != formname) return std::nullopt;
        return shown->form;
    }
    // Asks for the first visible tab, which is Known Mobs for boss and Tools for anna.
    std::optional<platform::Form> open(const std::string& player) { return submit(player, {{"btn_1_init", "init"}}); }
    // Returns just the caption of the current tab. current counts from 1, hence the subtraction.
    static std::vector<std::string> captions(const platform::Form& f) {
        for (auto& e : f.elements)
            if (auto* t = std::get_if<form::TabHeader>(&e)) return {t->captions[size_t(t->current - 1)]};
        return {};
    }
    static std::string tab_of(const std::optional<platform::Form>& f) {
        // Gives a text even when no form was shown, so the rights tests can compare it without
        // checking for a form first.
        if (!f) return "<none>";
        auto c = captions(*f);
        return c.empty() ? "<no header>" : c[0];
    }
    static std::vector<std::string> list_items(const platform::Form& f, const std::string& name) {
        for (auto& e : f.elements)
            if (auto* t = std::get_if<form::TextList>(&e); t && t->name == name) return t->items;
        return {};
    }
    // The texts are unescaped here, so tests can compare them with plain strings.
    static std::vector<std::string> labels(const platform::Form& f) {
        std::vector<std::string> out;
        for (auto& e : f.elements)
            if (auto* l = std::get_if<form::Label>(&e)) out.push_back(platform::form_unescape(l->text));
        return out;
    }
    static std::optional<form::Checkbox> checkbox(const platform::Form& f, const std::string& name) {
        for (auto& e : f.elements)
            if (auto* c = std::get_if<form::Checkbox>(&e); c && c->name == name) return *c;
        return std::nullopt;
    }
    // Tells two states apart: no value means the setting was never stored, an empty vector that
    // the stored text holds no entries or cannot be read as a table.
    static std::optional<std::vector<std::string>> blacklist() {
        Value v = faunex_get_world_setting("faunex_blacklist");
        if (v.is_nil()) return std::nullopt;
        auto decoded = platform::deserialize(v.as_string());
        std::vector<std::string> out;
        if (decoded && decoded->get_table())
            for (auto& e : decoded->get_table()->array) out.push_back(e.as_string());
        return out;
    }
    // Stores the names in the form that the setting has in the world: one string with the
    // serialized list.
    static void store_blacklist(std::initializer_list<Value> names) {
        faunex_set_world_setting("faunex_blacklist", platform::serialize(Value(platform::Table::list(names))));
    }
    size_t error_lines(std::string_view text) {
        size_t n = 0;
        // Adds 1 for a line that matches in both level and text, and 0 otherwise.
        for (auto& l : world->capture().log) n += l.level == platform::LogLevel::error && l.text == text;
        return n;
    }

    // Declared before world, which needs its path at construction and is destroyed before it.
    platform::testing::TempDir dir;
    std::unique_ptr<platform::testing::TestWorld> world =
        std::make_unique<platform::testing::TestWorld>(spec(dir.path()));
};

TEST_F(SettingsTabs, KnownMobsDoubleClickDisablesAndEnablesAgain) {
    auto f = open("boss");
    ASSERT_EQ(tab_of(f), "Known Mobs");
    // Both mobs are enabled and therefore green. The tests below click them by these row numbers.
    EXPECT_EQ(list_items(*f, "tl_1_mobs"), (std::vector<std::string>{"#00FF00tabmobs:hen", "#00FF00tabmobs:cow"}));
    for (const char* l : {"Mobs:", "doubleclick to change!", "green=enabled, red=disabled"})
        EXPECT_NE(std::find(labels(*f).begin(), labels(*f).end(), l), labels(*f).end()) << l;

    // A double click toggles: this one puts hen on the blacklist, and the third one below takes it
    // off again. The rows keep their places meanwhile and change just their colour.
    f = submit("boss", {{"tl_1_mobs", "DCL:1"}});
    ASSERT_TRUE(f);
    EXPECT_EQ(blacklist(), std::vector<std::string>{"tabmobs:hen"});
    EXPECT_EQ(list_items(*f, "tl_1_mobs"), (std::vector<std::string>{"#FF0000tabmobs:hen", "#00FF00tabmobs:cow"}));
    submit("boss", {{"tl_1_mobs", "DCL:2"}});
    // A newly disabled mob is added at the end of the stored list.
    EXPECT_EQ(blacklist(), (std::vector<std::string>{"tabmobs:hen", "tabmobs:cow"}));
    f = submit("boss", {{"tl_1_mobs", "DCL:1"}});
    EXPECT_EQ(blacklist(), std::vector<std::string>{"tabmobs:cow"});
    EXPECT_EQ(list_items(*f, "tl_1_mobs"), (std::vector<std::string>{"#00FF00tabmobs:hen", "#FF0000tabmobs:cow"}));

    // Blacklisted at start-up: the type stands first in the list, and can be enabled again.
    restart();
    // A mob on the blacklist at start-up is not registered at all, so the tab cannot find it among
    // the registered ones and still has to list it.
    EXPECT_FALSE(faunex_rtd().registred_mob_data.count("tabmobs:cow"));
    f = open("boss");
    EXPECT_EQ(list_items(*f, "tl_1_mobs"), (std::vector<std::string>{"#FF0000tabmobs:cow", "#00FF00tabmobs:hen"}));
    // Row 1 is now cow. Before the restart the same click would have meant hen.
    submit("boss", {{"tl_1_mobs", "DCL:1"}});
    // Enabling the last mob leaves a stored empty list and not a missing setting.
    EXPECT_EQ(blacklist(), std::vector<std::string>{});
}

TEST_F(SettingsTabs, KnownMobsEventsThatChangeNothing) {
    // other:mob is on the blacklist but no mob of this world, so it gets no row. The list has two
    // rows, hen and cow, and "DCL:3" is just past its end.
    store_blacklist({"other:mob", "tabmobs:hen"});
    for (const char* event : {"CHG:1", "DCL:3", "DCL:0", "DCL:-1", "DCL:1.5", "DCL:1e300", "DCL:", "DCL:x", "1",
                              "DCL:1:2", ""}) {
        auto f = submit("boss", {{"tl_1_mobs", event}});
        EXPECT_EQ(tab_of(f), "Known Mobs") << event << ": shown again";
        EXPECT_EQ(blacklist(), (std::vector<std::string>{"other:mob", "tabmobs:hen"})) << event;
    }
    // Another element of the tab changes nothing either.
    submit("boss", {{"btn_1_mobs", "DCL:1"}});
    EXPECT_EQ(blacklist(), (std::vector<std::string>{"other:mob", "tabmobs:hen"}));
    // A name stored twice loses both entries; the others keep their order.
    store_blacklist({"tabmobs:hen", "other:mob", "tabmobs:hen", "last:mob"});
    // Row 1 is hen, which is stored twice. Removing a single entry would leave it disabled after
    // the click.
    submit("boss", {{"tl_1_mobs", "DCL:1"}});
    EXPECT_EQ(blacklist(), (std::vector<std::string>{"other:mob", "last:mob"}));
}

TEST_F(SettingsTabs, ABlacklistThatIsNoListCountsAsEmptyAndIsWrittenBackAsAList) {
    // Four ways to be no list of names: text that does not parse, a table with a key but no
    // entries, a list of numbers, and a value that is not text at all.
    for (Value bad : {Value("{{ not a list"), Value("{x = 1}"), Value("{1, 2}"), Value(true)}) {
        faunex_set_world_setting("faunex_blacklist", bad);
        world->capture().clear();
        auto f = open("boss");
        open("boss");
        ASSERT_TRUE(f);
        EXPECT_EQ(list_items(*f, "tl_1_mobs"), (std::vector<std::string>{"#00FF00tabmobs:hen", "#00FF00tabmobs:cow"}));
        // With the unusable value counted as empty, disabling cow writes a list that holds cow
        // alone.
        submit("boss", {{"tl_1_mobs", "DCL:2"}});
        EXPECT_EQ(blacklist(), std::vector<std::string>{"tabmobs:cow"}) << platform::dump(bad);
    }
    // One ERROR line in all, however often it is read.
    restart();
    faunex_set_world_setting("faunex_blacklist", "{{");
    for (int i = 0; i < 3; ++i) open("boss");
    EXPECT_EQ(error_lines("FAUNEX: Error on serializing blacklist!"), 1u);
}

TEST_F(SettingsTabs, SettingsShowsThirteenSwitchesAndStoresThem) {
    // Stored as text and not as a boolean, to see how the box treats such a value. Its row in the
    // table expects it to be checked.
    faunex_set_world_setting("faunex_log_bug_warnings", "yes");
    auto f = submit("boss", {{"th_1_maintab", "2"}});
    ASSERT_EQ(tab_of(f), "Settings");
    struct Row {
        const char* element;
        const char* label;
        bool checked;
    };
    const Row rows[] = {
        {"disable_animal_spawning", "Disable mob spawning", false},
        {"disable_3d_mode", "Disable 3D mobs", false},
        {"animal_spawning_secondary", "Enable secondary spawning", false},
        {"delete_disabled_mobs", "Delete disabled mobs+spawners", false},  // never written
        {"log_bug_warnings", "Log FAUNEX bug warnings", true},             // set, and not false
        {"grevil_3d_burn_animation_enabled", "Grevil 3D burn animation", false},
        {"log_removed_entities", "Log all removed mobs", false},
        {"grief_protection", "Enable grief protection", false},
        {"lifebar", "Show mob lifebar", true},
        {"enable_statistics", "Enable statistics", false},
        {"delayed_spawning", "Delay spawning at mapgen", true},
        {"disable_pathfinding", "Disable core pathfinding support", true},
        {"show_spawners", "Show spawner entities", false},
    };
    std::vector<std::string> names, want;
    for (auto& e : f->elements)
        if (auto* c = std::get_if<form::Checkbox>(&e)) names.push_back(c->name);
    for (const Row& r : rows) {
        // For the first row this gives "cb_2_disable_animal_spawning", the tab being the admin's
        // second.
        want.push_back(std::string("cb_2_") + r.element);
        auto c = checkbox(*f, want.back());
        ASSERT_TRUE(c) << r.element;
        EXPECT_EQ(c->label, r.label);
        EXPECT_EQ(c->selected, r.checked) << r.element;
    }
    // Comparing whole lists also finds a switch that is on the tab but missing from this table.
    EXPECT_EQ(names, want) << "in the order of the table";
    // Drawing a switch that was never stored must not write a default for it.
    EXPECT_TRUE(faunex_get_world_setting("faunex_delete_disabled_mobs").is_nil());

    // Unchecking "Show mob lifebar" stores false, survives a restart and shows unchecked.
    f = submit("boss", {{"cb_2_lifebar", "false"}});
    ASSERT_TRUE(f);
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
    EXPECT_FALSE(checkbox(*f, "cb_2_lifebar")->selected);
    submit("boss", {{"cb_2_delete_disabled_mobs", "true"}});
    submit("boss", {{"cb_2_show_spawners", "TRUE"}});  // only "true" is true
    submit("boss", {{"cb_2_nosuch", "true"}});
    restart();
    // lifebar starts out as true, so if the stored false were lost or read as unset at load, the
    // value would be true again here.
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
    EXPECT_EQ(faunex_get_world_setting("faunex_delete_disabled_mobs"), Value(true));
    EXPECT_EQ(faunex_get_world_setting("faunex_show_spawners"), Value(false));
    // A checkbox whose name is not in the table of switches stores nothing, so fields cannot
    // create settings of their own.
    EXPECT_TRUE(faunex_get_world_setting("faunex_nosuch").is_nil());
    f = submit("boss", {{"th_1_maintab", "2"}});
    EXPECT_FALSE(checkbox(*f, "cb_2_lifebar")->selected);
}

// Forged submissions: no setting or blacklist changes, no admin tab is shown. The same
// fields from an admin, or in a single-player game, act.
TEST_F(SettingsTabs, RightsAreCheckedAgainAtEverySubmission) {
    struct Case {
        const char* who;
        Fields fields;
    };
    const Fields blacklist_event{{"tl_1_mobs", "DCL:1"}};
    const Fields lifebar_event{{"cb_2_lifebar", "false"}};
    // The blacklist must not have been stored at all, which is stricter than being empty, and
    // lifebar must still have its starting value.
    auto unchanged = [&](const std::string& what) {
        EXPECT_FALSE(blacklist()) << what;
        EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(true)) << what;
    };
    // For anna tabs 1 and 2 are Tools and Info, so these names lead to other tabs than they do for
    // an admin. Whatever is shown to her must be neither of the two admin tabs.
    for (const Fields& fields : {blacklist_event, lifebar_event}) {
        auto f = submit("anna", fields);
        EXPECT_NE(tab_of(f), "Known Mobs");
        EXPECT_NE(tab_of(f), "Settings");
        unchanged("anna " + fields.begin()->first);
    }
    // Drawn as an admin, submitted after the privilege was revoked.
    ASSERT_EQ(tab_of(open("boss")), "Known Mobs");
    // The form stays open on the player's side while the privilege goes, so the right has to be
    // looked up when the fields arrive and not when the tab was drawn.
    platform::set_player_privs("boss", {"interact"});
    for (const Fields& fields : {blacklist_event, lifebar_event}) {
        auto f = submit("boss", fields);
        EXPECT_NE(tab_of(f), "Known Mobs");
        EXPECT_NE(tab_of(f), "Settings");
        unchanged("revoked " + fields.begin()->first);
    }
    platform::set_player_privs("boss", {"faunexw_admin"});
    // The cross-check: the same fields work once the privilege is back, so the refusals above came
    // from the rights and not from badly formed fields.
    submit("boss", blacklist_event);
    submit("boss", lifebar_event);
    EXPECT_EQ(blacklist(), std::vector<std::string>{"tabmobs:hen"});
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
}

TEST(SettingsTabsSinglePlayer, EveryPlayerIsAnAdmin) {
    platform::testing::TempDir dir;
    platform::testing::WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &package(), &mob_package()};
    s.world_dir = dir.path();
    s.conf["singleplayer"] = "true";
    platform::testing::TestWorld w(s);
    w.player("anna", platform::Vec3{0, 0, 0});
    // anna gets no faunexw_admin here, yet tab 1 is Known Mobs for her and row 2 is cow.
    platform::submit_form("anna", formname, {{"tl_1_mobs", "DCL:2"}});
    platform::submit_form("anna", formname, {{"cb_2_lifebar", "false"}});
    EXPECT_EQ(faunex_get_world_setting("faunex_lifebar"), Value(false));
    auto shown = platform::last_form("anna");
    ASSERT_TRUE(shown);
    Value stored = faunex_get_world_setting("faunex_blacklist");
    EXPECT_EQ(platform::deserialize(stored.as_string()), Value(platform::Table::list({"tabmobs:cow"})));
}

TEST_F(SettingsTabs, ToolsGivesTheMarkerAndOpensTheOtherForms) {
    auto f = open("anna");
    ASSERT_EQ(tab_of(f), "Tools");
    std::vector<std::pair<std::string, std::string>> buttons;
    for (auto& e : f->elements)
        if (auto* b = std::get_if<form::Button>(&e)) buttons.emplace_back(b->name, b->label);
    EXPECT_EQ(buttons, (std::vector<std::pair<std::string, std::string>>{
                           {"btn_1_pathmaker_tool", "Give pathmarker tool"},
                           {"btn_1_preserved_mobs", "Show preserved mobs gui"},
                           {"btn_1_path_manager", "Show path manager"}}));
    platform::Inventory* inv = platform::get_player_by_name("anna").inventory();
    // Looks for one marker after the first press and for two after the second, so pressing again
    // has to hand out another one.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(tab_of(submit("anna", {{"btn_1_pathmaker_tool", "Give pathmarker tool"}})), "Tools");
        EXPECT_TRUE(inv->contains_item("main", platform::ItemStack(faunex_path::MARKER_TOOL, i)));
    }
    // The fixture's submit() returns nothing for a form of another name, so the form that was
    // opened is read directly from last_form.
    platform::run_callback("t", [] {
        platform::submit_form("anna", formname, {{"btn_1_path_manager", "Show path manager"}});
    });
    EXPECT_EQ(platform::last_form("anna")->name, faunex_path::MANAGE_FORM);
    platform::run_callback("t", [] {
        platform::submit_form("anna", formname, {{"btn_1_preserved_mobs", "Show preserved mobs gui"}});
    });
    EXPECT_EQ(platform::last_form("anna")->name, mob_preserve::FORM_NAME);
    // An admin reaches the same tab as its third.
    EXPECT_EQ(tab_of(submit("boss", {{"btn_3_pathmaker_tool", "Give pathmarker tool"}})), "Tools");
    // For boss, Known Mobs and Settings come first, which makes Tools the third tab and puts a 3
    // in the button's name.
    EXPECT_TRUE(platform::get_player_by_name("boss").inventory()->contains_item(
        "main", platform::ItemStack(faunex_path::MARKER_TOOL)));
}

TEST_F(SettingsTabs, StatsRowsAndTheirFormats) {
    // The Stats tab exists only if statistics were on at load, hence the restart. It is then the
    // second tab that anna sees, after Tools.
    faunex_set_world_setting("faunex_enable_statistics", true);
    restart();
    auto& data = faunex_statistics().data;
    // The values are the current one, the absolute maximum and the maximum. 12.345 is shown as
    // "12.35%" and 50.5 as "50.50%", while 617 appears as a plain number.
    data["total"] = {12.345, 617.0, 50.5};
    data["user_2"] = {0, 0.0, 100};
    auto f = submit("anna", {{"th_1_maintab", "2"}});
    ASSERT_EQ(tab_of(f), "Stats");
    std::vector<std::string> l = labels(*f);
    // Finds a caption padded to 20 characters and returns it with the three labels after it, as
    // printfac adds the four cells of a row one after another. The result is empty if the row is
    // missing or cut short.
    auto at = [&](const std::string& caption) {
        auto it = std::find(l.begin(), l.end(), platform::fixed_width(caption, 20));
        if (it == l.end() || l.end() - it < 4) return std::vector<std::string>{};
        return std::vector<std::string>(it, it + 4);
    };
    // The heading uses the widths of the rows, 20 + 10 + 10 + 10, which also gives the 50 dashes
    // below it.
    EXPECT_EQ(l[1], "Facility            Current   Abs.Max   Maximum   ");
    EXPECT_EQ(l[2], std::string(50, '-'));
    EXPECT_EQ(at("Total"), (std::vector<std::string>{"Total               ", "12.35%    ", "617       ", "50.50%    "}));
    EXPECT_EQ(at("Job processing"),
              (std::vector<std::string>{"Job processing      ", "0.00%     ", "0         ", "0.00%     "}));
    EXPECT_EQ(at("User 2")[3], "100.00%   ");
    std::vector<std::string> order;
    for (const std::string& s : l)
        if (s.size() == 20) order.push_back(std::string(platform::trim(s)));
    EXPECT_EQ(order, (std::vector<std::string>{"Total", "Onstep", "Job processing", "ABM", "MapGen", "Spawn onstep",
                                               "Activate", "User 1", "User 2", "User 3"}));
}

TEST_F(SettingsTabs, InfoFiguresAndTheirFormats) {
    platform::set_timeofday(0.256);
    faunex_rtd().total_spawned = 7;
    for (int i = 0; i < 3; ++i) platform::add_entity({double(i) * 2, 0, -4}, "tabmobs:hen");
    // Six seconds go past the five-second refresh of the statistics, and the step after it gives
    // the refresh a chance to run. The rows are still expected to stay at 0, because statistics
    // are off.
    world->server().clock().advance_manual_ms(6000);
    world->run(1);
    auto f = submit("anna", {{"th_1_maintab", "2"}});
    ASSERT_EQ(tab_of(f), "Info");
    std::vector<std::string> l = labels(*f);
    // Returns the n-th label after the given one, so 1 is the current value of a row and 2 its
    // Abs.Max. If the form ends before that, the marker text makes the comparison fail without
    // reading past the end.
    auto after = [&](const std::string& label, size_t n = 1) {
        auto it = std::find(l.begin(), l.end(), label);
        return it == l.end() || size_t(l.end() - it) <= n ? std::string("<missing>") : *(it + long(n));
    };
    EXPECT_EQ(after("Timesource:"), platform::fixed_width(faunex_rtd().timesource, 30));
    // The second decimal is left open and just the length is checked, so a small change of the
    // time of day during the step does no harm.
    EXPECT_EQ(after("Daytime:").substr(0, 3), "0.2");
    EXPECT_EQ(after("Daytime:").size(), 4u) << "two decimals";
    // Statistics were off at start: the rows keep their starting values.
    EXPECT_EQ(after(platform::fixed_width("Active Mobs", 20)), "     0    ");
    EXPECT_EQ(after(platform::fixed_width("Active Mobs", 20), 2), "          ") << "its Abs.Max is a blank";
    // The number is first set right-aligned in 6 characters and then filled up to the column's 10,
    // which gives five blanks, the 0 and four more blanks.
    EXPECT_EQ(after(platform::fixed_width("Jobqueue", 20)), "     0    ");
    EXPECT_EQ(after("Mobs spawned by mapgen this session:"), "7");

    // With statistics on at start, the active mobs are counted.
    faunex_set_world_setting("faunex_enable_statistics", true);
    restart();
    // Placed at z = 4, apart from the first three at z = -4. Those were saved with the world and
    // come back after the restart, hence the total of 6.
    for (int i = 0; i < 3; ++i) platform::add_entity({double(i) * 2, 0, 4}, "tabmobs:hen");
    world->server().clock().advance_manual_ms(6000);  // the statistics refresh every 5 s
    world->run(1);
    // With statistics on, Stats moves in before Info, so Info is now anna's third tab and no
    // longer her second.
    f = submit("anna", {{"th_1_maintab", "3"}});
    ASSERT_EQ(tab_of(f), "Info");
    l = labels(*f);
    EXPECT_EQ(after(platform::fixed_width("Active Mobs", 20)), "     6    ") << "the three before the restart too";
    EXPECT_EQ(after(platform::fixed_width("Active Mobs", 20)).size(), 10u);
}

}  // namespace
