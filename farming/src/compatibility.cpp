// Aliases for older item names: those of an older farming package, which resolve to current
// items (some to the fruit package's items where it is installed), and older names of this
// package.

#include "base/base.hpp"
#include "internal.hpp"
#include "platform/world.hpp"

namespace farming::detail {

namespace {

// In registration order: banana, carrot, cocoa, orange, potato, pumpkin, rhubarb, strawberry,
// tomato, weed. "agrarian:" names are the older farming package's, "fruitland:" the fruit
// package's.
struct Row {
    const char* old_name;
    const char* target;         // with the fruit package, or always
    const char* without_fruit;  // the target without the fruit package, where it differs
};

const Row ROWS[] = {
    {"agrarian:banana_sapling", "fruitland:banana_sapling", base::SAPLING},
    {"agrarian:banana_leaves", "fruitland:banana_leaves", base::LEAVES},
    {"agrarian:banana", "fruitland:banana", base::APPLE},

    {"agrarian:carrot_seed", "farming:carrot", nullptr},
    {"agrarian:carrot_1", "farming:carrot_1", nullptr},
    {"agrarian:carrot_2", "farming:carrot_4", nullptr},
    {"agrarian:carrot_3", "farming:carrot_6", nullptr},
    {"agrarian:carrot", "farming:carrot_8", nullptr},

    {"agrarian:cocoa_sapling", COCOA_BEANS, nullptr},
    {"agrarian:cocoa_leaves", base::LEAVES, nullptr},
    {"agrarian:cocoa", base::APPLE, nullptr},
    {"agrarian:cocoa_bean", COCOA_BEANS, nullptr},

    {"agrarian:orange_1", "farming:tomato_1", nullptr},
    {"agrarian:orange_2", "farming:tomato_4", nullptr},
    {"agrarian:orange_3", "farming:tomato_6", nullptr},
    {"agrarian:orange", "farming:tomato_8", nullptr},
    {"agrarian:orange_item", "fruitland:orange", base::APPLE},
    {"agrarian:orange_seed", "fruitland:orange_sapling", base::SAPLING},

    {"agrarian:potato_item", "farming:potato", nullptr},
    {"agrarian:potato_1", "farming:potato_1", nullptr},
    {"agrarian:potato_2", "farming:potato_2", nullptr},
    {"agrarian:potato", "farming:potato_3", nullptr},
    {"agrarian:potato_seed", "farming:potato", nullptr},

    {"farming:pumpkin_seed", "farming:pumpkin_slice", nullptr},
    {"farming:pumpkin_face", PUMPKIN, nullptr},
    {"farming:pumpkin_face_light", JACKOLANTERN, nullptr},
    {"farming:big_pumpkin", PUMPKIN, nullptr},
    {"farming:big_pumpkin_side", "air", nullptr},
    {"farming:big_pumpkin_corner", "air", nullptr},
    {"farming:big_pumpkin_top", "air", nullptr},
    {"farming:scarecrow", PUMPKIN, nullptr},
    {"farming:scarecrow_bottom", base::FENCE_WOOD, nullptr},
    {"farming:scarecrow_light", JACKOLANTERN, nullptr},
    {"farming:pumpkin_flour", "farming:pumpkin_dough", nullptr},

    {"agrarian:rhubarb_seed", "farming:rhubarb", nullptr},
    {"agrarian:rhubarb_1", "farming:rhubarb_1", nullptr},
    {"agrarian:rhubarb_2", "farming:rhubarb_2", nullptr},
    {"agrarian:rhubarb", "farming:rhubarb_3", nullptr},
    {"agrarian:rhubarb_item", "farming:rhubarb", nullptr},

    {"agrarian:strawberry_item", "fruitland:strawberry", "farming:raspberries"},
    {"agrarian:strawberry_seed", "fruitland:strawberry", "farming:raspberries"},
    {"agrarian:strawberry_1", "fruitland:strawberry_plant_1", "farming:raspberry_1"},
    {"agrarian:strawberry_2", "fruitland:strawberry_plant_3", "farming:raspberry_2"},
    {"agrarian:strawberry_3", "fruitland:strawberry_plant_5", "farming:raspberry_3"},
    {"agrarian:strawberry", "fruitland:strawberry_plant_7", "farming:raspberry_4"},

    {"agrarian:tomato_seed", "farming:tomato", nullptr},
    {"agrarian:tomato_item", "farming:tomato", nullptr},
    {"agrarian:tomato_1", "farming:tomato_2", nullptr},
    {"agrarian:tomato_2", "farming:tomato_4", nullptr},
    {"agrarian:tomato_3", "farming:tomato_6", nullptr},
    {"agrarian:tomato", "farming:tomato_8", nullptr},

    {"farming:weed", base::GRASS[1], nullptr},
};

}  // namespace

void register_compatibility() {
    // Asked once: the answer chooses the target of every row that depends on it.
    const bool fruit = platform::package_loaded(FRUIT_PACKAGE);
    for (const Row& r : ROWS)
        platform::register_alias(r.old_name, r.without_fruit && !fruit ? r.without_fruit : r.target);
}

}  // namespace farming::detail
