/*
 * Follows the health bar that floats over a mob: its picture, its place, its lifetime and its
 * removal. The bar is an entity of its own, attached to the mob and referenced from m->lifebar,
 * and it survives only while its mob keeps it alive. The tests therefore count bars in the whole
 * world and per mob, and run time past the two limits, about 1 s for an unattached bar and 5 s for
 * one that is not renewed. Activation, reload, the older entity name and a delayed hand-over must
 * each end with one bar per mob.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "faunex/lifebar.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"
#include "platform/jobs.hpp"

using namespace faunex_test;

namespace {

// Finds the bars by entity name among all active entities, so stray ones that no mob refers to are
// counted too.
std::vector<ObjectRef> bars() {
    std::vector<ObjectRef> out;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == faunex_lifebar::ENTITY_NAME) out.push_back(o);
    return out;
}

// The bars attached to the mob.
int bars_of(const mob_entity& m) {
    int n = 0;
    // The comparison adds 1 or 0, so a mob with two attached bars is noticed even though it refers
    // to just one.
    for (ObjectRef b : bars()) n += b.get_attach_parent() == m.object;
    return n;
}

}  // namespace

TEST(Lifebar, PictureOfAHealthFraction) {
    struct Case {
        double fraction;
        const char* image;
    };
    // The pictures go in steps of two up to 64. The expected values fit taking the whole part of
    // fraction * 64 and raising an odd result by one: 0.1 gives 6.4 and so 06, exactly 1/64 gives
    // 1 and so 02, and a little less gives 00. Fractions above 1 and below 0 are clamped, and NaN
    // counts as empty.
    for (const Case& c : {Case{1, "^faunex_lb_64.png"}, Case{0.5, "^faunex_lb_32.png"}, Case{0.1, "^faunex_lb_06.png"},
                          Case{0, "^faunex_lb_00.png"}, Case{1.0 / 64 - 1e-9, "^faunex_lb_00.png"},
                          Case{1.0 / 64, "^faunex_lb_02.png"}, Case{1.5, "^faunex_lb_64.png"},
                          Case{-0.2, "^faunex_lb_00.png"}, Case{NAN, "^faunex_lb_00.png"}})
        EXPECT_EQ(faunex_lifebar::get_imagename(c.fraction), c.image) << c.fraction;
}

TEST(Lifebar, SitsAttachedATenthAboveTheBox) {
    mob_prototype tall = test_mob("tall");
    tall.states[0].graphics_3d->collisionbox = {-0.3, -1.0, -0.3, 0.3, 0.8, 0.3};
    TestWorld w(mob_spec({tall}));
    meadow(w);
    mob_entity* m = add_mob({0, 0.5, 0}, "testmobs:tall");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->lifebar.valid());
    auto attach = m->lifebar.get_attach();
    ASSERT_TRUE(attach.has_value());
    EXPECT_EQ(attach->parent_serial, m->object.serial());
    EXPECT_NEAR(attach->position.x, 0, 1e-12);
    // The box ends at 0.8, and 0.1 more is 0.9; attachment positions count ten units to a node,
    // hence 9.
    EXPECT_NEAR(attach->position.y, 9, 1e-12);
    EXPECT_NEAR(attach->position.z, 0, 1e-12);
    EXPECT_EQ(attach->rotation, (Vec3{0, -90, 0}));
    EXPECT_EQ(m->lifebar.get_texture_mod(), "^faunex_lb_64.png");
    const ObjectProperties* p = m->lifebar.properties();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->visual, "sprite");
    EXPECT_EQ(p->textures, std::vector<std::string>{"faunex_lb_64.png"});
    EXPECT_EQ(p->groups.at("immortal"), 1);
    w.step();
    EXPECT_NEAR(m->lifebar.get_pos()->y, 0.5 + 0.9, 1e-12) << "it rides along with its mob";
    // A hurt mob activated again shows its health.
    m->object.set_hp(2.5);
    // Setting up again on a mob that already has a bar must not leave two; the count below proves
    // it. Half health gives 0.5 * 64 = 32.
    as_callback([&] { faunex::setup_lifebar(*m); });
    EXPECT_EQ(m->lifebar.get_texture_mod(), "^faunex_lb_32.png");
    EXPECT_EQ(bars().size(), 1u);
}

TEST(Lifebar, OneBarPerMobAfterActivationTheCompatibilityRoadAndAReload) {
    // The area is stored and loaded again later, which needs a world directory. It is declared
    // before the world so that it is deleted after it.
    TempDir dir;
    WorldSpec spec = mob_spec();
    spec.world_dir = dir.path();
    TestWorld w(spec);
    meadow(w);
    mob_entity* m = add_mob({2, 0, 2});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(bars_of(*m), 1);

    // A stored mob of the old type comes back through a second activation.
    std::string saved = m->get_staticdata();
    // The old entity only hands over its saved data and goes; the mob that remains is a new one,
    // which has to end up with a bar like the first.
    ObjectRef old = add_entity({-3, 0, -3}, "testmobs:critter__default", saved);
    EXPECT_FALSE(old.valid() && !old.removal_pending());
    w.step();
    w.step();
    std::vector<mob_entity*> mobs;
    for (ObjectRef o : active_bodies())
        if (mob_entity* mob = faunex_mob(o)) mobs.push_back(mob);
    ASSERT_EQ(mobs.size(), 2u);
    for (mob_entity* mob : mobs) EXPECT_EQ(bars_of(*mob), 1) << mob->identity();
    EXPECT_EQ(bars().size(), 2u);

    // Unloaded and loaded again: the stored bars come back unattached and go within 1 s.
    w.server().unload_area({-16, -16, -16}, {15, 15, 15});
    EXPECT_TRUE(active_entities().empty());
    meadow(w);
    // Two bars come from storage and two were newly made by the reloaded mobs, which makes 4.
    // After 0.9 s all are still there; after 1.2 s the unattached pair is gone.
    EXPECT_EQ(bars().size(), 4u);
    w.run(0.9, 0.1);
    EXPECT_EQ(bars().size(), 4u);
    w.run(0.3, 0.1);
    EXPECT_EQ(bars().size(), 2u);
    for (ObjectRef o : active_bodies()) {
        mob_entity* mob = faunex_mob(o);
        ASSERT_NE(mob, nullptr);
        EXPECT_EQ(bars_of(*mob), 1);
    }
    // 10 s is twice the life of a bar that nobody renews.
    w.run(10, 0.5);
    EXPECT_EQ(bars().size(), 2u) << "kept alive";
}

TEST(Lifebar, WithoutKeepAliveABarGoesAfterFiveSecondsAndAnUnattachedOneAfterOne) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    ObjectRef orphan = faunex_lifebar::add(*m);  // attached, but the mob keeps another one
    ObjectRef loose = add_entity({3, 1, 3}, faunex_lifebar::ENTITY_NAME);
    ASSERT_TRUE(orphan.valid() && loose.valid());
    w.run(1.0, 0.1);
    EXPECT_TRUE(loose.valid());
    w.run(0.2, 0.1);
    EXPECT_FALSE(loose.valid());
    // The runs add up to 1.0, 1.2, 4.8 and 5.2 s, so each limit is checked from both sides: the
    // loose bar goes between the first two, the orphan between the last two.
    w.run(3.6, 0.1);
    EXPECT_TRUE(orphan.valid());
    w.run(0.4, 0.1);
    EXPECT_FALSE(orphan.valid());
    EXPECT_TRUE(m->lifebar.valid());
}

TEST(Lifebar, AMobWhoseTicksTheBudgetSkipsKeepsItsBar) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    ObjectRef bar = m->lifebar;
    step_budget().set_limit_ms(0);  // every tick is skipped
    double gathered = 0;
    for (int i = 0; i < 100; ++i) {
        w.step(0.1);
        ASSERT_TRUE(bar.valid()) << i;
        // The skipped time gathers in current_dtime, so strict growth in each round shows that no
        // tick ran. The 100 rounds make 10 s, well past the 5 s after which an unrenewed bar goes.
        ASSERT_GT(m->current_dtime, gathered) << "no tick ran";
        gathered = m->current_dtime;
    }
}

TEST(Lifebar, RemovalDeletesTheBarAndAGoneBarIsForgotten) {
    TestWorld w(mob_spec());
    meadow(w);
    mob_entity* a = add_mob({0, 0, 0});
    mob_entity* b = add_mob({3, 0, 0});
    ASSERT_TRUE(a && b);
    ObjectRef bar = a->lifebar;
    as_callback([&] { spawning::remove(*a, "killed"); });
    EXPECT_FALSE(bar.valid());
    EXPECT_EQ(bars().size(), 1u);

    faunex_set_world_setting("faunex_log_bug_warnings", true);
    // The bar is removed without telling the mob, which still holds a reference to it until its
    // next step.
    as_callback([&] { b->lifebar.remove(); });
    w.step();
    EXPECT_EQ(b->lifebar, ObjectRef{});
    EXPECT_EQ(w.capture().count_log("lifebar without entity"), 1u);
    w.step();
    // The count stays at 1: the first step cleared the reference, so there is nothing left to warn
    // about.
    EXPECT_EQ(w.capture().count_log("lifebar without entity"), 1u);
}

TEST(Lifebar, SwitchedOffNoBar) {
    TestWorld w(mob_spec());
    meadow(w);
    // The setting has to be in place before the mob is added, since the bar is made on activation.
    faunex_set_world_setting("faunex_lifebar", false);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->lifebar, ObjectRef{});
    EXPECT_TRUE(bars().empty());
}

// A replacement whose activation was put off takes over the carried record: it gets its
// right-click entries and a bar as well.
TEST(Lifebar, TheHandOverRoadSetsUpTheBarAndTheRightClickEntries) {
    TestWorld w(mob_spec());
    meadow(w);
    faunex::register_on_rightclick_callback({.name = "entry",
                                             .visiblename = std::string("Entry"),
                                             .handler = [](mob_entity&, ObjectRef) {},
                                             .configcheck = [](mob_entity&) { return true; }});
    // With no budget the activation is put off, which leaves the mob uninitialized and open to the
    // carried record.
    step_budget().set_limit_ms(0);
    mob_entity* m = add_mob({0, 0, 0});
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->dynamic_data->initialized);
    auto carried = std::make_unique<dynamic_data>();
    carried->spawning = spawning_dynamic_data{.spawner = "ann"};
    // The record takes ownership of the carried data. The 3 is the health the mob comes back with:
    // 3 of 5 is 0.6, and 0.6 * 64 = 38.4 gives picture 38.
    m->dyndata_delayed = dyndata_delayed_record{std::move(carried), 3, 1};
    step_budget().set_limit_ms(50);
    w.step();
    ASSERT_TRUE(m->dynamic_data && m->dynamic_data->initialized);
    // The spawner survives only if the carried data is adopted and not replaced by a fresh record.
    EXPECT_EQ(m->dynamic_data->spawning->spawner, "ann");
    EXPECT_EQ(bars_of(*m), 1);
    EXPECT_EQ(m->lifebar.get_texture_mod(), "^faunex_lb_38.png");  // 3 of 5
    EXPECT_EQ(m->on_rightclick_hooks().size(), 2u);  // the debug dump and the entry
}
