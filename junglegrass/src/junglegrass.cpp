/*
 * Registers each name in OLDER_NAMES as an alias of air when the package is loaded; package()
 * builds the descriptor on its first call and returns that same object from then on.
 */
#include "junglegrass/junglegrass.hpp"

#include "platform/registry.hpp"

namespace junglegrass {

const platform::Package& package() {
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {},
                                       .optional_depends = {},
                                       .load =
                                           [] {
                                               for (const char* name : OLDER_NAMES) platform::register_alias(name, "air");
                                           },
                                       .needs_enable = false};
    return pkg;
}

}  // namespace junglegrass
