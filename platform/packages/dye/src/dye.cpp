/*
 * Registers one craft item for each entry of the colour table, then the recipes that make dyes
 * from gathered items and from pairs of other dyes.
 */
#include "dye/dye.hpp"

#include "base/base.hpp"
#include "base/recipes.hpp"
#include "platform/registry.hpp"

namespace dye {

namespace {

// The colour is the short name from the colour table, without the "dye:" prefix.
struct Source {
    const char* item;
    const char* color;
};

// Four dyes from each flower, and from a coal lump.
constexpr Source SOURCES[] = {
    {base::DANDELION_WHITE, "white"}, {base::DANDELION_YELLOW, "yellow"}, {base::GERANIUM, "blue"},
    {base::ROSE, "red"},              {base::TULIP, "orange"},            {base::VIOLA, "violet"},
    {base::COAL_LUMP, "black"},
};

struct Mix {
    const char* a;
    const char* b;
    const char* result;  // two dyes of this colour
};

// A result may serve again as an ingredient: yellow and blue give green, and green with blue gives
// cyan. Each colour here must be in the colour table, because dye_name builds an item name without
// checking that it exists.
constexpr Mix MIXES[] = {
    {"yellow", "blue", "green"},  {"white", "black", "grey"},   {"grey", "black", "dark_grey"},
    {"green", "blue", "cyan"},    {"green", "black", "dark_green"}, {"red", "blue", "magenta"},
    {"red", "white", "pink"},     {"orange", "black", "brown"}, {"red", "yellow", "orange"},
};

void load() {
    for (const Color& c : COLORS) {
        platform::ItemDef d;
        d.name = dye_name(c.name);
        d.type = platform::ItemType::craft;
        d.description = std::string(c.description) + " Dye";
        d.inventory_image = "dye_" + std::string(c.name) + ".png";
        d.groups = {{"dye", 1}, {"color_" + std::string(c.name), 1}};
        platform::register_craftitem(d);
    }
    // A rose, for example, becomes four of dye:red. The recipes are shapeless, so the order of a
    // mix's two dyes in the table does not matter.
    for (const Source& s : SOURCES) base::craft_shapeless(base::item_count(dye_name(s.color), 4), {s.item});
    for (const Mix& m : MIXES) base::craft_shapeless(base::item_count(dye_name(m.result), 2), {dye_name(m.a), dye_name(m.b)});
}

}  // namespace

const platform::Package& package() {
    static const platform::Package pkg{
        .name = "dye", .depends = {base::PACKAGE}, .optional_depends = {}, .load = load, .needs_enable = false};
    return pkg;
}

}  // namespace dye
