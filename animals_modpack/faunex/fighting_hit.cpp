// The ordinary reaction of a mob to a hit, and its death by damage.

#include <exception>
#include <numbers>

#include "faunex/environment.hpp"
#include "faunex/fighting.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/movement.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/geometry.hpp"
#include "interaction.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace fighting {

namespace {

// Decides what a mob does after a hit. hit() lets the prototype's callback step in first, pushes
// the mob back and then reads its hp: at 0 or below death() hands out the drops, runs the death
// callbacks and removes the mob. A survivor turns aside for its owner, may take the attacker as
// its target, or runs away if it is no fighter. The death callbacks live in one list in the server
// state, filled by register_on_death_callback.
constexpr double PI = std::numbers::pi;
constexpr double PUSH_BACK_NODES = 0.5;

struct death_callbacks {
    std::vector<death_callback> on_death_callbacks;
};

std::vector<death_callback>& callbacks() { return platform::server().state<death_callbacks>().on_death_callbacks; }

// A result function takes precedence over the fixed list and is called anew for each death.
std::vector<std::string> kill_result(const mob_prototype& d) {
    return d.generic.kill_result_fn ? d.generic.kill_result_fn() : d.generic.kill_result;
}

// An exception is logged and the remaining callbacks still run. A callback must not register
// another one, because growing the vector would invalidate this loop.
void run_death_callbacks(const mob_entity& e, const platform::Vec3& basepos, platform::ObjectRef killer) {
    for (const death_callback& cb : callbacks()) {
        try {
            cb(e.name, basepos, killer);
        } catch (const std::exception& ex) {
            platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: death callback failed: ") + ex.what());
        }
    }
}

void death(mob_entity& e, platform::ObjectRef killer, const platform::Vec3& pos) {
    interaction::lifebar_del(e);
    std::vector<std::string> result = kill_result(*e.data);
    if (const auto& on_kill = e.data->generic.on_kill_callback) {
        std::optional<bool> handled = on_kill(e, killer);
        // Only an explicit false goes on to drops and removal. True and an empty result both stop
        // here, with the mob not yet removed by this function.
        if (!(handled && !*handled)) return;  // the callback took over the death
    }
    interaction::play_event(e, &sound_section::die, pos);
    if (killer.is_player()) {
        platform::Inventory* inv = killer.inventory();
        for (const std::string& item : result) {
            platform::ItemStack s(item);
            // A player gets an item only if the whole stack fits into "main".
            if (!s.empty() && inv && inv->room_for_item("main", s)) inv->add_item("main", s);
        }
    } else {
        for (const std::string& item : result)
            if (platform::ItemStack s(item); !s.empty()) platform::add_item(pos, s);
    }
    // Runs before the removal because the callbacks are given the mob's name and base position.
    run_death_callbacks(e, e.getbasepos(), killer);
    spawning::remove(e, "killed");
}

// Prefers the "flee" state, whose generator gets the enemy as its target. Otherwise the mob walks
// and is accelerated directly along dir, which points from the attacker to the mob; without a
// direction only the state changes.
void run_away_along(mob_entity& e, const std::optional<platform::Vec3>& dir, platform::ObjectRef enemy) {
    if (const state_definition* flee = mob_state::get_state_by_name(e, "flee")) {
        mob_state::change_state(e, flee);
        if (e.removed || !e.dynamic_data) return;
        const movement_generator* gen = e.dynamic_data->current_movement_gen;
        if (gen && gen->set_target) gen->set_target(e, movement_target{enemy});
        return;
    }
    // Both values are read before the state change, so the vertical motion from before it can be
    // kept.
    platform::Vec3 a = e.object.get_acceleration();
    platform::Vec3 u = e.object.get_velocity();
    mob_state::change_state(e, mob_state::get_state_by_name(e, "walking"));
    if (e.removed || !dir) return;
    // Twice the normal limit: a max_accel of 1.5 gives 3. The old horizontal velocity is zeroed
    // below, so the mob does not first drift on in its former direction.
    planar_vector v = faunex_calc_vector_components(faunex_calc_yaw(dir->x, dir->z), 2 * e.data->movement.max_accel);
    e.object.set_velocity({0, u.y, 0});
    e.object.set_acceleration({v.x, a.y, v.z});
}

}  // namespace

// Refuses an empty callback, so the loop over the list need not test for one.
bool register_on_death_callback(death_callback callback) {
    if (!callback) return false;
    callbacks().push_back(std::move(callback));
    return true;
}

// Moves the mob half a node along dir, so a base at x 10 pushed along x goes to 10.5. The room is
// tested at base height, but the move keeps the object's own height.
void push_back(mob_entity& e, const platform::Vec3& dir) {
    auto p = e.object.get_pos();
    if (!p) return;
    platform::Vec3 b = e.getbasepos();
    planar_vector d = faunex_calc_vector_components(faunex_calc_yaw(dir.x, dir.z), PUSH_BACK_NODES);
    platform::Vec3 check{b.x + d.x, b.y, b.z + d.z};
    platform::Vec3 to{b.x + d.x, p->y, b.z + d.z};
    if (environment::possible_pos(e, check) && faunex_line_of_sight(*p, to)) e.object.move_to(to, true);
}

void run_away(mob_entity& e, const platform::Vec3& dir, platform::ObjectRef enemy) { run_away_along(e, dir, enemy); }

// Reads the hp but never lowers it. Needs both the prototype and dynamic_data.
void hit(mob_entity& e, platform::ObjectRef attacker) {
    const mob_prototype& d = *e.data;
    if (d.generic.on_hit_callback && d.generic.on_hit_callback(e, attacker)) return;
    auto p = e.object.get_pos();
    // The callback above may have removed the mob even though it returned false.
    if (!p || e.removed) return;
    platform::Vec3 base = e.getbasepos();
    auto from = attacker.get_pos();
    // Coincident positions give no direction: no push and no turn.
    std::optional<platform::Vec3> dir = from ? faunex_get_direction(*from, base) : std::nullopt;
    interaction::play_event(e, &sound_section::hit, p);
    if (dir) push_back(e, *dir);
    interaction::lifebar_update(e);
    if (e.object.get_hp() <= 0) {
        // The position was taken before the push, so dropped items land where the mob was hit.
        death(e, attacker, *p);
        return;
    }
    const auto& owner = e.dynamic_data->spawning ? e.dynamic_data->spawning->spawner : std::nullopt;
    if (owner && attacker.is_player() && attacker.player_name() == *owner) {
        const state_definition* current = e.dynamic_data->state ? e.dynamic_data->state->current : nullptr;
        // The owner's hit leads to neither fight nor flight, just an eighth of a turn, and not
        // even that in the state named "combat".
        if (!current || current->name != "combat") e.object.set_yaw(e.object.get_yaw() + PI / 4);
        return;
    }
    const auto& c = d.combat;
    // A positive angryness is enough to fight back, even when can_fight is unset.
    bool angry = c && c->angryness && *c->angryness > 0;
    if (c && (c->can_fight.value_or(false) || angry)) {
        if (dir) {
            double yaw = faunex_calc_yaw(dir->x, dir->z);
            e.object.set_yaw(e.mode == "2d" ? yaw - PI : yaw);
        }
        // can_fight without an angryness always fights back.
        double chance = c->angryness ? *c->angryness : 1.0;
        // With an angryness of 0.3 a draw of 0.2 starts the fight. A draw of 0.5 leaves the mob
        // standing, because the return below also skips running away.
        if (platform::server().random().uniform() < chance) set_target(e, attacker);
        return;
    }
    run_away_along(e, dir, attacker);
}

}  // namespace fighting
