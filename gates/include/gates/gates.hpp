#pragma once
// The gates package: a gate is a closed and an open node. A right-click toggles the clicked
// gate with the gates stacked directly above and below it, turns it to swing away from the
// player and keeps it open while something stands in the gateway; an optional lock lets only
// the player who placed a gate open it.

#include <optional>
#include <string>
#include <vector>

#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace gates {

const platform::Package& package();

inline constexpr const char* PACKAGE = "gates";
inline constexpr const char* OPEN_SUFFIX = "_open";
// Node metadata of a locked gate.
inline constexpr const char* META_OWNER = "gates_owner";
inline constexpr const char* META_INFOTEXT = "infotext";

// Node definition fields of a gate registration; a field left unset is not given.
struct gate_fields {
    std::optional<std::string> description;
    std::optional<std::string> drawtype;
    std::optional<std::vector<std::string>> tiles;
    std::optional<double> visual_scale;
    std::optional<std::string> paramtype;
    std::optional<std::string> paramtype2;
    std::optional<bool> sunlight_propagates;
    std::optional<bool> walkable;
    std::optional<std::vector<platform::Box>> node_box;
    std::optional<std::vector<platform::Box>> selection_box;
    std::optional<platform::Groups> groups;
    std::optional<platform::Drop> drop;
    std::optional<platform::NodeSounds> sounds;
    // Options, read from the shared fields only.
    bool open_on_rightclick = false;    // a right-click toggles the gate
    bool only_placer_can_open = false;  // the owner lock
};

// Registers the open node (name + "_open"), then the closed node (name). The shared fields go
// into both and win over the same fields of open and closed. Without a name nothing is
// registered and an error line is logged; false then.
bool register_gate(const std::string& name, const gate_fields& shared, const gate_fields& open,
                   const gate_fields& closed);
// The older form: a given mode only logs that it is deprecated.
bool register_node(const std::string& name, const gate_fields& shared, const gate_fields& open,
                   const gate_fields& closed, const std::optional<std::string>& mode = std::nullopt);

}  // namespace gates
