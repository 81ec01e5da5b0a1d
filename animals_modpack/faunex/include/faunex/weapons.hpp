#pragma once
// Projectiles of distance attacks, and damage to the objects and nodes of an area.

#include <string>
#include <string_view>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

inline constexpr const char* FAUNEX_FIREBALL_NAME = "faunex:fireball_entity";
inline constexpr const char* FAUNEX_PLASMABALL_NAME = "faunex:plasmaball_entity";
inline constexpr const char* FAUNEX_ARROW_NAME = "faunex:arrow_entity";
inline constexpr const char* FAUNEX_ARROW_BOX = "faunex:arrow_box";
inline constexpr const char* FAUNEX_ARROW_ITEM = "faunex:arrow";

// What every projectile offers its launcher: the launch speed, the gravity (the launcher
// sets the acceleration to (0, -gravity, 0)) and the owner, whom it never harms.
class projectile_entity : public platform::EntityScript {
public:
    double velocity = 0;
    double gravity = 0;
    platform::ObjectRef owner;
};

class FAUNEX_FIREBALL_ENTITY : public projectile_entity {
public:
    FAUNEX_FIREBALL_ENTITY();
    void on_activate(std::string_view staticdata, double dtime_s) override;
    void on_step(double dtime) override;
    // Flames on top of the burnable nodes of the cube of side range around pos.
    static void surfacefire(const platform::Vec3& pos, double range, std::string_view actor);

    double damage_range = 4;
    damage_amount damage_outer = std::map<std::string, double>{{"fleshy", 4}};
    damage_amount damage_inner = std::map<std::string, double>{{"fleshy", 8}};
    double lifetime = 30;
    double created = -1;
};

class FAUNEX_PLASMABALL_ENTITY : public projectile_entity {
public:
    FAUNEX_PLASMABALL_ENTITY();
    void on_activate(std::string_view staticdata, double dtime_s) override;
    void on_step(double dtime) override;

    double damage_range = 2;
    damage_amount damage = std::map<std::string, double>{{"fleshy", 4}};
    damage_amount damage_pass = std::map<std::string, double>{{"fleshy", 2}};
    double lifetime = 30;
    double created = -1;
};

class FAUNEX_ARROW_ENTITY : public projectile_entity {
public:
    FAUNEX_ARROW_ENTITY();
    void on_step(double dtime) override;

    platform::DamageGroups damage_groups{{"fleshy", 3}, {"daemon", 1.5}};
    double timer = 0;
    std::optional<platform::Vec3> lastpos;
};

// Registers the three projectile entity types.
void faunex_init_weapons();
// Sets the health of every object within range but the immune one lower by the damage
// (for damage groups, their largest value). Mobs brought to 0 are removed as "killed".
void faunex_do_area_damage(const platform::Vec3& pos, platform::ObjectRef immune, const damage_amount& damage,
                           double range);
// Removes, with the chance per node, the nodes of the cube pos +- range that are not immune
// and not protected against the actor.
void faunex_do_node_damage(const platform::Vec3& pos, const std::vector<std::string>& immune, double range,
                           double chance, std::string_view actor = {});
// The name protection tests use for what a mob's object does: its owner, or "" for a wild mob.
std::string faunex_owner_name(platform::ObjectRef mob);

namespace faunex {
// Registers the arrow's look, and the alias of the arrow item when the projectile package is there.
void load_weapons();
}  // namespace faunex
