/*
 * Checks how step and punch hooks are ordered and handed out to mobs, which sections are refused
 * at registration, and what start-up sets up with and without the optional packages. Hooks live in
 * global lists sorted by a fixed order of names, and a mob takes from them only those that fit its
 * sections. The tests read the names back from the global lists or from a living mob and compare
 * whole sequences, so an extra, missing or misplaced hook shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "factions/factions.hpp"
#include "faunex/runtime.hpp"
#include "fire/fire.hpp"
#include "projectiles/projectiles.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

// The names keep the order of the global list, so comparing the result checks the order as well as
// the content.
std::vector<std::string> step_names() {
    std::vector<std::string> out;
    for (const step_hook& h : faunex::step_hooks()) out.push_back(h.name);
    return out;
}

std::vector<std::string> punch_names() {
    std::vector<std::string> out;
    for (const punch_hook& h : faunex::punch_hooks()) out.push_back(h.name);
    return out;
}

// The list is taken by value because erase_if edits it in place; the order of the remaining names
// does not change.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& absent) {
    std::erase_if(names, [&](const std::string& n) { return std::find(absent.begin(), absent.end(), n) != absent.end(); });
    return names;
}

}  // namespace

TEST(InteractionHooks, KeepTheirFixedOrderWhateverTheOrderOfRegistration) {
    TestWorld w(zoo_spec({}));
    const std::vector<std::string> order{"state_change", "transform",       "combat",      "attention",
                                         "check_pop_dense", "random_drop", "sound", "update_graphics", "custom_hooks"};
    auto registered = step_names();
    // The inner call yields the names of the fixed order that are not registered, and the outer
    // one strikes them from it. Were "sound" not registered, the inner result would be {"sound"}
    // and the other eight would be expected. A hook with a name outside the order makes the
    // comparison fail.
    EXPECT_EQ(registered, without(order, without(order, registered)));
    // A hook registered late still lands at its place.
    auto keep = [](mob_entity&) { return true; };
    // An empty optional gives no verdict; these handlers exist only to be registered and sorted.
    auto nothing = [](mob_entity&, double, double) { return std::optional<bool>(); };
    faunex::register_on_step_callback({.name = "random_drop", .handler = nothing, .configcheck = keep});
    // A name the fixed order does not know goes behind all the known ones.
    faunex::register_on_step_callback({.name = "someone_elses", .handler = nothing, .configcheck = keep});
    auto names = step_names();
    // Gives the index of the first hook of that name, so with two "random_drop" hooks it is the
    // earlier one that counts. A missing name gives the size of the list.
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("check_pop_dense"), at("random_drop"));
    EXPECT_LT(at("random_drop"), at("update_graphics"));
    EXPECT_EQ(names.back(), "someone_elses");

    EXPECT_EQ(punch_names(), (std::vector<std::string>{"harvesting", "riding", "punching"}));
    // A second hook under a known name does not replace the first: both stay, side by side, ahead
    // of "riding".
    faunex::register_on_punch_callback(
        {.name = "harvesting",
         .handler = [](mob_entity&, ObjectRef, double, double, const ToolCapabilities&, std::optional<Vec3>) { return false; },
         .configcheck = keep});
    EXPECT_EQ(punch_names(), (std::vector<std::string>{"harvesting", "harvesting", "riding", "punching"}));
}

TEST(InteractionHooks, AMobCopiesOnlyTheHooksOfItsSectionsInTheirFixedOrder) {
    mob_prototype bare = zoo_mob("bare");
    mob_prototype full = zoo_sheep();
    full.name = "full";
    full.harvest->transforms_to = "";
    full.auto_transform = auto_transform_section{.result = "zoo:bare", .delay = 600};
    full.random_drop = random_drop_section{.result = "zootools:fur", .min_delay = 60, .chance = 0.1};
    full.sound = sound_section{.random = random_sound{.sounds = soundspec{.name = {"zoo_bleat"}}, .min_delta = 30}};
    mob_prototype wolf = zoo_wolf();
    // The wolf's sections and states overwrite whatever the sheep held in these fields. Combat and
    // states are taken from the same wolf, so they belong together.
    full.attention = wolf.attention;
    full.combat = wolf.combat;
    full.states = wolf.states;
    mob_prototype empty_catch = zoo_mob("empty_catch");
    empty_catch.catching = catching_section{.tool = ""};
    TestWorld w(zoo_spec({bare, full, empty_catch}));
    meadow(w);
    mob_entity* b = add_zoo({-3, 0, 0}, "zoo:bare");
    mob_entity* f = add_zoo({0, 0, 0}, "zoo:full");
    mob_entity* e = add_zoo({3, 0, 0}, "zoo:empty_catch");
    ASSERT_TRUE(b && f && e);
    EXPECT_EQ(f->on_step_hook_names(),
              (std::vector<std::string>{"state_change", "transform", "combat", "attention", "check_pop_dense",
                                        "random_drop", "sound", "update_graphics", "custom_hooks"}));
    // Names and hooks are two views of the same copy, so their sizes have to agree.
    EXPECT_EQ(f->on_step_hooks().size(), f->on_step_hook_names().size());
    // These four come without any section of their own, as the bare mob shows.
    const std::vector<std::string> core{"state_change", "check_pop_dense", "update_graphics", "custom_hooks"};
    EXPECT_EQ(b->on_step_hook_names(), core);
    EXPECT_EQ(e->on_step_hook_names(), core);
    EXPECT_EQ(b->on_punch_hook_names(), (std::vector<std::string>{"punching"}));
    // "riding" is in the global punch list but absent here, so the copy really is filtered and not
    // taken whole.
    EXPECT_EQ(f->on_punch_hook_names(), (std::vector<std::string>{"harvesting", "punching"}));
    EXPECT_EQ(e->on_punch_hook_names(), (std::vector<std::string>{"punching"}));
    EXPECT_TRUE(f->dynamic_data->combat && f->dynamic_data->attention && f->dynamic_data->harvesting);
    // Runtime data for combat, attention and harvesting exists only where the section does; code
    // reaching for it on other mobs has to check first.
    EXPECT_FALSE(b->dynamic_data->combat || b->dynamic_data->attention || b->dynamic_data->harvesting);
}

TEST(InteractionSetup, RefusesUnusableSectionsWithAnErrorLine) {
    struct Case {
        // The name becomes the mob's name, which ties each error line in the log to its case.
        std::string name;
        std::function<void(mob_prototype&)> spoil;
        std::string line;
    };
    // A const double, unlike a const int, is no constant expression, so the lambdas below have to
    // capture it to use it.
    const double inf = INFINITY;
    // Each entry breaks one rule of a wolf that is otherwise accepted. The values probe different
    // checks: 2.5 is finite but not whole, NaN and infinity are not finite, and 0 and -3 both fail
    // a limit that demands more than 0. The NaN in the self destruct sits inside a damage map, so
    // the check has to look into nested values too.
    std::vector<Case> cases = {
        {"nomelee", [](mob_prototype& p) { p.combat->melee.reset(); }, "combat section without melee attack"},
        {"nodistvalue", [](mob_prototype& p) { p.attention->attention_distance_value.reset(); },
         "attention section without attention_distance_value"},
        {"nohearvalue", [](mob_prototype& p) { p.attention->hear_distance_value.reset(); },
         "attention section with hear_distance but without hear_distance_value"},
        {"noviewvalue", [](mob_prototype& p) { p.attention->own_view_value.reset(); },
         "attention section with view_angle but without own_view_value"},
        {"noremotevalue", [](mob_prototype& p) { p.attention->remote_view = true; p.attention->remote_view_value.reset(); },
         "attention section with remote_view but without remote_view_value"},
        {"infrange", [inf](mob_prototype& p) { p.combat->melee->range = inf; }, "combat section holds a number that is not finite"},
        {"nanangry", [](mob_prototype& p) { p.combat->angryness = NAN; }, "combat section holds a number that is not finite"},
        {"halfdamage", [](mob_prototype& p) { p.combat->melee->maxdamage = 2.5; }, "melee maxdamage is not a whole number"},
        {"infwatch", [inf](mob_prototype& p) { p.attention->watch_threshold = -inf; }, "attention section holds a number"},
        {"blast", [](mob_prototype& p) {
             p.combat->self_destruct = self_destruct_attack{.damage = std::map<std::string, double>{{"fleshy", NAN}}};
         }, "self destruct holds a number that is not finite"},
        {"zerouse", [](mob_prototype& p) { p.harvest = harvest_section{.tool = SCISSORS, .max_tool_usage = 0}; },
         "harvest max_tool_usage is not above 0"},
        {"neguse", [](mob_prototype& p) { p.harvest = harvest_section{.tool = SCISSORS, .max_tool_usage = -3}; },
         "harvest max_tool_usage is not above 0"},
        {"infdelay", [inf](mob_prototype& p) { p.auto_transform = auto_transform_section{.result = "zoo:x", .delay = inf}; },
         "auto_transform delay is not finite"},
    };
    std::vector<mob_prototype> mobs;
    for (const Case& c : cases) {
        // A fresh wolf for each case keeps one spoiled field from adding to the next.
        mob_prototype p = zoo_wolf();
        p.name = c.name;
        c.spoil(p);
        mobs.push_back(p);
    }
    // The unspoiled wolf is registered last. It shows that the base prototype is acceptable and
    // that the refusals before it do not stop a later type.
    mobs.push_back(zoo_wolf());
    TestWorld w(zoo_spec(mobs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(faunex_is_known_mob("zoo:" + c.name));
        // A refused type must leave nothing half registered: neither a mob definition nor an
        // entity. The log holds exactly one line about it.
        EXPECT_EQ(registered_entity("zoo:" + c.name), nullptr);
        EXPECT_EQ(w.capture().count_log("FAUNEX: zoo:" + c.name + ": " + c.line), 1u);
    }
    EXPECT_TRUE(faunex_is_known_mob("zoo:wolf"));
}

TEST(InteractionSetup, StartUpRegistersTheWeaponsAndDetectsTheOptionalPackages) {
    {
        // The inner block ends this world before the second one is built with other packages.
        TestWorld w(zoo_spec({}));
        for (const char* name : {FAUNEX_FIREBALL_NAME, FAUNEX_PLASMABALL_NAME, FAUNEX_ARROW_NAME, FAUNEX_ARROW_BOX})
            EXPECT_TRUE(registered_entity(name) || registered_node(name)) << name;
        // The box node is registered even without the projectiles package, whereas the arrow item
        // below is not.
        EXPECT_EQ(registered_node(FAUNEX_ARROW_BOX)->node_box.size(), 11u);
        EXPECT_FALSE(faunex_rtd().factions_available);
        EXPECT_FALSE(faunex_rtd().fire_enabled);
        EXPECT_EQ(registered_item(FAUNEX_ARROW_ITEM), nullptr);
    }
    WorldSpec spec = zoo_spec({});
    // Inserting at index 3 requires a base spec with at least three packages, and puts the
    // optional ones ahead of everything that followed.
    spec.packages.insert(spec.packages.begin() + 3, {&factions::package(), &fire::package(), &projectiles::package()});
    // Factions and fire get a load setting here; projectiles is only listed among the packages.
    spec.conf["load_package_factions"] = "true";
    spec.conf["load_package_fire"] = "true";
    TestWorld w(spec);
    EXPECT_TRUE(faunex_rtd().factions_available);
    EXPECT_TRUE(faunex_rtd().fire_enabled);
    ASSERT_NE(registered_item(FAUNEX_ARROW_ITEM), nullptr);
    // Looked up under one constant, the item carries the name given by projectiles, so it is that
    // package's arrow that was found and not a separate one.
    EXPECT_EQ(registered_item(FAUNEX_ARROW_ITEM)->name, projectiles::ARROW);
}

TEST(InteractionSetup, DeathCallbacksGoToTheCombatRegistry) {
    TestWorld w(zoo_spec({}));
    // An empty function is refused with false, here and by the combat registry directly; a
    // callable one is accepted.
    EXPECT_FALSE(faunex_register_on_death_callback({}));
    EXPECT_TRUE(faunex_register_on_death_callback([](const std::string&, const Vec3&, ObjectRef) {}));
    EXPECT_FALSE(fighting::register_on_death_callback({}));
}
