// Projectiles of distance attacks (fireball, plasma ball, arrow), area and node damage.

#include "faunex/weapons.hpp"

#include <algorithm>
#include <cmath>

#include "base/base.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "fire/fire.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"
#include "projectiles/projectiles.hpp"

namespace {

// The platform's dropped-item entities, which arrows fly past.
constexpr const char* ITEM_ENTITY = "__builtin:item";

// Reduces damage to one number: groups of 2 and 5 give 5, not 7. Negative amounts and an empty
// group map give 0, so area damage never heals.
double largest(const damage_amount& damage) {
    if (const double* n = std::get_if<double>(&damage)) return std::max(0.0, *n);
    double most = 0;
    for (auto& [group, value] : std::get<std::map<std::string, double>>(damage)) most = std::max(most, value);
    return most;
}

bool is_air(const platform::Vec3& p) { return platform::get_node(p).name == "air"; }

// Asks in the name of the actor, the player who spawned the owning mob, or an empty name when
// there is none.
bool may_change(const platform::Vec3& p, std::string_view actor) {
    return !platform::is_protected(platform::node_pos(p), actor);
}

// Any object within radius but the projectile's own kind (itself included) and its owner.
bool hits_something(const projectile_entity& self, std::string_view kind, const platform::Vec3& pos, double radius) {
    // Skipping the whole kind lets projectiles of a volley pass each other. Dropped items are not
    // skipped, so they set off a ball, unlike an arrow.
    for (platform::ObjectRef o : platform::get_objects_inside_radius(pos, radius)) {
        if (o == self.owner || o.entity_name() == kind) continue;
        return true;
    }
    return false;
}

// A created of -1 means that no start was noted, and such a projectile does not expire. Otherwise
// one created at 100 with a lifetime of 10 is over once the time is past 110.
bool lifetime_over(double created, double lifetime) {
    return created != -1 && created + lifetime < faunex_get_current_time();
}

// Common ground of the three projectiles. They are not physical and their boxes have no size, so
// the on_step methods have to find hits themselves by looking at nearby objects and the node at
// their position.
platform::EntityDef projectile_def(const char* name, std::function<std::unique_ptr<platform::EntityScript>()> factory) {
    platform::EntityDef def;
    def.name = name;
    def.initial_properties.physical = false;
    def.initial_properties.collisionbox = {0, 0, 0, 0, 0, 0};
    def.initial_properties.selectionbox = {0, 0, 0, 0, 0, 0};
    def.factory = std::move(factory);
    return def;
}

}  // namespace

// Any missing link, from an owner that is no mob to a mob without spawning data or spawner, gives
// an empty name.
std::string faunex_owner_name(platform::ObjectRef mob) {
    const mob_entity* m = faunex_mob(mob);
    if (!m || !m->dynamic_data || !m->dynamic_data->spawning) return {};
    return m->dynamic_data->spawning->spawner.value_or("");
}

// Takes the same amount from every object in range but the immune one, with no falloff by
// distance. Mobs are gathered first and removed in a second pass, after the health of all objects
// has been lowered.
void faunex_do_area_damage(const platform::Vec3& pos, platform::ObjectRef immune, const damage_amount& damage,
                           double range) {
    double amount = largest(damage);
    std::vector<mob_entity*> hurt;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(pos, range)) {
        if (o == immune) continue;
        o.set_hp(o.get_hp() - amount);
        if (mob_entity* m = faunex_mob(o)) hurt.push_back(m);
    }
    // No hit handling: a mob at 0 just ends, without a kill result.
    for (mob_entity* m : hurt)
        if (!m->removed && m->object.get_hp() <= 0) spawning::remove(*m, "killed");
}

// Covers a cube, not a sphere: range 2 runs from -2 to 2 on each axis, 125 positions. A range of
// 1.5 gives offsets -1.5, -0.5, 0.5 and 1.5.
void faunex_do_node_damage(const platform::Vec3& pos, const std::vector<std::string>& immune, double range,
                           double chance, std::string_view actor) {
    platform::Random& rnd = platform::server().random();
    for (double dx = -range; dx <= range; dx += 1)
        for (double dy = -range; dy <= range; dy += 1)
            for (double dz = -range; dz <= range; dz += 1) {
                // Drawn before the node is looked up, so positions that lose the draw cost no
                // lookup. A chance of 0.25 takes about a quarter of them.
                if (!(rnd.uniform() < chance)) continue;
                platform::Vec3 p = pos + platform::Vec3{dx, dy, dz};
                std::string name = platform::get_node(p).name;
                if (faunex_contains(immune, name) || !may_change(p, actor)) continue;
                platform::remove_node(platform::node_pos(p));
            }
}

// Fireball -------------------------------------------------------------------------------

FAUNEX_FIREBALL_ENTITY::FAUNEX_FIREBALL_ENTITY() {
    velocity = 3;
    gravity = -0.01;
}

// The lifetime counts from the activation; saved data is not used.
void FAUNEX_FIREBALL_ENTITY::on_activate(std::string_view, double) { created = faunex_get_current_time(); }

// Lights the air above solid or other non-air nodes. Range is the edge of the cube here, not its
// half: 4 gives offsets from -2 to 2.
void FAUNEX_FIREBALL_ENTITY::surfacefire(const platform::Vec3& pos, double range, std::string_view actor) {
    // Without fire nothing is lit, but on_step still removes the ball.
    if (!faunex_rtd().fire_enabled) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: A fireball without fire mod?\?!? You're kidding!!");
        return;
    }
    for (double dx = -range / 2; dx <= range / 2; dx += 1)
        for (double dy = -range / 2; dy <= range / 2; dy += 1)
            for (double dz = -range / 2; dz <= range / 2; dz += 1) {
                platform::Vec3 p = pos + platform::Vec3{dx, dy, dz};
                std::string name = platform::get_node(p).name;
                // The y loop runs upwards and meets the flames it has just set. Were they not
                // skipped, each would carry the next and a column of fire would grow. "ignore"
                // stands for nodes that are not loaded.
                if (name == "air" || name == fire::BASIC_FLAME || name == "ignore") continue;
                platform::Vec3 above = p + platform::Vec3{0, 1, 0};
                if (is_air(above) && may_change(above, actor))
                    platform::set_node(above, platform::Node{fire::BASIC_FLAME, 0, 0});
            }
}

// An object nearby comes first, with damage and fire; then a node, with fire only; then the
// lifetime, which ends the ball without effect. Each of the first two returns after removing the
// object.
void FAUNEX_FIREBALL_ENTITY::on_step(double) {
    auto p = object.get_pos();
    if (!p) return;
    std::string actor = faunex_owner_name(owner);
    if (hits_something(*this, FAUNEX_FIREBALL_NAME, *p, 1)) {
        // The two circles overlap: with a damage_range of 8, objects within 2 nodes lose both
        // amounts and those between 2 and 4 only damage_inner.
        faunex_do_area_damage(*p, owner, damage_outer, damage_range / 4);
        faunex_do_area_damage(*p, owner, damage_inner, damage_range / 2);
        surfacefire(*p, damage_range, actor);
        object.remove();
        return;
    }
    if (!is_air(*p)) {
        surfacefire(*p, damage_range, actor);
        object.remove();
        return;
    }
    if (lifetime_over(created, lifetime)) object.remove();
}

// Plasma ball ----------------------------------------------------------------------------

FAUNEX_PLASMABALL_ENTITY::FAUNEX_PLASMABALL_ENTITY() {
    velocity = 4;
    gravity = -0.001;
}

void FAUNEX_PLASMABALL_ENTITY::on_activate(std::string_view, double) { created = faunex_get_current_time(); }

// Hurts what it passes in every step, and bursts on an object within 1 node or on any node but
// air.
void FAUNEX_PLASMABALL_ENTITY::on_step(double) {
    auto p = object.get_pos();
    if (!p) return;
    // Has to come before the damage below, which can remove a mob; a mob killed in passing would
    // then no longer count as a hit.
    bool hit = hits_something(*this, FAUNEX_PLASMABALL_NAME, *p, 1);
    faunex_do_area_damage(*p, owner, damage_pass, 2);
    if (hit) {
        // Both calls use the same damage, so objects within a quarter of damage_range lose it
        // twice.
        faunex_do_area_damage(*p, owner, damage, damage_range / 4);
        faunex_do_area_damage(*p, owner, damage, damage_range / 2);
    }
    if (hit || !is_air(*p)) {
        std::string actor = faunex_owner_name(owner);
        platform::Random& rnd = platform::server().random();
        // Each of the 27 nodes around the ball has an even chance of going. Stone, cobble and
        // protected nodes stay.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    if (!(rnd.uniform() < 0.5)) continue;
                    platform::Vec3 q = *p + platform::Vec3{double(dx), double(dy), double(dz)};
                    std::string name = platform::get_node(q).name;
                    if (name == base::STONE || name == base::COBBLE || !may_change(q, actor)) continue;
                    platform::remove_node(platform::node_pos(q));
                }
        object.remove();
        return;
    }
    if (lifetime_over(created, lifetime)) object.remove();
}

// Arrow ----------------------------------------------------------------------------------

FAUNEX_ARROW_ENTITY::FAUNEX_ARROW_ENTITY() {
    velocity = 6;
    gravity = 9.81;
}

// Punches objects in its way, unlike the balls, which lower health directly, so the victims' hit
// handling runs.
void FAUNEX_ARROW_ENTITY::on_step(double dtime) {
    timer += dtime;
    auto p = object.get_pos();
    if (!p) return;
    bool hit = false;
    // No punches right after the shot. With steps of 0.1 seconds the third step is the first that
    // can hit.
    if (timer > 0.2) {
        platform::ToolCapabilities caps;
        caps.full_punch_interval = 1.0;
        caps.damage_groups = damage_groups;
        for (platform::ObjectRef o : platform::get_objects_inside_radius(*p, 2)) {
            if (o == owner || o == object) continue;
            std::string type = o.entity_name();
            if (type == FAUNEX_ARROW_NAME || type == ITEM_ENTITY) continue;
            o.punch(object, 1.0, caps);
            hit = true;  // every object found in this step is punched, then the arrow goes
        }
    }
    // lastpos is empty in the first step, so an arrow that starts inside a node is not ended at
    // once. The item is dropped at the position of the step before, not inside the node that was
    // struck. Without a registered item the arrow just ends.
    if (lastpos && !is_air(*p)) {
        if (platform::registered_item(FAUNEX_ARROW_ITEM)) platform::add_item(*lastpos, platform::ItemStack(FAUNEX_ARROW_ITEM));
        object.remove();
    }
    lastpos = *p;
    if (hit) object.remove();
}

// Registration ---------------------------------------------------------------------------

void faunex_init_weapons() {
    // The names registered here are the ones on_step compares with to skip its own kind.
    platform::EntityDef fireball = projectile_def(FAUNEX_FIREBALL_NAME, [] { return std::make_unique<FAUNEX_FIREBALL_ENTITY>(); });
    fireball.initial_properties.visual = "sprite";
    fireball.initial_properties.textures = {"animals_fireball.png"};
    platform::register_entity(std::move(fireball));

    platform::EntityDef plasma = projectile_def(FAUNEX_PLASMABALL_NAME, [] { return std::make_unique<FAUNEX_PLASMABALL_ENTITY>(); });
    plasma.initial_properties.visual = "sprite";
    plasma.initial_properties.textures = {"animals_plasmaball.png"};
    platform::register_entity(std::move(plasma));

    platform::EntityDef arrow = projectile_def(FAUNEX_ARROW_NAME, [] { return std::make_unique<FAUNEX_ARROW_ENTITY>(); });
    arrow.initial_properties.visual = "wielditem";
    // The texture is a node name: the arrow is drawn as the box node that load_weapons registers.
    arrow.initial_properties.textures = {FAUNEX_ARROW_BOX};
    arrow.initial_properties.visual_size = {0.1, 0.1, 0.1};
    platform::register_entity(std::move(arrow));
}

namespace faunex {

// Registers the node that gives the arrow its shape and, where possible, the item it leaves
// behind.
void load_weapons() {
    platform::NodeDef box;
    box.name = FAUNEX_ARROW_BOX;
    box.type = platform::ItemType::node;
    box.drawtype = "nodebox";
    box.paramtype = "light";
    box.tiles = {"faunex_arrow.png",       "faunex_arrow.png",   "faunex_arrow_back.png",
                 "faunex_arrow_front.png", "faunex_arrow_2.png", "faunex_arrow.png"};
    box.groups = {{"not_in_creative_inventory", 1}};
    // Shaft, two heads and eight feathers, in seventeenths of a node.
    const std::array<platform::Box, 11> boxes{{{-6.5, -1.5, -1.5, 6.5, 1.5, 1.5},
                                               {-4.5, 2.5, 2.5, -3.5, -2.5, -2.5},
                                               {-8.5, 0.5, 0.5, -6.5, -0.5, -0.5},
                                               {6.5, 1.5, 1.5, 7.5, 2.5, 2.5},
                                               {7.5, -2.5, 2.5, 6.5, -1.5, 1.5},
                                               {7.5, 2.5, -2.5, 6.5, 1.5, -1.5},
                                               {6.5, -1.5, -1.5, 7.5, -2.5, -2.5},
                                               {7.5, 2.5, 2.5, 8.5, 3.5, 3.5},
                                               {8.5, -3.5, 3.5, 7.5, -2.5, 2.5},
                                               {8.5, 3.5, -3.5, 7.5, 2.5, -2.5},
                                               {7.5, -2.5, -2.5, 8.5, -3.5, -3.5}}};
    for (platform::Box b : boxes) {
        // Turns seventeenths into node units, on a copy because the table is constant. The ends at
        // -8.5 and 8.5 become -0.5 and 0.5, so the arrow is exactly one node long.
        for (double& v : b) v /= 17;
        box.node_box.push_back(b);
    }
    platform::register_node(std::move(box));

    // The alias is made only when the package is loaded, since otherwise it would point to an item
    // that this package does not provide.
    if (faunex_contains(platform::loaded_packages(), projectiles::PACKAGE)) {
        platform::console("FAUNEX: projectile mod found, landed arrows give its arrows");
        platform::register_alias(FAUNEX_ARROW_ITEM, projectiles::ARROW);
    }
}

}  // namespace faunex
