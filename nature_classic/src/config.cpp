// The package's configuration, read after the other settings are set.

#include "internal.hpp"

namespace nature_classic::detail {

void load_config(nature_table& t) {
    t.distance_from_water = 20;
    t.minimum_growth_light = 8;
}

}  // namespace nature_classic::detail
