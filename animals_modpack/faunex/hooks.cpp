// The hook registries, their copies per mob, and the right-click menu.

#include "faunex/hooks.hpp"

#include <algorithm>
#include <array>
#include <list>
#include <set>

#include "faunex/debug.hpp"
#include "faunex/fighting.hpp"
#include "faunex/graphics.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_inventory.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/path.hpp"
#include "faunex/random_drop.hpp"
#include "faunex/ride.hpp"
#include "faunex/sound.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/handles.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex {

namespace {

// Keeps ordered registries of step, punch and right-click hooks and gives each mob those whose
// configcheck accepts it. The init functions run these checks and the hooks' own inits, then point
// the mob at a shared list, so mobs with equal choices share storage. Hooks registered later reach
// a mob only when its init function runs again. A right-click on a mob with several hooks takes
// two calls: rightclick_handler shows a menu and stores a handle for each button, and
// rightclick_button_handler redeems the handles and runs the chosen hook.
constexpr const char* MENU_FORM = "faunex_rightclick:main";
// Must not contain an underscore: the button handler splits field names there and expects exactly
// three parts.
constexpr const char* BUTTON_PREFIX = "faunexrightclick";
// Only a threshold for a warning: with 33 step hooks an error is logged, yet all of them are still
// used.
constexpr size_t MANY_HOOKS = 32;

// What a shown menu stands for, kept under its entity handle.
struct menu_record {
    // The button handler compares this name with the submitting player, so a menu works only for
    // the one it was shown to.
    std::string player;
    platform::ObjectRef entity;
    // Names of the hooks this player was allowed to use when the menu was built; a choice outside
    // them is ignored.
    std::vector<std::string> offered;
};

// The hooks one mob chose, with their names, as copies made when it chose them.
template <class Handler>
struct chosen_hooks {
    // Parallel to names: the same index in both vectors belongs to the same hook.
    std::vector<Handler> handlers;
    std::vector<std::string> names;
};

// Mobs hold plain pointers into these containers, so elements must neither move nor be erased.
// std::list, std::map and std::set keep their elements in place while others are added. The step
// and punch registries are vectors, which may move theirs, and so mobs get copies of those
// handlers.
struct hook_registries {
    std::vector<step_hook> on_step_callbacks;
    std::vector<punch_hook> on_punch_callbacks;
    std::list<rightclick_hook> on_rightclick_callbacks;  // mobs keep pointers to its records
    // The lists mobs chose, made once and kept for the server's life: keyed by the registry's
    // generation and the chosen positions, so a later registration makes new lists.
    uint64_t step_generation = 0, punch_generation = 0;
    // The key {3, {0, 2}} stands for the first and third step hook as they were ordered after the
    // third registration.
    std::map<std::pair<uint64_t, std::vector<uint32_t>>, chosen_hooks<step_handler>> step_lists;
    std::map<std::pair<uint64_t, std::vector<uint32_t>>, chosen_hooks<punch_handler>> punch_lists;
    // Needs no generation: the key consists of pointers to hook records, and these keep their
    // meaning when further hooks are inserted.
    std::set<std::vector<const rightclick_hook*>> rightclick_lists;
    // Each element is one combination of the list pointers, so a mob carries a single pointer for
    // all its hooks.
    std::set<chosen_hook_lists> chosen_sets;  // what mobs point to
    // The handles of each player's open menu; any submission redeems them all.
    std::map<std::string, std::vector<int64_t>, std::less<>> open_menus;
};

hook_registries& reg() { return platform::server().state<hook_registries>(); }

// The framework's hooks run in this order whatever order their components register in;
// other hooks follow them in registration order.
constexpr std::array STEP_ORDER{"state_change",    "transform",   "combat", "attention",      "check_pop_dense",
                                "random_drop",     "sound",       "update_graphics", "custom_hooks"};
constexpr std::array PUNCH_ORDER{"harvesting", "riding", "punching"};
constexpr std::array RIGHTCLICK_ORDER{"tradercallback", "debugcallback", "pathcallback", "factions"};

// A name that is not listed gets N, one past the last rank: in PUNCH_ORDER "riding" has rank 1 and
// an unknown name 3.
template <size_t N>
size_t rank_of(const std::array<const char*, N>& order, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == order[i]) return i;
    return N;
}

// Inserts the hook after every hook of its rank or a lower one.
template <class List, size_t N>
void insert_in_order(List& list, typename List::value_type hook, const std::array<const char*, N>& order) {
    // Example: the list holds "harvesting" (0) and "punching" (2), and "riding" (1) arrives. The
    // first hook of a higher rank is "punching", so "riding" goes before it. An unlisted hook
    // finds no higher rank and goes to the end, which keeps the registration order among such
    // hooks.
    size_t rank = rank_of(order, hook.name);
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& h) { return rank_of(order, h.name) > rank; });
    list.insert(at, std::move(hook));
}

// A hook without privileges is open to everyone, and in singleplayer the privileges do not matter.
bool may_use(const rightclick_hook& hook, std::string_view player) {
    if (!hook.privs || hook.privs->empty()) return true;
    return platform::check_player_privs(player, *hook.privs) || platform::is_singleplayer();
}

// The caption is either fixed text or worked out for this mob each time a menu is built; an empty
// function gives an empty caption.
std::string caption(const rightclick_hook& hook, mob_entity& entity) {
    if (auto* s = std::get_if<std::string>(&hook.visiblename)) return *s;
    auto& fn = std::get<std::function<std::string(mob_entity&)>>(hook.visiblename);
    return fn ? fn(entity) : std::string();
}

}  // namespace

// For references kept over some time, such as the one in a menu record. Gives null for a mob that
// has lost its position, is marked or pending for removal, or is not yet initialized.
mob_entity* live_mob(platform::ObjectRef o) {
    mob_entity* m = faunex_mob(o);
    if (!m || !o.get_pos() || o.removal_pending() || m->removed || !m->dynamic_data || !m->dynamic_data->initialized)
        return nullptr;
    return m;
}

// A hook without a check or a handler is refused, which is why the init functions can call
// configcheck untested.
bool register_on_step_callback(step_hook hook) {
    if (!hook.configcheck || !hook.handler) return false;
    insert_in_order(reg().on_step_callbacks, std::move(hook), STEP_ORDER);
    // An insertion can shift the positions behind it, so {0, 1} may now mean other hooks. The new
    // generation keeps lists stored under the old positions from being found.
    ++reg().step_generation;
    return true;
}

bool register_on_punch_callback(punch_hook hook) {
    if (!hook.configcheck || !hook.handler) return false;
    insert_in_order(reg().on_punch_callbacks, std::move(hook), PUNCH_ORDER);
    ++reg().punch_generation;
    return true;
}

bool register_on_rightclick_callback(rightclick_hook hook) {
    if (!hook.configcheck || !hook.handler) return false;
    insert_in_order(reg().on_rightclick_callbacks, std::move(hook), RIGHTCLICK_ORDER);
    return true;
}

const std::vector<step_hook>& step_hooks() { return reg().on_step_callbacks; }
const std::vector<punch_hook>& punch_hooks() { return reg().on_punch_callbacks; }
const std::list<rightclick_hook>& rightclick_hooks() { return reg().on_rightclick_callbacks; }

namespace {

// The shared list of the chosen hooks of a registry of one generation.
template <class Hook, class Handler>
const chosen_hooks<Handler>& chosen_list(std::map<std::pair<uint64_t, std::vector<uint32_t>>, chosen_hooks<Handler>>& lists,
                                         uint64_t generation, const std::vector<Hook>& hooks,
                                         std::vector<uint32_t> chosen) {
    auto key = std::make_pair(generation, std::move(chosen));
    auto it = lists.find(key);
    if (it != lists.end()) return it->second;
    chosen_hooks<Handler> list;
    // Reads the positions from the key, because chosen has been moved into it.
    for (uint32_t i : key.second) {
        list.handlers.push_back(hooks[i].handler);
        list.names.push_back(hooks[i].name);
    }
    // The returned reference stays valid when more lists are added, and mobs keep pointers into
    // it.
    return lists.emplace(std::move(key), std::move(list)).first->second;
}

// Changes some of the mob's chosen lists, keeping the others.
template <class Change>
void choose(mob_entity& entity, Change&& change) {
    // Elements of chosen_sets are shared between mobs and cannot be altered in place, so the
    // current lists are copied, changed and looked up again.
    chosen_hook_lists lists = entity.hook_lists ? *entity.hook_lists : chosen_hook_lists{};
    change(lists);
    // If an equal combination exists already, insert hands back that one and the mob shares it.
    entity.hook_lists = &*reg().chosen_sets.insert(lists).first;
}

}  // namespace

void init_on_step_callbacks(mob_entity& entity, double now) {
    // While the checks and inits run, the mob has no step hooks. Should one of them throw, it is
    // left with none and not with its earlier ones.
    choose(entity, [](chosen_hook_lists& l) { l.on_step = nullptr, l.on_step_names = nullptr; });
    hook_registries& r = reg();
    auto& hooks = r.on_step_callbacks;
    if (hooks.size() > MANY_HOOKS)
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: " + std::to_string(hooks.size()) +
                                               " incredible high number of onstep callbacks registred!");
    std::vector<uint32_t> chosen;
    for (size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].configcheck(entity)) {
            chosen.push_back(uint32_t(i));
            // Runs before the next hook's configcheck, so a later check may already see data set
            // up by an earlier hook. The order is that of the registry.
            if (hooks[i].init) hooks[i].init(entity, now);
        }
    const auto& list = chosen_list(r.step_lists, r.step_generation, hooks, std::move(chosen));
    // choose starts from the mob's present lists again, so punch and right-click lists set in the
    // meantime are kept.
    choose(entity, [&](chosen_hook_lists& l) { l.on_step = &list.handlers, l.on_step_names = &list.names; });
}

// Proceeds like the step version on the punch registry and its own generation, and leaves the
// mob's other lists alone.
void init_on_punch_callbacks(mob_entity& entity, double now) {
    choose(entity, [](chosen_hook_lists& l) { l.on_punch = nullptr, l.on_punch_names = nullptr; });
    hook_registries& r = reg();
    auto& hooks = r.on_punch_callbacks;
    std::vector<uint32_t> chosen;
    for (size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].configcheck(entity) && hooks[i].handler) {
            chosen.push_back(uint32_t(i));
            if (hooks[i].init) hooks[i].init(entity, now);
        }
    const auto& list = chosen_list(r.punch_lists, r.punch_generation, hooks, std::move(chosen));
    choose(entity, [&](chosen_hook_lists& l) { l.on_punch = &list.handlers, l.on_punch_names = &list.names; });
}

void init_on_rightclick_callbacks(mob_entity& entity, double now) {
    choose(entity, [](chosen_hook_lists& l) { l.on_rightclick = nullptr; });
    std::vector<const rightclick_hook*> chosen;
    for (const rightclick_hook& h : reg().on_rightclick_callbacks)
        if (h.configcheck(entity)) {
            // Keeps the address of the registry's own record, not a copy; the caption and
            // privileges are read from it later.
            chosen.push_back(&h);
            if (h.init) h.init(entity, now);
        }
    const auto& list = *reg().rightclick_lists.insert(std::move(chosen)).first;
    choose(entity, [&](chosen_hook_lists& l) { l.on_rightclick = &list; });
}

// Empty means the mob is not ready, true that a menu was shown or the only hook was run, and false
// that there is no hook or the player may not use the only one.
std::optional<bool> rightclick_handler(mob_entity& entity, platform::ObjectRef clicker) {
    if (!entity.dynamic_data || !entity.dynamic_data->initialized) return std::nullopt;
    std::string player = clicker.player_name();
    const auto hooks = entity.on_rightclick_hooks();
    // Counts the mob's hooks, not the usable ones: with two hooks of which the player may use one,
    // a menu with a single button appears.
    if (hooks.size() > 1) {
        // The entity's handle first, then one per usable entry.
        menu_record menu{player, entity.object, {}};
        // A separate pass, because the list of offered names has to be complete before the record
        // goes into the store.
        std::vector<const rightclick_hook*> usable;
        for (const rightclick_hook* h : hooks)
            if (may_use(*h, player)) {
                usable.push_back(h);
                menu.offered.push_back(h->name);
            }
        int64_t eh = faunex_global_data_store(menu, player);
        std::vector<int64_t> handles{eh};
        std::vector<std::pair<const rightclick_hook*, int64_t>> buttons;
        for (const rightclick_hook* h : usable) {
            int64_t hh = faunex_global_data_store(h->name, player);
            handles.push_back(hh);
            buttons.emplace_back(h, hh);
        }
        // One entry per player, so a menu opened on a second mob voids the buttons of the first.
        auto& open = reg().open_menus[player];
        for (int64_t old : open) faunex_global_data_get(old, player);  // an older menu is gone
        open = handles;

        platform::Form f;
        f.w = 2.5;
        // Three buttons give a height of 2.5: they start at 0.25, 1.0 and 1.75, and the last ends
        // at 2.25, leaving the same margin as at the top.
        f.h = 0.25 + 0.75 * double(buttons.size());
        double y = 0.25;
        for (auto& [h, hh] : buttons) {
            // With entity handle 7 and hook handle 9 the button is named "faunexrightclick_7_9";
            // the button handler takes this name apart again.
            f.add(platform::form::Button{.x = 0,
                                         .y = y,
                                         .w = 2.5,
                                         .h = 0.5,
                                         .name = std::string(BUTTON_PREFIX) + "_" + std::to_string(eh) + "_" +
                                                 std::to_string(hh),
                                         .label = platform::form_escape(caption(*h, entity)),
                                         .exit = true});
            y += 0.75;
        }
        platform::show_form(player, MENU_FORM, std::move(f));
        return true;
    }
    // A single hook needs no menu and runs at once, after the same privilege check.
    if (hooks.size() == 1) {
        if (!may_use(*hooks[0], player)) return false;
        hooks[0]->handler(entity, clicker);
        return true;
    }
    return false;
}

// Returns false only for a form that is not this menu; a submission that leads to no action still
// counts as handled.
bool rightclick_button_handler(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields) {
    if (formname != MENU_FORM) return false;
    std::string name = player.player_name();
    auto& open = reg().open_menus;
    auto it = open.find(name);
    if (it == open.end()) return true;  // nothing was offered to this player
    // The entry is taken out before any hook runs. A second submission of the same menu then finds
    // nothing, and a hook that opens a new menu for this player does not lose it afterwards.
    std::vector<int64_t> issued = std::move(it->second);
    open.erase(it);

    // Every handle of the menu is redeemed now, whatever was pressed.
    std::map<int64_t, std::any> redeemed;
    // A handle the store no longer gives out is left out of the map, and a button that uses it is
    // skipped below.
    for (int64_t h : issued)
        if (auto v = faunex_global_data_get(h, name)) redeemed.emplace(h, std::move(*v));

    // For "faunexrightclick_7_9" the parts are the prefix, 7 and 9. Both numbers must be among the
    // handles issued for this very menu, so other fields and foreign numbers are passed over.
    for (auto& [field, value] : fields) {
        auto parts = platform::split(field, '_');
        if (parts.size() != 3 || parts[0] != BUTTON_PREFIX) continue;
        auto eh = platform::parse_integer(parts[1]);
        auto hh = platform::parse_integer(parts[2]);
        if (!eh || !hh) continue;
        auto me = redeemed.find(*eh);
        auto mh = redeemed.find(*hh);
        if (me == redeemed.end() || mh == redeemed.end()) continue;
        // The pointer form of any_cast gives null for a wrong type, so a name's handle in the
        // place of the entity's handle is rejected.
        const menu_record* menu = std::any_cast<menu_record>(&me->second);
        const std::string* hook_name = std::any_cast<std::string>(&mh->second);
        if (!menu || !hook_name || menu->player != name) continue;
        // The mob may have died or been unloaded between showing the menu and the press.
        mob_entity* mob = live_mob(menu->entity);
        if (!mob) continue;
        if (std::find(menu->offered.begin(), menu->offered.end(), *hook_name) == menu->offered.end()) continue;
        // Goes through the mob's present hooks and asks for the privileges again, since both can
        // have changed while the menu was open.
        for (const rightclick_hook* h : mob->on_rightclick_hooks())
            if (h->name == *hook_name && may_use(*h, name) && h->handler) {
                h->handler(*mob, player);
                break;
            }
        break;  // one menu, one choice
    }
    return true;
}

// For names listed in the order arrays the sequence of these calls does not decide the running
// order: "check_pop_dense" is registered before "sound" and "random_drop", but its place comes
// from STEP_ORDER.
void faunex_init_modules() {
    register_interaction_hooks();
    register_on_step_callback({.name = "state_change",
                               .handler = mob_state::callback,
                               .init = mob_state::initialize,
                               .configcheck = [](mob_entity&) { return true; }});
    register_on_step_callback({.name = "check_pop_dense",
                               .handler = spawning::population_density_check,
                               .init = spawning::init_dynamic_data,
                               .configcheck = [](mob_entity&) { return true; }});
    register_on_step_callback({.name = "random_drop",
                               .handler = random_drop::callback,
                               .init = random_drop::init_dynamic_data,
                               .configcheck = [](mob_entity& e) { return e.data->random_drop.has_value(); }});
    register_on_step_callback({.name = "sound",
                               .handler = sound::play_random,
                               .init = sound::init_dynamic_data,
                               .configcheck = [](mob_entity& e) { return sound::has_random_sound(e); }});
    register_on_step_callback({.name = "update_graphics",
                               .handler = graphics::update,
                               .init = graphics::init_dynamic_data,
                               .configcheck = [](mob_entity&) { return true; }});
    register_on_step_callback({.name = "custom_hooks",
                               .handler = [](mob_entity& e, double now, double dtime) -> std::optional<bool> {
                                   // Looked up at each step in the type's data, so the hook is
                                   // chosen for every mob and does nothing where no handler is
                                   // set. The handler's own result is not passed on.
                                   if (e.data->generic.custom_on_step_handler)
                                       e.data->generic.custom_on_step_handler(e, now, dtime);
                                   return std::nullopt;
                               },
                               .configcheck = [](mob_entity&) { return true; }});

    // Punch hooks: riding stands between catching and harvesting and the ordinary hit.
    register_on_punch_callback({.name = "riding",
                                .handler = [](mob_entity& e, platform::ObjectRef hitter, double, double,
                                              const platform::ToolCapabilities&, std::optional<platform::Vec3>) {
                                    return faunex_ride::on_punch_callback(e, hitter);
                                },
                                .configcheck = faunex_ride::is_enabled});

    // Right-click hooks: trading first, then the debug dump and the path entry.
    register_on_rightclick_callback({.name = "tradercallback",
                                     .visiblename = std::string("Trade"),
                                     .handler = mob_inventory::trader_callback,
                                     .configcheck = mob_inventory::config_check});
    register_on_rightclick_callback({.name = faunex_debug::DEBUG_HOOK,
                                     .visiblename = std::string(faunex_debug::DEBUG_CAPTION),
                                     .handler = faunex_debug::rightclick_callback,
                                     .configcheck = [](mob_entity&) { return true; },
                                     .privs = platform::Privs{"faunexw_admin"}});
    // The caption is a function here, so each menu shows the text that fits the clicked mob.
    register_on_rightclick_callback({.name = "pathcallback",
                                     .visiblename = std::function<std::string(mob_entity&)>(faunex_path::buttontext),
                                     .handler = faunex_path::mob_rightclick_callback,
                                     .configcheck = faunex_path::config_check});
}

}  // namespace faunex
