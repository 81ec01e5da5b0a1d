// The health bar: its entity type, attaching it above a mob, its picture, and its life.

#include "faunex/lifebar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "faunex/loglevels.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace faunex_lifebar {

namespace {

constexpr double MAX_LIFETIME_S = 5;
constexpr double UNATTACHED_LIFETIME_S = 1;
constexpr int STEPS = 32;

// A bar knows nothing of its mob; the mob's keep-alive resets its age. A bar that add did not
// attach keeps its age negated: the sign bit is that flag, so the script is its base and a double.
class lifebar_entity final : public platform::EntityScript {
public:
    void on_step(double dtime) override {
        if (std::signbit(age_)) {
            age_ -= dtime;  // -(age + dtime), exactly
            if (-age_ > UNATTACHED_LIFETIME_S) object.remove();
        } else {
            age_ += dtime;
            if (age_ > MAX_LIFETIME_S) object.remove();
        }
    }
    // No save string: a bar loaded back from the world is not attached.
    std::string get_staticdata() override { return {}; }

    void keep_alive() { age_ = std::copysign(0.0, age_); }
    void set_attached() { age_ = std::fabs(age_); }

private:
    double age_ = -0.0;
};

bool is_set(const platform::ObjectRef& o) { return !(o == platform::ObjectRef{}); }

}  // namespace

void init() {
    platform::EntityDef def;
    def.name = ENTITY_NAME;
    auto& p = def.initial_properties;
    p.physical = false;
    p.collisionbox = {0, 0, 0, 0, 0, 0};
    p.selectionbox = {0, 0, 0, 0, 0, 0};
    p.visual = "sprite";
    p.textures = {"faunex_lb_64.png"};
    p.visual_size = {1, 0.2, 1};
    p.groups = {{"immortal", 1}};
    p.is_visible = true;
    p.initial_sprite_basepos = {0, 0};
    def.factory = [] { return std::make_unique<lifebar_entity>(); };
    platform::register_entity(std::move(def));
}

platform::ObjectRef add(mob_entity& entity) {
    auto pos = entity.object.get_pos();
    if (!pos) return {};
    const auto& box = entity.collisionbox;
    double w = std::max(box[3] - box[0], box[5] - box[2]);
    double top = box[4];
    double lift = top + std::pow(w / 0.5 * 0.4, 2);
    platform::ObjectRef bar = platform::add_entity(*pos + platform::Vec3{0, lift, 0}, ENTITY_NAME);
    if (!bar.valid()) return bar;
    bar.set_attach(entity.object, "", {0, (top + 0.1) * 10, 0}, {0, -90, 0});
    if (auto* script = bar.entity_as<lifebar_entity>()) script->set_attached();
    return bar;
}

std::string get_imagename(double fraction) {
    double v = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    int n = int(std::floor(v * STEPS + 0.5));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", 2 * n);
    return std::string("^faunex_lb_") + digits + ".png";
}

void set(platform::ObjectRef bar, double fraction) {
    if (bar.valid()) bar.set_texture_mod(get_imagename(fraction));
}

void del(platform::ObjectRef bar) {
    if (!bar.valid()) return;
    bar.set_detach();
    bar.remove();
}

bool keep_alive(platform::ObjectRef bar) {
    // Every mob asks at every step: the final class is told by its type, without a cast search.
    platform::EntityScript* e = bar.entity();
    if (!e || typeid(*e) != typeid(lifebar_entity)) return false;
    static_cast<lifebar_entity*>(e)->keep_alive();
    return true;
}

}  // namespace faunex_lifebar

namespace faunex {

void setup_lifebar(mob_entity& entity) {
    // A mob activated a second time (the compatibility road) keeps one bar.
    faunex_lifebar::del(entity.lifebar);
    entity.lifebar = {};
    if (!faunex_world_setting_true("faunex_lifebar")) return;
    entity.lifebar = faunex_lifebar::add(entity);
    entity.lifebar_script = entity.lifebar.entity_as<faunex_lifebar::lifebar_entity>();
    faunex_lifebar::set(entity.lifebar, entity.object.get_hp() / entity.hp_max);
}

void lifebar_keep_alive(mob_entity& entity) {
    if (!faunex_lifebar::is_set(entity.lifebar)) return;
    // The handle still leads to the script set up with it: that bar, alive.
    if (entity.lifebar_script && entity.lifebar.entity() == entity.lifebar_script) {
        static_cast<faunex_lifebar::lifebar_entity*>(entity.lifebar_script)->keep_alive();
        return;
    }
    if (faunex_lifebar::keep_alive(entity.lifebar)) return;
    faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: " + entity.identity() + " lifebar without entity, dropping it");
    entity.lifebar = {};
}

}  // namespace faunex
