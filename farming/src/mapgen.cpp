// Wild crops: decorations over grassland for the classic map generator.

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming {

namespace {

struct WildCrop {
    const char* node;
    int y_min, y_max;
    const char* next_to;  // a group beside the placed node, or nullptr
};

constexpr WildCrop WILD_CROPS[] = {
    {"farming:potato_3", 15, 40, nullptr}, {"farming:tomato_7", 5, 20, nullptr},
    {"farming:carrot_8", 1, 30, "water"},  {"farming:cucumber_4", 1, 20, "water"},
    {"farming:corn_7", 12, 22, nullptr},   {"farming:corn_8", 10, 20, nullptr},
    {"farming:coffee_5", 20, 45, nullptr}, {"farming:melon_8", 1, 20, "water"},
    {"farming:pumpkin_8", 1, 20, "water"}, {"farming:raspberry_4", 3, 10, nullptr},
    {"farming:rhubarb_3", 3, 15, "tree"},  {"farming:blueberry_4", 3, 10, nullptr},
    {"farming:beanbush", 18, 35, nullptr},
};

// One noise for every wild crop, so that they gather in the same patches.
platform::NoiseParams wild_noise() {
    return {.offset = 0, .scale = 0.006, .spread = {100, 100, 100}, .seed = 329, .octaves = 3, .persist = 0.6};
}

}  // namespace

void register_classic_decorations() {
    for (const WildCrop& c : WILD_CROPS) {
        platform::DecorationDef d;
        d.name = c.node;
        d.place_on = {base::DIRT_WITH_GRASS};
        d.sidelen = 16;
        d.noise_params = wild_noise();
        d.decoration = {c.node};
        d.y_min = c.y_min;
        d.y_max = c.y_max;
        if (c.next_to) {
            d.spawn_by = {std::string("group:") + c.next_to};
            d.num_spawn_by = 1;
        } else {
            d.num_spawn_by = -1;
        }
        platform::register_decoration(std::move(d));
    }
}

namespace detail {

void register_mapgen() {
    if (platform::mapgen_name() == "classic") register_classic_decorations();
}

}  // namespace detail

}  // namespace farming
