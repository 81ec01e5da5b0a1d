// The target an aggressive mob picks by itself: the nearest player or hostile mob in sight.

#include "faunex/attention.hpp"
#include "faunex/faction_package.hpp"
#include "faunex/fighting.hpp"
#include "faunex/utils/generic.hpp"
#include "platform/world.hpp"

namespace fighting {

namespace {

std::optional<std::string> owner_of(const mob_entity& m) {
    return m.dynamic_data && m.dynamic_data->spawning ? m.dynamic_data->spawning->spawner : std::nullopt;
}

// A mob that starts attacks itself, unless it is a friend of the searching mob.
bool hostile_mob(mob_entity& self, platform::ObjectRef o, const std::optional<std::string>& owner) {
    mob_entity* other = faunex_mob(o);
    if (!other || other == &self || other->removed || !other->data) return false;
    const auto& c = other->data->combat;
    if (!c || !c->starts_attack) return false;
    // Without factions, mobs of the same owner (two wild mobs alike) spare each other.
    bool friend_of = faction_package::available() ? !attention::is_enemy(self, o)
                                                  : (other->dynamic_data && other->dynamic_data->spawning &&
                                                     owner_of(*other) == owner);
    return !friend_of;
}

}  // namespace

platform::ObjectRef get_target(mob_entity& e) {
    const auto& c = e.data->combat;
    if (!c || !c->melee || !(c->melee->range > 0)) return {};
    auto p = e.object.get_pos();
    if (!p) return {};
    std::optional<std::string> owner = owner_of(e);
    platform::Vec3 eye = *p + platform::Vec3{0, 1, 0};
    platform::ObjectRef best;
    double best_distance = 0;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(*p, aggression_radius(*e.data))) {
        bool candidate = o.is_player() ? !(owner && o.player_name() == *owner)
                                       : c->attack_hostile_mobs && hostile_mob(e, o, owner);
        if (!candidate) continue;
        auto q = o.get_pos();
        if (!q || !faunex_line_of_sight(eye, *q + platform::Vec3{0, 1, 0})) continue;
        double d = p->distance(*q);
        // Among equal distances the first listed stays.
        if (!best.valid() || d < best_distance) {
            best = o;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace fighting
