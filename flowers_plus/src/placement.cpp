// Lilies and seaweed placed by players on water, and the generators of map generation.

#include <string>

#include "base/base.hpp"
#include "flowers_plus/flowers_plus.hpp"
#include "plantlib/plantlib.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace flowers_plus {

using platform::ItemStack;
using platform::Node;
using platform::V3i;

namespace {

constexpr V3i UP{0, 1, 0};

bool buildable_to(V3i p) { return plantlib::node_field(platform::get_node(p).name, "buildable_to").truthy(); }
bool water_source(V3i p) { return platform::get_node(p).name == base::WATER_SOURCE; }

// Where a plant aimed at the pointed node goes: onto the water surface, into a node that can
// be built over, or in front of the pointed face.
std::optional<V3i> place_for(const platform::PointedThing& pt) {
    const V3i under = pt.under, over = pt.under + UP;
    if (buildable_to(under)) {
        if (!water_source(under)) return under;
        if (!water_source(over) && buildable_to(over)) return over;
        return std::nullopt;
    }
    if (buildable_to(pt.above)) return pt.above;
    return std::nullopt;
}

platform::Random& random() { return platform::server().random(); }

}  // namespace

std::optional<ItemStack> place_on_water(ItemStack stack, platform::ObjectRef placer, const platform::PointedThing& pt,
                                        bool lily) {
    if (!pt.is_node() || stack.empty()) return std::nullopt;
    const std::optional<V3i> place = place_for(pt);
    if (!place) return std::nullopt;
    if (platform::is_protected(*place, placer.is_player() ? placer.player_name() : std::string())) return std::nullopt;
    Node n;
    if (placer.get_player_control().sneak) {
        n = Node{lily ? WATERLILIES[0] : SEAWEEDS[0], 0, uint8_t(platform::dir_to_facedir(placer.get_look_dir()))};
    } else {
        const int64_t variant = random().integer(1, lily ? int64_t(WATERLILIES.size()) : int64_t(SEAWEEDS.size()));
        const int64_t facing = random().integer(0, 3);
        n = Node{lily ? WATERLILIES[size_t(variant - 1)] : SEAWEEDS[size_t(variant - 1)], 0, uint8_t(facing)};
    }
    if (!platform::set_node(*place, n)) return std::nullopt;
    if (!plantlib::infinite_stacks()) stack.take(1);
    return stack;
}

void grow_waterlily(V3i surface) {
    // Every variant gets its own one-in-eight chance; a later hit overwrites an earlier one.
    for (size_t i = 0; i < WATERLILIES.size(); ++i)
        if (random().integer(1, int64_t(WATERLILIES.size())) == int64_t(i + 1))
            platform::set_node(surface + UP, Node{WATERLILIES[i], 0, uint8_t(random().integer(0, 3))});
}

void grow_seaweed(V3i surface) {
    const int64_t n = random().integer(1, int64_t(SEAWEEDS.size()));
    const int64_t facing = random().integer(1, 3);
    platform::set_node(surface + UP, Node{SEAWEEDS[size_t(n - 1)], 0, uint8_t(facing)});
}

}  // namespace flowers_plus
