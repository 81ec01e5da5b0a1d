// Crafting: shaped (trimmed to the smallest box), shapeless, cooking and fuel recipes.

#include <algorithm>
#include <climits>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// The order counts: only the first name, the recipe's, may be a "group:" pattern.
bool cell_matches(const std::string& cell, const std::string& item) { return craft_item_matches(cell, item); }

// A grid of 0 by 0 without cells stands for "nothing in it". The accessor does not check its
// range, so callers compare sizes first.
struct Grid {
    int w = 0, h = 0;
    std::vector<std::string> cells;  // row by row
    const std::string& at(int x, int y) const { return cells[size_t(y * w + x)]; }
};

// Trims empty rows and columns off a grid of names.
Grid trimmed(const std::vector<std::string>& cells, int width) {
    // Rounded up, so that a short last row counts: 7 cells at width 3 give (7 + 2) / 3 = 3 rows. A
    // width of 0 gives no rows and an empty grid.
    int h = width > 0 ? int((cells.size() + size_t(width) - 1) / size_t(width)) : 0;
    // The box starts inside out, so the first filled cell sets all four sides; x1 still at -1
    // means no cell was filled. In a 3 by 3 grid with cells 4 and 7 filled, the box ends up 1 wide
    // and 2 high.
    int x0 = width, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x) {
            size_t i = size_t(y * width + x);
            if (i < cells.size() && !cells[i].empty()) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    Grid g;
    if (x1 < 0) return g;
    g.w = x1 - x0 + 1;
    g.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            size_t i = size_t(y * width + x);
            g.cells.push_back(i < cells.size() ? cells[i] : std::string());
        }
    return g;
}

// The input must already be trimmed. The recipe is trimmed the same way, so a pattern matches
// wherever it is laid in the grid, though not mirrored or turned.
bool shaped_matches(const CraftRecipe& r, const Grid& input) {
    int rw = 0;
    // Rows may differ in length; shorter ones are filled up with empty cells to the longest.
    for (auto& row : r.grid) rw = std::max(rw, int(row.size()));
    std::vector<std::string> cells;
    for (auto& row : r.grid)
        for (int x = 0; x < rw; ++x) cells.push_back(x < int(row.size()) ? row[size_t(x)] : std::string());
    Grid g = trimmed(cells, rw);
    // A recipe without any item is refused, as it would otherwise match an empty input of the same
    // 0 by 0 size.
    if (g.w != input.w || g.h != input.h || g.cells.empty()) return false;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::string& want = g.at(x, y);
            const std::string& have = input.at(x, y);
            if (want.empty() != have.empty()) return false;
            if (!want.empty() && !cell_matches(want, have)) return false;
        }
    return true;
}

// Every input item is used by exactly one recipe item (small sets: depth-first assignment).
bool assign(const std::vector<std::string>& want, const std::vector<std::string>& have, std::vector<bool>& used,
            size_t i) {
    if (i == want.size()) return true;
    for (size_t j = 0; j < have.size(); ++j)
        if (!used[j] && cell_matches(want[i], have[j])) {
            used[j] = true;
            if (assign(want, have, used, i + 1)) return true;
            // Giving the item back lets another be tried. If "group:g" takes item a first and the
            // next recipe item is a itself, only b is left and the match fails; on the second try
            // the group takes b and a is free.
            used[j] = false;
        }
    return false;
}

bool shapeless_matches(const CraftRecipe& r, const std::vector<std::string>& names) {
    std::vector<std::string> have;
    for (auto& n : names)
        if (!n.empty()) have.push_back(n);
    // assign only makes sure that each recipe item finds an input item. The equal counts are what
    // rule out items left over.
    if (have.size() != r.items.size() || have.empty()) return false;
    std::vector<bool> used(have.size(), false);
    return assign(r.items, have, used, 0);
}

// Higher for more specific recipes: shaped over shapeless, and fewer group cells.
int specificity(const CraftRecipe& r) {
    int groups = 0;
    auto count = [&](const std::string& c) { groups += starts_with(c, "group:") ? 1 : 0; };
    for (auto& row : r.grid)
        for (auto& c : row) count(c);
    for (auto& c : r.items) count(c);
    count(r.input);
    // A shaped recipe with two group cells ranks 998, one without groups 1000, a shapeless one
    // without groups 0 and a cooking recipe for a group -1.
    return (r.type == CraftRecipe::Type::shaped ? 1000 : 0) - groups;
}

}  // namespace

// "" matches nothing here, "group:a,b" needs every group.
bool craft_item_matches(std::string_view cell, std::string_view item) {
    if (starts_with(cell, "group:")) {
        // A rating of zero or less counts as not being in the group.
        for (auto& g : split(cell.substr(6), ',', false))
            if (item_group(item, g) <= 0) return false;
        return !item.empty();
    }
    // Aliases are resolved on both sides, so a recipe written with an old name still matches the
    // current item.
    return resolve_alias(cell) == resolve_alias(item);
}

void register_craft(CraftRecipe r) { impl().reg.crafts.push_back(std::move(r)); }

CraftResult get_craft_result(const CraftQuery& q) {
    CraftResult res;
    std::vector<std::string> names;
    // Empty slots stay in the list as empty names, since trimming needs each item's position.
    for (auto& s : q.items) names.push_back(s.empty() ? std::string() : resolve_alias(s.name()));
    Grid input = trimmed(names, std::max(1, q.width));
    size_t nonempty = size_t(std::count_if(names.begin(), names.end(), [](auto& n) { return !n.empty(); }));

    // The most specific match wins: shaped before shapeless, named items before groups;
    // among equals the first registered.
    const CraftRecipe* best = nullptr;
    int best_rank = INT_MIN;
    for (const CraftRecipe& r : impl().reg.crafts) {
        bool match = false;
        switch (q.method) {
            case CraftQuery::Method::normal:
                if (r.type == CraftRecipe::Type::shaped) match = shaped_matches(r, input);
                else if (r.type == CraftRecipe::Type::shapeless) match = shapeless_matches(r, names);
                break;
            case CraftQuery::Method::cooking:
                // Exactly one filled slot trims to a 1 by 1 grid, so cells[0] is that item. The
                // count must be tested first: an empty grid has no cells[0].
                match = r.type == CraftRecipe::Type::cooking && nonempty == 1 && cell_matches(r.input, input.cells[0]);
                break;
            case CraftQuery::Method::fuel:
                match = r.type == CraftRecipe::Type::fuel && nonempty == 1 && cell_matches(r.input, input.cells[0]);
                break;
        }
        if (!match) continue;
        int rank = specificity(r);
        // Strictly greater, so that an equal later recipe does not displace an earlier one.
        if (rank > best_rank) {
            best = &r;
            best_rank = rank;
        }
    }
    if (!best) return res;
    const CraftRecipe& r = *best;
    if (r.type == CraftRecipe::Type::fuel) res.time = r.burntime;
    else res.item = ItemStack(r.output);
    if (r.type == CraftRecipe::Type::cooking) res.time = r.cooktime;
    // The query is left as it is: one item is taken from each filled slot of this copy.
    res.decremented = q.items;
    for (auto& s : res.decremented)
        if (!s.empty()) {
            // The first pair that matches is used, so a slot gives at most one replacement. The
            // name is read before the take, which can use up the stack.
            for (auto& [from, to] : r.replacements)
                if (cell_matches(from, resolve_alias(s.name()))) {
                    res.replacements.emplace_back(to);
                    break;
                }
            s.take(1);
        }
    return res;
}

// Returns copies. Names are compared after resolving aliases, whatever the count in the recipe's
// output, and fuel recipes are skipped because they yield only time.
std::vector<CraftRecipe> get_craft_recipes(std::string_view output) {
    std::vector<CraftRecipe> out;
    std::string want = resolve_alias(output);
    for (auto& r : impl().reg.crafts)
        if (r.type != CraftRecipe::Type::fuel && resolve_alias(ItemStack(r.output).name()) == want) out.push_back(r);
    return out;
}

}  // namespace platform
