#pragma once
// A tiny content package and helpers for engine tests.

#include <unistd.h>

#include <functional>

#include "platform/testing.hpp"

namespace platform::testing {

inline const Package& test_nodes_package() {
    static const Package p{"t", {}, {}, [] {
        NodeDef stone;
        stone.name = "t:stone";
        stone.groups = {{"cracky", 3}};
        register_node(stone);

        NodeDef dirt;
        dirt.name = "t:dirt";
        dirt.groups = {{"crumbly", 3}, {"soil", 1}};
        register_node(dirt);

        NodeDef slab;
        slab.name = "t:slab";
        slab.drawtype = "nodebox";
        slab.collision_box = {{-0.5, -0.5, -0.5, 0.5, 0.0, 0.5}};
        slab.node_box = slab.collision_box;
        register_node(slab);

        NodeDef grass;
        grass.name = "t:grass";
        grass.walkable = false;
        grass.buildable_to = true;
        grass.sunlight_propagates = true;
        grass.groups = {{"attached_node", 1}};
        register_node(grass);

        NodeDef sand;
        sand.name = "t:sand";
        sand.groups = {{"falling_node", 1}};
        register_node(sand);

        NodeDef water;
        water.name = "t:water";
        water.walkable = false;
        water.buildable_to = true;
        water.liquidtype = "source";
        water.groups = {{"water", 3}};
        register_node(water);

        ItemDef stick;
        stick.name = "t:stick";
        register_craftitem(stick);
    }};
    return p;
}

// Runs body in a child process that never comes back into the tests (a failed check or an
// exception there would run the rest of the tests a second time): the child ends by the
// body's own signal or _exit, else with 1 when the body returns and 3 when it throws.
inline pid_t fork_child(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    try {
        body();
    } catch (...) {
        _exit(3);
    }
    _exit(1);
}

inline WorldSpec test_spec(std::string mapgen = "empty") {
    WorldSpec s;
    s.packages = {&test_nodes_package()};
    s.mapgen = std::move(mapgen);
    return s;
}

}  // namespace platform::testing
