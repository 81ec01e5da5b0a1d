// Helpers shared by the interaction components.

#include "interaction.hpp"

#include "faunex/lifebar.hpp"
#include "faunex/sound.hpp"
#include "platform/world.hpp"

namespace interaction {

// Small steps shared by the interaction components, which pass work on to the sound, life bar and
// inventory code once their preconditions hold. A missing position, a missing sound section or an
// hp_max of 0 makes the call do nothing.
void play_event(const mob_entity& entity, sound_event event, const std::optional<platform::Vec3>& pos) {
    if (pos && entity.data->sound) sound::play(*pos, (*entity.data->sound).*event);
}

void lifebar_update(mob_entity& entity) {
    if (entity.hp_max > 0) faunex_lifebar::set(entity.lifebar, entity.object.get_hp() / entity.hp_max);
}

void lifebar_del(mob_entity& entity) {
    faunex_lifebar::del(entity.lifebar);
    entity.lifebar = {};
}

void give_or_drop(platform::ObjectRef player, const platform::ItemStack& stack, const platform::Vec3& at) {
    platform::ItemStack left = stack;
    // Without an inventory, left is still the full stack, so all of it is dropped.
    if (platform::Inventory* inv = player.inventory()) left = inv->add_item("main", left);
    if (!left.empty()) platform::add_item(at, left);
}

}  // namespace interaction
