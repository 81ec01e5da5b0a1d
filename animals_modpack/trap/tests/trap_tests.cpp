#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "faunex/faunex.hpp"
#include "faunex/mob_preserve.hpp"
#include "platform/registry.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/world.hpp"
#include "trap/trap.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using platform::ItemStack;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;
using platform::Vec3;

// Everything at x >= 20 is protected against everybody.
constexpr int PROTECTED_X = 20;

// The smallest definition the tests need: one state, no movement generator and no spawn algorithm,
// so that the distances chosen in the tests hold. The environment it names has to be registered as
// well.
mob_prototype undead(std::string modname, std::string name) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = std::move(modname);
    p.generic.description = "Undead";
    p.generic.base_health = 8;
    p.generic.envid = "test_graveyard";
    state_definition def;
    def.name = "default";
    def.movgen = "none";
    def.typical_state_time = 30;
    def.chance = 0.0;
    graphics_3d_info look;
    look.mesh = "undead.b3d";
    look.textures = {"undead.png"};
    look.collisionbox = {-0.3, -0.5, -0.3, 0.3, 0.5, 0.3};
    def.graphics_3d = look;
    p.states = {def};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// The companion package's undead mob, another undead mob, and a protected area.
const platform::Package& companion_package() {
    // One package registers both mobs, although the zombie carries another modname. The
    // environment comes first because both prototypes refer to it. The protection callback ignores
    // the player's name, which makes the zone closed to everybody, the test player included.
    static const platform::Package p{"animal_grevil", {"faunex"}, {}, [] {
        environment_record env;
        env.media = {"air"};
        faunex_register_environment("test_graveyard", env);
        faunex_add_mob(undead("animal_grevil", "grevil"));
        faunex_add_mob(undead("animal_zombie", "zombie"));
        platform::register_protection([](V3i p, std::string_view) { return p.x >= PROTECTED_X; });
    }};
    return p;
}

// Each test gets a new fixture and with it a new world. The helpers place a trap as a player
// would, move game time and wall time together, and look for the results in the world or the
// inventory.
class TrapTest : public ::testing::Test {
protected:
    static platform::testing::WorldSpec spec() {
        platform::testing::WorldSpec s;
        s.packages = {&base::package(),           &dye::package(),  &wool::package(),
                      &faunex::package(),         &zivovozivezidaz::package(), &trap::package(),
                      &companion_package()};
        return s;
    }

    TrapTest() {
        // From here the wall clock moves only when a test advances it, so a test decides when a
        // new second begins.
        clock().set_manual_wall_seconds(1'000'000);
        // The area reaches x 28 to include part of the protected zone that starts at x 20. The
        // floor lies at y -1, so things placed on it stand at y 0.
        world.area({-8, -2, -8}, {28, 6, 8});
        world.fill({-8, -1, -8}, {28, -1, 8}, base::STONE);
        player = world.player("hunter", Vec3{0, 0, -5});
    }

    platform::Clock& clock() { return world.server().clock(); }

    // One server step of the world's length; the wall clock ticks with the game seconds.
    void step() {
        double before = platform::get_gametime();
        world.step(platform::step_length());
        // Compares whole seconds before and after the step. Going from 3.95 to 4.04 moves the wall
        // clock by 1, going from 4.04 to 4.13 by 0. The clock is moved after the step, so a trap
        // sees the new second at the next step.
        auto whole = [](double t) { return int64_t(std::floor(t)); };
        clock().advance_manual_wall(whole(platform::get_gametime()) - whole(before));
    }

    // Places a trap from the player's hand on top of the node under.
    ObjectRef place_trap(V3i under, int in_hand = 1) {
        // An empty optional means a refusal and is turned into a made-up item name. That keeps it
        // apart from the empty stack that is left after placing a single trap.
        ItemStack left = platform::item_place(ItemStack(std::string(trap::ITEM) + " " + std::to_string(in_hand)),
                                              player, PointedThing::node(under, under + V3i{0, 1, 0}))
                             .value_or(ItemStack("nothing:returned"));
        last_stack = left;
        // The radius is tiny so that only a trap at this very cell is found; a refused placement
        // gives an invalid handle.
        for (ObjectRef o : platform::get_objects_inside_radius((under + V3i{0, 1, 0}).to_vec(), 0.1))
            if (o.entity_name() == trap::ENTITY) return o;
        return {};
    }

    // Whether an item entity of that item lies within a node of the position.
    static bool item_lies_at(const Vec3& p, std::string_view item) {
        for (ObjectRef o : platform::get_objects_inside_radius(p, 1))
            if (o.entity_name() == "__builtin:item")
                if (auto v = platform::deserialize(o.entity()->get_staticdata()); v && v->is_table())
                    if (v->get_table()->get("itemstring").as_string() == item) return true;
        return false;
    }

    static ObjectRef add(const Vec3& p, const char* type = trap::GREVIL) { return platform::add_entity(p, type); }

    // Adds up all stacks of the item in the main list, wherever they lie.
    int count(std::string_view item) {
        int n = 0;
        for (const ItemStack& s : player.inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    }

    // Declared before the player handle, so it is built first and destroyed last.
    platform::testing::TestWorld world{spec()};
    ObjectRef player;
    ItemStack last_stack;
};

TEST_F(TrapTest, LoadsItsThingsWithThePaddedLine) {
    EXPECT_TRUE(world.capture().has_log("MOD: trap mod loading ..."));
    EXPECT_TRUE(world.capture().has_log("MOD: trap mod" + std::string(20, ' ') + "version 0.0.3 loaded"));
    const platform::ItemDef* item = platform::registered_item(trap::ITEM);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->description, "Trap for undead mobs");
    const platform::NodeDef* node = platform::registered_node(trap::CAUGHT_NODE);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->description, "Trap containing grevil");
    EXPECT_EQ(node->light_source, 2);
    EXPECT_EQ(platform::group_of(node->groups, "snappy"), 3);
    EXPECT_EQ(platform::get_node_drops(platform::Node{trap::CAUGHT_NODE, 0, 0}), std::vector<std::string>{trap::GREVIL});
    const platform::EntityDef* ent = platform::registered_entity(trap::ENTITY);
    ASSERT_NE(ent, nullptr);
    EXPECT_TRUE(ent->initial_properties.physical);
    EXPECT_EQ(ent->initial_properties.textures, std::vector<std::string>(6, "trap_undead.png"));

    // Eight planks around a golden scale.
    platform::CraftQuery q;
    const ItemStack w(base::WOOD), s(zivovozivezidaz::SCALE_GOLDEN);
    // The nine cells are listed row by row, which makes index 4 the centre. Replacing the scale
    // there with a ninth plank must give no result.
    q.items = {w, w, w, w, s, w, w, w, w};
    EXPECT_EQ(platform::get_craft_result(q).item.to_string(), trap::ITEM);
    q.items[4] = w;
    EXPECT_TRUE(platform::get_craft_result(q).item.empty());
}

TEST_F(TrapTest, PlacingTakesOneItemOnlyWhereAllowed) {
    ObjectRef t = place_trap({0, -1, 0}, 3);
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(*t.get_pos(), (Vec3{0, 0, 0}));
    EXPECT_EQ(last_stack.to_string(), "trap:undead 2");

    // Nothing pointed: nothing happens.
    const platform::ItemDef* item = platform::registered_item(trap::ITEM);
    // Calls the handler directly, since the placing helper always points at a node. An object is
    // refused just like an empty pointer.
    EXPECT_FALSE(item->on_place(ItemStack(trap::ITEM), player, PointedThing{}));
    EXPECT_FALSE(item->on_place(ItemStack(trap::ITEM), player, PointedThing::object(player)));

    // A protected place: refused, the stack untouched.
    EXPECT_FALSE(place_trap({PROTECTED_X + 2, -1, 0}).valid());
    // This name comes from the helper and shows that the handler returned no stack at all.
    EXPECT_EQ(last_stack.to_string(), "nothing:returned");
}

TEST_F(TrapTest, CatchesAGrevilWithinTwoNodesOnly) {
    ObjectRef t = place_trap({0, -1, 0});
    // The three mobs separate the two conditions: one grevil at 1.5 is inside the radius of 2, one
    // at 2.5 is outside, and the zombie at 1 is near enough but has another name.
    ObjectRef near = add({1.5, 0, 0});
    ObjectRef far = add({0, 0, 2.5});
    ObjectRef other = add({-1, 0, 0}, "animal_zombie:zombie");
    ASSERT_TRUE(near.valid() && far.valid() && other.valid());
    int64_t placed_at = platform::get_wall_seconds();
    while (near.valid()) {
        step();
        // Also ends the loop if no catch happens, because step() keeps moving the wall clock.
        ASSERT_LE(platform::get_wall_seconds() - placed_at, 1) << "not caught within one second";
        ASSERT_TRUE(far.valid());
        ASSERT_TRUE(other.valid());
    }
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(platform::get_node(V3i{0, 0, 0}).name, trap::CAUGHT_NODE);
    // With the trap used up, further seconds must not cost the other two mobs.
    for (int i = 0; i < 60; ++i) {
        step();
        ASSERT_TRUE(far.valid());
        ASSERT_TRUE(other.valid());
    }
    // The dug trap gives the grevil's item, which nothing registers.
    EXPECT_TRUE(platform::dig_node({0, 0, 0}, player));
    EXPECT_EQ(count(trap::GREVIL), 1);
}

TEST_F(TrapTest, ScansOncePerWallSecondAndAtOnceAfterReload) {
    ObjectRef t = place_trap({0, -1, 0});
    world.step(0.01);  // the first scan, in this second
    ObjectRef g = add({1, 0, 0});
    // Twenty steps of 0.09 s are 1.8 s of game time. A search timed by game time would have caught
    // the grevil by now.
    for (int i = 0; i < 20; ++i) {
        world.step(0.09);  // the wall clock stands still
        ASSERT_TRUE(g.valid());
    }
    clock().advance_manual_wall(1);
    world.step(0.09);
    EXPECT_FALSE(g.valid());
    EXPECT_FALSE(t.valid());

    // A reloaded trap scans at its first step, in the same wall second.
    platform::remove_node({0, 0, 0});
    ObjectRef t2 = place_trap({4, -1, 0});
    ASSERT_TRUE(t2.valid());
    // Uses up this second's search before the grevil exists. Without a reload the trap would
    // ignore the grevil until the wall clock moved on.
    world.step(0.01);
    ASSERT_TRUE(add({5, 0, 0}).valid());
    // The reload creates a new script object whose last check is -1 again. The handles from before
    // are not used afterwards; both entities are looked up by name.
    world.server().unload_area({-8, -2, -8}, {28, 6, 8});
    world.area({-8, -2, -8}, {28, 6, 8});
    bool trap_back = false, grevil_back = false;
    for (ObjectRef o : platform::get_objects_inside_radius({4, 0, 0}, 2)) {
        trap_back |= o.entity_name() == trap::ENTITY;
        grevil_back |= o.entity_name() == trap::GREVIL;
    }
    // Both have to be back before the step, otherwise the result would say nothing about the
    // search.
    ASSERT_TRUE(trap_back && grevil_back);
    world.step(0.09);
    EXPECT_EQ(platform::get_node(V3i{4, 0, 0}).name, trap::CAUGHT_NODE);
}

TEST_F(TrapTest, ACaughtPlacedGrevilIsNotPreserved) {
    // The owner places the grevil with its item; the trap catches it.
    ItemStack egg(trap::GREVIL);
    ASSERT_TRUE(platform::item_place(egg, player, PointedThing::node({1, -1, 0}, {1, 0, 0})));
    // The trap at (0, 0, 1) and the grevil at (1, 0, 0) are about 1.41 apart, within the radius of
    // 2.
    place_trap({0, -1, 1});
    for (int i = 0; i < 15; ++i) step();
    EXPECT_EQ(platform::get_node(V3i{0, 0, 1}).name, trap::CAUGHT_NODE);
    // A mob placed by a player and then caught must leave no entry here, as the caught trap
    // already gives its item back.
    EXPECT_TRUE(mob_preserve::current_preserve_list().empty());
}

TEST_F(TrapTest, ASecondGrevilInTheSameSecondStays) {
    place_trap({0, -1, 0});
    // Both stand 1 node from the trap, so the same search finds them both.
    ObjectRef a = add({1, 0, 0});
    ObjectRef b = add({-1, 0, 0});
    for (int i = 0; i < 30; ++i) step();
    // The two flags must differ. Which of the two is caught depends on the search order, so the
    // test leaves that open.
    EXPECT_NE(a.valid(), b.valid());  // exactly one was caught
    EXPECT_EQ(platform::get_node(V3i{0, 0, 0}).name, trap::CAUGHT_NODE);
}

TEST_F(TrapTest, ACaughtTrapNeverReplacesWhatStandsInItsCell) {
    struct Case {
        const char* node;
        bool replaced;
    };
    // Chest and stone must stay, so the caught trap drops as an item; grass can be built over and
    // air is empty, so the node takes their cell.
    const Case cases[] = {{base::CHEST, false}, {base::STONE, false}, {base::GRASS[0], true}, {"air", true}};
    int x = -6;
    for (const Case& c : cases) {
        V3i cell{x, 0, 4};
        // The helper expects the node below, hence the step down by one.
        place_trap(cell - V3i{0, 1, 0});
        platform::set_node(cell, platform::Node{c.node, 0, 0});  // put there after the trap
        // The cells lie 4 apart, at x -6, -2, 2 and 6. A grevil is 1 node from its own trap and 3
        // from the next one, so the cases do not disturb each other.
        add({double(x) + 1, 0, 4});
        for (int i = 0; i < 15; ++i) step();
        bool dropped = item_lies_at(cell.to_vec(), trap::CAUGHT_NODE);
        EXPECT_EQ(platform::get_node(cell).name, c.replaced ? trap::CAUGHT_NODE : c.node) << c.node;
        // Together with the check above, this says that the catch ends up as a node or as an item,
        // but not as both.
        EXPECT_EQ(dropped, !c.replaced) << c.node;
        x += 4;
    }
}

TEST_F(TrapTest, APunchGivesTheTrapBack) {
    ObjectRef t = place_trap({0, -1, 0});
    platform::ToolCapabilities hand;
    // Not by a mob: nothing changes.
    ObjectRef zombie = add({3, 0, 0}, "animal_zombie:zombie");
    t.punch(zombie, 1, hand);
    // A short step lets a removal take effect before the handle is checked.
    world.step(0.01);
    ASSERT_TRUE(t.valid());
    t.punch(player, 1, hand);
    world.step(0.01);
    EXPECT_FALSE(t.valid());
    EXPECT_EQ(count(trap::ITEM), 1);

    // A full main list: the trap lies where it stood.
    ObjectRef full = place_trap({2, -1, 0});
    platform::InventoryList* main = player.inventory()->list("main");
    // Full stacks of another item in every slot leave no room, so the whole trap item comes back
    // as the remainder. The trap from the first punch is overwritten too.
    for (size_t i = 0; i < main->size(); ++i) main->set(i, ItemStack("base:cobble 99"));
    full.punch(player, 1, hand);
    world.step(0.01);
    EXPECT_FALSE(full.valid());
    EXPECT_TRUE(item_lies_at({2, 0, 0}, trap::ITEM));

    // In a protected place: the punch is refused.
    ObjectRef guarded = platform::add_entity({PROTECTED_X + 1, 0, 0}, trap::ENTITY);
    // The trap was added directly as an entity, because placing it by item is refused in this
    // zone.
    guarded.punch(player, 1, hand);
    world.step(0.01);
    EXPECT_TRUE(guarded.valid());
}

}  // namespace
