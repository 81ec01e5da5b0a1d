#pragma once
// Breeding barns: craft items that place a barn entity in two sizes. Punched with food, an
// empty barn becomes a filled one, which once per second of the system clock may breed a
// young animal between two parents of a pair standing within 2 nodes, and is empty again.
// The barns are drawn as the item form of four display nodes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defs.hpp"
#include "platform/object.hpp"
#include "platform/package.hpp"

namespace barn {

const platform::Package& package();

inline constexpr const char* PACKAGE = "barn";
inline constexpr const char* VERSION = "0.0.11";

// Items.
inline constexpr const char* BARN_EMPTY = "barn:barn_empty";
inline constexpr const char* BARN_SMALL_EMPTY = "barn:barn_small_empty";
// Entities.
inline constexpr const char* BARN_EMPTY_ENT = "barn:barn_empty_ent";
inline constexpr const char* BARN_ENT = "barn:barn_ent";
inline constexpr const char* BARN_SMALL_EMPTY_ENT = "barn:barn_small_empty_ent";
inline constexpr const char* BARN_SMALL_ENT = "barn:barn_small_ent";
// Display nodes.
inline constexpr const char* BOX_EMPTY = "barn:box_empty";
inline constexpr const char* BOX_FILLED = "barn:box_filled";
inline constexpr const char* BOX_SMALL_EMPTY = "barn:box_small_empty";
inline constexpr const char* BOX_SMALL_FILLED = "barn:box_small_filled";

// Parents farther than this from the barn do not count.
inline constexpr double BREED_RADIUS = 2;
// No breeding in the first seconds after the last one; then the chance grows per second.
inline constexpr int64_t BREED_PAUSE_S = 30;
inline constexpr double BREED_CHANCE_PER_S = 0.0001;

// A pair row: the first parent's type, the second parent's type and two types of young.
struct pair_row {
    std::string first, second, young_1, young_2;
};
const std::vector<pair_row>& barn_breedpairs_big();
const std::vector<pair_row>& barn_breedpairs_small();

bool is_food(std::string_view item);

// One size of barn: its item, its two entities and its pair table.
struct barn_size {
    const char* item;
    const char* empty_entity;
    const char* filled_entity;
    const std::vector<pair_row>& (*pairs)();
};

// A barn entity; both times are whole seconds of the system clock.
class barn_entity : public platform::EntityScript {
public:
    explicit barn_entity(const barn_size& size) : size_(size) {}
    void on_activate(std::string_view staticdata, double dtime_s) override;
    // A player's punch gives the barn back as its item (or fills an empty one); anything
    // else leaves it as it is.
    void on_punch(const platform::PunchInfo& info) override;

    int64_t last_breed_time = -1;  // the last breeding, or the activation of a barn that never bred
    int64_t last_check_time = -1;  // the second of the last breeding check

protected:
    virtual void punched(platform::ObjectRef player, const platform::Vec3& pos) = 0;
    // Gives the player the barn's item and removes the barn.
    void take_back(platform::ObjectRef player, const platform::Vec3& pos);

    const barn_size& size_;
};

class filled_barn : public barn_entity {
public:
    using barn_entity::barn_entity;
    void on_activate(std::string_view staticdata, double dtime_s) override;
    std::string get_staticdata() override;
    // Once per second of the system clock: one row, one breeding check.
    void on_step(double dtime) override;

protected:
    void punched(platform::ObjectRef player, const platform::Vec3& pos) override;
};

// Breeds one young between two parents of the row near the barn; true when one was added.
bool breed(const pair_row& row, filled_barn& barn, int64_t now);

// The grid of the display models: 160 units per node; x and z from 0 to 160, y from -160 to 0.
struct grid_box {
    int x1, y1, z1, x2, y2, z2;
};
platform::Box grid_to_node(const grid_box& g);
// The boxes of the four display models, in grid units.
std::vector<grid_box> big_frame();
std::vector<grid_box> small_tray();
inline constexpr grid_box HAY_BLOCK{20, -130, 20, 140, -30, 140};
inline constexpr grid_box SMALL_FILLING{10, -150, 10, 150, -125, 150};
// Registers the display nodes.
void register_display_models();

}  // namespace barn
