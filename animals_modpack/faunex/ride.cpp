// Riding: mounting and dismounting by punch, steering by the rider's keys and look, and the
// release of a rider who leaves.

#include "faunex/ride.hpp"

#include <cmath>
#include <numbers>

#include "faunex/graphics.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/utils/geometry.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace faunex_ride {

namespace {

// Makes a mob rideable: a punch with the saddle in hand seats the player, and a punch by the rider
// ends the ride. Both go through the ride record in the mob's dynamic data, which init must have
// created, since without it no one can mount. While the record says attached, on_step_callback
// turns the rider's look and keys into the mob's velocity and yaw. Dismounting, a lost rider and a
// leaving player all end in dettache_player, so the record and the attachment are cleared in one
// place.
constexpr double PI = std::numbers::pi;
constexpr double RIDE_GRAVITY = -9.81;
constexpr double LEAVE_SEARCH_RADIUS = 5;
const platform::ItemStack SADDLE_STACK{std::string(SADDLE), 1};

// Null until init has run. The pointer leads into the entity's own dynamic data, so it holds only
// while that data stays in place.
ride_data* record(mob_entity& entity) {
    if (!entity.dynamic_data || !entity.dynamic_data->ride) return nullptr;
    return &*entity.dynamic_data->ride;
}

bool ridden(mob_entity& entity) {
    ride_data* r = record(entity);
    return r && r->is_attached;
}

// A player leaving the game gets off the mob they ride; the saddle is not given back.
void on_leaveplayer(platform::ObjectRef player) {
    auto pos = player.get_pos();
    if (!pos) return;
    std::vector<platform::ObjectRef> around = platform::get_objects_inside_radius(*pos, LEAVE_SEARCH_RADIUS);
    platform::console("FAUNEX: found " + std::to_string(around.size()) + " objects around player");
    for (platform::ObjectRef o : around) {
        mob_entity* mob = faunex_mob(o);
        if (!mob) continue;
        ride_data* r = record(*mob);
        // Other ridden mobs may stand nearby, so the record must name this very player. The search
        // ends at the first match.
        if (!r || !r->is_attached || !(r->player == player)) continue;
        platform::console("FAUNEX: found player to be attached");
        dettache_player(*mob);
        return;
    }
}

// NaN and infinity are refused here, because these speeds go straight into the mob's velocity.
bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

void load() { platform::register_on_leaveplayer(on_leaveplayer); }

bool check_definition(const mob_prototype& definition) {
    if (!definition.ride) return true;
    const ride_section& r = *definition.ride;
    auto refuse = [&](const char* field, const char* wanted) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + definition.full_name() + ": ride " + field + " is not " + wanted +
                                          ", not registering mob");
        return false;
    };
    if (!finite_non_negative(r.walkspeed)) return refuse("walkspeed", "a finite number of 0 or more");
    if (!finite_non_negative(r.sneakspeed)) return refuse("sneakspeed", "a finite number of 0 or more");
    if (!finite_non_negative(r.jumpspeed)) return refuse("jumpspeed", "a finite number of 0 or more");
    const platform::Vec3& o = r.attacheoffset;
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.z))
        return refuse("attacheoffset", "a finite position");
    return true;
}

void init(mob_entity& entity) {
    if (entity.dynamic_data) entity.dynamic_data->ride = ride_data{};
}

bool is_enabled(mob_entity& entity) { return entity.data->ride.has_value(); }

// True means the punch was used up by mounting or dismounting; false leaves it to the caller.
bool on_punch_callback(mob_entity& entity, platform::ObjectRef puncher) {
    platform::console("FAUNEX: ride on punch callback");
    ride_data* r = record(entity);
    if (!r) return false;
    if (r->is_attached) {
        if (!(r->player == puncher)) return false;  // the ordinary hit
        dettache_player(entity);
        if (platform::Inventory* inv = puncher.inventory()) inv->add_item("main", SADDLE_STACK);
        return true;
    }
    if (!puncher.is_player() || puncher.get_wielded_item().name() != SADDLE) return false;
    platform::Inventory* inv = puncher.inventory();
    // The saddle is taken from "main" below, so holding one is not enough: it has to be in that
    // list. This and the next check come before attaching, so a refused mount costs no saddle.
    if (!inv || !inv->contains_item("main", SADDLE_STACK)) return false;
    // A player sitting on something else stays there.
    if (puncher.get_attach_parent().valid()) return false;
    attache_player(entity, puncher);
    inv->remove_item("main", SADDLE_STACK);
    return true;
}

void attache_player(mob_entity& entity, platform::ObjectRef player) {
    ride_data* r = record(entity);
    if (!r) return;
    r->is_attached = true;
    r->player = player;
    entity.step_checked = false;
    // on_step_callback reads this acceleration back as the falling speed of the ridden mob.
    entity.object.set_acceleration({0, RIDE_GRAVITY, 0});
    entity.object.set_velocity({0, RIDE_GRAVITY, 0});
    player.set_attach(entity.object, "", entity.data->ride ? entity.data->ride->attacheoffset : platform::Vec3{0, 0.5, 0},
                      {0, 0, 0});
    if (entity.data->ride && entity.data->ride->texturemod) entity.object.set_texture_mod(*entity.data->ride->texturemod);
}

void dettache_player(mob_entity& entity) {
    ride_data* r = record(entity);
    if (!r) return;
    r->is_attached = false;
    // Only a rider still sitting on this mob is taken off it.
    if (r->player.get_attach_parent() == entity.object) r->player.set_detach();
    // Cleared only now, since the detaching above still needs the reference.
    r->player = {};
    entity.object.set_texture_mod("");
}

// True as long as a rider sits on the mob, even when there are no keys to read; false when it is
// not ridden or the rider has just been released.
bool on_step_callback(mob_entity& entity) {
    if (!ridden(entity)) return false;
    ride_data& r = *record(entity);
    // A rider who is gone or sits elsewhere now is released.
    if (!r.player.valid() || !(r.player.get_attach_parent() == entity.object)) {
        dettache_player(entity);
        return false;
    }
    const ride_section defaults{};
    const ride_section& section = entity.data->ride ? *entity.data->ride : defaults;

    if (!r.player.is_player()) return true;  // no look and no keys to read
    double dir = r.player.get_look_horizontal();
    platform::PlayerControls keys = r.player.get_player_control();
    // The velocity is set anew at each step, so gravity cannot build up in it. The acceleration's
    // number serves as a steady falling speed instead, -9.81 after attache_player.
    platform::Vec3 v{0, entity.object.get_acceleration().y, 0};

    bool moving = false;
    // In the air the jump key changes nothing. On the ground it also counts as moving, so a jump
    // without a direction key carries the mob forward.
    if (keys.jump && entity.is_on_ground()) {
        v.y = section.jumpspeed;
        moving = true;
    }
    if (keys.up) moving = true;
    if (keys.down) {
        dir += PI;
        moving = true;
    }
    if (keys.left) {
        // Left alone turns by a quarter circle. With up it is an eighth, a forward diagonal; with
        // down, PI was already added, so taking off PI / 4 leaves 3/4 PI, the backward diagonal on
        // the same side.
        dir += keys.up ? PI / 4 : keys.down ? -PI / 4 : PI / 2;
        moving = true;
    }
    if (keys.right) {
        // Mirrors the left key. With both pressed the two turns cancel out, but moving stays set
        // and the mob goes on along dir.
        dir += keys.up ? -PI / 4 : keys.down ? PI / 4 : -PI / 2;
        moving = true;
    }
    double speed = keys.sneak ? section.sneakspeed : section.walkspeed;

    if (moving) {
        planar_vector p = faunex_calc_vector_components(dir, speed);
        v.x = p.x;
        v.z = p.z;
        if (section.walk_anim) graphics::set_animation(entity, section.walk_anim);
    } else if (section.walk_anim) {
        if (section.stand_anim) {
            graphics::set_animation(entity, section.stand_anim);
            mob_state::change_state(
                entity, section.state_stand ? mob_state::get_state_by_name(entity, *section.state_stand) : nullptr);
        } else {
            graphics::set_animation(entity, std::string("stand"));
        }
    }
    entity.object.set_velocity(v);
    // Also set while standing, so the mob turns with the rider's look. Walking backward or
    // sideways, it faces the way it goes.
    entity.object.set_yaw(dir);
    return true;
}

}  // namespace faunex_ride
