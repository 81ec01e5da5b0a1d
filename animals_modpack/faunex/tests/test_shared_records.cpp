/*
 * Checks two things the mob records build on: mobs that chose the same hooks refer to one common
 * hook list, and out_of_line behaves like an optional whose copies are independent. The first test
 * compares addresses, then registers a hook while mobs already stand in the world and steps on to
 * see which of them call it. The second needs no world and passes strings between out_of_line and
 * std::optional.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "faunex/hooks.hpp"
#include "faunex/utils/out_of_line.hpp"
#include "zoo_fixture.hpp"

using namespace faunex_test;

namespace {

// Lives in the server's state, since the hook's handler captures nothing; handler and test reach
// the same counts by naming this type.
struct late_calls {
    std::map<uint64_t, int> by_mob;  // object serial -> calls
};

}  // namespace

TEST(MobHookLists, MobsThatChoseTheSameHooksShareOneListAndALateHookReachesOnlyLaterMobs) {
    mob_prototype bare = zoo_mob("bare");
    mob_prototype sheep = zoo_sheep();
    TestWorld w(zoo_spec({bare, sheep}));
    meadow(w);
    mob_entity* a = add_zoo({-3, 0, 0}, "zoo:bare");
    mob_entity* b = add_zoo({0, 0, 3}, "zoo:bare");
    mob_entity* s = add_zoo({3, 0, 0}, "zoo:sheep");
    ASSERT_TRUE(a && b && s);
    // Addresses are compared, because two separate lists with equal contents would also pass a
    // plain comparison.
    EXPECT_EQ(&a->on_step_hooks().get(), &b->on_step_hooks().get());
    EXPECT_EQ(&a->on_step_hook_names().get(), &b->on_step_hook_names().get());
    EXPECT_EQ(&a->on_punch_hooks().get(), &b->on_punch_hooks().get());
    EXPECT_EQ(&a->on_rightclick_hooks().get(), &b->on_rightclick_hooks().get());
    EXPECT_NE(&a->on_punch_hook_names().get(), &s->on_punch_hook_names().get());  // the sheep is harvested
    EXPECT_EQ(a->hook_lists, b->hook_lists);
    EXPECT_NE(a->hook_lists, s->hook_lists);
    EXPECT_EQ(&a->collisionbox, &b->collisionbox);
    // A copy, so that it still shows the old names if a's list were changed by the registration
    // below.
    const std::vector<std::string> before = a->on_step_hook_names().get();

    // A second "random_drop" hook: it ranks amid the others, so every later position shifts.
    faunex::register_on_step_callback({.name = "random_drop",
                                       .handler = [](mob_entity& m, double, double) -> std::optional<bool> {
                                           ++server().state<late_calls>().by_mob[m.object.serial()];
                                           return std::nullopt;
                                       },
                                       .configcheck = [](mob_entity&) { return true; }});
    mob_entity* c = add_zoo({0, 0, -3}, "zoo:bare");
    ASSERT_TRUE(c);
    EXPECT_EQ(a->on_step_hook_names(), before);
    std::vector<std::string> with_late = before;
    // The late hook is expected directly after check_pop_dense, which has to be in the list for
    // this position to exist.
    with_late.insert(std::find(with_late.begin(), with_late.end(), "check_pop_dense") + 1, "random_drop");
    EXPECT_EQ(c->on_step_hook_names(), with_late);
    EXPECT_EQ(c->on_step_hooks().size(), with_late.size());
    // Only the step hooks differ for the later mob; its punch hooks are still the list the earlier
    // mobs use.
    EXPECT_EQ(&c->on_punch_hooks().get(), &a->on_punch_hooks().get());
    for (int i = 0; i < 20; ++i) w.step(0.1);
    const auto& calls = server().state<late_calls>().by_mob;
    EXPECT_EQ(calls.count(a->object.serial()) + calls.count(b->object.serial()) + calls.count(s->object.serial()), 0u);
    ASSERT_TRUE(calls.count(c->object.serial()));
    // Ticks fall on steps 3, 6, 9, 12, 15 and 18; steps 19 and 20 do not complete another group.
    EXPECT_EQ(calls.at(c->object.serial()), 6);  // a tick every third step of 0.1 s
}

TEST(OutOfLine, ReadsAndWritesAsAnOptionalAndCopiesDeeply) {
    faunex::out_of_line<std::string> a;
    EXPECT_FALSE(a.has_value());
    EXPECT_TRUE(a == std::nullopt);
    EXPECT_EQ(a.value_or("none"), "none");
    a = "walk";
    ASSERT_TRUE(a);
    EXPECT_EQ(a, "walk");
    faunex::out_of_line<std::string> b = a;
    *b += "_fast";
    EXPECT_EQ(*a, "walk");
    EXPECT_EQ(*b, "walk_fast");
    a = b;
    EXPECT_EQ(*a, "walk_fast");
    // Assigning copies the text into storage of its own, which is why resetting b below leaves a
    // with its 9 letters.
    EXPECT_NE(&*a, &*b);
    b.reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(a->size(), 9u);
    faunex::out_of_line<std::string> moved = std::move(a);
    EXPECT_EQ(moved, "walk_fast");
    moved = std::nullopt;
    EXPECT_FALSE(moved.has_value());
    // The arguments go to the string's constructor, three times 'x'; the holder was empty before,
    // and the new value is returned.
    EXPECT_EQ(moved.emplace(3, 'x'), "xxx");

    // To and from std::optional, as the records' optional fields were.
    const std::optional<std::string> none, ann = "ann";
    faunex::out_of_line<std::string> c = ann, d = none, e = "bert";
    EXPECT_EQ(c, ann);
    EXPECT_EQ(d, none);
    EXPECT_FALSE(c == none);
    EXPECT_FALSE(d == ann);
    EXPECT_EQ(std::optional<std::string>(c), ann);
    EXPECT_EQ(std::optional<std::string>(d), none);
    // A filled holder is emptied and an empty one filled, each by assigning a std::optional.
    c = none;
    d = ann;
    EXPECT_FALSE(c);
    EXPECT_EQ(*d, "ann");
    EXPECT_EQ(*e, "bert");
}
