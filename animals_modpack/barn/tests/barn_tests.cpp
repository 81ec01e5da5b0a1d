/*
 * Runs the barn package in a small test world and checks registration, display models, placing,
 * punching, breeding and saving. The wall clock is set by hand and random draws are scripted, so
 * breeding that depends on seconds and chance gives the same result in each run. Tests place or
 * add a barn, punch it or step the world, and then look it up again by position, because filling
 * and breeding replace the entity. Script values are used up in the order the code draws them: the
 * row, the breeding draw, then the kind of young. The restart test builds its own world on a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "barn/barn.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/faunex.hpp"
#include "faunex/weapons.hpp"
#include "platform/jobs.hpp"
#include "platform/registry.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "wool/wool.hpp"

namespace {

using platform::ItemStack;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;
using platform::Vec3;

// Everything at x >= 20 is protected against everybody.
constexpr int PROTECTED_X = 20;
// The breeding times in the tests are counted from this second. It has to be positive, since a
// barn with a breeding time of 0 or less does not breed.
constexpr int64_t T0 = 1'700'000'000;

// Stand-ins of the farm animals the barns breed: one standing state, so they draw nothing.
mob_prototype animal(std::string modname, std::string name) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = std::move(modname);
    p.generic.base_health = 10;
    p.generic.envid = "meadow";
    // No movement and a state chance of 0 keep the animals where a test puts them, so distances to
    // the barn and the young's position can be compared exactly.
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 30, .chance = 0.0};
    graphics_3d_info look;
    look.mesh = "animal.b3d";
    look.textures = {"animal.png"};
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    def.graphics_3d = look;
    p.states = {def};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// The mod and mob names must join to the names in the breeding tables, such as "animal_sheep" and
// "sheep" to "animal_sheep:sheep", or the barns would find no parents.
const platform::Package& farm_stand_ins() {
    static const platform::Package p{"barn_test_animals", {"faunex"}, {}, [] {
        for (const char* n : {"sheep", "lamb"}) faunex_add_mob(animal("animal_sheep", n));
        for (const char* n : {"cow", "steer", "baby_calf_m", "baby_calf_f"}) faunex_add_mob(animal("animal_cow", n));
        for (const char* n : {"chicken", "rooster", "chick_m", "chick_f"}) faunex_add_mob(animal("animal_chicken", n));
        // The player name is ignored, so the test player is refused there as well.
        platform::register_protection([](V3i p, std::string_view) { return p.x >= PROTECTED_X; });
    }};
    return p;
}

// The restart test passes a directory so that the world can be loaded again; the other tests use
// the default empty path.
platform::testing::WorldSpec barn_spec(std::filesystem::path dir = {}) {
    platform::testing::WorldSpec s;
    s.packages = {&base::package(), &dye::package(),  &wool::package(),
                  &faunex::package(), &barn::package(), &farm_stand_ins()};
    s.world_dir = std::move(dir);
    return s;
}

class BarnTest : public ::testing::Test {
protected:
    // The clock is set before anything is placed, so barns activate in second T0. The floor lies
    // at y = -1, which puts a barn placed on it at y = 0, and the area runs past x = 20 to include
    // protected ground.
    BarnTest() {
        clock().set_manual_wall_seconds(T0);
        world.area({-8, -2, -8}, {28, 6, 8});
        world.fill({-8, -1, -8}, {28, -1, 8}, base::DIRT_WITH_GRASS);
        player = world.player("farmer", Vec3{0, 0, -6});
    }

    platform::Clock& clock() { return world.server().clock(); }

    // One step of the world's length in the current wall second.
    void step() { world.step(platform::step_length()); }
    // Steps into the next wall second.
    void next_second() {
        // The clock moves before the step; the other way round the barns would still see the old
        // second and skip their check.
        clock().advance_manual_wall(1);
        step();
    }

    // Places from a stack of two, so that a single item left shows that one was taken. A refusal
    // is stored as "nothing:returned", which cannot be confused with a stack that was used up. The
    // barn is then searched for in the node above the pointed one.
    ObjectRef place(const char* item, V3i under) {
        last_stack = platform::item_place(ItemStack(std::string(item) + " 2"), player,
                                          PointedThing::node(under, under + V3i{0, 1, 0}))
                         .value_or(ItemStack("nothing:returned"));
        return barn_at((under + V3i{0, 1, 0}).to_vec());
    }

    // Finds the barn by place and name prefix, whatever its size or filling. Objects waiting for
    // removal are skipped, so a barn that was just replaced is not taken for its successor.
    static ObjectRef barn_at(const Vec3& p) {
        for (ObjectRef o : platform::get_objects_inside_radius(p, 0.1))
            if (platform::starts_with(o.entity_name(), "barn:") && !o.removal_pending()) return o;
        return {};
    }

    void wield(const std::string& item) {
        // List slots count from 0 and the wield index from 1, so slot 0 is the wielded one.
        player.inventory()->set_stack("main", 0, ItemStack(item));
        player.set_wield_index(1);
    }

    // A punch by the player, handled as a top-level callback.
    void punch(ObjectRef target) {
        platform::ToolCapabilities hand;
        platform::run_callback("test punch", [&] { target.punch(player, 1, hand); });
    }

    // Sums over the slots, because an item can be spread over several stacks of the main list.
    int count(std::string_view item) {
        int n = 0;
        for (const ItemStack& s : player.inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    }

    // A dropped stack is an entity that keeps its item string in its serialized save table. The
    // whole string is compared, so this matches a single item, whose string carries no count. The
    // radius of 1 allows for the drop having moved a little.
    static bool item_lies_at(const Vec3& p, std::string_view item) {
        for (ObjectRef o : platform::get_objects_inside_radius(p, 1))
            if (o.entity_name() == "__builtin:item")
                if (auto v = platform::deserialize(o.entity()->get_staticdata()); v && v->is_table())
                    if (v->get_table()->get("itemstring").as_string() == item) return true;
        return false;
    }

    static std::vector<ObjectRef> mobs_of(std::string_view type) {
        std::vector<ObjectRef> out;
        for (ObjectRef o : platform::active_entities())
            if (o.entity_name() == type && !o.removal_pending()) out.push_back(o);
        return out;
    }

    // A filled barn whose last breeding lies the given seconds back.
    ObjectRef filled_barn_at(const Vec3& p, const char* type, int64_t seconds_ago) {
        // The save string is the same text a filled barn writes for itself, so the age is set
        // through normal activation.
        return platform::add_entity(p, type, std::to_string(platform::get_wall_seconds() - seconds_ago));
    }

    // The world is built before the constructor body runs, which needs its clock. As it is
    // declared ahead of player, it also outlives that reference.
    platform::testing::TestWorld world{barn_spec()};
    ObjectRef player;
    ItemStack last_stack;
};

TEST_F(BarnTest, LoadsWithItsLinesItemsRecipesAndEntities) {
    EXPECT_TRUE(world.capture().has_log("MOD: barn mod loading ..."));
    EXPECT_TRUE(world.capture().has_log("MOD: barn mod version 0.0.11 loaded"));
    const platform::ItemDef* big = platform::registered_item(barn::BARN_EMPTY);
    const platform::ItemDef* small = platform::registered_item(barn::BARN_SMALL_EMPTY);
    ASSERT_TRUE(big && small);
    EXPECT_EQ(big->description, "Barn to breed animals");
    EXPECT_EQ(small->description, "Barn to breed small animals");
    EXPECT_EQ(small->inventory_image, "barn_small.png");

    platform::CraftQuery q;
    const ItemStack s(base::STICK), w(base::WOOD), none;
    // The nine entries fill a 3 by 3 grid row by row: sticks on top, wood below. The small recipe
    // leaves the third column empty.
    q.items = {s, s, s, w, w, w, none, none, none};
    EXPECT_EQ(platform::get_craft_result(q).item.to_string(), barn::BARN_EMPTY);
    q.items = {s, s, none, w, w, none, none, none, none};
    EXPECT_EQ(platform::get_craft_result(q).item.to_string(), barn::BARN_SMALL_EMPTY);

    struct Entity {
        const char* name;
        const char* display;
        double top;
    };
    for (const Entity& e : {Entity{barn::BARN_EMPTY_ENT, barn::BOX_EMPTY, 0.5}, Entity{barn::BARN_ENT, barn::BOX_FILLED, 0.5},
                            Entity{barn::BARN_SMALL_EMPTY_ENT, barn::BOX_SMALL_EMPTY, -0.2},
                            Entity{barn::BARN_SMALL_ENT, barn::BOX_SMALL_FILLED, -0.2}}) {
        const platform::EntityDef* def = platform::registered_entity(e.name);
        ASSERT_NE(def, nullptr) << e.name;
        EXPECT_TRUE(def->initial_properties.physical);
        EXPECT_EQ(def->initial_properties.visual, "wielditem");
        EXPECT_EQ(def->initial_properties.textures, std::vector<std::string>{e.display});
        EXPECT_EQ(def->initial_properties.visual_size, (Vec3{0.666, 0.666, 0.666}));
        // Index 4 is the upper y of the box, the side in which the big and small barns differ.
        EXPECT_EQ(def->initial_properties.collisionbox[4], e.top) << e.name;
    }
}

TEST_F(BarnTest, DisplayModelsConvertTheGrid) {
    struct Case {
        barn::grid_box grid;
        platform::Box node;
    };
    // Heights map by (v + 80) / 160 and the other axes by (v - 80) / 160, so height -150 becomes
    // -0.4375 and x = 150 becomes 0.4375. The inputs are multiples of 10, which gives sixteenths
    // of a node; a double holds these exactly, so they can be compared with EXPECT_EQ.
    const Case cases[] = {
        {{0, -160, 0, 160, -150, 160}, {-0.5, -0.5, -0.5, 0.5, -0.4375, 0.5}},      // the floor's top
        {{10, -70, 140, 150, -50, 150}, {-0.4375, 0.0625, 0.375, 0.4375, 0.1875, 0.4375}},  // upper plate band
        {barn::HAY_BLOCK, {-0.375, -0.3125, -0.375, 0.375, 0.3125, 0.375}},          // the hay reaches 0.3125
        {{0, -150, 0, 160, -120, 10}, {-0.5, -0.4375, -0.5, 0.5, -0.25, -0.4375}},   // a rim of the small tray
    };
    for (const Case& c : cases) EXPECT_EQ(barn::grid_to_node(c.grid), c.node);

    struct Node {
        const char* name;
        size_t boxes;
        std::vector<std::string> tiles;
    };
    const std::string bottom = "barn_3d_bottom.png";
    // The frame's 21 boxes are 1 floor, 8 front and back posts, 4 side posts and 8 plates; the hay
    // adds one. The tray has a floor and 4 rims, and its filling adds one.
    const Node nodes[] = {
        {barn::BOX_EMPTY, 21, {bottom, "barn_3d_empty_top.png", "barn_3d_empty_side.png", "barn_3d_empty_side.png",
                              "barn_3d_empty_side.png", "barn_3d_empty_side.png"}},
        {barn::BOX_FILLED, 22, {"barn_3d_filled_top.png", bottom, "barn_3d_filled_side.png", "barn_3d_filled_side.png",
                               "barn_3d_filled_side.png", "barn_3d_filled_side.png"}},
        {barn::BOX_SMALL_EMPTY, 5, std::vector<std::string>(6, bottom)},
        {barn::BOX_SMALL_FILLED, 6, {"barn_3d_small_top.png", bottom, bottom, bottom, bottom, bottom}},
    };
    for (const Node& n : nodes) {
        const platform::NodeDef* def = platform::registered_node(n.name);
        ASSERT_NE(def, nullptr) << n.name;
        EXPECT_EQ(def->drawtype, "nodebox");
        EXPECT_EQ(def->node_box.size(), n.boxes) << n.name;
        EXPECT_EQ(def->tiles, n.tiles) << n.name;
        EXPECT_TRUE(def->groups.empty());
    }
    // The middle posts are 19 units wide; the small tray stays below the small barn's top.
    std::vector<barn::grid_box> frame = barn::big_frame();
    // Box 0 is the floor and box 1 the corner post, so box 2 is the first middle post, from 47 to
    // 66.
    EXPECT_EQ(frame[2].x2 - frame[2].x1, 19);
    // The rims end at -0.25, just under the box top of -0.2.
    for (const barn::grid_box& g : barn::small_tray()) EXPECT_LE(barn::grid_to_node(g)[4], -0.2);
}

TEST_F(BarnTest, PlacingPutsAnEmptyBarnInFrontOfThePointedFace) {
    ObjectRef big = place(barn::BARN_EMPTY, {0, -1, 0});
    ASSERT_TRUE(big.valid());
    EXPECT_EQ(big.entity_name(), barn::BARN_EMPTY_ENT);
    EXPECT_EQ(last_stack.to_string(), barn::BARN_EMPTY) << "one of two taken";
    ObjectRef small = place(barn::BARN_SMALL_EMPTY, {4, -1, 0});
    ASSERT_TRUE(small.valid());
    EXPECT_EQ(small.entity_name(), barn::BARN_SMALL_EMPTY_ENT);
    EXPECT_EQ(big.entity()->get_staticdata(), "") << "an empty barn saves nothing";

    const platform::ItemDef* item = platform::registered_item(barn::BARN_EMPTY);
    // Pointing at nothing or at an object returns no stack, which tells the caller that nothing
    // was placed.
    EXPECT_FALSE(item->on_place(ItemStack(barn::BARN_EMPTY), player, PointedThing{}));
    EXPECT_FALSE(item->on_place(ItemStack(barn::BARN_EMPTY), player, PointedThing::object(player)));
    // A protected place: refused, the stack untouched.
    EXPECT_FALSE(place(barn::BARN_EMPTY, {PROTECTED_X + 2, -1, 0}).valid());
    EXPECT_EQ(last_stack.to_string(), "nothing:returned");
}

TEST_F(BarnTest, PunchesFillOrGiveBackByWhatThePlayerWields) {
    struct Case {
        const char* item;     // what is placed
        bool fill_first;      // punched once with leaves before
        const char* wielded;  // what the punch is made with
        const char* after;    // the barn entity left, or nullptr
        const char* given;    // the item the player gets, or nullptr
    };
    // Both foods are tried on empty barns, then a wrong item and an empty hand. The last two rows
    // show that a filled barn is given back whatever is wielded, even food.
    const Case cases[] = {
        {barn::BARN_EMPTY, false, base::LEAVES, barn::BARN_ENT, nullptr},
        {barn::BARN_SMALL_EMPTY, false, base::JUNGLEGRASS, barn::BARN_SMALL_ENT, nullptr},
        {barn::BARN_EMPTY, false, base::DIRT, nullptr, barn::BARN_EMPTY},
        {barn::BARN_SMALL_EMPTY, false, "", nullptr, barn::BARN_SMALL_EMPTY},
        {barn::BARN_EMPTY, true, base::LEAVES, nullptr, barn::BARN_EMPTY},
        {barn::BARN_SMALL_EMPTY, true, base::DIRT, nullptr, barn::BARN_SMALL_EMPTY},
    };
    int x = -6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " with " + c.wielded);
        player.inventory()->list("main")->resize(32);
        // Clearing the slots keeps barns and leaves of earlier cases out of the counts below.
        for (size_t i = 0; i < 32; ++i) player.inventory()->set_stack("main", i, {});
        ObjectRef b = place(c.item, {x, -1, 0});
        ASSERT_TRUE(b.valid());
        if (c.fill_first) {
            wield(std::string(base::LEAVES) + " 2");
            punch(b);
            // Filling replaced the entity, so the old reference no longer stands for the barn and
            // it has to be looked up again.
            b = barn_at({double(x), 0, 0});
            ASSERT_TRUE(b.valid());
        }
        std::string wielded = c.wielded[0] ? std::string(c.wielded) + " 5" : "";
        wield(wielded);
        // Counted after wielding and before the punch, so the difference is what the punch used: 5
        // leaves become 4 when they fill the barn, and 5 dirt stay 5.
        int before = c.wielded[0] ? count(c.wielded) : 0;
        punch(b);
        ObjectRef now = barn_at({double(x), 0, 0});
        EXPECT_EQ(now.valid() ? now.entity_name() : "", c.after ? c.after : "");
        if (c.given) {
            EXPECT_EQ(count(c.given), 1);
        }
        bool fills = c.after != nullptr;
        if (c.wielded[0]) {
            EXPECT_EQ(count(c.wielded), before - (fills ? 1 : 0)) << "one food goes into the barn";
        }
        // Three nodes between the barns keep each lookup, with its radius of 0.1, from finding a
        // neighbour.
        x += 3;
    }
}

TEST_F(BarnTest, RefusedPunchesLeaveTheBarnAsItIs) {
    ObjectRef b = place(barn::BARN_EMPTY, {0, -1, 0});
    ObjectRef sheep = platform::add_entity({3, 0, 0}, "animal_sheep:sheep");
    platform::ToolCapabilities sword;
    // Enough damage to show in the health if the barn were not immortal.
    sword.damage_groups = {{"fleshy", 50}};
    // A mob or no puncher at all: nothing changes, not even its health.
    platform::run_callback("mob punch", [&] { b.punch(sheep, 1, sword); });
    platform::run_callback("nobody's punch", [&] { b.punch({}, 1, sword); });
    EXPECT_TRUE(b.valid());
    EXPECT_EQ(b.get_hp(), platform::registered_entity(barn::BARN_EMPTY_ENT)->initial_properties.hp_max);
    // An arrow that hits it and a fireball's area damage leave a filled barn standing filled.
    ObjectRef filled = filled_barn_at({-4, 0, 0}, barn::BARN_ENT, 10);
    // The sheep stands 1.5 nodes from the barn, inside the arrow's reach. Its loss of health
    // proves that damage was dealt, without which the unharmed barn would show nothing.
    ObjectRef witness = platform::add_entity({-4, 0, 1.5}, "animal_sheep:sheep");
    const double witness_hp = witness.get_hp();
    ObjectRef arrow = platform::add_entity({-4, 0.5, 0}, FAUNEX_ARROW_NAME);
    ASSERT_TRUE(arrow.valid());
    for (int i = 0; i < 5; ++i) step();
    ASSERT_LT(witness.get_hp(), witness_hp) << "the arrow hit what stood within 2 nodes";
    platform::run_callback("area damage", [&] { faunex_do_area_damage({-4, 0, 0}, {}, 12.0, 2); });
    step();
    EXPECT_TRUE(filled.valid());
    EXPECT_EQ(filled.entity_name(), barn::BARN_ENT);
    EXPECT_EQ(barn_at({-4, 0, 0}), filled);
    EXPECT_EQ(count(barn::BARN_EMPTY), 0);
    // In a protected place the player can neither fill nor take it.
    ObjectRef guarded = platform::add_entity({PROTECTED_X + 1, 0, 0}, barn::BARN_EMPTY_ENT);
    wield(std::string(base::LEAVES) + " 3");
    punch(guarded);
    EXPECT_EQ(count(base::LEAVES), 3);
    wield("");
    punch(guarded);
    EXPECT_TRUE(guarded.valid());
    EXPECT_EQ(guarded.entity_name(), barn::BARN_EMPTY_ENT);
    EXPECT_EQ(count(barn::BARN_EMPTY), 0);

    // A full main list: the barn item is dropped where the barn stood.
    platform::InventoryList* main = player.inventory()->list("main");
    // This also puts cobble into the wielded slot. Cobble is no food, so the punch takes the barn
    // back, and with no free slot the item must fall to the ground.
    for (size_t i = 0; i < main->size(); ++i) main->set(i, ItemStack("base:cobble 99"));
    punch(b);
    EXPECT_FALSE(b.valid());
    EXPECT_TRUE(item_lies_at({0, 0, 0}, barn::BARN_EMPTY));
}

TEST_F(BarnTest, ParentsAreChosenByTheirRowWithinTwoNodes) {
    // The first parent is the first of its type found; the second the last of its type found.
    struct Mob {
        const char* type;
        Vec3 pos;
    };
    struct Case {
        const char* label;
        size_t row;
        std::vector<Mob> mobs;
        int first, second;  // the parents the young stands between (indices), or -1: no young
    };
    // The indices name the mobs of the case. For two steers and a cow the cow is first and the
    // later steer second, so the young is expected at (-0.75, 1, 0.75). The cow at 2.01 is just
    // outside the search radius.
    const Case cases[] = {
        {"one sheep", 0, {{"animal_sheep:sheep", {1, 0, 0}}}, -1, -1},
        {"two sheep", 0, {{"animal_sheep:sheep", {1, 0, 1}}, {"animal_sheep:sheep", {-1, 1, -1}}}, 0, 1},
        {"steer then cow", 1, {{"animal_cow:steer", {1, 1, 0}}, {"animal_cow:cow", {-1, 0, 1}}}, 1, 0},
        {"two steers and a cow", 1,
         {{"animal_cow:steer", {1, 0, 0}}, {"animal_cow:steer", {0, 1, 1.5}}, {"animal_cow:cow", {-1.5, 0, 0}}}, 2, 1},
        {"a cow at 2.01", 1, {{"animal_cow:steer", {1, 0, 0}}, {"animal_cow:cow", {-2.01, 0, 0}}}, -1, -1},
        {"sheep for the cow row", 1, {{"animal_sheep:sheep", {1, 0, 0}}, {"animal_sheep:sheep", {-1, 0, 0}}}, -1, -1},
    };
    const Vec3 at{0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (ObjectRef o : platform::active_entities()) o.remove();
        // A short step lets the removals take effect, so that animals of the previous case cannot
        // become parents.
        world.step(0.01);
        ObjectRef b = filled_barn_at(at, barn::BARN_ENT, 31);
        std::vector<ObjectRef> mobs;
        for (const Mob& m : c.mobs) mobs.push_back(platform::add_entity(m.pos, m.type));
        for (ObjectRef& m : mobs) ASSERT_TRUE(m.valid());
        // At 31 s the chance is 0.0001, so 0.00009 just passes. The 0.9 is not below 0.5 and picks
        // young_2, the type searched for below. No row draw is scripted, since breed() is called
        // directly with its row.
        world.random().script({0.00009, 0.9});  // r, then the second kind of young
        const barn::pair_row& row = barn::barn_breedpairs_big()[c.row];
        bool bred = false;
        platform::run_callback("breed", [&] {
            bred = barn::breed(row, *b.entity_as<barn::filled_barn>(), platform::get_wall_seconds());
        });
        // Cases without a young leave the second value unused; it must not reach the next case.
        world.random().clear_script();
        EXPECT_EQ(bred, c.first >= 0);
        std::vector<ObjectRef> young = mobs_of(row.young_2);
        if (c.first < 0) {
            EXPECT_TRUE(young.empty());
            continue;
        }
        ASSERT_EQ(young.size(), 1u);
        Vec3 p1 = c.mobs[size_t(c.first)].pos, p2 = c.mobs[size_t(c.second)].pos;
        EXPECT_EQ(*young[0].get_pos(), (Vec3{(p1.x + p2.x) / 2, p2.y, (p1.z + p2.z) / 2}));
    }
}

TEST_F(BarnTest, ABarnBreedsFrom31SecondsOnAndOnlyWithAPositiveBreedingTime) {
    // The check falls into the second after T0.
    auto before_check = [](int64_t s) { return std::to_string(T0 + 1 - s); };
    struct Case {
        std::string saved;  // the filled barn's save string
        double r;           // the breeding draw
        bool breeds;
    };
    // The two draws at 31 s lie on either side of the chance 0.0001, and equality does not breed.
    // At 10030 s the chance is 1. For "0" and "-5" the elapsed time alone would give a huge
    // chance, so these rows test the separate rule for such times. Unreadable text counts from T0,
    // one second before the check, and is still in the pause.
    const Case cases[] = {
        {before_check(30), 0.0, false},  // chance exactly 0
        {before_check(31), 0.00009, true},
        {before_check(31), 0.0001, false},
        {before_check(10030), 0.99999, true},
        {"0", 0.0, false},  // never with a breeding time of 0 or less
        {"-5", 0.0, false},
        {"", 0.0, false},  // no number: the activation second
        {"abc", 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("saved \"" + c.saved + "\"");
        for (ObjectRef o : platform::active_entities()) o.remove();
        world.step(0.01);
        platform::add_entity({0, 0, 0}, barn::BARN_ENT, c.saved);
        platform::add_entity({1, 0, 1}, "animal_sheep:sheep");
        platform::add_entity({-1, 0, 1}, "animal_sheep:sheep");
        world.random().script({0.1, c.r, 0.2});  // the sheep's row, r, the young
        next_second();
        world.random().clear_script();
        EXPECT_EQ(mobs_of("animal_sheep:lamb").size(), c.breeds ? 1u : 0u);
        ObjectRef left = barn_at({0, 0, 0});
        ASSERT_TRUE(left.valid());
        EXPECT_EQ(left.entity_name(), c.breeds ? barn::BARN_EMPTY_ENT : barn::BARN_ENT);
        if (!c.breeds) {
            bool numeric = platform::parse_number(c.saved).has_value();
            // A failed check must not move the breeding time, so a numeric string comes back
            // unchanged and any other text comes back as the activation second.
            EXPECT_EQ(left.entity()->get_staticdata(), numeric ? c.saved : std::to_string(T0));
        }
        // next_second() moved the clock on, while the strings of the cases are counted from T0.
        clock().set_manual_wall_seconds(T0);
    }
}

TEST_F(BarnTest, ManyStepsInOneSecondMakeOneCheck) {
    ObjectRef b = filled_barn_at({0, 0, 0}, barn::BARN_ENT, 100);
    // At the check the barn's age is 101 s and its chance 0.0001 * 71 = 0.0071, far below 0.9. No
    // parents are near either, and the breeding draw is still used up.
    world.random().script({0.9, 0.9});  // the cow row, then a draw that breeds nothing
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(world.random().scripted_left(), 2u) << "the activation second is checked already";
    next_second();
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(world.random().scripted_left(), 0u) << "one row draw and one breeding draw";
    // A second round shows that a failed check blocks the rest of its own second and not the one
    // after.
    world.random().script({0.9, 0.9});
    next_second();
    EXPECT_EQ(world.random().scripted_left(), 0u);
    EXPECT_TRUE(b.valid());
}

TEST_F(BarnTest, ABredYoungIsPlayerSpawnedWithoutAnOwnerAndTheBarnIsEmptyAgain) {
    // Covers both ways of marking the young: in its spawning data when it is active at once, and
    // through the delayed placement record when activation waits.
    for (bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "its activation pending" : "activated at once");
        for (ObjectRef o : platform::active_entities()) o.remove();
        world.step(0.01);
        filled_barn_at({0, 0, 0}, barn::BARN_ENT, 40);
        platform::add_entity({1, 0, 1}, "animal_sheep:sheep");
        platform::add_entity({-1, 0, 1}, "animal_sheep:sheep");
        world.random().script({0.1, 0.0, 0.2});
        // The clock is moved by hand instead of through next_second(), because the step budget has
        // to be changed between the clock and the step.
        clock().advance_manual_wall(1);
        if (pending) platform::step_budget().set_limit_ms(0);  // the young's activation waits
        step();
        // The budget is restored before the next step, in which the waiting lamb is to activate.
        platform::step_budget().set_limit_ms(50);
        world.random().clear_script();
        std::vector<ObjectRef> lambs = mobs_of("animal_sheep:lamb");
        ASSERT_EQ(lambs.size(), 1u);
        mob_entity* lamb = faunex_mob(lambs[0]);
        ASSERT_NE(lamb, nullptr);
        EXPECT_EQ(lamb->dynamic_data->initialized, !pending);
        if (pending) {
            // The mark must already be in the save text, or a young saved before its activation
            // would lose it.
            EXPECT_NE(lamb->get_staticdata().find("playerspawned=true"), std::string::npos) << "saved while pending";
            step();
            ASSERT_TRUE(lamb->dynamic_data->initialized);
        }
        EXPECT_TRUE(lamb->dynamic_data->spawning->player_spawned);
        EXPECT_FALSE(lamb->dynamic_data->spawning->spawner.has_value());
        ObjectRef empty = barn_at({0, 0, 0});
        ASSERT_TRUE(empty.valid());
        EXPECT_EQ(empty.entity_name(), barn::BARN_EMPTY_ENT);
        // The clock has not moved since the breeding, so the current second is the breeding second
        // in both rounds.
        EXPECT_EQ(empty.entity_as<barn::barn_entity>()->last_breed_time, platform::get_wall_seconds());
        // Filled again at once, it waits its 30 s from this breeding.
        wield(std::string(base::LEAVES) + " 1");
        punch(empty);
        ObjectRef refilled = barn_at({0, 0, 0});
        ASSERT_TRUE(refilled.valid());
        // The time went from the bred barn to the empty one and from there to the refilled one; a
        // later breeding starts its pause from it.
        EXPECT_EQ(refilled.entity()->get_staticdata(), std::to_string(platform::get_wall_seconds()));
    }
}

TEST_F(BarnTest, AYoungThatCannotBeAddedLeavesTheBarnFilled) {
    // At the check the barn is 501 s old, so its chance is 0.0471 and the draw of 0.0 passes. The
    // failure can then come only from adding the young.
    platform::add_entity({0, 0, 0}, barn::BARN_SMALL_ENT, std::to_string(T0 - 500));
    // The young would stand on the barn itself: its activation removes it.
    platform::add_entity({1, 0, 0}, "animal_chicken:chicken");
    platform::add_entity({-1, 0, 0}, "animal_chicken:rooster");
    // The small table has a single row, so the first value cannot change the choice. The 0.2 is
    // below 0.5 and picks young_1, the chick_m searched for below.
    world.random().script({0.5, 0.0, 0.2});
    next_second();
    world.random().clear_script();
    EXPECT_TRUE(mobs_of("animal_chicken:chick_m").empty());
    ObjectRef b = barn_at({0, 0, 0});
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.entity_name(), barn::BARN_SMALL_ENT);
}

// Uses its own world, because restarting needs a directory that outlasts the first run.
TEST(BarnRestart, AFilledBarnKeepsItsBreedingTimeAnEmptyOneStartsAgain) {
    platform::testing::TempDir dir;
    platform::testing::WorldSpec spec = barn_spec(dir.path());
    platform::testing::TestWorld w(spec);
    w.server().clock().set_manual_wall_seconds(T0);
    w.area({-8, -2, -8}, {8, 6, 8});
    // The string is T0 written out, so the filled barn starts with a breeding time equal to T0.
    platform::add_entity({0, 0, 0}, barn::BARN_ENT, "1700000000");
    platform::add_entity({3, 0, 0}, barn::BARN_EMPTY_ENT);
    w.restart();
    // The clock is set before the area is loaded, since loading activates the barns and the empty
    // one takes the current second as its breeding time.
    w.server().clock().set_manual_wall_seconds(T0 + 100);
    w.area({-8, -2, -8}, {8, 6, 8});
    std::map<std::string, int64_t> back;
    for (ObjectRef o : platform::active_entities())
        if (auto* b = o.entity_as<barn::barn_entity>()) back[o.entity_name()] = b->last_breed_time;
    // The filled barn reads T0 from its save string. The empty barn saves nothing, so it counts
    // from its new activation at T0 + 100.
    EXPECT_EQ(back, (std::map<std::string, int64_t>{{barn::BARN_ENT, T0}, {barn::BARN_EMPTY_ENT, T0 + 100}}));
}

}  // namespace
