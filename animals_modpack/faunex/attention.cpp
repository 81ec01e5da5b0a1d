// Attention: hearing, sight and presence build a value per watched object; the most
// relevant object is watched, and above the attack threshold attacked.

#include "faunex/attention.hpp"

#include <algorithm>
#include <numbers>

#include "faunex/faction_package.hpp"
#include "faunex/fighting.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace attention {

namespace {

// Each call of callback fades a mob's stored values, adds points for the objects scored_around
// finds nearby, and then picks one to watch or attack. The values live in the mob's
// attention_data, so interest builds up over several calls, and increase_attention_level can add
// to it from elsewhere. Candidates come from lists shared by all mobs of the server and refreshed
// once per step. A type without an attention section goes to aggression instead, which starts
// fights by chance. init_dynamic_data has to run first, as callback scores nothing without
// attention data.
constexpr double HALF_PI = std::numbers::pi / 2;
// One number is both the loss per call and the limit for removal, so fading never leaves a value
// at or below zero. An entry of 0.25 goes to 0.15, then 0.05, and is removed on the third call.
constexpr double FADE = 0.1;

// Finds the object's value or appends one that starts at 0. The reference points into the vector,
// so it must not be used after another entry is added or removed.
double& entry_of(attention_data& a, platform::ObjectRef o) {
    for (auto& [object, value] : a.watched_objects)
        if (object == o) return value;
    return a.watched_objects.emplace_back(o, 0.0).second;
}

// The players of the current step and the mobs that draw attention: what attention scores.
struct attention_sources {
    // The start value matches no real step, so the first call of sources fills the lists.
    uint64_t step = UINT64_MAX;
    std::vector<platform::ObjectRef> players;
    // Unlike players, this list is not rebuilt each step: set_draws_attention changes it, and only
    // invalid objects are swept out.
    std::vector<platform::ObjectRef> drawers;
};

attention_sources& sources() {
    attention_sources& s = platform::server().state<attention_sources>();
    uint64_t step = platform::server().stats().steps;
    if (s.step != step) {
        s.step = step;
        s.players = platform::connected_players();
        std::sort(s.players.begin(), s.players.end(),
                  [](platform::ObjectRef a, platform::ObjectRef b) { return a.serial() < b.serial(); });
        std::erase_if(s.drawers, [](platform::ObjectRef o) { return !o.valid(); });
    }
    return s;
}

// What lies within the radius, in the engine's order (creation order): players, and mobs
// that draw attention (the mob itself never). Other objects are not scored.
std::vector<platform::ObjectRef> scored_around(const mob_entity& self, const platform::Vec3& p, double radius) {
    // The lists may be older than the latest removal within a step, so each object must still give
    // a position, and each drawer must still be a mob that draws attention.
    attention_sources& s = sources();
    std::vector<platform::ObjectRef> out;
    auto near = [&](platform::ObjectRef o) {
        auto q = o.get_pos();
        return q && p.distance(*q) <= radius;
    };
    for (platform::ObjectRef o : s.players)
        if (near(o)) out.push_back(o);
    for (platform::ObjectRef o : s.drawers) {
        const mob_entity* m = faunex_mob(o);
        if (m && m != &self && m->draws_attention() && near(o)) out.push_back(o);
    }
    // The players are sorted already, so a new sort is needed only when drawers may have been
    // appended. The order matters: on equal values callback keeps the object that comes first.
    if (!s.drawers.empty())
        std::sort(out.begin(), out.end(), [](platform::ObjectRef a, platform::ObjectRef b) { return a.serial() < b.serial(); });
    return out;
}

// The facing of an object: a player's look, an entity's yaw.
double facing_of(platform::ObjectRef o) { return o.is_player() ? o.get_look_horizontal() : o.get_yaw(); }

}  // namespace

void init_dynamic_data(mob_entity& e, double) { e.dynamic_data->attention = attention_data{}; }

}  // namespace attention

// Keeps the flag and the shared list in agreement, since scored_around asks for both. The search
// makes repeated calls harmless: an object is listed once at most.
void mob_entity::set_draws_attention(bool on) {
    draws_attention_ = on;
    auto& drawers = attention::sources().drawers;
    auto it = std::find(drawers.begin(), drawers.end(), object);
    if (on && it == drawers.end()) drawers.push_back(object);
    if (!on && it != drawers.end()) drawers.erase(it);
}

namespace attention {

// A mob without attention data ignores the call. attention_max is not applied here but when
// callback next scores the object.
void increase_attention_level(mob_entity& e, platform::ObjectRef source, double value) {
    if (!e.dynamic_data || !e.dynamic_data->attention) return;
    entry_of(*e.dynamic_data->attention, source) += value;
}

// One faction of the object with a negative reputation toward the mob is enough. Without the
// faction package nobody counts as an enemy.
bool is_enemy(mob_entity& e, platform::ObjectRef o) {
    if (!faction_package::available()) return false;
    for (const std::string& f : faction_package::factions_of(o))
        if (faction_package::reputation_toward(f, e) < 0) return true;
    return false;
}

void aggression(mob_entity& e, double now) {
    const auto& c = e.data->combat;
    if (!c || !c->starts_attack || fighting::is_fighting(e) || !e.dynamic_data->combat) return;
    const state_definition* current = e.dynamic_data->state ? e.dynamic_data->state->current : nullptr;
    if (current && current->state_mode && *current->state_mode == "combat") return;
    combat_data& cd = *e.dynamic_data->combat;
    // A roll needs more than 1 to have passed since the last: after one at 10, a call at 11 is
    // turned away and one at 11.5 goes on.
    if (!(cd.ts_last_aggression_chance + 1 < now)) return;
    // The time is noted before the roll, so a failed roll also uses up the turn.
    cd.ts_last_aggression_chance = now;
    if (!c->angryness || !(platform::server().random().uniform() < *c->angryness)) return;
    platform::ObjectRef target = fighting::get_target(e);
    if (!target.valid()) return;
    cd.target = target;
    fighting::switch_to_combat_state(e, now, target);
    platform::log(LOGLEVEL_INFO, "FAUNEX: starting attack at player " + fighting::get_target_name(target));
}

std::optional<bool> callback(mob_entity& e, double now, double) {
    if (!e.data->attention) {
        aggression(e, now);
        return std::nullopt;
    }
    if (!e.dynamic_data->attention) return std::nullopt;
    const attention_section& s = *e.data->attention;
    attention_data& a = *e.dynamic_data->attention;
    // Entries of 0.1 or less go; the others fade by 0.1.
    std::erase_if(a.watched_objects, [](const auto& entry) { return !(entry.second > FADE); });
    for (auto& entry : a.watched_objects) entry.second -= FADE;
    auto p = e.object.get_pos();
    if (!p) return std::nullopt;

    double top_value = 0, enemy_value = 0, current = 0;
    platform::ObjectRef top, top_enemy;
    double yaw = e.object.get_yaw();
    for (platform::ObjectRef o : scored_around(e, *p, s.attention_distance.value_or(5))) {
        auto q = o.get_pos();
        if (!q) continue;
        double sum = 0;
        if (s.hear_distance && p->distance(*q) < *s.hear_distance) sum += s.hear_distance_value.value_or(0);
        // Without a direction only the two view scores are skipped; hearing and presence still
        // count.
        if (auto dir = faunex_get_direction(*p, *q)) {
            double b = faunex_calc_yaw(dir->x, dir->z);
            // The view angle is the full width, so half of it lies on each side of the yaw.
            if (s.view_angle && yaw - *s.view_angle / 2 < b && b < yaw + *s.view_angle / 2)
                sum += s.own_view_value.value_or(0);
            if (s.remote_view.value_or(false)) {
                double r = facing_of(o);
                if (b - HALF_PI < r && r < b + HALF_PI) sum += s.remote_view_value.value_or(0);
            }
        }
        sum += s.attention_distance_value.value_or(0);
        double& value = entry_of(a, o);
        value += sum;
        // The cap is written back through the reference. With a maximum of 10, a stored 9 plus 3
        // becomes 10, and later fading starts from there.
        if (s.attention_max && value > *s.attention_max) value = *s.attention_max;
        if (value > top_value) {
            top_value = value;
            top = o;
        }
        // This stays 0 if the present target was not scored in this call, which makes it easy for
        // another object to take its place.
        if (o == a.most_relevant_target) current = value;
        // The faction lookup runs only for a value that would beat the best enemy so far.
        if (value > enemy_value && is_enemy(e, o)) {
            enemy_value = value;
            top_enemy = o;
        }
    }
    // The offset stops the mob from flickering between two objects of similar value: with a
    // current value of 4 and an offset of 0.5, a rival needs more than 4.5.
    if (top_value > current + s.target_switch_offset.value_or(0.5)) {
        a.most_relevant_target = top;
        current = top_value;
    }
    // With factions only an enemy is attacked.
    bool factions = faction_package::available();
    platform::ObjectRef candidate = factions ? top_enemy : top;
    double candidate_value = factions ? enemy_value : top_value;
    if (s.attack_threshold && candidate.valid() && candidate_value > *s.attack_threshold) {
        if (e.data->combat && e.data->combat->starts_attack) {
            a.most_relevant_target = candidate;
            current = candidate_value;
            fighting::set_target(e, candidate);
            // Setting the target can leave the mob without its dynamic data, so this is tested
            // again before anything more is written.
            if (!e.dynamic_data || !e.dynamic_data->attention) return std::nullopt;
        }
    } else if (s.watch_threshold && current > *s.watch_threshold && s.watch_callback) {
        // The value is stored before the callback, so the callback can read the current one.
        a.current_value = current;
        s.watch_callback(e, a.most_relevant_target);
        if (!e.dynamic_data || !e.dynamic_data->attention) return std::nullopt;
    }
    // The data is reached through the mob again, because the reference taken at the top may no
    // longer be valid after the calls above.
    e.dynamic_data->attention->current_value = current;
    return std::nullopt;
}

}  // namespace attention
