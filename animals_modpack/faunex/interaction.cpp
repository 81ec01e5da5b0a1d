// Helpers shared by the interaction components.

#include "interaction.hpp"

#include "platform/world.hpp"

namespace interaction {

void play_event(const mob_entity&, std::string_view, const std::optional<platform::Vec3>&) {}

void lifebar_update(mob_entity&) {}

void lifebar_del(mob_entity&) {}

void give_or_drop(platform::ObjectRef player, const platform::ItemStack& stack, const platform::Vec3& at) {
    platform::ItemStack left = stack;
    if (platform::Inventory* inv = player.inventory()) left = inv->add_item("main", left);
    if (!left.empty()) platform::add_item(at, left);
}

}  // namespace interaction
