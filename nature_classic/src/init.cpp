// The package's table and its load order; the outside tree package's apple trees take the
// place of the base leaves where that package is loaded.

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"
#include "trees/trees.hpp"

namespace nature_classic {

// The table lives in the server's state, so the step callback and the periodic actions fetch it
// here on each run instead of holding a reference.
nature_table& nature() { return platform::server().state<nature_table>(); }

namespace {

constexpr const char* BLOSSOM_OVERLAY = "^nature_blossom.png";

// Fills in the base leaves first, then overwrites the three names when the tree package is loaded.
void set_settings(nature_table& t) {
    t.blossom_node = BLOSSOM;
    t.blossom_leaves = base::LEAVES;
    t.blossom_textures = std::string(base::LEAVES_IMAGE) + BLOSSOM_OVERLAY;
    t.leaves_blossom_chance = 15;
    t.blossom_leaves_chance = 5;
    t.blossom_delay = 3600;
    t.apple_chance = 10;
    t.apple_spread = 2;
    t.meta_blossom_time = "blossom_time";
    t.blossom_duration = t.blossom_delay;
    t.blossomqueue_max = 1000;
    t.blossomqueue.clear();
    // With no step length yet, the apple action drops nothing until the first server step has run.
    t.dtime.reset();
    if (platform::package_loaded(trees::PACKAGE)) {
        t.blossom_node = trees::BLOSSOM_APPLE;
        t.blossom_leaves = trees::LEAVES_APPLE;
        t.blossom_textures = std::string(trees::LEAVES_APPLE_IMAGE) + BLOSSOM_OVERLAY;
        // The blossom node is now registered under the tree package's name, so BLOSSOM itself
        // would have no definition; the alias turns such nodes into plain base leaves.
        platform::register_alias(BLOSSOM, base::LEAVES);
    }
}

// Settings must come before the registrations, which copy names and divide by the chances: 3600 /
// 15 checks leaves every 240 seconds.
void load() {
    nature_table& t = nature();
    set_settings(t);
    detail::load_config(t);
    platform::register_globalstep(detail::work_queue);
    detail::register_blossom_node(t);
    detail::register_actions(t);
    platform::log_info(LOAD_LINE);
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {base::PACKAGE},
                                       .optional_depends = {trees::PACKAGE},
                                       .load = load,
                                       .needs_enable = false};
    return pkg;
}

}  // namespace nature_classic
