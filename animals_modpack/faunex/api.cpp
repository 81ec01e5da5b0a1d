// Mob type registration and the framework's public calls.

#include "faunex/api.hpp"

#include "faunex/environment.hpp"
#include "faunex/fighting.hpp"
#include "faunex/graphics.hpp"
#include "faunex/hooks.hpp"
#include "faunex/hunger.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/mgen_probab.hpp"
#include "faunex/mob_inventory.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/random_drop.hpp"
#include "faunex/movement.hpp"
#include "faunex/ride.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace {

// Stands for a stored mob of the old "__default" type and turns it into the current type.
class compatibility_entity : public platform::EntityScript {
public:
    explicit compatibility_entity(std::string replacement) : replacement_name(std::move(replacement)) {}
    void on_activate(std::string_view staticdata, double) override {
        if (auto pos = object.get_pos()) {
            platform::ObjectRef obj = spawning::add_replacement(*pos, replacement_name);
            if (mob_entity* m = faunex_mob(obj); m && m->dynamic_data) {
                m->dynamic_data->initialized = false;
                m->step_checked = false;
                m->dynamic_data->last_static_data = std::string(staticdata);
            }
        }
        object.remove();
    }
    std::string replacement_name;
};

// A disabled mob type: its stored mobs vanish or stand still, and keep their save strings.
class blacklist_placeholder : public platform::EntityScript {
public:
    explicit blacklist_placeholder(bool remove_stored) : remove_stored_(remove_stored) {}
    void on_activate(std::string_view staticdata, double) override {
        // The string is stored before the decision to remove, so get_staticdata answers with the
        // mob's own data in both cases.
        kept_ = std::string(staticdata);
        if (remove_stored_) {
            object.remove();
            return;
        }
        // Both values are cleared: with only the acceleration gone, the object would keep drifting
        // at its last speed.
        object.set_acceleration({0, 0, 0});
        object.set_velocity({0, 0, 0});
    }
    // Handing back the string unchanged means a mob that stood still as a placeholder still has
    // its full data if its type is enabled again.
    std::string get_staticdata() override { return kept_; }

private:
    bool remove_stored_;
    std::string kept_;
};

// Spawns a mob for the item and reports through result: it stays empty when nothing was placed,
// and holds the stack less one item when a mob was created.
void place_mob(const std::string& full_name, std::optional<platform::ItemStack>& result, platform::ItemStack stack,
               platform::ObjectRef placer, const platform::PointedThing& pt) {
    // Clearing comes first, so each early return below reports that nothing was placed.
    result.reset();
    if (!pt.is_node()) return;
    auto known = faunex_rtd().registred_mob_data.find(full_name);
    if (known == faunex_rtd().registred_mob_data.end()) return;
    // This is a reference into the registry entry, not a second owner, so the entry has to stay in
    // place while the function runs.
    const std::shared_ptr<const mob_prototype>& proto = known->second;
    std::string who = placer.is_player() ? placer.player_name() : std::string();
    // The node tested is the one the mob will stand in, not the one that was clicked. A placer
    // that is not a player is checked under an empty name.
    if (platform::is_protected(pt.above, who)) {
        platform::record_protection_violation(pt.above, who);
        return;
    }
    platform::EntityScript* e = spawning::spawn_and_check(full_name, pt.above.to_vec(), "item_spawner");
    // A refused spawn returns with result still empty, so no item is taken.
    if (!e) return;
    if (auto* m = dynamic_cast<mob_entity*>(e); m && m->dynamic_data) {
        // Placement has two paths. If the spawning data exists already, the owner is entered and
        // the handler runs at once. Otherwise the same facts go into a delayed_placement_record,
        // to be applied when the mob has that data.
        if (m->dynamic_data->spawning) {
            m->dynamic_data->spawning->player_spawned = true;
            if (placer.is_player()) {
                platform::log(LOGLEVEL_INFO, "FAUNEX: mob placed by " + who);
                m->dynamic_data->spawning->spawner = who;
                // The owner is known only now: the entries that ask for one are chosen again.
                faunex::init_on_rightclick_callbacks(*m, faunex_get_current_time());
            }
            // The handler runs after the owner and the right-click entries are set, so it sees a
            // mob that already belongs to the placer.
            if (proto->generic.custom_on_place_handler) proto->generic.custom_on_place_handler(*m, placer, pt);
        } else {
            delayed_placement_record rec;
            if (placer.is_player()) rec.spawner = who;
            rec.placer = placer;
            rec.pointed_thing = pt;
            // The handler is copied into the record, so the delayed path does not depend on the
            // proto reference, which ends with this call.
            rec.callback = proto->generic.custom_on_place_handler;
            m->dynamic_data->delayed_placement = std::move(rec);
        }
    }
    // One item is taken from the local copy of the stack; the caller learns of it only through
    // result.
    stack.take(1);
    result = stack;
}

}  // namespace

namespace faunex {

// Builds the engine's entity definition from the looks and the mob definition. The environment
// must be registered before this call. Its record is held as a plain pointer by the factory, so it
// has to outlive every mob the factory makes.
void register_entity(const std::string& entity_name, const graphics_info& looks,
                     const std::shared_ptr<const mob_prototype>& proto) {
    const environment_record* env = environment::get(proto->generic.envid);
    platform::check(env != nullptr, "environment " + proto->generic.envid + " is registered");
    platform::console("FAUNEX: registering new entity: \"" + entity_name + "\"");
    platform::EntityDef def;
    def.name = entity_name;
    auto& p = def.initial_properties;
    p.collisionbox = looks.collisionbox;
    p.selectionbox = looks.collisionbox;
    p.visual = looks.visual;
    p.textures = looks.textures;
    p.visual_size = looks.visual_size;
    p.spritediv = looks.spritediv;
    p.initial_sprite_basepos = {0, 0};
    if (looks.mesh) p.mesh = *looks.mesh;
    p.physical = true;
    p.makes_footstep_sound = true;
    // Flat looks are turned by 90 degrees against the direction of movement; other modes are not
    // turned.
    p.automatic_face_movement_dir = looks.mode == "2d" ? 90.0 : 0.0;
    p.hp_max = proto->generic.base_health;
    p.groups = proto->generic.groups;
    p.stepheight = proto->generic.stepheight.value_or(0);
    // Mode and box are copied because the factory runs long after this call, when the caller's
    // looks object is gone. The shared pointer proto lets all mobs of the type use one constant
    // definition.
    std::string mode = looks.mode;
    auto box = looks.collisionbox;
    def.factory = [proto, env, mode, box] { return std::make_unique<mob_entity>(proto, env, mode, box); };
    platform::register_entity(std::move(def));
}

// The item bears the same full name as the entity, which is how place_mob finds the type from it.
// With modname "a" and name "b" the item is "a:b" and its image "a_b_item.png".
void register_mob_item(const std::string& name, const std::string& modname, const std::optional<std::string>& description) {
    std::string full = modname + ":" + name;
    platform::ItemDef item;
    item.name = ":" + full;
    item.description = description.value_or("");
    item.inventory_image = modname + "_" + name + "_item.png";
    item.on_place = [full](platform::ItemStack stack, platform::ObjectRef placer,
                           const platform::PointedThing& pt) -> std::optional<platform::ItemStack> {
        std::optional<platform::ItemStack> result;
        place_mob(full, result, std::move(stack), placer, pt);
        return result;
    };
    platform::register_craftitem(std::move(item));
}

// Called for a name that is already in registred_mob. If no entity has that name, the type is
// disabled and gets a placeholder for its stored mobs. If one exists, the call is a duplicate, and
// the first registration stays untouched.
void blacklisthandling(const mob_prototype& definition) {
    std::string full = definition.full_name();
    bool second = platform::registered_entity(full) != nullptr;
    // The setting is read once, at registration, and fixed in the factory; a later change does not
    // reach placeholders of this run.
    bool remove_stored = faunex_world_setting_true("faunex_delete_disabled_mobs");
    if (!second) {
        platform::EntityDef def;
        // The name is registered with a leading colon but looked up without it, as the
        // registered_entity call above does.
        def.name = ":" + full;
        def.initial_properties.static_save = true;
        def.factory = [remove_stored] { return std::make_unique<blacklist_placeholder>(remove_stored); };
        platform::register_entity(std::move(def));
        platform::log(LOGLEVEL_INFO, "FAUNEX: " + full + " was blacklisted");
    } else {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + full + " already known not registering mob with same name!");
    }
}

}  // namespace faunex

// Registers a type in stages: checks on the definition, preparation of states and looks, then
// entity, compatibility entity, item and spawning. Returns true only if the type ends up in the
// registry; a disabled or duplicate name gives false.
bool faunex_add_mob(mob_prototype definition) {
    if (definition.name.empty() || definition.modname.empty()) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: name and modname are mandatory for ALL mobs!");
        return false;
    }
    std::string full = definition.full_name();
    // A successful call adds the name to this list at its end, so a second call with the same name
    // is caught here.
    if (faunex_contains(faunex_rtd().registred_mob, full)) {
        faunex::blacklisthandling(definition);
        return false;
    }
    // Definition errors refuse the type before anything is registered.
    if (!spawning::check_definition(definition) || !faunex::check_drop_and_sound(definition) ||
        !mob_state::check_hunger(definition) || !faunex_ride::check_definition(definition) ||
        !faunex::check_interaction_sections(definition) || !mob_inventory::check_definition(definition))
        return false;
    // register_entity insists on a registered environment, so a missing one is turned into a log
    // line and a refusal here.
    if (!environment::get(definition.generic.envid)) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + full + ": environment \"" + definition.generic.envid +
                                          "\" is not registered, not registering mob");
        return false;
    }
    // The loop below falls back on this state, so its presence is settled first.
    const state_definition* default_state = mob_state::get_state_by_name(definition, "default");
    if (!default_state) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + full + " has no state \"default\", not registering mob");
        return false;
    }
    // A state without a movement generator is checked with that of "default". If "default" names
    // "m" and "walking" names none, "walking" is tested with "m". One unknown generator refuses
    // the whole type.
    for (const state_definition& st : definition.states) {
        std::string movgen = st.movgen ? *st.movgen : default_state->movgen.value_or("");
        if (!movement_generator_registered(movgen)) {
            platform::log(LOGLEVEL_ERROR, "FAUNEX: " + full + ": state \"" + st.name + "\" names the movement generator \"" +
                                              movgen + "\", which is not registered; not registering mob");
            return false;
        }
    }

    if (definition.random_drop) random_drop::register_drop(*definition.random_drop);
    platform::log(LOGLEVEL_INFO, "FAUNEX: adding: " + definition.name);
    mob_state::prepare_states(definition);
    // The value is filled in while the definition can still be changed; after this the stored
    // prototype always has a step height.
    if (!definition.generic.stepheight) definition.generic.stepheight = 0;

    auto looks = graphics::graphics_by_statename(definition, "default");
    if (!looks && definition.states.size() > 0) {
        // No 2D look while 2D is chosen: the 3D look keeps the type registered.
        if (const state_definition* d = mob_state::get_state_by_name(definition, "default"); d && d->graphics_3d) {
            platform::log(LOGLEVEL_WARNING, "FAUNEX: " + full + " has no 2d graphics, using its 3d graphics");
            graphics_info g;
            g.collisionbox = d->graphics_3d->collisionbox;
            g.visual = d->graphics_3d->visual;
            g.textures = d->graphics_3d->textures;
            g.visual_size = d->graphics_3d->visual_size;
            // Only the "mesh" visual carries a mesh over. For other visuals it stays unset, and
            // register_entity then leaves the mesh property alone.
            if (d->graphics_3d->visual == "mesh") g.mesh = d->graphics_3d->mesh;
            g.mode = "3d";
            looks = g;
        }
    }
    if (!looks) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + full + " has no graphics at all, not registering mob");
        return false;
    }
    // The definition is moved from here, so later lines must read proto. From now on it is
    // constant and shared by the factory, the registry and the mobs.
    auto proto = std::make_shared<const mob_prototype>(std::move(definition));
    faunex::register_entity(":" + full, *looks, proto);

    platform::log(LOGLEVEL_INFO, "FAUNEX: registering compatibility entity: >:" + full + "__default<");
    platform::EntityDef compat;
    // A stored mob named "a:b__default" is met by this entity, which replaces it with an "a:b".
    compat.name = ":" + full + "__default";
    compat.factory = [full] { return std::make_unique<compatibility_entity>(full); };
    platform::register_entity(std::move(compat));

    faunex::register_mob_item(proto->name, proto->modname, proto->generic.description);
    // A missing or unknown pattern is only logged; the type is registered all the same.
    if (!proto->movement.pattern || !faunex_rtd().movement_patterns.count(*proto->movement.pattern))
        platform::log(LOGLEVEL_WARNING, "FAUNEX: no movement pattern specified!");
    spawning::register_mob(*proto);
    // The faction hook is optional and is called only when one has been set.
    if (auto& setup = faunex_rtd().factions_setupmob) setup(*proto);
    // The registry is written last, after all registrations. place_mob refuses a type that is not
    // in registred_mob_data.
    faunex_rtd().registred_mob.push_back(full);
    faunex_rtd().registred_mob_data[full] = proto;
    return true;
}

// The result is dropped, so callers that need to know about a refusal have to use faunex_add_mob.
void animals_add_animal(mob_prototype definition) { faunex_add_mob(std::move(definition)); }

std::string faunex_get_version() { return faunex_version; }

bool faunex_is_known_mob(std::string_view name) { return faunex_contains(faunex_rtd().registred_mob, name); }

// The caller gets a copy: changing it does not affect the registered type. An unknown name gives
// an empty result.
std::optional<mob_prototype> faunex_get_mob_definition(std::string_view name) {
    auto& data = faunex_rtd().registred_mob_data;
    auto it = data.find(std::string(name));
    if (it == data.end()) return std::nullopt;
    return *it->second;
}

bool faunex_register_on_death_callback(death_callback callback) {
    return fighting::register_on_death_callback(std::move(callback));
}

bool faunex_register_environment(std::string id, environment_record record) {
    return environment::register_env(id, std::move(record));
}

bool faunex_probab_movgen_register_pattern(movement_pattern pattern) {
    return movement_gen::register_pattern(std::move(pattern));
}
