// Loading the framework package: runtime data, components, the start-up sequence and the
// compatibility layer for worlds of older versions.

#include "faunex/api.hpp"
#include "faunex/blacklist.hpp"
#include "faunex/debug.hpp"
#include "faunex/faunex.hpp"
#include "faunex/factions.hpp"
#include "faunex/hooks.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/lifebar.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mgen_probab.hpp"
#include "faunex/mob_preserve.hpp"
#include "faunex/path.hpp"
#include "faunex/ride.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawn_algorithms.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex/weapons.hpp"
#include "components.hpp"
#include "platform/chat.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

// Starts the framework: package() describes it to the platform and names load() as its entry.
// load() first creates the runtime record, which lives in the server's state and is reached
// through faunex_rtd(), then loads the components, initializes the subsystems and last registers
// the node replacements for old worlds. The blacklist and the fire flag are written into that
// shared record during the subsystem step.
faunex_rtd_t& faunex_rtd() { return platform::server().state<faunex_rtd_t>(); }

namespace faunex {

namespace {

void notice(const char* text) { platform::log(LOGLEVEL_NOTICE, text); }

// The three basic crafts shared by several mob types.
void faunex_init_basic_tools() {
    // The empty strings hold the cells of the 3x3 grid open. The lasso takes four wool at the
    // middles of the edges, the net five at the corners and the centre, so the two patterns share
    // no cell.
    const std::string wool = "wool:white";
    platform::register_craft({.output = "zivovozivezidaz:lasso 5", .grid = {{"", wool, ""}, {wool, "", wool}, {"", wool, ""}}});
    platform::register_craft({.output = "zivovozivezidaz:net 1", .grid = {{wool, "", wool}, {"", wool, ""}, {wool, "", wool}}});
    platform::register_craft({.output = "zivovozivezidaz:sword_deamondeath",
                              .grid = {{"zivovozivezidaz:bone"}, {"zivovozivezidaz:bone"}, {"base:stick"}}});
}

// The blacklisted names become the first entries of the registry.
void read_blacklist() { faunex_rtd().registred_mob = faunex_get_blacklist(); }

void faunex_init_mod_deps() {
    // The flag is only ever raised here; without a loaded "fire" package it keeps the value it
    // had.
    for (const std::string& p : platform::loaded_packages())
        if (p == "fire") faunex_rtd().fire_enabled = true;
}

// Each notice is written before its step, so when start-up stops, the last one in the log names
// the step that was running.
void faunex_init_framework() {
    notice("FAUNEX: Initializing mob framework");
    faunex_init_basic_tools();
    notice("FAUNEX: Reading mob blacklist");
    // This assigns the whole registry rather than adding to it, so it has to come before mob names
    // are registered; run later, it would drop them.
    read_blacklist();
    notice("FAUNEX: Initialize timesource...");
    faunex_init_timesource();
    notice("FAUNEX: Initialize statistics...");
    faunex_init_statistics();
    notice("FAUNEX: Initialize asynchronous job handling...");
    faunex_job_queue::initialize();
    notice("FAUNEX: Initialize factions support...");
    faunex_factions::init();
    notice("FAUNEX: Initialize external mod dependencys...");
    faunex_init_mod_deps();
    notice("FAUNEX: Initializing probabilistic movement generator");
    movement_gen::initialize();
    notice("FAUNEX: Initializing weaponry..");
    faunex_init_weapons();
    notice("FAUNEX: Initializing debug hooks..");
    faunex_debug::init();
    notice("FAUNEX: Initializing mob preservation..");
    mob_preserve::init();
    notice("FAUNEX: Initialize path handling subsystem..");
    faunex_path::init();
    notice("FAUNEX: Initialize lifebar subsystem..");
    faunex_lifebar::init();
    notice("FAUNEX: Initialize faunex supplied modules..");
    faunex_init_modules();
    notice("FAUNEX: Register rightclick button handler..");
    platform::register_on_player_receive_fields(rightclick_button_handler);
    notice("FAUNEX: Initializing step time quota .. ");
    faunex_step_quota::initialize();
    platform::register_privilege("faunexw_admin", {"Player may change faunex settings", true});
}

// Old wool nodes of the animal materials become the wool package's nodes.
void install_compatibility_layer() {
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // braced entries after it convert to that type.
    for (auto [old_name, replacement] : {std::pair{"zivovozivezidaz:wool_white", "wool:white"},
                                         {"zivovozivezidaz:wool_grey", "wool:grey"},
                                         {"zivovozivezidaz:wool_brown", "wool:brown"},
                                         {"zivovozivezidaz:wool_black", "wool:black"}}) {
        // The action runs after this loop has ended, so it captures a string of its own.
        std::string target = replacement;
        // A replaced node no longer carries the old name, so the action does not match it again.
        // For example, "zivovozivezidaz:wool_grey" turns into "wool:grey" once and is then left
        // alone.
        platform::register_abm({.label = std::string("faunex compatibility ") + old_name,
                                .nodenames = {old_name},
                                .interval = 1,
                                .chance = 1,
                                .action = [target](platform::V3i p, const platform::Node&, int, int) {
                                    platform::remove_node(p);
                                    // The new node starts with both trailing values at 0; nothing
                                    // of the old node is carried over.
                                    platform::set_node(p, platform::Node{target, 0, 0});
                                }});
    }
}

// The components load in a fixed order; each registers what it defines.
void load_components() {
    // Settings come first because an unset key reads as nil: the defaults must be stored before a
    // component or a later subsystem asks for one.
    faunex_init_world_specific_settings();
    load_environments();
    faunex_ride::load();
    load_spawn_algorithms();
    load_movement_generators();
    load_weapons();
}

void load() {
    platform::console("MOD: faunex loading ...");
    faunex_rtd();  // created before any component loads
    load_components();
    faunex_init_framework();
    platform::console(std::string("MOD: mob framework mod ") + faunex_version + " loaded");
    install_compatibility_layer();
}

}  // namespace

// The descriptor is built on the first call and lives until the program ends, so callers may keep
// the reference. Calling this loads nothing, as load is only passed along.
const platform::Package& package() {
    // "base" and "wool" supply items that the crafts and the replacements name unconditionally,
    // while "fire" is looked up among the loaded packages before its flag is set.
    static const platform::Package p{"faunex", {"base", "wool"}, {"fire", "factions", "projectiles"}, load};
    return p;
}

}  // namespace faunex
