// The package frame: load order, the growth set-up, seed placement and plant registration.

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace farming {

using platform::ItemStack;
using platform::NodeDef;
using platform::ObjectRef;
using platform::PointedThing;
using platform::V3i;

namespace detail {

FarmingState& state() { return platform::server().state<FarmingState>(); }

std::string actor_name(ObjectRef actor) { return actor.is_player() ? actor.player_name() : std::string(); }

void take_one(ItemStack& stack) {
    if (!platform::setting_bool("creative_mode")) stack.take(1);
}

// Null stands for an unregistered or "ignore" node, so callers must test the result before they
// read it. The pointer leads to the platform's own definition, not to a copy.
const NodeDef* registered_node_at(V3i pos) {
    const NodeDef& d = platform::get_node_def(pos);
    return d.registered && d.name != "ignore" ? &d : nullptr;
}

bool free_for_planting(const NodeDef* node, bool no_liquid) {
    if (!node || !node->buildable_to) return false;
    // The two groups are tested apart because a growing stage need not be in "plant".
    if (platform::group_of(node->groups, "plant") != 0 || platform::group_of(node->groups, "growing") != 0)
        return false;
    if (node->name == BEANPOLE) return false;
    // Liquids count only when the caller asks: place_seed passes false, so a liquid that can be
    // built over gives way to a seed.
    return !no_liquid || node->liquidtype == "none";
}

namespace {

constexpr double DEFAULT_TIME_SPEED = 72;

// "time_speed" once, at load: unset or not a number counts as the default; zero or below
// stops time.
std::optional<double> read_secs_per_cycle() {
    auto text = platform::setting("time_speed");
    std::optional<double> speed = text ? platform::parse_number(*text) : std::nullopt;
    double s = speed.value_or(DEFAULT_TIME_SPEED);
    // Written as a negated comparison so that a NaN also counts as stopped time; s <= 0 would let
    // it through to the division.
    if (!(s > 0)) return std::nullopt;
    // Real seconds for one game day: the default speed of 72 gives 86400 / 72 = 1200.
    return 24.0 * 60 * 60 / s;
}

}  // namespace

void setup_growth() {
    // An empty result is stored too and replaces the member's default of 1200 seconds, so stopped
    // time is told apart from an unset speed.
    state().secs_per_cycle = read_secs_per_cycle();
    // Once every package has registered: give every growing stage its handlers.
    platform::after(0, [] {
        for (const std::string& name : platform::registered_node_names()) plant_stage(name);
    });
    platform::register_abm({.label = "farming:growing",
                            .nodenames = {"group:growing"},
                            .interval = GROWTH_ACTION_INTERVAL_S,
                            .chance = 1,
                            .action = [](V3i pos, const platform::Node& node, int, int) { handle_growth(pos, node); }});
}

}  // namespace detail

namespace {

// The calls keep the order of the declarations in internal.hpp; a new module needs an entry in
// both places.
void load() {
    detail::register_soil();
    detail::register_hoes();
    detail::register_grass_drops();
    detail::register_crops();
    detail::register_foods();
    detail::register_farm_blocks();
    detail::register_cocoa();
    detail::register_beanpole();
    detail::register_mapgen();
    detail::register_compatibility();
    detail::setup_growth();
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {base::PACKAGE},
        // Packages whose items the recipes name, and those read where present.
        .optional_depends = {"bucket", "dye", "vessels", "wool", FRUIT_PACKAGE, "trees"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

// An empty result means that nothing was planted and the caller's stack stands. Every test comes
// before set_node, so a refusal changes neither the world nor the stack.
std::optional<ItemStack> place_seed(ItemStack stack, ObjectRef placer, const PointedThing& pt,
                                    std::string_view plantname) {
    if (!pt.is_node()) return std::nullopt;
    // Only the top face will do: with the soil at y = 0 the pointed free node must be at y = 1,
    // which rules out the sides and the underside.
    if (pt.above.y != pt.under.y + 1) return std::nullopt;
    const NodeDef* under = detail::registered_node_at(pt.under);
    const NodeDef* above = detail::registered_node_at(pt.above);
    // From 2 upwards means tilled ground, dry or wet; the value 1 that hoe_on_use looks for is not
    // enough for a seed.
    if (!under || platform::group_of(under->groups, "soil") < 2) return std::nullopt;
    // A bare pole or a young crop without the "plant" group is no place for a seed either.
    if (!detail::free_for_planting(above, false)) return std::nullopt;
    // Protection is asked for the node that changes, which is the one above the soil.
    if (platform::is_protected(pt.above, detail::actor_name(placer))) return std::nullopt;
    if (!platform::registered_node(plantname)) return std::nullopt;
    platform::set_node(pt.above, platform::Node{std::string(plantname), 0, 0});
    detail::take_one(stack);
    return stack;
}

// Registers a seed, a harvest item and the stages 1 to def.steps. A refused plant registers
// nothing, since the checks come first. For example, ":other:herb" with 2 steps gives
// other:seed_herb, other:herb, other:herb_1 and other:herb_2.
bool register_plant(std::string name, const PlantDef& def) {
    constexpr int MAX_STEPS = 64;
    // The prefix goes so that the name can be split and extended; each registration below puts it
    // back.
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    size_t colon = name.find(':');
    // Two steps are the least that can grow, because the first stage must differ from the last.
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size() || def.steps < 2 ||
        def.steps > MAX_STEPS) {
        platform::log_error("farming: cannot register plant '" + name + "': the name must be '<package>:<plant>'" +
                            " and the steps 2 to " + std::to_string(MAX_STEPS));
        return false;
    }
    const std::string pkg = name.substr(0, colon), plant = name.substr(colon + 1);
    const std::string seed = pkg + ":seed_" + plant, first = name + "_1";
    const std::string stem = pkg + "_" + plant;

    NodeDef s;
    s.name = ":" + seed;
    s.description = def.description + " Seed";
    s.inventory_image = s.wield_image = stem + "_seed.png";
    s.tiles = {s.inventory_image};
    s.drawtype = "signlike";
    s.paramtype = "light";
    s.paramtype2 = "wallmounted";
    s.sunlight_propagates = true;
    s.walkable = false;
    s.selection_box = detail::LOW_SLAB;
    s.groups = {{"seed", 1}, {"snappy", 3}, {"attached_node", 1}};
    // The handler outlives this call, so it holds its own copy of the first stage's name.
    s.on_place = [first](ItemStack st, ObjectRef placer, const PointedThing& pt) {
        return place_seed(std::move(st), placer, pt, first);
    };
    platform::register_node(s);

    platform::ItemDef harvest;
    harvest.name = ":" + name;
    harvest.description = def.description;
    harvest.inventory_image = stem + ".png";
    platform::register_craftitem(harvest);

    for (int n = 1; n <= def.steps; ++n) {
        NodeDef stage = detail::stage_node(name, stem, n, n == def.steps);
        // The prefix is added only now, since stage_node builds the name from the plain plant
        // name.
        stage.name = ":" + stage.name;
        // Only the last stage gets this list: one harvest item and one seed are certain (rarity
        // 1), and a second of each comes with a chance of one in two.
        if (n == def.steps)
            stage.drop =
                detail::drop_list({{name.c_str(), 1}, {name.c_str(), 2}, {seed.c_str(), 1}, {seed.c_str(), 2}});
        platform::register_node(stage);
    }
    return true;
}

}  // namespace farming
