#pragma once
// A package is what the server loads: a name, its dependencies and a load function that
// registers everything, with the package as the current package.

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Package {
    std::string name;
    std::vector<std::string> depends;
    std::vector<std::string> optional_depends;
    std::function<void()> load;
    // Loaded only when world.conf enables it ("load_package_<name> = true").
    bool needs_enable = false;
};

}  // namespace platform
