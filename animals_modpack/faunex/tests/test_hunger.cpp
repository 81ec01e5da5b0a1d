/*
 * Exercises a mob's hunger state from the registration of its section through search, walk and
 * meal to the return from saved data. The usual course is to register a grazer type, lay a
 * pasture, place plants or bait, and then either call the state's precondition directly or force
 * the state change. The search leaves target and path in dynamic_data->hunger, entering the state
 * hands the path to p_movement and raises the step height for a plant, and leaving undoes both.
 * Where the walk itself is not the subject, the arrival handler is called by hand inside
 * as_callback.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "faunex/hunger.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/utils/settings.hpp"
#include "follow_fixture.hpp"

using namespace faunex_test;

namespace {

const std::string GRASS = "base:dirt_with_grass";
const std::string PLANT = "base:grass_1";
const std::string FOOD = "testfood:bait";

// A sheep that grazes the grass plants around it, with an "eating" state.
mob_prototype grazer(std::string name = "grazer") {
    // The shared test mob brings two own states, "default" and the one renamed here, so the
    // builtin states of a grazer start at index 2.
    mob_prototype p = test_mob(std::move(name));
    p.generic.envid = "meadow";
    p.movement = {.min_accel = 0.05, .max_accel = 0.1, .min_speed = 0.1, .max_speed = 0.5};
    p.movement.max_distance = 1;
    p.states[1].name = "eating";
    // With a chance of 0, a mob seen in "eating" is taken as proof that a hunger walk has ended.
    p.states[1].chance = 0.0;
    p.hunger = hunger_section{.target_nodes = std::vector<std::string>{PLANT}, .range = 5, .chance = 0.5};
    return p;
}

// Bait the fish swim to: it counts the meals offered to it.
class bait : public platform::EntityScript, public faunex_hunger_food {
public:
    // The bait only records the offer and does not remove itself, so a test can still look at it
    // after the meal.
    void faunex_hunger_interface(mob_entity&, std::string_view what) override { offered.emplace_back(what); }
    std::vector<std::string> offered;
};

// World specs keep the address of this package, so it is a function-local static that outlives
// each of them.
const Package& food_package() {
    static const Package p{"testfood", {}, {}, [] {
        EntityDef b;
        b.name = FOOD;
        b.factory = [] { return std::make_unique<bait>(); };
        register_entity(b);
        EntityDef other;
        // The pebble has no factory and is on no food list, which makes it an entity in range that
        // the search has to pass over.
        other.name = "testfood:pebble";
        register_entity(other);
    }};
    return p;
}

// Also handed to expect_refused as the builder of its worlds, so the signature has to stay a list
// of mobs in, a spec out.
WorldSpec hunger_spec(std::vector<mob_prototype> mobs) {
    WorldSpec s = mob_spec(std::move(mobs));
    s.packages.push_back(&food_package());
    return s;
}

// Grass at y -1 over dirt, a few grass plants on it.
void pasture(TestWorld& w, int half = 10) {
    // The tests put mobs and food at y 0, directly on the grass layer; the default half width of
    // 10 leaves room around ranges of 5 and 6.
    w.area({-half, -4, -half}, {half, 8, half});
    w.fill({-half, -3, -half}, {half, -2, half}, "base:dirt");
    w.fill({-half, -1, -half}, {half, -1, half}, GRASS);
}

// The lookup is dereferenced unchecked, so the mob's type must have this state, either builtin
// through a hunger section or its own.
const state_definition& hunger_state_of(mob_entity& m) { return *mob_state::get_state_by_name(m, "RSVD_hunger"); }
std::string state_of(mob_entity& m) { return m.dynamic_data->state->current->name; }
double stepheight(mob_entity& m) { return m.object.properties()->stepheight; }

}  // namespace

TEST(Hunger, TheBuiltinStateFollowsTheSection) {
    mob_prototype own = grazer("own");
    own.states.push_back({.name = "RSVD_hunger", .movgen = "none", .typical_state_time = 3});
    mob_prototype plain = grazer("plain");
    // Without a chance of its own the section has to fall back to the default, which the check for
    // 0.1 below relies on.
    plain.hunger->chance.reset();
    plain.combat = combat_section{.melee = melee_attack{}};
    TestWorld w(hunger_spec({grazer(), own, plain}));
    // def below refers into this optional, so it needs a name and must live as long as def is
    // used.
    auto copy = faunex_get_mob_definition("testmobs:plain");
    ASSERT_TRUE(copy.has_value());
    const mob_prototype& def = *copy;
    // Two own states plus combat and hunger make 4.
    ASSERT_EQ(def.states.size(), 4u);
    EXPECT_EQ(def.states[2].name, "combat") << "the builtin states follow the own ones, combat first";
    const state_definition& h = def.states[3];
    EXPECT_EQ(h.name, "RSVD_hunger");
    EXPECT_EQ(h.movgen, "mgen_path");
    EXPECT_EQ(h.typical_state_time, 45);
    EXPECT_EQ(std::get<double>(h.chance), 0.1);
    EXPECT_EQ(h.animation, "walk");
    EXPECT_FALSE(h.state_mode.has_value());
    EXPECT_TRUE(h.HANDLER_precondition && h.HANDLER_enter_state && h.HANDLER_leave_state);
    // The section's 0.5 reaches the state, in contrast to the 0.1 for a section that names no
    // chance. The optional is a temporary here and may be used only within this statement.
    EXPECT_EQ(std::get<double>(faunex_get_mob_definition("testmobs:grazer")->states.back().chance), 0.5);
    auto mine = faunex_get_mob_definition("testmobs:own");
    ASSERT_TRUE(mine.has_value());
    // "default", "eating" and the own hunger state make 3; a builtin one added on top would make
    // 4.
    EXPECT_EQ(mine->states.size(), 3u) << "an own hunger state stays the only one";
    EXPECT_EQ(mine->states.back().movgen, "none");
}

// A sheep in a paddock with one plant: the search, the walk on the path generator with
// one-node steps, the meal and the "eating" state, sample by sample.
TEST(Hunger, FoodIsFoundWalkedToAndEaten) {
    TestWorld w(hunger_spec({grazer()}));
    pasture(w);
    faunex_set_world_setting("faunex_disable_pathfinding", false);
    const V3i plant{3, 0, 2};
    w.fill(plant, plant, PLANT);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:grazer");
    ASSERT_NE(m, nullptr);
    // The starting height of 0 matters: the 1 seen during the walk and the 0 after it can then be
    // told apart.
    ASSERT_EQ(stepheight(*m), 0);
    // Forcing the change runs the search at once, with no wait for the 0.5 chance to come up.
    mob_state::change_state(*m, &hunger_state_of(*m));
    mob_state::lock(*m, true);  // no random state change on the way
    ASSERT_EQ(state_of(*m), "RSVD_hunger");
    ASSERT_TRUE(m->dynamic_data->hunger.has_value());
    // The target is a variant: a plant is kept as a position, an entity as an ObjectRef. std::get
    // throws if the other kind is held.
    EXPECT_EQ(std::get<Vec3>(m->dynamic_data->hunger->target), plant.to_vec());
    // The expected route comes from the pathfinder itself, not from a list written by hand. The
    // goal is the node above the plant, {3, 1, 2} for a plant at {3, 0, 2}, and the 5 equals the
    // section's range; other arguments in the hunger code could give another route and break the
    // comparison.
    auto expected = find_path({0, 0, 0}, plant + V3i{0, 1, 0}, 5, 1, 1, "A*_noprefetch");
    ASSERT_TRUE(expected.has_value());
    std::vector<Vec3> want;
    for (V3i p : *expected) want.push_back(p.to_vec());
    EXPECT_EQ(m->dynamic_data->hunger->path, want);
    EXPECT_EQ(stepheight(*m), 1);
    EXPECT_EQ(*m->dynamic_data->p_movement->path, want);
    EXPECT_EQ(m->dynamic_data->p_movement->cycle_path, false);

    bool eaten = false;
    int steps = 0;
    // 600 steps of 0.1 s bound the wait at 60 s, so a stuck mob fails the test and does not hang
    // it. That is longer than the state's typical 45 s, which is one more reason for the lock
    // above.
    for (int i = 0; i < 600 && !eaten; ++i, ++steps) {
        w.step(0.1);
        eaten = get_node(plant).name != PLANT;
        // State and step height are checked only while the plant stands, because the step that
        // eats it also leaves the hunger state.
        if (!eaten) {
            ASSERT_EQ(state_of(*m), "RSVD_hunger") << i;
            ASSERT_EQ(stepheight(*m), 1) << i;
        }
    }
    ASSERT_TRUE(eaten);
    // More than 30 steps of 0.1 s is over 3 s, which rules out a meal taken from afar at the
    // start.
    EXPECT_GT(steps, 30) << "it took the walk";
    EXPECT_EQ(get_node(plant).name, "air");
    EXPECT_EQ(state_of(*m), "eating");
    EXPECT_EQ(stepheight(*m), 0) << "restored on leaving";
    EXPECT_FALSE(m->dynamic_data->hunger.has_value());
    EXPECT_EQ(m->dynamic_data->p_movement->path, nullptr);
    // A handler left behind could take the end of some later path for an arrival at food.
    EXPECT_FALSE(m->dynamic_data->p_movement->HANDLER_end_of_path);
    Vec3 p = *m->object.get_pos();
    // Only x and z are compared, since the path led to the node above the plant and height says
    // nothing about nearness.
    EXPECT_LT(std::hypot(p.x - plant.x, p.z - plant.z), 0.5 + 0.6) << "it stood at its food";
}

TEST(Hunger, OnArrivalOnlyWhatIsStillFoodIsEatenAndKeepFoodEatsNothing) {
    mob_prototype keeper = grazer("keeper");
    keeper.hunger->keep_food = true;
    keeper.states.pop_back();  // no "eating": straight back to "default"
    TestWorld w(hunger_spec({grazer(), keeper}));
    pasture(w);
    struct Case {
        const char* mob;
        bool replaced;  // a player built on the food before the mob got there
        const char* after;
        const char* left;
    };
    // The grazer finds wood where its plant was: it leaves the wood alone yet still goes on to
    // "eating". The keeper finds its plant intact and leaves it, and having no "eating" state it
    // returns to "default".
    for (const Case& c : {Case{"testmobs:grazer", true, "eating", "base:wood"},
                          Case{"testmobs:keeper", false, "default", "base:grass_1"}}) {
        SCOPED_TRACE(c.mob);
        const V3i plant{2, 0, 0};
        w.fill(plant, plant, PLANT);
        mob_entity* m = add_mob({0, 0, 0}, c.mob);
        ASSERT_NE(m, nullptr);
        mob_state::change_state(*m, &hunger_state_of(*m));
        ASSERT_EQ(state_of(*m), "RSVD_hunger");
        // The swap comes after the state was entered, so the stored target still points at a node
        // that was food when it was found.
        if (c.replaced) w.fill(plant, plant, "base:wood");
        as_callback([&] { mob_state::BuiltinHungerTargetReached(*m); });
        EXPECT_EQ(get_node(plant).name, c.left);
        EXPECT_EQ(state_of(*m), c.after);
        m->object.remove();
        // The step lets the removal take effect, and the node is cleared afterwards, so the next
        // case starts on the same empty pasture.
        w.step();
        w.fill(plant, plant, "air");
    }
}

TEST(Hunger, NoFoodNoHungerState) {
    TestWorld w(hunger_spec({grazer()}));
    pasture(w);
    w.fill({6, 0, 0}, {6, 0, 0}, PLANT);  // beyond the range of 5
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:grazer");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(hunger_state_of(*m).HANDLER_precondition(*m, hunger_state_of(*m)), false);
    // Even a forced change does not get the mob into the state when the search finds nothing.
    mob_state::change_state(*m, &hunger_state_of(*m));
    EXPECT_EQ(state_of(*m), "default");
    // A plant inside a closed pen cannot be reached.
    w.fill({-4, 0, -4}, {-2, 2, -2}, "base:stone");
    // Hollowing the 3x3x3 block only at y 0 and 1 leaves the stone at y 2 as a roof. The plant is
    // about 4.2 nodes away, within the range of 5, so it is the missing path that refuses it.
    w.fill({-3, 0, -3}, {-3, 1, -3}, "air");
    w.fill({-3, 0, -3}, {-3, 0, -3}, PLANT);
    EXPECT_EQ(hunger_state_of(*m).HANDLER_precondition(*m, hunger_state_of(*m)), false);
}

// A start that is not air moves up one node at each node try, and stays up for the next.
TEST(Hunger, TheStartIsRaisedOutOfWhatTheMobStandsIn) {
    TestWorld w(hunger_spec({grazer()}));
    pasture(w);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:grazer");
    ASSERT_NE(m, nullptr);
    const state_definition& h = hunger_state_of(*m);
    // Height -1.6 lies in the node at y -2. The first try raises the start to -1, which is still
    // grass; a second try raises it to 0, which is air.
    m->object.set_pos({0, -1.6, 0});  // sunk two nodes into the ground
    w.fill({2, 0, 0}, {2, 0, 0}, PLANT);
    EXPECT_EQ(h.HANDLER_precondition(*m, h), false) << "one try, raised once: still in the ground";
    // A second plant gives the search a second node to try, and with it the second raise.
    w.fill({0, 0, 2}, {0, 0, 2}, PLANT);
    EXPECT_EQ(h.HANDLER_precondition(*m, h), true) << "the second try starts one higher again";
    ASSERT_FALSE(m->dynamic_data->hunger->path.empty());
    EXPECT_EQ(m->dynamic_data->hunger->path.front(), (Vec3{0, 0, 0}));
}

TEST(Hunger, EntitiesOfTheListAreChosenNeverPlayersOrOthers) {
    mob_prototype fish = grazer("fish");
    fish.hunger = hunger_section{.target_entities = std::vector<std::string>{FOOD}, .range = 6};
    TestWorld w(hunger_spec({fish}));
    pasture(w);
    // The player and the pebble are both nearer than the bait will be, so choosing by distance
    // alone would pick one of them.
    w.player("ann", Vec3{1, -0.5, 0});
    ObjectRef pebble = add_entity({0, 0, 2}, "testfood:pebble");
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:fish");
    ASSERT_TRUE(m && pebble.valid());
    const state_definition& h = hunger_state_of(*m);
    EXPECT_EQ(h.HANDLER_precondition(*m, h), false);
    ObjectRef food = add_entity({3, 0, 3}, FOOD);
    // Draws from the bottom, middle and top of the random range must all lead to the bait, which
    // shows that it is the only candidate.
    for (double draw : {0.0, 0.5, 0.99}) {
        w.random().script({draw});
        ASSERT_EQ(h.HANDLER_precondition(*m, h), true);
        EXPECT_EQ(std::get<ObjectRef>(m->dynamic_data->hunger->target), food) << draw;
    }
    mob_state::change_state(*m, &h);
    ASSERT_EQ(state_of(*m), "RSVD_hunger");
    EXPECT_EQ(stepheight(*m), 0) << "an entity target keeps the step height";
    // An entity target gets a path of one point, the bait's own position, and no route from the
    // pathfinder.
    EXPECT_EQ(*m->dynamic_data->p_movement->path, (std::vector<Vec3>{{3, 0, 3}}));
    as_callback([&] { mob_state::BuiltinHungerTargetReached(*m); });
    EXPECT_EQ(food.entity_as<bait>()->offered, std::vector<std::string>{"HUNGER_CONSUME"});
    EXPECT_EQ(state_of(*m), "eating");
    EXPECT_TRUE(food.valid());
}

TEST(Hunger, TheStepHeightIsRestoredAlsoAfterALaterSearch) {
    mob_prototype stepper = grazer();
    // 0.6 differs from both the 0 of the other mobs and the 1 used on the walk, so only a true
    // restore can bring it back.
    stepper.generic.stepheight = 0.6;
    TestWorld w(hunger_spec({stepper}));
    pasture(w);
    w.fill({2, 0, 0}, {2, 0, 0}, PLANT);
    w.fill({-2, 0, 1}, {-2, 0, 1}, PLANT);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:grazer");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(stepheight(*m), 0.6);
    const state_definition& h = hunger_state_of(*m);
    mob_state::change_state(*m, &h);
    EXPECT_EQ(stepheight(*m), 1);
    // The height is already 1 at this second entry. Remembering the current height afresh on each
    // entry would store 1 and lose the 0.6.
    mob_state::change_state(*m, &h);  // entered again: a new search, a new walk
    EXPECT_EQ(stepheight(*m), 1);
    mob_state::change_state(*m, mob_state::get_state_by_name(*m, "default"));
    EXPECT_EQ(stepheight(*m), 0.6);
    EXPECT_FALSE(m->dynamic_data->hunger.has_value());
}

// A hungry mob saved in its hunger state comes back in it only while food is there.
TEST(Hunger, ARestoredHungryMobSearchesAgain) {
    TestWorld w(hunger_spec({grazer()}));
    pasture(w);
    w.fill({2, 0, 0}, {2, 0, 0}, PLANT);
    mob_entity* m = add_mob({0, 0, 0}, "testmobs:grazer");
    ASSERT_NE(m, nullptr);
    mob_state::change_state(*m, &hunger_state_of(*m));
    std::string saved = m->get_staticdata();
    m->object.remove();
    w.step();
    mob_entity* back = add_mob({0, 0, 0}, "testmobs:grazer", saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state_of(*back), "RSVD_hunger");
    // The raised step height shows that the state was really entered again after a search, not
    // just named in the restored record.
    EXPECT_EQ(stepheight(*back), 1);
    back->object.remove();
    w.step();
    w.fill({2, 0, 0}, {2, 0, 0}, "air");
    // The same saved text is used as before, so the missing plant is the only difference.
    mob_entity* hungry = add_mob({0, 0, 0}, "testmobs:grazer", saved);
    ASSERT_NE(hungry, nullptr);
    EXPECT_EQ(state_of(*hungry), "default");
}

TEST(Hunger, BrokenSectionsAreRefused) {
    // Each lambda breaks one field of an otherwise usable grazer. NaN and infinity need entries of
    // their own: NaN compares false with everything, so a test for "0 or less" lets it pass, and
    // infinity is above 0.
    expect_refused(grazer("bad"),
                   {{"no range", [](mob_prototype& p) { p.hunger->range.reset(); }},
                    {"no lists", [](mob_prototype& p) { p.hunger->target_nodes.reset(); }},
                    {"range 0", [](mob_prototype& p) { p.hunger->range = 0; }},
                    {"range -1", [](mob_prototype& p) { p.hunger->range = -1; }},
                    {"range NaN", [](mob_prototype& p) { p.hunger->range = NAN; }},
                    {"range inf", [](mob_prototype& p) { p.hunger->range = INFINITY; }},
                    {"chance 1.2", [](mob_prototype& p) { p.hunger->chance = 1.2; }}},
                   "FAUNEX: testmobs:bad: hunger section ", hunger_spec);
    // An empty list is a list: the type registers and finds nothing.
    mob_prototype empty = grazer("bad");
    empty.hunger->target_nodes = std::vector<std::string>{};
    TestWorld w(hunger_spec({empty}));
    EXPECT_TRUE(faunex_is_known_mob("testmobs:bad"));
}
