/*
 * Checks how mobs drop items and make sounds at random, mainly with a test hen whose game clock
 * and random draws are set by hand. A test queues its draws first and then calls a hook for a
 * chosen moment through drop_at or sound_at; draws still queued afterwards show that no roll was
 * made. Both hooks wait a fixed time from a stored moment, then roll against a chance. The later
 * tests follow the dropped egg through unloading, saving and pick-up, and check hook order and
 * refused definitions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "faunex/random_drop.hpp"
#include "faunex/sound.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/zivovozivezidazdata.hpp"
#include "mob_fixture.hpp"
#include "platform/text.hpp"

using namespace faunex_test;

namespace {

// The item and the entity that lies in the world have separate names. The entity is registered as
// a result of the hen's drop section, which is why tests look it up to see whether that section
// was accepted.
const std::string EGG = "testmobs:egg";
const std::string EGG_ENT = "testmobs:egg_ent";

// A hen: an egg at least every 60 s with chance 0.2 per tick, and her sounds.
mob_prototype hen(std::string name = "hen") {
    mob_prototype p = test_mob(std::move(name));
    // A state change would take random draws of its own and could upset the scripted values.
    p.states[1].chance = 0.0;  // she stays in "default"
    p.random_drop = random_drop_section{.result = EGG, .min_delay = 60, .chance = 0.2};
    sound_section s;
    // Two separate sounds: this one accompanies a dropped egg, while the one below is played by
    // the sound hook on its own schedule.
    s.random_drop = soundspec{.name = {"hen_egg"}, .gain = 0.5, .max_hear_distance = 8};
    s.random = random_sound{.sounds = soundspec{.name = {"cluck1", "cluck2", "cluck3", "cluck4", "cluck5"}},
                            .min_delta = 30,
                            .chance = 0.5};
    p.sound = s;
    return p;
}

// A removed object can still be listed until the next step, so eggs that are about to go are left
// out.
std::vector<ObjectRef> eggs() {
    std::vector<ObjectRef> out;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == EGG_ENT && !o.removal_pending()) out.push_back(o);
    return out;
}

// Sets the clock to the same moment that is passed to the hook, so code reading either one agrees.
// Calling the hook directly instead of stepping the world keeps other hooks from taking the
// scripted draws.
void drop_at(TestWorld& w, mob_entity& m, double t) {
    w.server().clock().set_game_time(t);
    as_callback([&] { random_drop::callback(m, t, 0.25); });
}

void sound_at(TestWorld& w, mob_entity& m, double t) {
    w.server().clock().set_game_time(t);
    as_callback([&] { sound::play_random(m, t, 0.25); });
}

}  // namespace

// Activation draws a whole number from 5 to 60 and sets ts_last_drop that far ahead, so the first
// egg waits for the draw plus min_delay. Draw 0.0 gives 5, so 5 + 60 = 65; draw 0.9999 gives 60,
// so 60 + 60 = 120. After that the delay counts from the last drop.
TEST(RandomDrop, TheFirstEggComesAfterTheDrawnDelayThenByChance) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    EXPECT_TRUE(w.capture().has_log("FAUNEX:\tregistering random drop entity: :testmobs:egg_ent item=egg basename=testmobs"));
    const EntityDef* def = registered_entity(EGG_ENT);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->initial_properties.visual, "sprite") << "no 3d look is known for the egg";
    EXPECT_EQ(def->initial_properties.textures, std::vector<std::string>{"testmobs_egg.png"});
    EXPECT_TRUE(def->initial_properties.physical);

    struct Case {
        double draw;   // of the whole number 5..60
        double first;  // the first moment a drop may come after
    };
    for (const Case& c : {Case{0.0, 65}, Case{0.9999, 120}}) {
        SCOPED_TRACE(c.first);
        // The start times are 65000 and 120000, so the second case begins well after the first has
        // ended and the clock does not run backwards.
        const double T = 1000 * c.first;
        w.server().clock().set_game_time(T);
        w.random().script({c.draw});
        mob_entity* m = add_mob({0, 0, 0}, "testmobs:hen");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(w.random().scripted_left(), 0u);
        // For the first case this is T + 65 - 60 = T + 5.
        EXPECT_EQ(m->dynamic_data->random_drop->ts_last_drop, T + c.first - 60);
        // A draw of 0.0 would pass the chance of 0.2. That it is still queued shows that the delay
        // has to be exceeded: at exactly 60 s from ts_last_drop nothing is rolled.
        w.random().script({0.0});
        drop_at(w, *m, T + c.first);
        EXPECT_EQ(w.random().scripted_left(), 1u) << "no roll before the delay is over";
        EXPECT_TRUE(eggs().empty());
        w.capture().clear();
        // Rolls of 0.2 and more fail; the next tick rolls again.
        w.random().clear_script();
        // A roll must be below 0.2, so 0.2 itself fails, 0.5 fails and 0.19 passes. A failed roll
        // does not restart the delay, so these are three ticks in a row.
        w.random().script({0.2, 0.5, 0.19});
        drop_at(w, *m, T + c.first + 0.25);
        drop_at(w, *m, T + c.first + 0.5);
        EXPECT_TRUE(eggs().empty());
        drop_at(w, *m, T + c.first + 0.75);
        ASSERT_EQ(eggs().size(), 1u);
        Vec3 egg = *eggs()[0].get_pos();
        // The larger of the two distances is 1, which allows any of the eight neighbouring nodes
        // but not the hen's own.
        EXPECT_EQ(std::max(std::abs(egg.x), std::abs(egg.z)), 1) << "beside the hen";
        EXPECT_EQ(egg.y, 0);
        ASSERT_EQ(w.capture().sounds.size(), 1u);
        EXPECT_EQ(w.capture().sounds[0].name, "hen_egg");
        EXPECT_EQ(w.capture().sounds[0].pos, m->getbasepos());
        EXPECT_EQ(w.capture().sounds[0].gain, 0.5);
        EXPECT_EQ(w.capture().sounds[0].max_hear_distance, 8);
        EXPECT_FALSE(w.capture().sounds[0].loop);
        // The next one waits min_delay from this drop.
        w.random().script({0.0});
        // The drop came at 0.75 past the first moment, so 60.75 is exactly 60 s later and still
        // too early.
        drop_at(w, *m, T + c.first + 60.75);
        EXPECT_EQ(w.random().scripted_left(), 1u);
        w.random().clear_script();
        // Clears hen and egg, so the next case again expects exactly one egg. The step completes
        // the removal.
        for (ObjectRef o : active_bodies()) o.remove();
        w.step();
    }
}

TEST(RandomDrop, AKnownLookGivesTheDropItsMesh) {
    // The look is stored under "testmobs_egg", with an underscore where the item name has a colon.
    // A key in another form would leave the drop with its sprite.
    static const Package looks{"lookpkg", {"faunex"}, {}, [] {
        graphics_3d_info egg;
        egg.mesh = "egg.b3d";
        egg.textures = {"egg_mesh.png"};
        egg.collisionbox = {-0.12, -0.125, -0.12, 0.12, 0.125, 0.12};
        zivovozivezidazdata()["testmobs_egg"] = {egg};
    }};
    WorldSpec spec = mob_spec({hen()});
    spec.packages.push_back(&looks);
    TestWorld w(spec);
    const EntityDef* def = registered_entity(EGG_ENT);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->initial_properties.visual, "mesh");
    EXPECT_EQ(def->initial_properties.mesh, "egg.b3d");
    EXPECT_EQ(def->initial_properties.textures, std::vector<std::string>{"egg_mesh.png"});
    // Index 4 is the upper y bound, the one value of 0.125 among the upper bounds of 0.12, so a
    // box with mixed up axes would be noticed.
    EXPECT_EQ(def->initial_properties.collisionbox[4], 0.125);
}

TEST(RandomDrop, NoFreePlaceNoDropAndTheDelayRestarts) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    // Stone fills the 3 by 3 area two nodes high, then the middle column is cleared again. The hen
    // has room to stand, but each node beside her is blocked.
    w.fill({-1, 0, -1}, {1, 1, 1}, "base:stone");
    w.fill({0, 0, 0}, {0, 1, 0}, "air");
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:hen");
    ASSERT_NE(m, nullptr);
    // A quarter second past the 60 s delay, so the roll takes place and 0.0 passes it. The attempt
    // fails only for lack of room, yet ts_last_drop moves to this moment, so a penned hen waits
    // another 60 s before she tries again.
    double due = m->dynamic_data->random_drop->ts_last_drop + 60.25;
    w.random().script({0.0});
    drop_at(w, *m, due);
    EXPECT_TRUE(eggs().empty());
    EXPECT_TRUE(w.capture().sounds.empty());
    EXPECT_EQ(m->dynamic_data->random_drop->ts_last_drop, due);
}

// The egg lives min_delay / 2 = 30 s from its drop. Its saved data is the drop time, here "500",
// so time spent unloaded counts: it is back at 529.9 and gone at 530.1.
TEST(RandomDrop, AnEggLivesHalfTheDelayAcrossUnloading) {
    TempDir dir;
    WorldSpec spec = mob_spec({hen()});
    spec.world_dir = dir.path();
    TestWorld w(spec);
    meadow(w);
    const double D = 500;
    w.server().clock().set_game_time(D);
    ObjectRef egg = add_entity({4, 0, 4}, EGG_ENT);
    ASSERT_TRUE(egg.valid());
    EXPECT_EQ(egg.get_acceleration(), (Vec3{0, -9.81, 0}));
    EXPECT_EQ(egg.entity()->get_staticdata(), "500");
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    ASSERT_TRUE(eggs().empty());
    w.server().clock().set_game_time(D + 29.9);
    meadow(w);
    ASSERT_EQ(eggs().size(), 1u) << "still within its time after coming back";
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    w.server().clock().set_game_time(D + 30.1);
    meadow(w);
    w.step();
    EXPECT_TRUE(eggs().empty()) << "its time ran out while it was stored";

    // On the ground it goes at the same moment.
    w.server().clock().set_game_time(D);
    ObjectRef lying = add_entity({4, 0, 4}, EGG_ENT);
    w.server().clock().set_game_time(D + 30);
    // At exactly 30 s the egg is still there; the limit must be exceeded, which the next step of
    // 0.1 does.
    w.step(0.0);
    EXPECT_TRUE(lying.valid());
    w.step(0.1);
    EXPECT_FALSE(lying.valid());
}

TEST(RandomDrop, SaveStringsThatAreNoNumberOrInTheFutureCountAsNow) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    w.server().clock().set_game_time(100);
    // At game time 100 the text "200" lies in the future, "1e400" is too large for a double, and "
    // 100x" has characters around its number. All of them must end as "100", or an egg could stay
    // for far too long.
    for (std::string_view text : {"", "soon", "nan", "1e400", "200", " 100x"}) {
        ObjectRef egg = add_entity({2, 0, 2}, EGG_ENT, text);
        ASSERT_TRUE(egg.valid() && !egg.removal_pending()) << text;
        EXPECT_EQ(egg.entity()->get_staticdata(), "100") << text;
        egg.remove();
        // A step of zero length finishes the removal without moving the clock, so the next text is
        // also judged at 100.
        w.step(0);
    }
    // 100 - 20 = 80 s is more than the 30 s of life, so the egg is marked for removal during its
    // activation.
    ObjectRef old = add_entity({2, 0, 2}, EGG_ENT, "20");
    EXPECT_TRUE(old.removal_pending()) << "dropped 80 s ago";
}

TEST(RandomDrop, APunchPicksTheEggUpWhenItFits) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    ObjectRef ann = w.player("ann", Vec3{5, 0, 5});
    ObjectRef egg = add_entity({4, 0, 4}, EGG_ENT);
    as_callback([&] { egg.punch(ann, 1, {}); });
    EXPECT_FALSE(egg.valid());
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack(EGG + " 1")));

    // A full main list leaves the egg where it lies.
    InventoryList* main = ann.inventory()->list("main");
    // Every slot is overwritten, including the one with the first egg, so there is neither a free
    // slot nor a stack the new egg could join.
    for (size_t i = 0; i < main->size(); ++i) main->set(i, ItemStack("base:dirt 99"));
    ObjectRef second = add_entity({3, 0, 4}, EGG_ENT);
    as_callback([&] { second.punch(ann, 1, {}); });
    EXPECT_TRUE(second.valid());
    // Something without an inventory takes nothing.
    ObjectRef third = add_entity({2, 0, 4}, EGG_ENT);
    // The puncher is the second egg, an object without an inventory.
    as_callback([&] { third.punch(second, 1, {}); });
    EXPECT_TRUE(third.valid());
}

TEST(RandomDrop, AnEmptyResultRegistersAndDropsNothing) {
    mob_prototype quiet = hen("quiet");
    quiet.random_drop->result = "";
    TestWorld w(mob_spec({quiet}));
    meadow(w);
    EXPECT_TRUE(faunex_is_known_mob("testmobs:quiet"));
    EXPECT_EQ(w.capture().count_log("registering random drop entity"), 0u);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:quiet");
    ASSERT_NE(m, nullptr);
    w.random().script({0.0});
    // By 10000 the delay is long over and 0.0 would pass the chance, so the untouched draw shows
    // that no roll was made.
    drop_at(w, *m, 10000);
    EXPECT_EQ(w.random().scripted_left(), 1u);
    EXPECT_EQ(active_bodies().size(), 1u);
}

TEST(RandomDrop, AShortDelayStartsAtActivation) {
    mob_prototype quick = hen("quick");
    quick.random_drop->min_delay = 5;
    TestWorld w(mob_spec({quick}));
    meadow(w);
    w.server().clock().set_game_time(40);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:quick");
    ASSERT_NE(m, nullptr);
    // With min_delay 5 there is no drawn head start: the last drop counts as the activation at 40,
    // whereas the 60 s hen begins at least 5 s ahead.
    EXPECT_EQ(m->dynamic_data->random_drop->ts_last_drop, 40);
}

// Unlike the drop, the sound has no drawn start: random_last is simply the activation time, 200.
// At 230 exactly 30 s have passed, which is not yet enough, and at 230.25 a roll of 0.5 fails
// because it must be below 0.5. A failed roll leaves random_last alone, so the next tick rolls
// again.
TEST(Sound, TheRandomSoundWaitsItsDeltaThenRollsEachTick) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    w.server().clock().set_game_time(200);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:hen");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->dynamic_data->sound->random_last, 200);
    w.random().clear_script();
    w.random().script({0.0});
    sound_at(w, *m, 230);
    EXPECT_EQ(w.random().scripted_left(), 1u);
    w.random().clear_script();
    w.random().script({0.5});
    sound_at(w, *m, 230.25);
    EXPECT_TRUE(w.capture().sounds.empty());
    EXPECT_EQ(m->dynamic_data->sound->random_last, 200);
    // Chance passed; then the third of the five names is drawn.
    w.random().script({0.49, 0.5});
    sound_at(w, *m, 230.5);
    ASSERT_EQ(w.capture().sounds.size(), 1u);
    EXPECT_EQ(w.capture().sounds[0].name, "cluck3");
    EXPECT_EQ(w.capture().sounds[0].pos, m->object.get_pos());
    EXPECT_EQ(m->dynamic_data->sound->random_last, 230.5);
    w.random().script({0.0});
    sound_at(w, *m, 260.5);
    EXPECT_EQ(w.capture().sounds.size(), 1u) << "30 s from the last sound";
}

TEST(Sound, AListOfSoundsAndAnEmptyList) {
    mob_prototype listed = hen("listed");
    listed.sound->random->sounds = std::vector<soundspec>{{.name = {"a"}}, {.name = {"b"}, .gain = 2}};
    mob_prototype empty = hen("empty");
    empty.sound->random->sounds = std::vector<soundspec>{};
    TestWorld w(mob_spec({listed, empty}));
    meadow(w);
    w.server().clock().set_game_time(0);
    mob_entity* a = add_mob({0, 0, 0}, "testmobs:listed");
    mob_entity* b = add_mob({3, 0, 0}, "testmobs:empty");
    ASSERT_TRUE(a && b);
    w.random().clear_script();
    // The first draw passes the chance, the second picks the spec: 0.7 of 2 is 1.4, cut to index
    // 1, which is "b" with gain 2.
    w.random().script({0.0, 0.7});
    sound_at(w, *a, 31);
    ASSERT_EQ(w.capture().sounds.size(), 1u);
    EXPECT_EQ(w.capture().sounds[0].name, "b");
    EXPECT_EQ(w.capture().sounds[0].gain, 2);
    w.random().script({0.0});
    sound_at(w, *b, 31);
    EXPECT_EQ(w.capture().sounds.size(), 1u) << "an empty list plays nothing";
    // The passed roll counts although nothing was played, so the wait starts again from 31.
    EXPECT_EQ(b->dynamic_data->sound->random_last, 31);

    // play without a spec, or with a spec without a name, does nothing and reports nothing.
    w.capture().clear();
    as_callback([] {
        sound::play({0, 0, 0}, std::nullopt);
        sound::play({0, 0, 0}, soundspec{});
    });
    EXPECT_TRUE(w.capture().sounds.empty());
    EXPECT_TRUE(w.capture().log.empty());
}

TEST(Sound, WithoutItsRecordTheHookWarns) {
    TestWorld w(mob_spec({hen()}));
    meadow(w);
    faunex_set_world_setting("faunex_log_bug_warnings", true);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:hen");
    ASSERT_NE(m, nullptr);
    // Takes away the record that activation made while the hook stays on the mob. The hook must
    // report this instead of reading the missing record.
    m->dynamic_data->sound.reset();
    sound_at(w, *m, 1000);
    EXPECT_TRUE(w.capture().has_log("FAUNEX BUG!!!: >hen< removed=false entity=" + m->identity() +
                                    " sound callback without dynamic data"));
}

TEST(DropsAndSounds, TheHooksRunAfterTheCrowdCheckAndBeforeTheLooks) {
    mob_prototype plain = test_mob("plain");
    mob_prototype silent = hen("silent");
    silent.sound->random.reset();
    TestWorld w(mob_spec({hen(), plain, silent}));
    std::vector<std::string> names;
    for (const step_hook& h : faunex::step_hooks()) names.push_back(h.name);
    // Gives the position of a hook; a name that is not found yields names.size(). The checks for +
    // 1 require the four hooks to follow each other directly.
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_EQ(at("random_drop"), at("check_pop_dense") + 1);
    EXPECT_EQ(at("sound"), at("random_drop") + 1);
    EXPECT_EQ(at("update_graphics"), at("sound") + 1);
    meadow(w);
    struct Case {
        const char* mob;
        size_t hooks;
    };
    // The plain mob's 4 hooks are the base; the hen adds drop and sound for 6. The silent hen
    // keeps her sound section, but without its random part she gets neither the sound hook nor its
    // record, which leaves 5.
    for (const Case& c : {Case{"testmobs:hen", 6}, Case{"testmobs:plain", 4}, Case{"testmobs:silent", 5}}) {
        mob_entity* m = add_mob({0, 0, 0}, c.mob);
        ASSERT_NE(m, nullptr) << c.mob;
        EXPECT_EQ(m->on_step_hooks().size(), c.hooks) << c.mob;
        EXPECT_EQ(m->dynamic_data->random_drop.has_value(), c.hooks >= 5) << c.mob;
        EXPECT_EQ(m->dynamic_data->sound.has_value(), c.hooks == 6) << c.mob;
        EXPECT_TRUE(m->dynamic_data->graphics.has_value());
        m->object.remove();
        w.step();
    }
}

TEST(DropsAndSounds, DefinitionsWithNumbersOutOfRangeAreRefused) {
    // Each entry spoils one value of an otherwise valid hen, so a refusal can be traced to that
    // value. NaN needs its own case because every ordered comparison with it is false, and a test
    // for "below 0 or above 1" would let it pass.
    expect_refused(hen("bad"),
                   {{"drop chance above 1", [](mob_prototype& p) { p.random_drop->chance = 1.5; }},
                    {"drop chance NaN", [](mob_prototype& p) { p.random_drop->chance = NAN; }},
                    {"infinite min_delay", [](mob_prototype& p) { p.random_drop->min_delay = INFINITY; }},
                    {"negative min_delay", [](mob_prototype& p) { p.random_drop->min_delay = -1; }},
                    {"sound chance below 0", [](mob_prototype& p) { p.sound->random->chance = -0.1; }},
                    {"infinite min_delta", [](mob_prototype& p) { p.sound->random->min_delta = INFINITY; }}},
                   "FAUNEX: testmobs:bad: ");
    // Nothing of it is registered, its drop entity neither.
    mob_prototype bad = hen("bad");
    bad.random_drop->chance = 2;
    TestWorld w(mob_spec({bad}));
    // The definition has to be checked before its drop entity is registered; in the reverse order
    // an egg entity without a mob would remain.
    EXPECT_EQ(registered_entity(EGG_ENT), nullptr);
}
