#pragma once
// A small world with the framework and a test mob type.

#include <functional>

#include <gtest/gtest.h>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/environment.hpp"
#include "faunex/faunex.hpp"
#include "faunex/hooks.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/movement.hpp"
#include "faunex/spawning.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"

namespace faunex_test {

using namespace platform;
using namespace platform::testing;

// A mob type with a "default" and a "walking" state, both standing still.
inline mob_prototype test_mob(std::string name = "critter") {
    mob_prototype p;
    p.name = std::move(name);
    p.modname = "testmobs";
    p.generic.description = "Test critter";
    p.generic.base_health = 5;
    p.generic.envid = "test_meadow";
    state_definition def;
    def.name = "default";
    def.movgen = "none";
    def.typical_state_time = 10;
    def.chance = 0.0;
    graphics_3d_info look;
    look.mesh = "critter.b3d";
    look.textures = {"critter.png"};
    look.collisionbox = {-0.4, -0.5, -0.4, 0.4, 0.5, 0.4};
    def.graphics_3d = look;
    state_definition walking;
    walking.name = "walking";
    walking.movgen = "none";
    walking.typical_state_time = 10;
    walking.chance = 0.5;
    p.states = {def, walking};
    p.spawning.primary_algorithms = {{.algorithm = "none", .density = 20}};
    return p;
}

// The definitions registered by the test package; set before the world is made.
inline std::vector<mob_prototype>& pending_mobs() {
    static std::vector<mob_prototype> mobs;
    return mobs;
}

inline const Package& test_mob_package() {
    static const Package p{"testmobs", {"faunex"}, {}, [] {
        environment_record env;
        env.media = {"air"};
        faunex_register_environment("test_meadow", env);
        for (auto& m : pending_mobs()) faunex_add_mob(m);
    }};
    return p;
}

inline WorldSpec mob_spec(std::vector<mob_prototype> mobs = {test_mob()}) {
    pending_mobs() = std::move(mobs);
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &test_mob_package()};
    s.mapgen = "empty";
    return s;
}

// A stone floor at y = -1 with air above, active.
inline void meadow(TestWorld& w, int half = 8) {
    w.area({-half, -2, -half}, {half, 8, half});
    w.fill({-half, -1, -half}, {half, -1, half}, "base:stone");
}

// Runs fn as the engine runs a callback: removals take effect when it returns.
template <class F>
void as_callback(F&& fn) {
    std::optional<std::string> error = run_callback("test", std::forward<F>(fn));
    EXPECT_FALSE(error.has_value()) << error.value_or("");
}

// The active entities but the mobs' health bars.
inline std::vector<ObjectRef> active_bodies() {
    std::vector<ObjectRef> out;
    for (ObjectRef o : active_entities())
        if (o.entity_name() != "faunex:lifebar") out.push_back(o);
    return out;
}

// Right-clicks the mob as the player and, when its menu comes, presses the entry of that caption.
inline void rightclick_entry(mob_entity& mob, ObjectRef player, std::string_view caption) {
    run_callback("right-click", [&] { mob.object.right_click(player); });
    auto menu = last_form(player.player_name());
    if (!menu || menu->name != "faunex_rightclick:main") return;
    for (auto& e : menu->form.elements)
        if (auto* b = std::get_if<form::Button>(&e); b && b->label == caption)
            run_callback("menu", [&] { submit_form(player.player_name(), menu->name, press(menu->form, b->name)); });
}

inline mob_entity* add_mob(const Vec3& p, const std::string& name = "testmobs:critter", std::string_view data = "") {
    return faunex_mob(add_entity(p, name, data));
}

// A broken definition: what the case changes in a good one.
struct broken_definition {
    const char* what;
    std::function<void(mob_prototype&)> change;
};

// Each broken copy of the definition, registered in a world of its own, is refused before
// anything is registered, with one ERROR line holding the text.
inline void expect_refused(const mob_prototype& good, const std::vector<broken_definition>& cases,
                           const std::string& error_text,
                           const std::function<WorldSpec(std::vector<mob_prototype>)>& spec = mob_spec) {
    for (const broken_definition& c : cases) {
        mob_prototype p = good;
        c.change(p);
        TestWorld w(spec({p}));
        std::string full = p.full_name();
        EXPECT_FALSE(faunex_is_known_mob(full)) << c.what;
        EXPECT_EQ(registered_entity(full), nullptr) << c.what;
        EXPECT_EQ(registered_item(full), nullptr) << c.what;
        size_t errors = 0;
        for (auto& l : w.capture().log)
            errors += l.level == LogLevel::error && l.text.find(error_text) != std::string::npos;
        EXPECT_EQ(errors, 1u) << c.what;
    }
}

}  // namespace faunex_test
