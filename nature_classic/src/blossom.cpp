// The work queue, the changes it applies and the three periodic actions.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "internal.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace nature_classic {

using platform::Node;
using platform::V3i;

namespace {

// Steps this long or longer change nothing; shorter ones work off more entries.
constexpr double SLOW_STEP_S = 0.2;

int entries_per_step(double dtime) {
    if (dtime < 0.05) return 15;
    if (dtime < 0.1) return 5;
    if (dtime < SLOW_STEP_S) return 1;
    return 0;
}

bool draw_one_in(int chance) { return platform::server().random().integer(1, chance) == 1; }

// Not changed within the last hour and enough light. The age goes first: a queue holds many
// nodes changed lately, and reading light may first bring it up to date.
bool may_change(const nature_table& t, V3i pos) {
    if (platform::get_gametime() - double(platform::get_meta(pos).get_int(t.meta_blossom_time)) < t.blossom_duration)
        return false;
    return platform::get_node_light(pos).value_or(0) >= t.minimum_growth_light;
}

// Whole numbers print as format_number prints them.
void append_number(std::string& s, int n) {
    char buf[16];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void change(const nature_table& t, V3i pos, std::string_view target) {
    if (!platform::set_node(pos, Node{std::string(target), 0, 0})) return;
    platform::get_meta(pos).set_int(t.meta_blossom_time, int64_t(std::floor(platform::get_gametime())));
    static std::string line;  // keeps its room from change to change
    line.clear();
    line.append(target).append(" has grown at ");
    append_number(line, pos.x);
    line += ',';
    append_number(line, pos.y);
    line += ',';
    append_number(line, pos.z);
    platform::log_info(line);
}

}  // namespace

void nature_table::enqueue_node(V3i pos, const Node& node, std::string target) {
    const size_t n = blossomqueue.size();
    if (n >= blossomqueue_max) return;
    const size_t thin_from = blossomqueue_max * 4 / 5;
    if (n > thin_from) {
        // Taken with p = 1 - (n - thin_from) / span: when a draw from 1 to 100 is at most 100 p.
        const size_t span = blossomqueue_max - thin_from;
        const int64_t draw = platform::server().random().integer(1, 100);
        if (uint64_t(draw) * span > 100 * (blossomqueue_max - n)) return;
    }
    blossomqueue.push_back({pos, node, std::move(target)});
}

void nature_table::grow_node(V3i pos, std::string_view target) {
    if (may_change(*this, pos)) change(*this, pos, target);
}

bool nature_table::is_near_water(V3i pos) const {
    if (distance_from_water == -1) return true;
    static const std::vector<std::string> water{base::WATER_SOURCE};
    return platform::any_node_near(pos, distance_from_water, water);
}

namespace detail {

void work_queue(double dtime) {
    nature_table& t = nature();
    t.dtime = dtime;
    const int k = entries_per_step(dtime);
    for (int i = 0; i < k && !t.blossomqueue.empty(); ++i) {
        // Read in place: the tests run no handlers, and most entries go no further. A node
        // changed since the offer is not ours to replace; the tests have no effects, so the
        // cheap ones go before the water search.
        const queue_entry& e = t.blossomqueue.front();
        const bool grows = platform::get_node_def(e.pos).name == e.node.name && may_change(t, e.pos) &&
                           (e.target != t.blossom_node || t.is_near_water(e.pos));
        if (!grows) {
            t.blossomqueue.pop_front();
            continue;
        }
        queue_entry taken = std::move(t.blossomqueue.front());
        t.blossomqueue.pop_front();
        change(t, taken.pos, taken.target);
    }
}

void register_blossom_node(const nature_table& t) {
    platform::NodeDef d;
    d.name = ":" + t.blossom_node;
    d.type = platform::ItemType::node;
    d.description = "Apple blossoms";
    d.drawtype = "allfaces_optional";
    d.tiles = {t.blossom_textures};
    d.paramtype = "light";
    d.waving = "1";
    d.groups = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}};
    d.sounds = base::node_sound_leaves();
    platform::register_node(d);
    base::craft_fuel(t.blossom_node, 2);
}

void register_actions(const nature_table& t) {
    platform::register_abm({.label = "nature_classic: blossoming",
                            .nodenames = {t.blossom_leaves},
                            .interval = t.blossom_delay / t.leaves_blossom_chance,
                            .chance = t.leaves_blossom_chance,
                            .action = [](V3i p, const Node& node, int, int) {
                                nature_table& n = nature();
                                if (draw_one_in(n.leaves_blossom_chance)) n.enqueue_node(p, node, n.blossom_node);
                            }});
    platform::register_abm({.label = "nature_classic: unblossoming",
                            .nodenames = {t.blossom_node},
                            .interval = t.blossom_delay / t.blossom_leaves_chance,
                            .chance = t.blossom_leaves_chance,
                            .action = [](V3i p, const Node& node, int, int) {
                                nature_table& n = nature();
                                if (draw_one_in(n.blossom_leaves_chance)) n.enqueue_node(p, node, n.blossom_leaves);
                            }});
    platform::register_abm({.label = "nature_classic: apples",
                            .nodenames = {t.blossom_node},
                            .interval = t.blossom_delay / t.apple_chance,
                            .chance = t.apple_chance,
                            .action = [](V3i p, const Node&, int, int) {
                                const nature_table& n = nature();
                                if (!draw_one_in(n.apple_chance)) return;
                                if (!n.dtime || !(*n.dtime < SLOW_STEP_S)) return;
                                if (platform::any_node_near(p, n.apple_spread, {base::APPLE})) return;
                                const V3i below = p - V3i{0, 1, 0};
                                if (platform::get_node(below).name == "air") platform::set_node(below, Node{base::APPLE});
                            }});
}

}  // namespace detail

}  // namespace nature_classic
