#pragma once
// Short forms of the platform's craft registration, for any package's recipes.

#include <string>
#include <string_view>
#include <vector>

namespace base {

using Grid = std::vector<std::vector<std::string>>;

// A shaped recipe: rows of item names or "group:x", "" for an empty cell.
void craft_shaped(std::string output, Grid grid);
void craft_shapeless(std::string output, std::vector<std::string> items);
void craft_cooking(std::string output, std::string input, double cooktime = 3);
void craft_fuel(std::string input, double burntime);

// "<item> <count>".
std::string item_count(std::string_view item, int count);

}  // namespace base
