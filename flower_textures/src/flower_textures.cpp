/*
 * Describes a package without dependencies whose only action on loading is to print a fixed credit
 * text to the console.
 */
#include "flower_textures/flower_textures.hpp"

#include "platform/log.hpp"

namespace flower_textures {

const platform::Package& package() {
    static const platform::Package pkg{.name = PACKAGE,
                                       .depends = {},
                                       .optional_depends = {},
                                       .load = [] { platform::console(CREDIT); },
                                       .needs_enable = false};
    return pkg;
}

}  // namespace flower_textures
