// Self-destruct and sun damage, driven by the combat step.

#include <cmath>

#include "faunex/fighting.hpp"
#include "faunex/graphics.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex/weapons.hpp"
#include "fire/fire.hpp"
#include "interaction.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace fighting {

namespace {

// Handles two ways a mob can end without being hit: its own blast and sunlight. The combat step
// calls self_destruct_trigger when a target is near, which only stamps a time;
// self_destruct_handler compares that time with the delay on later steps. Both this handler and
// sun_damage_handler return true once the mob has been removed, and the caller must then leave it
// alone. In the combat record, -1 stands for a time that is not set.
constexpr int FULL_SUNLIGHT = 15;  // above the brightest artificial light

combat_data* record(mob_entity& e) { return e.dynamic_data && e.dynamic_data->combat ? &*e.dynamic_data->combat : nullptr; }

void set_fire(const platform::Vec3& pos, double range, std::string_view actor) {
    // Walks a cube centred on pos in whole steps. A range of 4 runs from -2 to 2, which is 5
    // positions per axis and 125 in all; a range of 3 runs from -1.5 to 1.5 and gives 4 per axis.
    for (double i = -range / 2; i <= range / 2; i += 1)
        for (double j = -range / 2; j <= range / 2; j += 1)
            for (double k = -range / 2; k <= range / 2; k += 1) {
                platform::Vec3 p = pos + platform::Vec3{i, j, k};
                // Flames replace only air, and only where the actor may build.
                if (platform::get_node(p).name != "air" || platform::is_protected(platform::node_pos(p), actor)) continue;
                platform::set_node(p, platform::Node{fire::BASIC_FLAME, 0, 0});
            }
}

}  // namespace

void self_destruct_trigger(mob_entity& e, double distance, double now) {
    combat_data* cd = record(e);
    const auto& sd = e.data->combat->self_destruct;
    // Only the first approach sets the time. Later ones do not restart the delay, and moving out
    // of range does not cancel it.
    if (cd && sd && distance <= sd->range && cd->ts_self_destruct_triggered == -1) cd->ts_self_destruct_triggered = now;
}

bool self_destruct_handler(mob_entity& e, double now) {
    combat_data* cd = record(e);
    const auto& sd = e.data->combat->self_destruct;
    // Triggered at 100 with a delay of 3, the blast comes on the first step at 103 or later.
    if (!cd || !sd || cd->ts_self_destruct_triggered == -1 || cd->ts_self_destruct_triggered + sd->delay > now)
        return false;
    auto p = e.object.get_pos();
    if (!p) return false;
    // Fetched while the mob still exists; the name decides which protected nodes are spared by the
    // fire.
    std::string actor = faunex_owner_name(e.object);
    interaction::play_event(e, &sound_section::self_destruct, p);
    // The mob is within its own blast; it ends by the blast, not as "killed".
    e.removed = true;
    faunex_do_area_damage(*p, {}, sd->damage, sd->range);
    // The fourth argument grows with the range: 2 gives 0.5 and 4 gives 0.75.
    faunex_do_node_damage(*p, {}, sd->node_damage_range, 1 - 1 / sd->node_damage_range, actor);
    if (faunex_rtd().fire_enabled) set_fire(*p, sd->range, actor);
    else platform::log(LOGLEVEL_NOTICE, "FAUNEX: self destruct without fire isn't really impressive!");
    interaction::lifebar_del(e);
    spawning::remove(e, "self destruct");
    return true;
}

bool sun_damage_handler(mob_entity& e, double now) {
    combat_data* cd = record(e);
    if (!cd || !e.data->combat->sun_sensitive) return false;
    auto p = e.object.get_pos();
    if (!p) return false;
    std::optional<int> light = platform::get_node_light(platform::node_pos(*p));
    // Without a light value, neither animation nor hp is touched in this step.
    if (!light) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: Bug!!! didn't get a light value for " + platform::printpos(*p));
        return false;
    }
    const state_definition* current = e.dynamic_data->state ? e.dynamic_data->state->current : nullptr;
    const std::optional<std::string> animation = current ? current->animation : std::nullopt;
    if (*light >= FULL_SUNLIGHT) {
        // Prefers the burning variant of the current state's animation and falls back to the
        // general "burning".
        if (animation && e.data->animation.count(*animation + "__burning"))
            graphics::set_animation(e, *animation + "__burning");
        else graphics::set_animation(e, std::string("burning"));
        if (cd->ts_last_sun_damage + 1 < now) {
            // Taken at most once per second. A base_health of 10 loses 1 hp each time, and 40
            // loses 1 + 2 = 3.
            double hp = e.object.get_hp() - (1 + std::floor(e.data->generic.base_health / 15));
            e.object.set_hp(hp);
            interaction::lifebar_update(e);
            interaction::play_event(e, &sound_section::sun_damage, p);
            if (e.object.get_hp() <= 0) {
                interaction::lifebar_del(e);
                spawning::remove(e, "died by sun");
                return true;
            }
            cd->ts_last_sun_damage = now;
        }
    } else if (cd->ts_last_sun_damage != -1 && animation) {
        graphics::set_animation(e, animation);
        cd->ts_last_sun_damage = -1;
    }
    return false;
}

}  // namespace fighting
