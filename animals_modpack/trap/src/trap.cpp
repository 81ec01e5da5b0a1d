// The undead trap: item, recipe, trap entity and caught-trap node.

#include "trap/trap.hpp"

#include <cstdint>
#include <memory>

#include "base/base.hpp"
#include "faunex/entity.hpp"
#include "faunex/spawning.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace trap {

namespace {

constexpr const char* TEXTURE = "trap_undead.png";
constexpr const char* CAUGHT_TEXTURE = "trap_cought_grevil.png";

// Lets the protection checks take any object: a placer that is not a player is passed on with an
// empty name.
std::string player_of(platform::ObjectRef o) { return o.is_player() ? o.player_name() : std::string(); }

// A caught trap stands only where nothing would be lost: air or a node that can be built
// over, in a loaded block. Otherwise it is dropped as an item.
void leave_caught_trap(const platform::Vec3& pos) {
    platform::V3i p = platform::node_pos(pos);
    const platform::NodeDef& here = platform::get_node_def(p);
    // The registered flag is tested along with buildable_to, so a node without a definition is not
    // overwritten.
    bool free = platform::is_loaded(p) && (here.name == "air" || (here.registered && here.buildable_to));
    // The node is set only when the cell is free, because the condition stops early otherwise. A
    // set_node that fails also ends in the dropped item, so the catch is not lost on either path.
    // The item falls at the exact position, the node goes into the rounded cell.
    if (!free || !platform::set_node(p, platform::Node{CAUGHT_NODE, 0, 0})) platform::add_item(pos, platform::ItemStack(CAUGHT_NODE));
}

// A trap entity ends in one of two ways: on_step finds a grevil and leaves the caught trap behind,
// or on_punch hands the item back to a player. Both remove the object, and on_punch checks for a
// pending removal so that one trap does not pay out twice.
class undead_trap : public platform::EntityScript {
public:
    void on_step(double) override {
        int64_t now = platform::get_wall_seconds();
        // Steps come more often than seconds, so later steps in the same second return here
        // without a search. At 0.09 s a step, about eleven steps share one search. The test is for
        // a different second, not a later one, so a clock set back does not stall the trap.
        if (now == last_check_time) return;
        last_check_time = now;
        auto pos = object.get_pos();
        if (!pos) return;
        for (platform::ObjectRef o : platform::get_objects_inside_radius(*pos, CATCH_RADIUS)) {
            // The search also returns the trap itself and other entities; the name filter drops
            // them. A grevil already marked for removal, for instance by another trap in the same
            // step, is skipped so that it is not caught twice.
            if (o.entity_name() != GREVIL || o.removal_pending()) continue;
            mob_entity* grevil = faunex_mob(o);
            if (!grevil || grevil->removed) continue;
            // The mob leaves through faunex's own removal, with a reason, whereas the trap is a
            // plain entity and is removed directly. The position was copied earlier, so it can
            // still be used after the removal.
            spawning::remove(*grevil, "cought");
            object.remove();
            leave_caught_trap(*pos);
            return;  // one trap, one catch: a second grevil stays in the world
        }
    }

    void on_punch(const platform::PunchInfo& info) override {
        platform::ObjectRef puncher = info.puncher;
        // Removal is only pending until it is carried out, so a second punch could still arrive;
        // without this check it would give a second item.
        if (!puncher.is_player() || object.removal_pending()) return;
        auto pos = object.get_pos();
        if (!pos || platform::is_protected(platform::node_pos(*pos), player_of(puncher))) return;
        // What does not fit comes back as the remainder and is dropped where the trap stood. Only
        // then is the trap removed.
        platform::ItemStack left = puncher.inventory()->add_item("main", platform::ItemStack(std::string(ITEM) + " 1"));
        if (!left.empty()) platform::add_item(*pos, left);
        object.remove();
    }

    // -1 before the first check, so a trap checks at once after every activation.
    int64_t last_check_time = -1;
};

// An empty result tells the caller that nothing was placed and leaves its stack as it was. The
// item is taken only after the entity exists: a stack of 3 comes back as 2, and a failed
// add_entity costs nothing.
std::optional<platform::ItemStack> place_trap(platform::ItemStack stack, platform::ObjectRef placer,
                                              const platform::PointedThing& pt) {
    if (!pt.is_node()) return std::nullopt;
    if (platform::is_protected(pt.above, player_of(placer))) return std::nullopt;
    if (!platform::add_entity(pt.above.to_vec(), ENTITY).valid()) return std::nullopt;
    stack.take(1);  // in every game mode
    return stack;
}

void register_item() {
    platform::ItemDef item;
    item.name = ITEM;
    item.type = platform::ItemType::craft;
    item.description = "Trap for undead mobs";
    item.inventory_image = std::string("[inventorycube{") + TEXTURE + "{" + TEXTURE + "{" + TEXTURE;
    item.on_place = place_trap;
    platform::register_craftitem(std::move(item));
}

void register_recipe() {
    const std::string w = base::WOOD;
    platform::register_craft(
        {.output = ITEM, .grid = {{w, w, w}, {w, zivovozivezidaz::SCALE_GOLDEN, w}, {w, w, w}}});
}

void register_trap_entity() {
    platform::EntityDef def;
    def.name = ENTITY;
    auto& p = def.initial_properties;
    p.physical = true;
    p.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
    p.selectionbox = p.collisionbox;
    p.visual = "cube";
    // A cube has six faces and takes one texture for each.
    p.textures = std::vector<std::string>(6, TEXTURE);
    def.factory = [] { return std::make_unique<undead_trap>(); };
    platform::register_entity(std::move(def));
}

void register_caught_node() {
    platform::NodeDef node;
    node.name = CAUGHT_NODE;
    node.type = platform::ItemType::node;
    node.description = "Trap containing grevil";
    node.tiles = {CAUGHT_TEXTURE};
    node.drawtype = "normal";
    node.groups = {{"snappy", 3}};
    // Digging yields the mob's item and not the trap, so the trap is used up by a catch. A caught
    // trap that was dropped for lack of room is still the node's own item.
    node.drop = platform::Drop::item(GREVIL);
    node.light_source = 2;
    platform::register_node(std::move(node));
}

void load() {
    platform::log_action("MOD: trap mod loading ...");
    register_item();
    register_recipe();
    register_trap_entity();
    register_caught_node();
    platform::log_action(std::string("MOD: trap mod                    version ") + VERSION + " loaded");
}

}  // namespace

const platform::Package& package() {
    // The companion package is optional because its mob is referred to by name only. Without it
    // the trap still loads and can be placed, but its search finds nothing to catch.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", base::PACKAGE, zivovozivezidaz::PACKAGE},
        .optional_depends = {"animal_grevil"},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace trap
