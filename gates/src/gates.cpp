/*
 * Builds the closed and open node definitions of a gate and the right-click handler both can
 * carry. Registration lays a node's own fields down first and the shared ones over them, then
 * hands both definitions to the platform. On a click the handler checks the lock, works out one
 * facing and one target state from the clicked node, and walks up and down from it, swapping nodes
 * as it goes. Nothing is kept here between clicks: the state is the node's name, the facing its
 * param2 and the owner its metadata.
 */
#include "gates/gates.hpp"

#include <utility>

#include "base/base.hpp"
#include "faunex/loglevels.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace gates {

using platform::Node;
using platform::NodeDef;
using platform::ObjectRef;
using platform::V3i;

namespace {

constexpr V3i UP{0, 1, 0};
// A gate stays open while an object is this close to the point one node below it.
constexpr double GATEWAY_RADIUS = 0.9;

// What a click handler has to know. Both names are in the form the world reports, without the
// leading ':' a registration name may have, because the column walk compares them with node names.
struct gate {
    std::string closed, open;
    bool locked = false;
};

template <class T>
void give(std::optional<T>& field, const std::optional<T>& value) {
    if (value) field = value;
}
// For fields that are not optional in NodeDef. As in the overload above, an unset value leaves the
// field alone, so a later apply cannot clear what an earlier one gave.
template <class T>
void give(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

void apply(NodeDef& d, const gate_fields& f) {
    give(d.description, f.description);
    give(d.drawtype, f.drawtype);
    give(d.tiles, f.tiles);
    give(d.visual_scale, f.visual_scale);
    give(d.paramtype, f.paramtype);
    give(d.paramtype2, f.paramtype2);
    give(d.sunlight_propagates, f.sunlight_propagates);
    give(d.walkable, f.walkable);
    give(d.node_box, f.node_box);
    give(d.selection_box, f.selection_box);
    give(d.groups, f.groups);
    give(d.drop, f.drop);
    give(d.sounds, f.sounds);
}

std::string name_of(ObjectRef o) { return o.is_player() ? o.player_name() : std::string(); }
std::string owner_at(V3i p) { return platform::get_meta(p).get_string(META_OWNER); }

// Tested for each gate by itself: for a gate at y=3 the point is at y=2, and an object exactly one
// node above or below that point is outside the radius.
bool gateway_occupied(V3i p) {
    return !platform::get_objects_inside_radius((p - UP).to_vec(), GATEWAY_RADIUS).empty();
}

// The facing after a click: a gate swings away from the clicker.
uint8_t new_facing(V3i p, uint8_t c, ObjectRef clicker) {
    std::optional<platform::Vec3> from = clicker.get_pos();
    if (!from) return c;
    platform::Vec3 dir = p.to_vec() - *from;
    // Height is dropped, so a clicker straight above or below leaves a zero vector, which has no
    // facing.
    dir.y = 0;
    if (dir.length() < 1e-9) return c;
    const int f = platform::dir_to_facedir(dir);
    // A gate turns only when its facing is opposite to the direction from the clicker. A clicker
    // on the +z side gives f=2, so facing 0 becomes 2; with f=1 or 3 it stays 0.
    if (c == 0 && f == 2) return 2;
    if (c == 2 && f == 0) return 0;
    if (c == 1 && f == 3) return 3;
    if (c == 3 && f == 1) return 1;
    return c;
}

// Opens the gate at p, or closes it unless its gateway is occupied.
void set_state(V3i p, const gate& g, bool open, uint8_t facing) {
    const Node now = platform::get_node(p);
    // Swapping the node keeps its metadata, and with it the owner. A refused closing changes
    // nothing, the facing included.
    if (open) platform::swap_node(p, Node{g.open, now.param1, facing});
    else if (!gateway_occupied(p)) platform::swap_node(p, Node{g.closed, now.param1, facing});
}

void on_rightclick(const gate& g, V3i p, const Node& clicked, ObjectRef clicker) {
    const std::string who = name_of(clicker);
    if (g.locked && owner_at(p) != who) return;
    const uint8_t facing = new_facing(p, clicked.param2, clicker);
    const bool open = clicked.name != g.open;
    set_state(p, g, open, facing);
    // Opening carries through closed and open gates, closing only through open ones.
    auto continues = [&](V3i q) {
        // When opening, clicked.name is the closed name, so both names pass; when closing, both
        // comparisons are with the open name. Another owner's gate ends the walk, so gates beyond
        // it are not reached.
        const std::string name = platform::get_node(q).name;
        if (name != clicked.name && name != g.open) return false;
        return !g.locked || owner_at(q) == who;
    };
    V3i q = p + UP;
    for (; continues(q); q = q + UP) set_state(q, g, open, facing);
    // Here q is the first node above that did not continue, so the falling check starts just over
    // the column.
    platform::check_for_falling(q);
    for (q = p - UP; continues(q); q = q - UP) set_state(q, g, open, facing);
}

}  // namespace

bool register_gate(const std::string& name, const gate_fields& shared, const gate_fields& open,
                   const gate_fields& closed) {
    if (name.empty()) {
        platform::log(LOGLEVEL_ERROR, "GATES: in function \"gates.register_gate\": missing node name!");
        return false;
    }
    const std::string bare = name[0] == ':' ? name.substr(1) : name;
    const gate g{bare, bare + OPEN_SUFFIX, shared.only_placer_can_open};

    auto definition = [&](const std::string& node_name, const gate_fields& own) {
        NodeDef d;
        d.name = node_name;
        d.type = platform::ItemType::node;
        // The order decides who wins: the second call overwrites what the first one set.
        apply(d, own);
        apply(d, shared);
        // The handler holds its own copy of g, since it is called long after this function has
        // returned.
        if (shared.open_on_rightclick)
            d.on_rightclick = [g](V3i p, const Node& n, ObjectRef clicker, platform::ItemStack stack,
                                  const platform::PointedThing&) -> std::optional<platform::ItemStack> {
                on_rightclick(g, p, n, clicker);
                return stack;
            };
        return d;
    };
    NodeDef open_def = definition(name + OPEN_SUFFIX, open);
    NodeDef closed_def = definition(name, closed);
    // Only the closed node needs this, as that is the one players place; opening keeps the
    // metadata written here.
    if (shared.only_placer_can_open)
        closed_def.after_place_node = [](V3i p, ObjectRef placer, const platform::ItemStack&,
                                         const platform::PointedThing&) {
            const std::string who = name_of(placer);
            platform::get_meta(p).set_string(META_OWNER, who);
            platform::get_meta(p).set_string(META_INFOTEXT, "Owned by " + who);
            return false;
        };
    bool ok = platform::register_node(std::move(open_def));
    // The call stands before ok, so the closed node is registered even when the open one failed.
    return platform::register_node(std::move(closed_def)) && ok;
}

bool register_node(const std::string& name, const gate_fields& shared, const gate_fields& open,
                   const gate_fields& closed, const std::optional<std::string>& mode) {
    bool ok = register_gate(name, shared, open, closed);
    if (mode) platform::log(LOGLEVEL_INFO, "GATES: in function \"gates.register_node\": 'mode' depreciated!");
    return ok;
}

const platform::Package& package() {
    static const platform::Package pkg{
        .name = PACKAGE, .depends = {base::PACKAGE, "faunex"}, .optional_depends = {}, .load = [] {}, .needs_enable = false};
    return pkg;
}

}  // namespace gates
