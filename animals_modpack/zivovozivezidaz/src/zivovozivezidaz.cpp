// The animal materials package: tools, craft items and foods, the looks of dropped eggs and
// two recipes.

#include "zivovozivezidaz/zivovozivezidaz.hpp"

#include <map>
#include <optional>

#include "base/base.hpp"
#include "faunex/zivovozivezidazdata.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"
#include "wool/wool.hpp"

namespace zivovozivezidaz {

namespace {

using platform::GroupCap;
using platform::ItemDef;
using platform::ToolCapabilities;

// Builds one entry of a tool's groupcaps. An empty times map is accepted and passed on as it is,
// which the scissors rely on.
GroupCap cap(std::map<int, double> times, int uses, int maxlevel) {
    GroupCap c;
    c.times = std::move(times);
    c.uses = uses;
    c.maxlevel = maxlevel;
    return c;
}

// Fills in what both tools share, above all a stack limit of 1. The capabilities come in by value:
// the callers pass a named variable, so a copy is moved into the definition and theirs stays
// intact.
ItemDef tool(const char* name, const char* description, const char* image, ToolCapabilities caps) {
    ItemDef d;
    d.name = name;
    d.type = platform::ItemType::tool;
    d.description = description;
    d.inventory_image = image;
    d.stack_max = 1;
    d.tool_capabilities = std::move(caps);
    return d;
}

void register_tools() {
    ToolCapabilities sword;
    sword.full_punch_interval = 0.50;
    sword.max_drop_level = 1;
    sword.groupcaps = {
        {"fleshy", cap({{1, 2.00}, {2, 0.80}, {3, 0.40}}, 10, 1)},
        {"snappy", cap({{2, 0.70}, {3, 0.30}}, 40, 1)},
        {"choppy", cap({{3, 0.70}}, 40, 0)},
        {"deamon", cap({{1, 0.25}, {2, 0.10}, {3, 0.05}}, 20, 3)},
    };
    // Damage as the steel sword whose image it shows: dig groups alone hurt nothing.
    sword.damage_groups = {{"fleshy", 6}};
    // The picture belongs to the base package, one reason why that package is a dependency.
    platform::register_tool(tool(SWORD_DEAMONDEATH, "Sword (Deamondeath)", base::SWORD_STEEL_IMAGE, sword));

    ToolCapabilities scissors;
    scissors.max_drop_level = 0;
    // The wool group carries uses and a level but no times, and no damage groups are set. The
    // tests hold the scissors to exactly this one group.
    scissors.groupcaps = {{"wool", cap({}, 40, 1)}};
    platform::register_tool(tool(SCISSORS, "Scissors", "zivovozivezidaz_scissors.png", scissors));
}

// One row of the table below. The last two fields are independent: milk can be eaten but is no
// meat, so neither may be derived from the other.
struct CraftItem {
    const char* name;
    const char* description;
    const char* image;
    int stack_max;
    std::optional<double> eat;  // the change of the eater's hit points
    // Puts the item in the "meat" group; both fish set it too.
    bool meat;
};

constexpr const char* MEAT_IMAGE = "zivovozivezidaz_meat_raw.png";

// In registration order.
const CraftItem CRAFT_ITEMS[] = {
    {LASSO, "Lasso", "zivovozivezidaz_lasso.png", 10, std::nullopt, false},
    {NET, "Net", "zivovozivezidaz_net.png", 10, std::nullopt, false},
    {SADDLE, "Saddle", "zivovozivezidaz_saddle.png", 1, std::nullopt, false},
    {CONTRACT, "Contract", "zivovozivezidaz_contract.png", 10, std::nullopt, false},
    {MEAT_RAW, "Raw meat", MEAT_IMAGE, 25, 1, true},
    {MEAT_PORK, "Pork (raw)", MEAT_IMAGE, 25, 1, true},
    {MEAT_BEEF, "Beef (raw)", MEAT_IMAGE, 25, 1, true},
    {MEAT_CHICKEN, "Chicken (raw)", MEAT_IMAGE, 25, 1, true},
    {MEAT_LAMB, "Lamb (raw)", MEAT_IMAGE, 25, 1, true},
    {MEAT_VENISON, "Venison (raw)", MEAT_IMAGE, 25, 1, true},
    {MEAT_UNDEAD, "Meat (not quite dead)", MEAT_IMAGE, 5, -2, true},
    {MEAT_TOXIC, "Toxic Meat", MEAT_IMAGE, 5, -5, true},
    {MEAT_OSTRICH, "Ostrich Meat", MEAT_IMAGE, 5, 3, true},
    {FISH_BLUEWHITE, "Fish (bluewhite)", MEAT_IMAGE, 25, 1, true},
    {FISH_CLOWNFISH, "Fish (clownfish)", MEAT_IMAGE, 25, 1, true},
    {FEATHER, "Feather", "zivovozivezidaz_feather.png", 25, std::nullopt, false},
    {MILK, "Milk", "zivovozivezidaz_milk.png", 10, 1, false},
    {EGG, "Egg", "zivovozivezidaz_egg.png", 10, std::nullopt, false},
    {EGG_BIG, "Egg (big)", "zivovozivezidaz_egg_big.png", 5, std::nullopt, false},
    {BONE, "Bone", "zivovozivezidaz_bone.png", 25, std::nullopt, false},
    {FUR, "Fur", "zivovozivezidaz_fur.png", 25, std::nullopt, false},
    {FUR_DEER, "Deer fur", "zivovozivezidaz_deer_fur.png", 10, std::nullopt, false},
    {COAT_CATTLE, "Cattle coat", "zivovozivezidaz_cattle_coat.png", 10, std::nullopt, false},
    {DEER_HORNS, "Deer horns", "zivovozivezidaz_deer_horns.png", 20, std::nullopt, false},
    {IVORY, "Ivory", "zivovozivezidaz_ivory.png", 20, std::nullopt, false},
    {SCALE_GOLDEN, "Scale (golden)", "zivovozivezidaz_scale_golden.png", 25, std::nullopt, false},
    {SCALE_WHITE, "Scale (white)", "zivovozivezidaz_scale_white.png", 25, std::nullopt, false},
    {SCALE_GREY, "Scale (grey)", "zivovozivezidaz_scale_grey.png", 25, std::nullopt, false},
    {SCALE_BLUE, "Scale (blue)", "zivovozivezidaz_scale_blue.png", 25, std::nullopt, false},
};

// Turns a table row into a platform definition. Items without an eat value get neither the
// "eatable" group nor an on_use handler.
void register_craft_item(const CraftItem& c) {
    ItemDef d;
    d.name = c.name;
    d.type = platform::ItemType::craft;
    d.description = c.description;
    d.inventory_image = c.image;
    d.stack_max = c.stack_max;
    if (c.meat) d.groups["meat"] = 1;
    // Tests whether a value is present, not whether it is above zero: toxic meat with -5 is still
    // eatable, and a row with 0 would be as well.
    if (c.eat) {
        d.groups["eatable"] = 1;
        d.on_use = platform::item_eat(*c.eat);
    }
    platform::register_craftitem(std::move(d));
}

// The small egg's look, and the big egg's at twice the size.
void register_egg_looks() {
    // Both looks are filled in here, and the small one has to be complete before it is copied for
    // the big one.
    graphics_3d_info egg;
    egg.visual = "mesh";
    egg.mesh = "zivovozivezidaz_egg_ent.b3d";
    egg.textures = {"zivovozivezidaz_egg_ent_mesh.png"};
    // Two opposite corners around the origin: 0.24 wide and deep, 0.25 high.
    egg.collisionbox = {-0.12, -0.125, -0.12, 0.12, 0.125, 0.12};
    egg.visual_size = {1, 1, 1};
    // The copy keeps the visual, mesh and texture, so only the values that depend on size are set
    // again.
    graphics_3d_info big = egg;
    // The box is written out separately from visual_size, so a change of scale has to touch both:
    // 0.125 x 2 = 0.25 goes with a size of 2.
    big.collisionbox = {-0.24, -0.25, -0.24, 0.24, 0.25, 0.24};
    big.visual_size = {2, 2, 2};
    // The keys have an underscore where the item names have a colon. zivovozivezidazdata_for is
    // still called with the item name, as the tests do.
    zivovozivezidazdata()["zivovozivezidaz_egg"] = {egg};
    zivovozivezidazdata()["zivovozivezidaz_egg_big"] = {big};
}

void register_recipes() {
    const std::string f = FEATHER;
    // A full grid of nine feathers makes white wool; eight are not enough.
    platform::register_craft({.output = wool::WHITE, .grid = {{f, f, f}, {f, f, f}, {f, f, f}}});
    // Two rows of one cell each, so the papers must lie one above the other. Side by side they
    // give nothing.
    platform::register_craft({.output = CONTRACT, .grid = {{base::PAPER}, {base::PAPER}}});
}

// Runs when the platform loads the package. The two log lines enclose the registrations, and the
// tests check their order.
void load() {
    platform::log_action("MOD: zivovozivezidaz loading ...");
    // Empties the shared table before the egg looks go in, so that nothing from an earlier load
    // remains. Entries made by a package that loaded before this one would be lost too.
    zivovozivezidazdata().clear();
    register_tools();
    for (const CraftItem& c : CRAFT_ITEMS) {
        register_craft_item(c);
        // Compares text, as == on the two pointers would compare addresses. EGG_BIG comes after
        // EGG in the table, so both items are registered by now, and it occurs once, so the looks
        // are set once. Without its row they would not be set at all.
        if (std::string_view(c.name) == EGG_BIG) register_egg_looks();
    }
    register_recipes();
    // Starting with a std::string makes the + signs join text; two char pointers cannot be added.
    platform::log_action(std::string("MOD: zivovozivezidaz mod version ") + VERSION + " loaded");
}

}  // namespace

const platform::Package& package() {
    // Built on the first call and kept for the rest of the program. The dependencies are the
    // packages whose data the load uses: the look table, the steel sword image and paper, and
    // white wool.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", base::PACKAGE, "wool"},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace zivovozivezidaz
