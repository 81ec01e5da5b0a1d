// Digging, placing, drops, eating, falling and attached nodes, dropped items.

#include <algorithm>
#include <cmath>
#include <utility>

#include "impl.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// The name under which the entity is registered and with which add_item spawns it; the two must
// agree.
constexpr const char* ITEM_ENTITY = "__builtin:item";
constexpr double ITEM_LIFETIME_S = 900;

// A dropped item stack: falls, and goes to whoever punches it.
class ItemEntity : public EntityScript {
public:
    // Accepts two forms of static data: the table written by get_staticdata, and the bare item
    // string that add_item passes. Only the table carries an age, to which dtime_s is added so
    // that this time counts towards the lifetime.
    void on_activate(std::string_view staticdata, double dtime_s) override {
        if (auto v = deserialize(staticdata); v && v->is_table()) {
            item = ItemStack(v->get_table()->get("itemstring").as_string());
            age = v->get_table()->get("age").as_number(0) + dtime_s;
        } else {
            item = ItemStack(staticdata);
        }
        object.set_acceleration({0, -9.81, 0});
        if (item.empty()) object.remove();
    }
    void on_step(double dtime) override {
        age += dtime;
        if (age >= ITEM_LIFETIME_S) object.remove();
    }
    void on_punch(const PunchInfo& info) override {
        Inventory* inv = info.puncher.inventory();
        if (!inv || item.empty()) return;
        // Whatever does not fit comes back from add_item and stays in the entity, which is removed
        // only once nothing is left.
        item = inv->add_item("main", item);
        if (item.empty()) object.remove();
    }
    std::string get_staticdata() override {
        Table t;
        t.set("itemstring", item.to_string());
        t.set("age", age);
        return serialize(Value(std::move(t)));
    }
    ItemStack item;
    double age = 0;
};

// Actors that are not players get an empty name, and that is what the protection checks then
// receive.
std::string actor_name(ObjectRef o) { return o.is_player() ? o.player_name() : std::string(); }

// Without an inventory the whole stack is dropped at the position; with one, only the part that
// did not fit.
void give_or_drop(ObjectRef to, const Vec3& at, ItemStack s) {
    if (Inventory* inv = to.inventory()) s = inv->add_item("main", s);
    if (!s.empty()) add_item(at, s);
}

}  // namespace

// Picks the stronger horizontal axis, with z winning a tie: 0 is +z, 1 is +x, 2 is -z and 3 is -x.
// A look direction of (0.5, 0, -0.9) gives 2. facedir_to_dir must keep the same numbering.
int dir_to_facedir(const Vec3& d) {
    if (std::abs(d.x) > std::abs(d.z)) return d.x < 0 ? 3 : 1;
    return d.z < 0 ? 2 : 0;
}

// The direction points from the node to what it is mounted on. Vertical parts win over x, and x
// over z; a zero vector ends up as 5. wallmounted_to_dir is the reverse and must be changed
// together with this.
int dir_to_wallmounted(const V3i& d) {
    if (d.y < 0) return 1;
    if (d.y > 0) return 0;
    if (d.x > 0) return 2;
    if (d.x < 0) return 3;
    if (d.z > 0) return 4;
    return 5;
}

// Only the low three bits count. The values 6 and 7, which dir_to_wallmounted does not produce,
// are read as mounted on the node below.
V3i wallmounted_to_dir(int p2) {
    switch (p2 & 7) {
        case 0: return {0, 1, 0};
        case 1: return {0, -1, 0};
        case 2: return {1, 0, 0};
        case 3: return {-1, 0, 0};
        case 4: return {0, 0, 1};
        case 5: return {0, 0, -1};
        default: return {0, -1, 0};
    }
}

// Only the low two bits count, so a param2 of 5 gives the same direction as 1, +x.
V3i facedir_to_dir(int p2) {
    switch (p2 & 3) {
        case 0: return {0, 0, 1};
        case 1: return {1, 0, 0};
        case 2: return {0, 0, -1};
        default: return {-1, 0, 0};
    }
}

void ServerImpl::register_builtin_entities() {
    EntityDef item;
    item.name = ITEM_ENTITY;
    item.initial_properties.physical = true;
    item.initial_properties.collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
    item.initial_properties.visual = "wielditem";
    item.initial_properties.visual_size = {0.4, 0.4, 0.4};
    item.factory = [] { return std::make_unique<ItemEntity>(); };
    // The move is only a cast until the assignment runs, so the name is still intact when it is
    // used as the key.
    reg.entities[item.name] = std::move(item);
}

ObjectRef add_item(const Vec3& p, const ItemStack& stack) {
    if (stack.empty()) return {};
    return add_entity(p, ITEM_ENTITY, stack.to_string());
}

// An unknown node drops nothing, and a node without a drop table drops itself. A drop table with
// no entries also yields nothing, which is how a node can be made to leave no item.
std::vector<std::string> get_node_drops(const Node& n, std::string_view) {
    const NodeDef* d = registered_node(n.name);
    if (!d) return {};
    if (!d->drop) return {n.name};
    std::vector<std::string> out;
    Random& r = impl().random;
    int given = 0;
    for (const DropEntry& e : d->drop->items) {
        // The limit counts entries, not items: with a limit of 1, an entry listing two items still
        // gives both. Entries are tried in order, so earlier ones have the first claim on the
        // limit.
        if (d->drop->max_items && given >= *d->drop->max_items) break;
        // A rarity of 5 passes one time in five; 1 or less always passes and draws no random
        // number.
        if (e.rarity > 1 && r.integer(1, e.rarity) != 1) continue;
        for (auto& item : e.items) out.push_back(item);
        ++given;
    }
    return out;
}

bool may_interact(ObjectRef actor) { return !actor.is_player() || check_player_privs(actor.player_name(), {"interact"}); }

// Falls back from the wielded item to the hand, which is the item registered under the empty name,
// and then to a fixed fleshy damage of 1.
ToolCapabilities wielded_tool_capabilities(ObjectRef player) {
    const ItemDef* d = registered_item(player.get_wielded_item().name());
    if (d && d->tool_capabilities) return *d->tool_capabilities;
    if (const ItemDef* hand = registered_item(""); hand && hand->tool_capabilities) return *hand->tool_capabilities;
    ToolCapabilities caps;
    caps.damage_groups = {{"fleshy", 1}};
    return caps;
}

double player_punch(ObjectRef player, ObjectRef target, std::optional<Vec3> dir) {
    constexpr double NO_PUNCH_YET_S = 1e6;
    if (!may_interact(player)) return 0;
    ServerImpl& s = impl();
    PlayerData* pd = player.is_player() ? s.player_data(player.player_name(), false) : nullptr;
    double now = s.clock.game_time();
    // A first punch, or one by an actor without player data, counts as coming after a very long
    // pause. The lower bound of zero covers a game clock that stands before the stored time.
    double since = pd && pd->last_punch_s ? std::max(0.0, now - *pd->last_punch_s) : NO_PUNCH_YET_S;
    if (pd) pd->last_punch_s = now;
    return target.punch(player, since, wielded_tool_capabilities(player), dir);
}

bool punch_node(V3i p, ObjectRef puncher, std::optional<V3i> above) {
    if (!may_interact(puncher)) return false;
    Node node = get_node(p);
    if (node.name == "ignore") return false;
    const NodeDef& def = get_node_def(p);
    if (!def.on_punch) return false;
    // The copy keeps the handler alive for the whole call, even if it changes the definition it
    // came from.
    auto fn = def.on_punch;
    fn(p, node, puncher, PointedThing::node(p, above.value_or(p + V3i{0, 1, 0})));
    return true;
}

bool dig_node(V3i p, ObjectRef digger) {
    if (!may_interact(digger)) return false;
    if (digger.is_player()) punch_node(p, digger);
    // Read only after the punch, whose handler may have changed or removed the node.
    Node node = get_node(p);
    const NodeDef* def = registered_node(node.name);
    if (!def || !def->diggable || node.name == "ignore") return false;
    std::string name = actor_name(digger);
    if (def->can_dig && !def->can_dig(p, digger)) return false;
    // Comes after the diggable and can_dig checks, so a violation is recorded only for a dig that
    // would otherwise have gone ahead.
    if (is_protected(p, name)) {
        record_protection_violation(p, name);
        return false;
    }
    ItemStack tool = digger.get_wielded_item();
    // Drops are settled while the tool is still as it was; the wear added below may change the
    // wielded stack.
    auto drops = get_node_drops(node, tool.name());

    // Tools wear by their group capabilities.
    if (!tool.empty())
        if (const ItemDef* td = registered_item(tool.name()); td && td->tool_capabilities && td->type == ItemType::tool)
            for (auto& [group, cap] : td->tool_capabilities->groupcaps)
                if (group_of(def->groups, group) > 0 && cap.uses > 0) {
                    // Wear is added for the first matching group only, so a tool that fits several
                    // of the node's groups wears once per dig. With 100 uses, each dig adds about
                    // a hundredth of WEAR_MAX.
                    tool.add_wear(WEAR_MAX / cap.uses);
                    digger.set_wielded_item(tool);
                    break;
                }

    // The node is gone before drops are handed out and after_dig_node runs, so the callback gets
    // the copy read earlier. The falling check comes last and sees what the callback left behind.
    remove_node(p);
    for (auto& d : drops) give_or_drop(digger, p.to_vec(), ItemStack(d));
    if (def->after_dig_node) def->after_dig_node(p, node, digger);
    check_for_falling(p);
    return true;
}

// A refused placement returns the stack unchanged, so the caller can store the result either way.
std::optional<ItemStack> item_place_node(ItemStack stack, ObjectRef placer, const PointedThing& pt) {
    if (!pt.is_node() || stack.empty()) return stack;
    const NodeDef* item = registered_node(stack.name());
    if (!item) return stack;
    const NodeDef& under = get_node_def(pt.under);
    // A pointed node that can be built over is replaced; otherwise the new node goes against the
    // pointed face, and that position must itself be loaded and replaceable.
    V3i place = under.buildable_to ? pt.under : pt.above;
    if (!is_loaded(place) || !get_node_def(place).buildable_to) return stack;
    std::string name = actor_name(placer);
    if (is_protected(place, name)) {
        record_protection_violation(place, name);
        return stack;
    }
    Node n{item->name, 0, 0};
    if (item->paramtype2 == "facedir") {
        Vec3 dir = placer.is_player() ? placer.get_look_dir() : Vec3{0, 0, 1};
        n.param2 = uint8_t(dir_to_facedir(dir));
    } else if (item->paramtype2 == "wallmounted") {
        // Points from the new node back to the one clicked. Clicking the top of a node gives (0,
        // -1, 0), stored as 1, which check_for_falling later reads as support from below.
        n.param2 = uint8_t(dir_to_wallmounted(pt.under - pt.above));
    }
    set_node(place, n);
    bool keep = false;
    if (item->after_place_node) keep = item->after_place_node(place, placer, stack, pt);
    // A callback returning true, or creative mode, leaves the count as it is.
    if (!keep && !setting_bool("creative_mode")) stack.take(1);
    check_for_falling(place);
    return stack;
}

std::optional<ItemStack> item_place(ItemStack stack, ObjectRef placer, const PointedThing& pt) {
    if (!may_interact(placer)) return stack;
    if (pt.is_node()) {
        Node under = get_node(pt.under);
        const NodeDef& ud = get_node_def(pt.under);
        // The clicked node's own handler takes precedence over the wielded item, and sneaking is
        // the way to place against such a node.
        if (ud.on_rightclick && !placer.get_player_control().sneak)
            return ud.on_rightclick(pt.under, under, placer, stack, pt);
    }
    const ItemDef* d = registered_item(stack.name());
    if (d && d->on_place) return d->on_place(stack, placer, pt);
    if (d && d->type == ItemType::node) return item_place_node(stack, placer, pt);
    return stack;
}

ItemUseFn item_eat(double hp_change, std::string replace_with_item) {
    return [hp_change, replace_with_item](ItemStack stack, ObjectRef user, const PointedThing&) -> std::optional<ItemStack> {
        if (stack.empty() || !user.valid()) return stack;
        double hp_max = user.properties() ? user.properties()->hp_max : 20;
        double before = user.get_hp();
        // Healing stops at the maximum: 18 of 20 points plus 5 gives 20. The record below reads
        // the points back afterwards, so it holds the real result rather than the sum.
        user.set_hp(std::min(hp_max, before + hp_change));
        if (PlayerData* pd = user.is_player() ? impl().player_data(user.player_name(), false) : nullptr)
            pd->last_eaten = EatenRecord{stack.name(), before, user.get_hp()};
        stack.take(1);
        // The replacement takes the place of a stack that was just used up. If some items remain,
        // it goes to the inventory or is dropped at the user's position.
        if (!replace_with_item.empty()) {
            ItemStack back(replace_with_item);
            if (stack.empty()) return back;
            if (auto pos = user.get_pos()) give_or_drop(user, *pos, back);
        }
        return stack;
    };
}

std::optional<EatenRecord> take_last_eaten(std::string_view player) {
    PlayerData* pd = impl().player_data(player, false);
    if (!pd) return std::nullopt;
    // Taking the record also clears it, so one meal is reported once.
    return std::exchange(pd->last_eaten, std::nullopt);
}

void check_for_falling(V3i p) {
    // The node itself and its neighbours, repeatedly while something falls or drops.
    std::vector<V3i> todo{p, p + V3i{0, 1, 0}, p + V3i{1, 0, 0}, p + V3i{-1, 0, 0}, p + V3i{0, 0, 1},
                          p + V3i{0, 0, -1}, p + V3i{0, -1, 0}};
    // Bounds the work of one call, counted in positions looked at; any still queued when it runs
    // out are left as they are.
    int budget = 4096;
    while (!todo.empty() && budget-- > 0) {
        V3i q = todo.back();
        todo.pop_back();
        MapNode n = get_node_raw(q);
        if (n.content == CONTENT_IGNORE || n.content == CONTENT_AIR) continue;
        const NodeDef& d = node_def(n.content);
        if (group_of(d.groups, "falling_node") > 0) {
            const NodeDef& below = get_node_def(q - V3i{0, 1, 0});
            // A node above an unloaded position stays put, since what lies below is not known.
            if (get_node_raw(q - V3i{0, 1, 0}).content != CONTENT_IGNORE && !below.walkable && below.buildable_to) {
                V3i dest = q;
                // Follows the column down to the last free position, at most 256 nodes below the
                // start. The check above ensures that the first step succeeds, so dest always
                // differs from q here.
                for (int i = 0; i < 256; ++i) {
                    V3i next = dest - V3i{0, 1, 0};
                    MapNode bn = get_node_raw(next);
                    if (bn.content == CONTENT_IGNORE || node_def(bn.content).walkable || !node_def(bn.content).buildable_to) break;
                    dest = next;
                }
                // Both params are carried along, so the node keeps its orientation and light
                // values after the move.
                Node moving{d.name, n.param1, n.param2};
                remove_node(q);
                set_node(dest, moving);
                // What rested on the old position may now fall as well, and what is above the new
                // one is checked again. This is how a whole column comes down node by node.
                for (V3i o : {q + V3i{0, 1, 0}, dest + V3i{0, 1, 0}}) todo.push_back(o);
                continue;
            }
        }
        if (group_of(d.groups, "attached_node") > 0) {
            // A wallmounted node depends on the node its param2 points to, any other attached node
            // on the one below.
            V3i support = d.paramtype2 == "wallmounted" ? q + wallmounted_to_dir(n.param2) : q - V3i{0, 1, 0};
            MapNode sn = get_node_raw(support);
            // An unloaded support counts as present, so attached nodes do not drop off at the edge
            // of the loaded map.
            if (sn.content != CONTENT_IGNORE && !node_def(sn.content).walkable) {
                auto drops = get_node_drops(Node{d.name, n.param1, n.param2});
                remove_node(q);
                for (auto& item : drops) add_item(q.to_vec(), ItemStack(item));
                // The sides are queued as well as the top, because a wallmounted node there may
                // have been held by the one just removed.
                for (V3i o : {q + V3i{0, 1, 0}, q + V3i{1, 0, 0}, q + V3i{-1, 0, 0}, q + V3i{0, 0, 1}, q + V3i{0, 0, -1}})
                    todo.push_back(o);
            }
        }
    }
}

}  // namespace platform
