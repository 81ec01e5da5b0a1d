// Looks and animation of mob types.

#include "faunex/graphics.hpp"

#include <cmath>

#include "faunex/loglevels.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/utils/geometry.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/serialize.hpp"

// Chooses how a mob looks and keeps that picture in step with what it does. looks_mode points
// either at one of three shared strings or at a heap copy it owns, and known() tells the two cases
// apart. graphics_by_statename turns a state's definition into properties for a mesh or a sprite,
// with the default state as fallback, and sets the mode to "2d" or "3d", the same two values that
// set_animation tells apart. update turns a mob towards its most relevant attention target.
const std::string* looks_mode::known(std::string_view text) {
    static const std::string none, flat = "2d", mesh = "3d";
    if (text.empty()) return &none;
    if (text == flat) return &flat;
    if (text == mesh) return &mesh;
    return nullptr;
}

// Deletes only text that known() does not answer with the same pointer, so the shared strings stay
// alive. An owned p_ dangles afterwards, so the caller has to set it at once, as the assignment
// does.
void looks_mode::release() {
    if (p_ != known(*p_)) delete p_;
}

looks_mode& looks_mode::operator=(std::string_view text) {
    const std::string* k = known(text);
    const std::string* next = k ? k : new std::string(text);  // before release: text may be ours
    release();
    p_ = next;
    return *this;
}

namespace graphics {

namespace {
// A quarter turn in radians, which update adds to the yaw of mobs that are not in 3d mode.
constexpr double HALF_PI = 1.5707963267948966;

std::string state_dump(const state_definition& s) {
    platform::Table t;
    t.set("name", s.name);
    if (s.movgen) t.set("movgen", *s.movgen);
    if (s.typical_state_time) t.set("typical_state_time", *s.typical_state_time);
    if (s.animation) t.set("animation", *s.animation);
    if (s.state_mode) t.set("state_mode", *s.state_mode);
    return platform::dump(platform::Value(std::move(t)));
}
}  // namespace

// The two looks fall back separately: a state with a mesh but no sprite takes its sprite from the
// default state. An unknown state name uses the default state, and without that one too the result
// is empty.
std::optional<graphics_info> graphics_by_statename(const mob_prototype& prototype, std::string_view statename) {
    const state_definition* def = mob_state::get_state_by_name(prototype, "default");
    const state_definition* chosen = statename == "default" ? def : mob_state::get_state_by_name(prototype, statename);
    if (!chosen) chosen = def;
    if (!chosen) return std::nullopt;
    std::optional<graphics_3d_info> g3 = chosen->graphics_3d ? chosen->graphics_3d : (def ? def->graphics_3d : std::nullopt);
    std::optional<graphics_2d_info> g2 = chosen->graphics ? chosen->graphics : (def ? def->graphics : std::nullopt);

    // The world setting forces the sprite even where a mesh exists. If there is then no 2d
    // definition, the call fails and does not return to the mesh.
    bool use_2d = !g3 || faunex_world_setting_true("faunex_disable_3d_mode");
    graphics_info info;
    if (use_2d) {
        if (!g2) {
            platform::console("state: " + state_dump(*chosen));
            platform::console("there ain't even 2d graphics available");
            return std::nullopt;
        }
        std::string base = prototype.modname + prototype.name;
        // For modname "zoo_", name "cow" and state "walk" the texture is "zoo_cow__walk.png"; the
        // default state has no suffix.
        if (!statename.empty() && statename != "default") base += "__" + std::string(statename);
        double h = g2->visible_height;
        // The box is one node wide and centred on the origin: a visible height of 2 reaches from
        // -1 to 1.
        info.collisionbox = {-0.5, -0.5 * h, -0.5, 0.5, 0.5 * h, 0.5};
        info.visual = g2->visual.value_or("sprite");
        info.textures = {base + ".png^[makealpha:128,0,0^[makealpha:128,128,0"};
        info.visual_size = {g2->sprite_scale[0], g2->sprite_scale[1], 1};
        info.spritediv = g2->sprite_div;
        info.mode = "2d";
        return info;
    }
    if (g3->visual == "mesh") info.mesh = g3->mesh;
    info.collisionbox = g3->collisionbox;
    info.visual = g3->visual;
    info.visual_size = g3->visual_size;
    info.textures = g3->textures;
    info.mode = "3d";
    return info;
}

void set_animation(mob_entity& entity, const std::optional<std::string>& name) {
    if (!name) return;
    if (entity.mode == "2d") {
        entity.object.set_sprite({0, *name == "burning" ? 1 : 0}, 1, 0, true);
        return;
    }
    if (entity.mode == "3d") {
        auto it = entity.data->animation.find(*name);
        if (it == entity.data->animation.end()) return;
        // Asking for the running animation again does nothing, so callers may repeat the request
        // at will.
        if (entity.dynamic_data && entity.dynamic_data->animation == *name) return;
        platform::Animation a;
        a.start_frame = it->second.start_frame;
        a.end_frame = it->second.end_frame;
        a.basevelocity = it->second.basevelocity;
        entity.object.set_animation(a);
        if (entity.dynamic_data) entity.dynamic_data->animation.hold(it->first);
        return;
    }
    faunex_bug_warning(LOGLEVEL_WARNING,
                       "FAUNEX BUG!!: invalid graphics mode specified " + platform::dump(platform::Value(entity.mode.str())));
}

void init_dynamic_data(mob_entity& entity, double) { entity.dynamic_data->graphics.emplace(); }

// Gives no verdict on any path. The attention value must exceed the threshold: with a threshold of
// 10, a value of exactly 10 does not turn the mob.
std::optional<bool> update(mob_entity& entity, double, double) {
    if (!entity.dynamic_data || !entity.dynamic_data->attention) return std::nullopt;
    const auto& section = entity.data->attention;
    if (!section || !section->watch_threshold) return std::nullopt;
    const attention_data& att = *entity.dynamic_data->attention;
    if (!att.most_relevant_target.valid() || !(att.current_value > *section->watch_threshold)) return std::nullopt;
    auto from = entity.object.get_pos();
    auto to = att.most_relevant_target.get_pos();
    if (!from || !to) return std::nullopt;
    auto d = faunex_get_direction(*from, *to);
    if (!d) return std::nullopt;
    double yaw = faunex_calc_yaw(d->x, d->z);
    if (entity.mode != "3d") yaw += HALF_PI;
    entity.object.set_yaw(yaw);
    return std::nullopt;
}

}  // namespace graphics
