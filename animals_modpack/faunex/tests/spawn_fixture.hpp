#pragma once
// Worlds for the spawning tests: test mobs with chosen spawning entries, world settings and
// extra set-up run before the mobs register, the periodic actions they register, and a
// record of every activation of a test mob.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "faunex/spawn_algorithms.hpp"
#include "faunex/job_queue.hpp"
#include "faunex/spawner.hpp"
#include "faunex/spawning_mapgen.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"
#include "platform/jobs.hpp"
#include "platform/text.hpp"

namespace spawn_test {

using namespace faunex_test;

struct spawn_setup {
    std::vector<mob_prototype> mobs;
    std::string mapgen = "empty";
    std::map<std::string, Value> settings;  // world settings written before the mobs register
    std::function<void()> before;           // runs before the mobs register
    std::function<void()> after;            // runs after they registered
};

inline spawn_setup& pending_setup() {
    static spawn_setup s;
    return s;
}

// Periodic actions as the spawn algorithms registered them.
struct registered_abms {
    std::vector<AbmDef> defs;
};
inline std::vector<AbmDef>& abms() { return server().state<registered_abms>().defs; }

// Activations of test mobs: where, and whether inside a map-generation callback.
struct activation {
    std::string name;
    Vec3 pos;
    bool during_mapgen = false;
};
struct activation_log {
    std::vector<activation> list;
    bool in_mapgen = false;
};
inline activation_log& activations() { return server().state<activation_log>(); }

inline const Package& spawn_package() {
    static const Package p{"spawnalgotest", {"faunex"}, {}, [] {
        faunex_register_environment("test_meadow", environment_record{.media = {"air"}});
        faunex_register_environment("test_land", environment_record{.media = env_on_ground_2().media});
        faunex_register_environment("test_water", environment_record{.media = {base::WATER_SOURCE, base::WATER_FLOWING}});
        const spawn_setup& setup = pending_setup();
        for (const auto& [key, value] : setup.settings) faunex_set_world_setting(key, value);
        wrap_abm_registration([](AbmDef def, const std::function<void(AbmDef)>& next) {
            abms().push_back(def);
            next(std::move(def));
        });
        register_on_generated([](V3i, V3i, uint64_t) { activations().in_mapgen = true; });
        if (setup.before) setup.before();
        for (const mob_prototype& m : setup.mobs) faunex_add_mob(m);
        register_on_generated([](V3i, V3i, uint64_t) { activations().in_mapgen = false; });
        if (setup.after) setup.after();
    }};
    return p;
}

inline WorldSpec spawn_spec(spawn_setup setup) {
    std::string mapgen = setup.mapgen;
    pending_setup() = std::move(setup);
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &spawn_package()};
    s.mapgen = mapgen;
    return s;
}

// A test mob with one primary spawning entry; its activations are recorded.
inline mob_prototype spawning_mob(std::string name, spawning_parameters entry, std::string envid = "test_land") {
    mob_prototype m = test_mob(std::move(name));
    m.generic.envid = std::move(envid);
    // A definition needs a density: an entry without one gets a "none" entry beside it.
    bool dense = entry.density.has_value();
    m.spawning.primary_algorithms = {std::move(entry)};
    if (!dense) m.spawning.primary_algorithms.push_back({.algorithm = "none", .density = 10});
    m.generic.custom_on_activate_handler = [](mob_entity& e) {
        activations().list.push_back({e.name, *e.object.get_pos(), activations().in_mapgen});
    };
    return m;
}

// Steps until the job queue is empty; the steps it took.
inline int drain_jobs(TestWorld& w, int max_steps = 500) {
    int steps = 0;
    while (faunex_job_queue::pending() > 0 && steps < max_steps) {
        w.step(0.1);
        ++steps;
    }
    return steps;
}

// The active entities of a type.
inline std::vector<ObjectRef> objects_of(std::string_view type) {
    std::vector<ObjectRef> out;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == type) out.push_back(o);
    return out;
}

// The random draws fn makes (its uniform draws are scripted; nothing else may draw).
template <class F>
size_t draws_of(TestWorld& w, F&& fn) {
    constexpr size_t SCRIPTED = 5000;
    w.random().clear_script();
    for (size_t i = 0; i < SCRIPTED; ++i) w.random().script_value(0.5);
    fn();
    size_t used = SCRIPTED - w.random().scripted_left();
    w.random().clear_script();
    return used;
}

// The periodic action registered with this label prefix, or nullptr.
inline const AbmDef* abm_of(std::string_view algorithm) {
    for (const AbmDef& d : abms())
        if (d.label.rfind("faunex spawning " + std::string(algorithm) + " ", 0) == 0) return &d;
    return nullptr;
}

inline void run_abm(const AbmDef& def, V3i pos) { def.action(pos, get_node(pos), 0, 0); }

}  // namespace spawn_test
