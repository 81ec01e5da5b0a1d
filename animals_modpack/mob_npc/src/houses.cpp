// Houses for traders: blueprints, the builder, the map-generation spawn algorithm and the
// "build_house" command.

#include "mob_npc/houses.hpp"

#include <cmath>
#include <set>

#include "base/base.hpp"
#include "doors/doors.hpp"
#include "faunex/api.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/spawning_mapgen.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/chat.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"
#include "stairs/stairs.hpp"

namespace {

// A draw of 0.2 goes on to pick a house and a draw of 0.25 or more ends the try, because the spawn
// function compares with >=.
constexpr double HOUSE_CHANCE = 0.25;
constexpr const char* ADMIN_PRIV = "faunexw_admin";
constexpr const char* TRADER = "mob_npc:npc_trader";

// The list kept in memory, from which distances are checked. load_spawnpositions fills it from the
// world setting, and addspawnpoint appends to it and writes the whole list back, so the setting
// and the memory stay in step as long as changes go through these two.
struct houses_state {
    std::vector<platform::Vec3> spawnpositions;
};

houses_state& state() { return platform::server().state<houses_state>(); }

using platform::V3i;

// Clears one layer of the site: air from (-1, k, -1) to (x, k, z).
void clear_layers(std::vector<wall_entry>& walls, int layers, int x, int z) {
    // The layers are separate entries because buid_wall refuses a box whose corners differ in all
    // three coordinates. Counting starts at 1, so layer 0, the ground the floor replaces, is not
    // cleared.
    for (int k = 1; k <= layers; ++k) walls.push_back({"air", {-1, k, -1}, {x, k, z}});
}

// The entries are applied in list order and later ones overwrite earlier ones. The clearing
// therefore comes first, then the full walls, and then the door, windows and fireplace that
// replace parts of them.
blueprint make_normalhouse() {
    // The sizes drive the ground test, which adds one node on each side: here offsets -1 to 9 in x
    // and -1 to 11 in z, the same area the lowest roof layer covers. Change them together with the
    // walls.
    blueprint b{.size_x = 8, .size_z = 10};
    clear_layers(b.walls, 9, 9, 11);
    const std::string brick = base::BRICK, clay = base::CLAY, glass = base::GLASS, torch = base::TORCH,
                      wood = base::WOOD, cobble = base::COBBLE;
    // The fireplace depends on the overlaps: cobble replaces the left wall's brick at z 7 to 9,
    // lava replaces the floor stone at (1, 0, 8), and the chimney starts at y 2, so (1, 1, 8)
    // above the lava keeps the air of the clearing.
    std::vector<wall_entry> rest{
        {base::STONE, {0, 0, 0}, {8, 0, 10}},      // floor
        {brick, {0, 1, 0}, {8, 4, 0}},             // front wall
        {brick, {0, 1, 10}, {8, 4, 10}},           // back wall
        {brick, {8, 1, 0}, {8, 4, 10}},            // right wall
        {brick, {0, 1, 0}, {0, 4, 10}},            // left wall
        {clay, {-1, 5, -1}, {9, 5, 11}},           // roof
        {clay, {1, 6, 1}, {7, 6, 9}},
        {clay, {3, 7, 3}, {5, 7, 7}},
        {doors::DOOR_WOOD_TOP, {2, 2, 0}, {2, 2, 0}},
        {doors::DOOR_WOOD_BOTTOM, {2, 1, 0}, {2, 1, 0}},
        {glass, {4, 1, 0}, {7, 3, 0}},             // windows
        {glass, {0, 2, 2}, {0, 3, 3}},
        {glass, {8, 2, 4}, {8, 3, 5}},
        {torch, {1, 3, 7}, {1, 3, 7}, 3},
        {torch, {3, 3, 9}, {3, 3, 9}, 4},
        {torch, {5, 3, 9}, {5, 3, 9}, 4},
        {torch, {3, 4, 3}, {3, 4, 3}, 0},
        {torch, {5, 4, 3}, {5, 4, 3}, 0},
        {wood, {1, 1, 4}, {3, 1, 4}},              // planks on the floor
        {wood, {4, 1, 4}, {4, 1, 8}},
        {base::BOOKSHELF, {7, 1, 7}, {7, 3, 9}},
        {cobble, {1, 1, 7}, {1, 2, 7}},            // fireplace
        {cobble, {1, 1, 9}, {1, 2, 9}},
        {cobble, {1, 2, 8}, {1, 4, 8}},
        {cobble, {0, 1, 7}, {0, 2, 9}},
        {base::LAVA_SOURCE, {1, 0, 8}, {1, 0, 8}},
    };
    b.walls.insert(b.walls.end(), rest.begin(), rest.end());
    // Layer 1 is the first above the floor. The offset lies in the corner formed by the planks at
    // z 4 and those at x 4.
    b.entities = {{{3, 1, 5}, TRADER, -1.14}};
    return b;
}

blueprint make_hut() {
    blueprint b{.size_x = 5, .size_z = 4};
    clear_layers(b.walls, 6, 6, 6);
    const std::string cobble = base::COBBLE, trunk = base::TREE, slab = stairs::SLAB_WOOD, wood = base::WOOD;
    // The back wall is two high because the slab row at y 3, z 4 lies on it. That row and the
    // wooden one at z 3 also replace the tops of the side walls, so both must follow the trunks.
    std::vector<wall_entry> rest{
        {cobble, {0, 0, 0}, {5, 0, 4}},            // floor
        {cobble, {0, 0, -1}, {2, 0, -1}},          // in front of the door
        {trunk, {0, 1, 0}, {5, 3, 0}},             // front wall
        {trunk, {0, 1, 4}, {5, 2, 4}},             // back wall, two high
        {trunk, {5, 1, 0}, {5, 3, 4}},             // right wall
        {trunk, {0, 1, 0}, {0, 3, 4}},             // left wall
        {slab, {0, 4, -1}, {5, 4, 2}},             // roof
        {wood, {0, 3, 3}, {5, 3, 3}},
        {slab, {0, 3, 4}, {5, 3, 4}},
        {doors::DOOR_WOOD_TOP, {1, 2, 0}, {1, 2, 0}},
        {doors::DOOR_WOOD_BOTTOM, {1, 1, 0}, {1, 1, 0}},
        {base::GLASS, {3, 2, 0}, {4, 2, 0}},       // window
        {wood, {3, 1, 1}, {3, 1, 2}},              // planks on the floor
        {base::TORCH, {2, 2, 1}, {2, 2, 1}, 5},
    };
    b.walls.insert(b.walls.end(), rest.begin(), rest.end());
    // Entity offsets may be fractional, unlike wall corners: z 1.5 lies midway along the two
    // planks at x 3, z 1 to 2.
    b.entities = {{{4, 1, 1.5}, TRADER, -M_PI}};
    return b;
}

// Names are compared exactly, so a material outside these five, such as plain sand, does not count
// as ground in column_passes.
bool is_ground(std::string_view name) {
    return name == base::DIRT || name == base::STONE || name == base::DIRT_WITH_GRASS || name == base::DESERT_STONE ||
           name == base::DESERT_SAND;
}

// Calls f for every node position of the box, starting at the first corner.
template <class F>
void for_each_node(const platform::Vec3& a, const platform::Vec3& b, F&& f) {
    // Both ends are included and the steps start at the first corner, so a fractional origin keeps
    // its fraction: from 10.5 to 12.5 the visits are 10.5, 11.5 and 12.5. Equal corners give one
    // visit, and a smaller second corner gives none.
    for (double x = a.x; x <= b.x; x += 1)
        for (double y = a.y; y <= b.y; y += 1)
            for (double z = a.z; z <= b.z; z += 1) f(platform::Vec3{x, y, z});
}

// Equal coordinates pass, which is what allows planes, lines and single points.
bool refused_corners(const platform::Vec3& a, const platform::Vec3& b) {
    return b.x < a.x || b.y < a.y || b.z < a.z;
}

platform::Vec3 offset(const platform::Vec3& origin, const V3i& d) { return origin + d.to_vec(); }

// Whether every node the wall entries set lies in a loaded block.
bool site_loaded(const platform::Vec3& origin, const blueprint& print) {
    // The builder calls this before it sets its first node, so a house that reaches out of the
    // loaded area is refused as a whole instead of being left half built.
    bool loaded = true;
    for (const wall_entry& w : print.walls) {
        platform::Vec3 a = offset(origin, w.first), b = offset(origin, w.second);
        // buid_wall refuses such an entry too and sets nothing for it, so it has no nodes to look
        // up.
        if (refused_corners(a, b)) continue;
        for_each_node(a, b, [&](const platform::Vec3& p) { loaded = loaded && platform::is_loaded(platform::node_pos(p)); });
        if (!loaded) return false;
    }
    return true;
}

// The stored list: a serialized list of positions; anything else reads as none.
std::vector<platform::Vec3> decode_spawnpositions(const platform::Value& stored) {
    std::vector<platform::Vec3> out;
    const std::string* text = stored.get_string();
    std::optional<platform::Value> list = text ? platform::deserialize(*text) : std::nullopt;
    // A table with named fields is rejected as a whole, while an empty table is a valid list with
    // no houses and logs nothing.
    if (!list || !list->is_table() || !list->get_table()->fields.empty()) {
        platform::log(LOGLEVEL_ERROR, "MOD: mob_npc: the stored house positions do not decode, starting with none");
        return out;
    }
    size_t dropped = 0;
    // One bad element costs only itself: a list of one position, a bare number and a table without
    // z keeps the first and counts two as dropped.
    for (const platform::Value& v : list->get_table()->array) {
        if (auto p = platform::value_pos(v)) out.push_back(*p);
        else ++dropped;
    }
    if (dropped > 0)
        platform::log(LOGLEVEL_ERROR, "MOD: mob_npc: dropped " + std::to_string(dropped) +
                                          " stored house positions that are no positions");
    return out;
}

// Rewrites the complete list from memory, so a caller must change the state first. A single house
// at (0, 8, 0) is stored as {{x=0,y=8,z=0}}.
void store_spawnpositions() {
    platform::Table list;
    for (const platform::Vec3& p : state().spawnpositions) list.push(platform::pos_value(p));
    faunex_set_world_setting(building_spawner::SPAWNPOS_SETTING, platform::serialize(platform::Value(std::move(list))));
}

}  // namespace

// Built at the first call and kept for the rest of the program, so the pointers in mob_npc_houses
// stay valid.
const blueprint& blueprint_normalhouse() {
    static const blueprint b = make_normalhouse();
    return b;
}

const blueprint& blueprint_hut() {
    static const blueprint b = make_hut();
    return b;
}

const std::vector<const blueprint*>& mob_npc_houses() {
    // The position in this list is the blueprint number less one, so reordering it changes what
    // the command builds for a number. The random choice at map generation covers the whole list.
    static const std::vector<const blueprint*> houses{&blueprint_normalhouse(), &blueprint_hut()};
    return houses;
}

namespace building_spawner {

const std::vector<platform::Vec3>& spawnpositions() { return state().spawnpositions; }

void load_spawnpositions() {
    // Without this, the first start in a new world would reach the decoder with no text and log an
    // error about a list that was never stored.
    if (faunex_get_world_setting(SPAWNPOS_SETTING).is_nil())
        faunex_set_world_setting(SPAWNPOS_SETTING, platform::serialize(platform::Value(platform::Table{})));
    state().spawnpositions = decode_spawnpositions(faunex_get_world_setting(SPAWNPOS_SETTING));
}

// An empty list accepts any position. A distance of 0, which the spawn function uses when no
// density is set, refuses none, since no distance is below 0.
bool checkdistance(const platform::Vec3& pos, double distance) {
    for (const platform::Vec3& p : state().spawnpositions)
        if (faunex_calc_distance(p, pos) < distance) return false;
    return true;
}

void addspawnpoint(const platform::Vec3& pos) {
    // The append must come first because store_spawnpositions writes what the state holds.
    // Duplicates are not looked for.
    state().spawnpositions.push_back(pos);
    store_spawnpositions();
}

bool buid_wall(std::string_view material, const platform::Vec3& first, const platform::Vec3& second, int orientation) {
    // Exact comparison of doubles works for the builder because both corners add the same origin
    // to whole offsets, so equal offsets give equal sums.
    bool same_x = first.x == second.x, same_y = first.y == second.y, same_z = first.z == second.z;
    if ((!same_x && !same_y && !same_z) || refused_corners(first, second)) return false;
    platform::Node node{std::string(material), 0, uint8_t(orientation)};
    // Each node once: setting a door half again would run its destructor, which takes the
    // other half with it.
    std::set<platform::V3i> done;
    // The key is the node position, so two visits that fall on the same node count as one.
    auto set = [&](const platform::Vec3& p) {
        if (done.insert(platform::node_pos(p)).second) platform::set_node(p, node);
    };
    // Plane by plane, as each agreeing coordinate gives one.
    if (same_x) for_each_node(first, {first.x, second.y, second.z}, set);
    // When a coordinate agrees, its plane is already the whole box, so further passes repeat the
    // same nodes. The line (0, 10, 0) to (3, 10, 0) agrees in y and z and is walked twice, yet its
    // four nodes are set once.
    if (same_y) for_each_node(first, {second.x, first.y, second.z}, set);
    if (same_z) for_each_node(first, {second.x, second.y, first.z}, set);
    return true;
}

// For y 8 the nodes 7 to 10 are read, so grass at 8 under air passes. The order within the column
// is not looked at: ground above air passes as well.
bool column_passes(double x, double y, double z) {
    bool air = false, ground = false;
    for (int dy = -1; dy <= 2; ++dy) {
        platform::V3i p = platform::node_pos(platform::Vec3{x, y + dy, z});
        // A node that is not loaded counts as neither air nor ground, so a column with nothing
        // loaded fails.
        if (!platform::is_loaded(p)) continue;
        std::string name = platform::get_node(p).name;
        air = air || name == "air";
        ground = ground || is_ground(name);
    }
    return air && ground;
}

bool checkfloor(const platform::Vec3& first, const platform::Vec3& second) {
    // The floor must be flat, since the loops below test the columns at the first corner's height
    // alone.
    if (first.y != second.y || refused_corners(first, second)) return false;
    for (double x = first.x; x <= second.x; x += 1)
        for (double z = first.z; z <= second.z; z += 1)
            if (!column_passes(x, first.y, z)) return false;
    return true;
}

// Both tests run before the first change, which is what makes a refusal leave the site untouched.
// After them the walls are set in blueprint order and the entities are added last. Recording the
// origin is left to the caller.
bool builder(const platform::Vec3& origin, const blueprint& print, const std::optional<std::string>& mob) {
    platform::Vec3 low = origin + platform::Vec3{-1, 0, -1};
    // The y offset is 0 as in the low corner, because checkfloor refuses corners at two heights.
    // For the normal house at (0, 8, 0) the tested columns run from (-1, 8, -1) to (9, 8, 11).
    platform::Vec3 high = origin + platform::Vec3{double(print.size_x + 1), 0, double(print.size_z + 1)};
    if (!checkfloor(low, high) || !site_loaded(origin, print)) return false;
    for (const wall_entry& w : print.walls)
        buid_wall(w.material, offset(origin, w.first), offset(origin, w.second), w.orientation);
    for (const blueprint_entity& e : print.entities) {
        // A mob that is given replaces the blueprint's own for all its entities, while offset and
        // yaw stay those of the blueprint.
        platform::ObjectRef o = platform::add_entity(origin + e.offset, mob.value_or(e.mob));
        // An entity that could not be added is passed over, and the house still counts as built.
        if (o.valid()) o.set_yaw(e.yaw);
    }
    return true;
}

}  // namespace building_spawner

// The cheap refusals come first: the chance, then the distance to recorded houses, then the
// builder with its node lookups. The chance is drawn before the blueprint, an order that scripted
// random values depend on.
bool mob_npc_house_spawnfunc(spawning_data& data, const platform::Vec3& ground) {
    platform::Random& random = platform::server().random();
    if (random.uniform() >= HOUSE_CHANCE) return false;
    const std::vector<const blueprint*>& houses = mob_npc_houses();
    const blueprint* print = houses[size_t(random.integer(0, int64_t(houses.size()) - 1))];
    // Map generation puts houses on whole x and z, while y stays the height of the ground
    // position.
    platform::Vec3 origin{std::floor(ground.x), ground.y, std::floor(ground.z)};
    if (!building_spawner::checkdistance(origin, data.density.value_or(0))) return false;
    if (!building_spawner::builder(origin, *print, data.name)) return false;
    // Recorded only after a successful build; a refused site in the list would keep later houses
    // away from an empty place.
    building_spawner::addspawnpoint(origin);
    return true;
}

void mob_npc_spawn_building(const std::shared_ptr<spawning_data>& data) {
    platform::log(LOGLEVEL_INFO, "FAUNEX:\tspawn_building spawner for mob " + data->name);
    spawning::register_mapgen_spawning(
        data,
        [](spawning_data& d, const platform::Vec3& ground, faunex_spawner_entity*) {
            return mob_npc_house_spawnfunc(d, ground);
        },
        spawning::sunlight_surface, {.job_maxtries = 20, .requeue = true, .spawned = 0, .direct_maxtries = 20});
}

// Checks run from the parameter count through position, blueprint number and mob name to the
// build, and the first failure gives the message. It neither checks the distance to other houses
// nor records the new one, so houses built by command do not hold back map generation.
std::pair<bool, std::string> build_house_cmd_handler(std::string_view, std::string_view param) {
    std::vector<std::string> pieces = platform::split(param, ' ', false);
    if (pieces.size() != 2 && pieces.size() != 3)
        return {false, "/build_house invalid parameter count: " + std::to_string(pieces.size())};
    std::vector<std::string> coords = platform::split(pieces[0], ',', false);
    std::optional<platform::Vec3> origin;
    if (coords.size() == 3) {
        auto x = platform::parse_number(coords[0]), y = platform::parse_number(coords[1]),
             z = platform::parse_number(coords[2]);
        // A comparison with nan is false, so nan is refused here along with missing numbers and
        // values at or beyond the limit less one.
        auto inside = [](std::optional<double> v) { return v && std::abs(*v) < platform::WORLD_LIMIT - 1; };
        if (inside(x) && inside(y) && inside(z)) origin = platform::Vec3{*x, *y, *z};
    }
    if (!origin) return {false, "/build_house invalid position"};
    // The text is parsed twice to tell two errors apart: "two" is no number at all, while 1.5 is a
    // number but no whole one and is reported as an unknown blueprint.
    auto number = platform::parse_number(pieces[1]);
    if (!number) return {false, "/build_house invalid blueprintnumber"};
    auto whole = platform::parse_integer(pieces[1]);
    const std::vector<const blueprint*>& houses = mob_npc_houses();
    if (!whole || *whole < 1 || *whole > int64_t(houses.size()))
        return {false, "/build_house no blueprint with number " + platform::format_number(*number) + " known"};
    std::optional<std::string> mob;
    if (pieces.size() == 3) {
        if (!faunex_is_known_mob(pieces[2])) return {false, "/build_house unknown mob name " + pieces[2]};
        mob = pieces[2];
    }
    // The origin is passed on without rounding down, unlike at map generation.
    if (!building_spawner::builder(*origin, *houses[size_t(*whole - 1)], mob))
        return {false, "/build_house failed to build house maybe ground wasn't suitable"};
    return {true, ""};
}

namespace mob_npc {

void load_houses() {
    // The stored origins are read before the algorithm is registered, so the distance check knows
    // the houses of earlier runs from the first try on.
    building_spawner::load_spawnpositions();
    mob_npc_houses();
    platform::register_chatcommand("build_house", {.params = "<pos> <blueprintnumber> <mobname|optional>",
                                                   .description = "spawn a house at a specific position",
                                                   .privs = {ADMIN_PRIV},
                                                   .func = build_house_cmd_handler});
    spawning::register_spawn_algorithm("building_spawner", mob_npc_spawn_building, spawn_algorithm_kind::mapgen);
}

}  // namespace mob_npc
