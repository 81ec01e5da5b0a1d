// The deer: definitions, kill drops, the flight of a watched deer and the older deer entity.

#include "animal_deer/animal_deer.hpp"

#include <numbers>

#include "faunex/api.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/movement.hpp"
#include "faunex/spawning.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

// Each call takes exactly one draw from the server's generator, so the order of calls in the drop
// functions fixes which draw decides which item. The comparison is strict: with p at 0.25, a draw
// of 0.249 succeeds and 0.25 does not.
bool chance(double p) { return platform::server().random().uniform() < p; }
std::string one(const char* item) { return std::string(item) + " 1"; }

// A deer of an older world: a male deer takes its place, without its saved data.
class old_deer : public platform::EntityScript {
public:
    // The position is read before the object is removed, since the new deer is placed there. An
    // object without a position gets no replacement but is removed all the same. Both parameters,
    // the saved data among them, are ignored.
    void on_activate(std::string_view, double) override {
        if (auto pos = object.get_pos()) spawning::add_replacement(*pos, animal_deer::DEER_M);
        object.remove();
    }
};

// Builds everything the two deer have in common. Name, description, mesh and scale come from the
// caller, which must also set the kill drop, as it is left unset here.
mob_prototype deer(std::string name, std::string description, std::string mesh, double scale) {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = animal_deer::PACKAGE;
    p.generic.description = std::move(description);
    p.generic.base_health = 25;
    p.generic.armor_groups = platform::Groups{{"fleshy", 75}};
    p.generic.groups = {{"not_in_creative_inventory", 1}};
    p.generic.envid = "meadow";
    p.movement = {.pattern = "stop_and_go", .canfly = false, .min_accel = 0.2, .max_accel = 0.4, .min_speed = 0.02,
                  .max_speed = 2};
    p.factions = factions_section{{"animals", "forrest_animals"}};
    p.catching = catching_section{.tool = zivovozivezidaz::LASSO, .consumed = true};
    p.attention = attention_section{.hear_distance = 10,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 15,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attention_max = 25,
                                    .watch_callback = deer_watch_callback};
    // This state is kept in a variable because its graphics are filled in below. It is copied into
    // the state list, so it has to be complete before that list is built.
    state_definition def{.name = "default", .movgen = "none", .typical_state_time = 30, .chance = 0.0,
                         .animation = "stand"};
    graphics_3d_info look;
    look.visual = "mesh";
    look.mesh = std::move(mesh);
    look.textures = {"animal_deer_mesh_m.png"};  // the female too
    // The box does not follow the scale: both deer get the same one, 1.4 wide and 2.05 high,
    // reaching 1.25 below the object's position.
    look.collisionbox = {-0.7, -1.25, -0.7, 0.7, 0.8, 0.7};
    look.visual_size = {scale, scale, scale};
    def.graphics_3d = look;
    def.graphics = graphics_2d_info{.sprite_scale = {4, 4}, .sprite_div = {6, 1}, .visible_height = 2};
    // The chances of sleeping, eating and walking add up to 0.85. "default" and "flee" have 0.0;
    // deer_watch_callback enters "flee" by name, so renaming that state means changing the
    // callback too.
    p.states = {
        def,
        {.name = "sleeping", .movgen = "none", .typical_state_time = 300, .chance = 0.10, .animation = "sleep"},
        {.name = "eating", .movgen = "none", .typical_state_time = 20, .chance = 0.25, .animation = "eating"},
        {.name = "walking", .movgen = "probab_mov_gen", .typical_state_time = 180, .chance = 0.50, .animation = "walk"},
        {.name = "flee", .movgen = "flee_mov_gen", .typical_state_time = 20, .chance = 0.0, .animation = "walk"},
    };
    // The keys must match the animation names used in the states above. "flee" has no entry of its
    // own, because it plays "walk".
    p.animation = {{"walk", {0, 60, 0.225}}, {"stand", {61, 120}}, {"eating", {121, 180}}, {"sleep", {181, 240}}};
    p.spawning.primary_algorithms = {{.algorithm = "forrest_mapgen", .rate = 0.002, .density = 200, .height = 2}};
    p.spawning.secondary_algorithms = {{.algorithm = "forrest", .rate = 0.002, .density = 200, .height = 2}};
    return p;
}

// Takes the function rather than a finished prototype, so the log line is written before the
// prototype is built and registered.
void add(mob_prototype (*prototype)(), const char* name) {
    platform::log_action(std::string("\tadding mob ") + name);
    faunex_add_mob(prototype());
}

void load() {
    platform::log_action("MOD: animal_deer mod loading ... ");
    platform::EntityDef old;
    old.name = animal_deer::OLD_DEER;
    old.factory = [] { return std::make_unique<old_deer>(); };
    // The old name is registered without a log line of its own. Its script creates a DEER_M, so
    // that mob has to be registered by the time an old deer is activated.
    platform::register_entity(std::move(old));
    add(animal_deer::deer_m_prototype, "deer_m");
    add(animal_deer::deer_f_prototype, "deer_f");
    platform::log_action(std::string("MOD: animal_deer mod            version ") + animal_deer::VERSION + " loaded");
}

}  // namespace

// Makes four draws on every call, in the order meat, horns, fur, bone. For example, draws of 0.1,
// 0.5, 0.2 and 0.05 give three venison, no horns, a fur and a bone. The list is never empty, since
// the first draw only chooses between two and three venison.
std::vector<std::string> deer_m_drop() {
    std::vector<std::string> out{chance(0.25) ? "zivovozivezidaz:meat_venison 3" : "zivovozivezidaz:meat_venison 2"};
    if (chance(0.25)) out.push_back(one(zivovozivezidaz::DEER_HORNS));
    if (chance(0.25)) out.push_back(one(zivovozivezidaz::FUR_DEER));
    if (chance(0.1)) out.push_back(one(zivovozivezidaz::BONE));
    return out;
}

// Makes three draws, as there are no horns to decide. The third venison is rarer than for the
// male: a first draw of 0.1 gives two here and three there.
std::vector<std::string> deer_f_drop() {
    std::vector<std::string> out{chance(0.05) ? "zivovozivezidaz:meat_venison 3" : "zivovozivezidaz:meat_venison 2"};
    if (chance(0.25)) out.push_back(one(zivovozivezidaz::FUR_DEER));
    if (chance(0.1)) out.push_back(one(zivovozivezidaz::BONE));
    return out;
}

void deer_watch_callback(mob_entity& entity, platform::ObjectRef target) {
    // Already fleeing, the change only draws a new dwell time.
    mob_state::change_state(entity, mob_state::get_state_by_name(entity, "flee"));
    if (const movement_generator* gen = entity.dynamic_data->current_movement_gen; gen && gen->set_target)
        gen->set_target(entity, target);
}

namespace animal_deer {

mob_prototype deer_m_prototype() {
    mob_prototype p = deer("deer_m", "Deer (m)", "animal_deer_m.b3d", 1);
    p.generic.kill_result_fn = deer_m_drop;
    return p;
}

mob_prototype deer_f_prototype() {
    mob_prototype p = deer("deer_f", "Deer (f)", "animal_deer_f.b3d", 0.9);
    p.generic.kill_result_fn = deer_f_drop;
    return p;
}

const platform::Package& package() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference or its address.
    static const platform::Package pkg{
        .name = PACKAGE,
        .depends = {"faunex", zivovozivezidaz::PACKAGE},
        .optional_depends = {},
        .load = load,
        .needs_enable = false,
    };
    return pkg;
}

}  // namespace animal_deer
