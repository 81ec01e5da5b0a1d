#pragma once
// A small package for the server tests: an item with a use, an entity that records what
// happens to it, a form handler, and an error line on demand.

#include <optional>
#include <string>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/form.hpp"
#include "platform/package.hpp"
#include "platform/server.hpp"

namespace faunex_server::testing {

inline constexpr const char* WAND = "testpkg:wand";
inline constexpr const char* BROKEN_WAND = "testpkg:broken_wand";  // its use throws
inline constexpr const char* DUMMY = "testpkg:dummy";
inline constexpr const char* FORM = "testpkg:form";
// Nodes at x of this or more are protected against everybody but the admin.
inline constexpr int PROTECTED_FROM_X = 100;

struct Record {
    std::string used_on;        // "node (x,y,z)" or "object <id>"
    std::string right_clicked;  // by whom
    double punch_damage = -1;
    std::optional<platform::Fields> fields;  // the last submission of FORM
    bool log_errors = false;                 // an error line every step
    std::vector<std::string> joined, left;   // players, in the order they joined and left
};

inline Record& record() { return platform::server().state<Record>(); }

const platform::Package& test_package();

// The game's packages without its farm animals, for scenes their grazing, calls and numbers
// would mix with.
std::vector<const platform::Package*> packages_without_farm_animals();

// A mob type with one state in which it stands where it was put.
mob_prototype standing_mob(std::string modname, std::string name, std::string envid, double half_width);

// A package with one mob type that stands where it is put.
inline constexpr const char* CALF = "testmobs:calf";
const platform::Package& mob_package();

}  // namespace faunex_server::testing
