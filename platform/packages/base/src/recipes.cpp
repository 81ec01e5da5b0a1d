/*
 * Turns short calls into craft recipes and hands them to the platform registry. Each public
 * function starts from a recipe carrying its type and output, fills in the fields that its type
 * uses, and moves the result into register_craft. Nothing is kept here between calls.
 */
#include "base/recipes.hpp"

#include "platform/registry.hpp"

namespace base {

using platform::CraftRecipe;

namespace {

// Sets the two fields common to the four recipe types; the caller fills in the rest.
CraftRecipe recipe(CraftRecipe::Type type, std::string output) {
    CraftRecipe r;
    r.type = type;
    r.output = std::move(output);
    return r;
}

}  // namespace

void craft_shaped(std::string output, Grid grid) {
    CraftRecipe r = recipe(CraftRecipe::Type::shaped, std::move(output));
    r.grid = std::move(grid);
    platform::register_craft(std::move(r));
}

void craft_shapeless(std::string output, std::vector<std::string> items) {
    CraftRecipe r = recipe(CraftRecipe::Type::shapeless, std::move(output));
    r.items = std::move(items);
    platform::register_craft(std::move(r));
}

void craft_cooking(std::string output, std::string input, double cooktime) {
    CraftRecipe r = recipe(CraftRecipe::Type::cooking, std::move(output));
    r.input = std::move(input);
    r.cooktime = cooktime;
    platform::register_craft(std::move(r));
}

void craft_fuel(std::string input, double burntime) {
    CraftRecipe r = recipe(CraftRecipe::Type::fuel, "");
    r.input = std::move(input);
    r.burntime = burntime;
    platform::register_craft(std::move(r));
}

// Writes a stack as name, space and count, so "base:wood" with 4 becomes "base:wood 4".
std::string item_count(std::string_view item, int count) { return std::string(item) + " " + std::to_string(count); }

}  // namespace base
