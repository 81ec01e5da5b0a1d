/*
 * Describes a mob's look, finds it by state name, and declares the per-mob animation calls.
 */
#pragma once
// Looks and animation.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "faunex/entity.hpp"

struct graphics_info {
    // Starts as six zeros, a box without extent until filled.
    std::array<double, 6> collisionbox{};
    std::string visual;
    std::vector<std::string> textures;
    platform::Vec3 visual_size{1, 1, 1};
    std::array<int, 2> spritediv{1, 1};
    std::optional<std::string> mesh;
    std::string mode;  // "2d" or "3d"
};

namespace graphics {
std::optional<graphics_info> graphics_by_statename(const mob_prototype& prototype, std::string_view statename);
void set_animation(mob_entity& entity, const std::optional<std::string>& name);
void init_dynamic_data(mob_entity& entity, double now);
// In a step chain only an exact false ends the tick; an empty result lets later hooks run.
std::optional<bool> update(mob_entity& entity, double now, double dtime);
}  // namespace graphics
