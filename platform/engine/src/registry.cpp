/*
 * Stores node, item and entity definitions, aliases and callbacks in the Registries that impl()
 * holds, and answers lookups by name or content id. Node, item and entity names pass a package
 * check before they are stored. A node also gets a content id, an index into nodes_by_id that
 * stays with its name when it is registered again. Item and node lookups follow aliases first.
 * init_builtins has to run before any other node gets an id, because the fixed ids 0, 1 and 2 come
 * from insertion order. Version counters rise when names or node definitions change.
 */
#include "platform/registry.hpp"

#include <algorithm>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

constexpr int MAX_ALIAS_STEPS = 16;

// "<package>:<name>" under the current package, or ":<package>:<name>" for another one.
std::optional<std::string> checked_name(std::string_view name, const char* kind) {
    ServerImpl& s = impl();
    std::string n(name);
    // A leading colon lifts the package check: under the package "foo", "foo:stone" passes,
    // "bar:stone" is refused, and ":bar:stone" is stored as "bar:stone".
    bool foreign = !n.empty() && n[0] == ':';
    if (foreign) n.erase(0, 1);
    auto colon = n.find(':');
    // Both sides of the first colon must be non-empty, so "foo:" and "stone" fail. Later colons
    // count as part of the name.
    bool ok = colon != std::string::npos && colon > 0 && colon + 1 < n.size();
    // The whole prefix is compared, so "foobar:x" does not pass for the package "foo". With no
    // current package, any prefix is accepted.
    if (ok && !foreign && !s.current_package.empty() && n.compare(0, colon, s.current_package) != 0) ok = false;
    if (!ok) {
        s.write_log(LogLevel::error, std::string("cannot register ") + kind + " '" + std::string(name) +
                                         "': the name must be '" +
                                         (s.current_package.empty() ? "<package>" : s.current_package) +
                                         ":<name>' or ':<package>:<name>'");
        return std::nullopt;
    }
    return n;
}

// Gives a node definition its content id (keeping the id of an earlier registration).
void index_node(Registries& reg, NodeDef* def) {
    ++reg.node_defs_version;
    ++reg.names_version;
    if (auto it = reg.node_ids.find(def->name); it != reg.node_ids.end()) {
        // The name's slot is pointed at the new definition, so ids already in use now lead to it.
        reg.nodes_by_id[it->second] = def;
        return;
    }
    // The next id is the current size, so the highest id given out is 0xFFFE.
    if (reg.nodes_by_id.size() >= 0xFFFF) {
        log_error("too many node types: " + def->name + " gets no content id");
        return;
    }
    // The size is read before the push, which makes the id equal to the index of the new entry.
    reg.node_ids[def->name] = content_t(reg.nodes_by_id.size());
    reg.nodes_by_id.push_back(def);
}

// The walkable flag decides the rest: a walkable builtin draws as "normal" and blocks sunlight,
// the other is "airlike" and can be built into. With registered false, content_id does not return
// the node's id.
std::unique_ptr<NodeDef> builtin_node(const char* name, bool walkable, bool registered) {
    auto d = std::make_unique<NodeDef>();
    d->name = name;
    d->type = ItemType::node;
    d->drawtype = walkable ? "normal" : "airlike";
    d->walkable = walkable;
    d->pointable = false;
    d->diggable = false;
    d->buildable_to = !walkable;
    d->sunlight_propagates = !walkable;
    d->paramtype = "light";
    d->is_ground_content = false;
    d->drop = Drop::nothing();
    d->registered = registered;
    return d;
}

// Takes ownership of the definition and destroys it when the name is refused. On success, an
// earlier craft item or tool of that name is destroyed, so pointers to it end here.
bool register_item_def(std::unique_ptr<ItemDef> d, const char* kind) {
    auto name = checked_name(d->name, kind);
    if (!name) return false;
    Registries& reg = impl().reg;
    // A node keeps its content id and definition; an item cannot take its name.
    if (auto it = reg.items.find(*name); it != reg.items.end() && it->second->type == ItemType::node) {
        log_error(std::string("cannot register ") + kind + " '" + *name + "': a node has that name");
        return false;
    }
    d->name = *name;
    reg.items[*name] = std::move(d);
    ++reg.names_version;
    return true;
}

}  // namespace

void ServerImpl::init_builtins() {
    // ignore = 0, air = 1, unknown = 2 (the stand-in for an id without a definition).
    for (auto [name, walkable, registered] :
         {std::tuple{"ignore", true, true}, {"air", false, true}, {"unknown", true, false}}) {
        auto d = builtin_node(name, walkable, registered);
        index_node(reg, d.get());
        // Builtins are owned here and not in reg.items, so the listings of registered names leave
        // them out. Moving the owner does not change the address that index_node stored.
        reg.builtin_nodes.push_back(std::move(d));
    }
    register_builtin_privileges_and_commands();
    register_builtin_entities();
    // The job queue drains first among the server-step callbacks, in the time the rest of the
    // last step left of the step budget, so that a step with jobs to run stays within it.
    reg.globalsteps.push_back([this](double) {
        double start = clock.time_ms();
        // With a limit of 50 ms and 30 ms used by the rest of the step, jobs get 20 ms; with 60 ms
        // used, the result is held at 0 instead of going negative.
        jobs.run(std::max(0.0, budget.limit_ms() - step_rest_ms));
        jobs_ms = clock.time_ms() - start;
    });
}

// Tries the exact name, then its alias, and otherwise creates an unregistered placeholder with a
// fresh id, so the stored name is not lost. A later register_node of that name takes over the same
// id.
content_t Registries::id_for_stored_name(const std::string& name) {
    if (auto it = node_ids.find(name); it != node_ids.end()) return it->second;
    std::string resolved = resolve_alias(name);
    if (resolved != name)
        if (auto it = node_ids.find(resolved); it != node_ids.end()) return it->second;
    // Checked before the placeholder is made, so that index_node cannot refuse it and the final
    // lookup finds a real id.
    if (nodes_by_id.size() >= 0xFFFF) return CONTENT_IGNORE;
    auto d = std::make_unique<NodeDef>();
    d->name = name;
    d->type = ItemType::node;
    d->description = "Unknown node " + name;
    d->registered = false;
    d->drop = Drop::nothing();
    index_node(*this, d.get());
    builtin_nodes.push_back(std::move(d));
    return node_ids[name];
}

bool register_node(NodeDef def) {
    auto name = checked_name(def.name, "node");
    if (!name) return false;
    Registries& reg = impl().reg;
    auto d = std::make_unique<NodeDef>(std::move(def));
    d->name = *name;
    d->type = ItemType::node;
    d->registered = true;
    // Taken before the move below empties d; index_node needs the address.
    NodeDef* raw = d.get();
    if (auto it = reg.items.find(*name); it != reg.items.end() && it->second->type == ItemType::node) {
        // Pointers to the replaced definition may be held; it stays alive, unregistered.
        auto* old = static_cast<NodeDef*>(it->second.release());
        old->registered = false;
        reg.builtin_nodes.emplace_back(old);
    }
    reg.items[*name] = std::move(d);
    // A name seen before keeps its id, including one first met as a placeholder.
    index_node(reg, raw);  // counts the change of names
    return true;
}

bool register_craftitem(ItemDef def) {
    auto d = std::make_unique<ItemDef>(std::move(def));
    d->type = ItemType::craft;
    return register_item_def(std::move(d), "craft item");
}

bool register_tool(ItemDef def) {
    auto d = std::make_unique<ItemDef>(std::move(def));
    d->type = ItemType::tool;
    // Overrides whatever stack size the caller's definition gave.
    d->stack_max = 1;
    return register_item_def(std::move(d), "tool");
}

bool register_entity(EntityDef def) {
    auto name = checked_name(def.name, "entity");
    if (!name) return false;
    // Without a factory, the entity gets a plain EntityScript.
    if (!def.factory) def.factory = [] { return std::make_unique<EntityScript>(); };
    def.name = *name;
    // Nothing kept under this name for an earlier registration may outlive it.
    impl().reg.entity_props.erase(*name);
    impl().reg.entities[*name] = std::move(def);
    return true;
}

void register_alias(std::string alias, std::string target) {
    ServerImpl& s = impl();
    if (!alias.empty() && alias[0] == ':') alias.erase(0, 1);
    if (!target.empty() && target[0] == ':') target.erase(0, 1);
    // Stored before the chain is checked, so a reported alias remains in the table.
    s.reg.aliases[alias] = target;
    ++s.reg.names_version;
    // Report a cycle or an over-long chain once, at registration.
    std::string cur = alias;
    // Registering b -> a when a -> b exists walks b, a, b and meets the starting name again, which
    // is reported. A registered item or a name without an alias ends the walk quietly.
    for (int i = 0; i <= MAX_ALIAS_STEPS; ++i) {
        auto it = s.reg.aliases.find(cur);
        if (it == s.reg.aliases.end() || s.reg.items.count(cur)) return;
        cur = it->second;
        if (cur == alias) break;
    }
    s.write_log(LogLevel::error, "alias '" + alias + "' -> '" + target +
                                     "' forms a cycle or a chain longer than " + std::to_string(MAX_ALIAS_STEPS) +
                                     " steps; it resolves to itself");
}

// Follows a -> b -> c to c, even when nothing is registered as c, so callers must handle a miss.
// An item name or a name with a content id stops the walk at once and thus wins over an alias of
// the same name.
std::string resolve_alias(std::string_view name) {
    Registries& reg = impl().reg;
    std::string cur(name);
    for (int i = 0; i < MAX_ALIAS_STEPS; ++i) {
        if (reg.items.count(cur) || reg.node_ids.count(cur)) return cur;
        auto it = reg.aliases.find(cur);
        if (it == reg.aliases.end()) return i == 0 ? cur : cur;
        cur = it->second;
    }
    // After the last allowed step, only a registered item is accepted; otherwise the original name
    // is returned.
    if (reg.items.count(cur)) return cur;
    return std::string(name);
}

bool override_item(std::string_view name, const std::function<void(ItemDef&)>& change) {
    Registries& reg = impl().reg;
    auto it = reg.items.find(resolve_alias(name));
    if (it == reg.items.end()) return false;
    // The callback edits the stored definition in place. Its name must go on matching the map key,
    // and its type must stay true because register_node relies on it for a static_cast.
    std::string keep = it->second->name;
    ItemType type = it->second->type;
    ++reg.names_version;  // a node's groups may change
    change(*it->second);
    it->second->name = keep;
    it->second->type = type;
    return true;
}

bool override_node(std::string_view name, const std::function<void(NodeDef&)>& change) {
    Registries& reg = impl().reg;
    auto it = reg.items.find(resolve_alias(name));
    if (it == reg.items.end()) return false;
    // Craft items and tools are refused here, before a version counter moves.
    auto* nd = dynamic_cast<NodeDef*>(it->second.get());
    if (!nd) return false;
    std::string keep = nd->name;
    ++reg.node_defs_version;
    ++reg.names_version;
    change(*nd);
    nd->name = keep;
    nd->type = ItemType::node;
    return true;
}

const ItemDef* registered_item(std::string_view name) {
    Registries& reg = impl().reg;
    auto it = reg.items.find(resolve_alias(name));
    return it == reg.items.end() ? nullptr : it->second.get();
}

const NodeDef* registered_node(std::string_view name) {
    Registries& reg = impl().reg;
    std::string n = resolve_alias(name);
    if (auto it = reg.items.find(n); it != reg.items.end()) return dynamic_cast<const NodeDef*>(it->second.get());
    // These two have ids but no entry in reg.items, so they are fetched through the id table.
    if (n == "air" || n == "ignore") return reg.nodes_by_id[reg.node_ids[n]];
    return nullptr;
}

// Takes the exact name; aliases are not followed for entities.
const EntityDef* registered_entity(std::string_view name) {
    Registries& reg = impl().reg;
    auto it = reg.entities.find(std::string(name));
    return it == reg.entities.end() ? nullptr : &it->second;
}

namespace {
template <class M>
std::vector<std::string> sorted_keys(const M& m) {
    std::vector<std::string> out;
    out.reserve(m.size());
    for (auto& [k, v] : m) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

std::vector<std::string> registered_item_names() { return sorted_keys(impl().reg.items); }
std::vector<std::string> registered_entity_names() { return sorted_keys(impl().reg.entities); }
std::vector<std::string> registered_node_names() {
    std::vector<std::string> out;
    for (auto& [k, v] : impl().reg.items)
        if (v->type == ItemType::node) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

// Creates nothing, unlike id_for_stored_name. A name that has only an unregistered placeholder
// gives CONTENT_IGNORE, as does "unknown".
content_t content_id(std::string_view name) {
    Registries& reg = impl().reg;
    auto it = reg.node_ids.find(std::string(name));
    if (it != reg.node_ids.end() && reg.nodes_by_id[it->second]->registered) return it->second;
    std::string n = resolve_alias(name);
    it = reg.node_ids.find(n);
    if (it != reg.node_ids.end() && reg.nodes_by_id[it->second]->registered) return it->second;
    return CONTENT_IGNORE;
}

size_t content_id_count() { return impl().reg.nodes_by_id.size(); }
uint64_t node_definitions_version() { return impl().reg.node_defs_version; }

const NodeDef& node_def(content_t id) {
    Registries& reg = impl().reg;
    if (id < reg.nodes_by_id.size()) return *reg.nodes_by_id[id];
    // An id out of range gets the "unknown" definition, so the reference is valid once
    // init_builtins has run.
    return *reg.nodes_by_id[2];
}

int item_group(std::string_view item, std::string_view group) {
    const ItemDef* d = registered_item(item);
    return d ? group_of(d->groups, group) : 0;
}

void register_abm(AbmDef def) {
    ServerImpl& s = impl();
    // Wrappers apply outermost-last: the newest wrapper sees the registration first.
    std::function<void(AbmDef)> call = [&s](AbmDef d) {
        s.reg.abms.push_back(d);
        // Clears the flag so that the list is resolved again with the new entry.
        s.abms_resolved = false;
    };
    for (auto& w : s.reg.abm_wrappers) {
        auto inner = call;
        auto wrapper = w;
        // Both captures are copies, since call is reassigned on each pass. With wrappers A then B,
        // B runs first and receives a function that runs A, which in turn receives the one that
        // stores. A wrapper may change the definition, drop it, or pass on several.
        call = [wrapper, inner](AbmDef d) { wrapper(std::move(d), inner); };
    }
    call(std::move(def));
}

// Affects later registrations only; ABMs already stored are not passed through it.
void wrap_abm_registration(std::function<void(AbmDef, const std::function<void(AbmDef)>&)> wrapper) {
    impl().reg.abm_wrappers.push_back(std::move(wrapper));
}

void register_on_generated(GeneratedFn fn) { impl().reg.on_generated.push_back(std::move(fn)); }
void register_decoration(DecorationDef def) { impl().reg.decorations.push_back(std::move(def)); }
const std::vector<DecorationDef>& registered_decorations() { return impl().reg.decorations; }
void register_on_joinplayer(std::function<void(ObjectRef)> fn) { impl().reg.on_join.push_back(std::move(fn)); }
void register_on_leaveplayer(std::function<void(ObjectRef)> fn) { impl().reg.on_leave.push_back(std::move(fn)); }

void register_privilege(std::string name, PrivilegeDef def) { impl().reg.privileges[name] = std::move(def); }
std::vector<std::string> registered_privileges() { return sorted_keys(impl().reg.privileges); }

void register_protection(std::function<bool(V3i, std::string_view)> fn) {
    impl().reg.protection.push_back(std::move(fn));
}
void register_on_protection_violation(std::function<void(V3i, std::string_view)> fn) {
    impl().reg.protection_violation.push_back(std::move(fn));
}

// The first callback to return true decides and the rest are not asked. With no callbacks, nothing
// is protected.
bool is_protected(V3i p, std::string_view player) {
    for (auto& fn : impl().reg.protection)
        if (fn(p, player)) return true;
    return false;
}

// Does not test protection itself; the caller decides that a violation took place. The log entry
// is written before the callbacks run.
void record_protection_violation(V3i p, std::string_view player) {
    ServerImpl& s = impl();
    s.write_log(LogLevel::action, std::string(player) + " tried to change a protected node at " + printpos(p.to_vec()));
    for (auto& fn : s.reg.protection_violation) fn(p, player);
}

}  // namespace platform
