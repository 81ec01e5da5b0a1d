// Spawner entities: the type each spawner algorithm registers per mob, its spawn cycles
// and its punch report.

#include "faunex/spawner.hpp"

#include <climits>
#include <cmath>

#include "faunex/environment.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace {

// Runs invisible or visible spawner entities that add mobs around themselves on a countdown.
// Registration checks the entry and builds a definition whose factory hands each entity the same
// shared record and a copy of the spawn function. Activation sets a short first delay, each step
// counts it down, and a cycle then tries random columns until the spawn function returns true. The
// cycle reads the delay and density without testing them, so it depends on the checks made at
// registration.
constexpr int TRIES_PER_CYCLE = 25;
// With a density of 20 the offsets run from 0 to 8 nodes.
constexpr double TRY_SPREAD = 0.4;    // of the density
constexpr int SURFACE_REACH = 10;     // nodes above and below the spawner
constexpr double FIRST_CYCLE_S = 1;   // after every activation
constexpr const char* INVISIBLE = "invisible.png^[makealpha:128,0,0^[makealpha:128,128,0";
constexpr const char* VISIBLE = "spawner.png";

int air_in_cube(const platform::Vec3& centre, int reach) {
    // Unloaded nodes are not counted as air here.
    platform::V3i c = platform::node_pos(centre);
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dz = -reach; dz <= reach; ++dz)
            for (int dx = -reach; dx <= reach; ++dx)
                if (platform::get_node_raw(c + platform::V3i{dx, dy, dz}).content == platform::CONTENT_AIR) ++n;
    return n;
}

}  // namespace

// Registration and placement both build the name here, so they agree as long as the suffix does:
// "wolf" with "_at_night" gives "wolf_spawner_at_night".
std::string spawner_entity_name(const spawning_data& data, std::string_view suffix) {
    return data.name + "_spawner" + std::string(suffix);
}

spawner_entity::spawner_entity(std::shared_ptr<spawning_data> data, spawning::spawnfunc_t spawnfunc,
                               std::string suffix, bool punch_report)
    : spawner_mob_spawndata(std::move(data)),
      spawner_suffix(std::move(suffix)),
      spawnfunc_(std::move(spawnfunc)),
      punch_report_(punch_report) {
    // Read through the member, because the data parameter has already been moved from and is
    // empty.
    spawner_mob_name = spawner_mob_spawndata->name;
}

void spawner_entity::on_activate(std::string_view, double) {
    double start = faunex_get_time_ms();
    object.set_armor_groups({{"immortal", 100}});
    // The saved state and elapsed time are ignored, so a remaining delay is not carried over an
    // unload.
    spawner_time_passed = FIRST_CYCLE_S;
    faunex_warn_long_fct(start, "spawner_entity_activate", "spawn_onstep");
}

void spawner_entity::on_step(double dtime) {
    double start = faunex_get_time_ms();
    spawner_time_passed -= dtime;
    // The countdown must drop below zero, and the cycle itself sets the next delay.
    if (spawner_time_passed < 0) spawn_cycle();
    // Built on the first step and kept, which avoids joining strings on every step.
    if (onstep_timing_name_.empty()) onstep_timing_name_ = "spawner_entity_onstep_" + spawner_mob_name;
    faunex_warn_long_fct(start, onstep_timing_name_, "spawn_onstep");
}

void spawner_entity::spawn_cycle() {
    spawning_data& data = *spawner_mob_spawndata;
    const double respawndelay = *data.respawndelay;
    std::optional<platform::Vec3> own = object.get_pos();
    // The countdown is left as it is, so the next step tries again.
    if (!own) return;
    platform::Random& random = platform::server().random();
    const double reach = std::floor(TRY_SPREAD * *data.density);
    // Clamped before the conversion, since a double beyond the int range cannot be converted
    // validly.
    const int spread = reach >= double(INT_MAX) ? INT_MAX : int(reach);
    const int own_y = platform::node_coord(own->y);
    for (int attempt = 0; attempt < TRIES_PER_CYCLE; ++attempt) {
        // Only the positive quarter around the spawner is searched.
        double rx = double(random.integer(0, spread));
        double rz = double(random.integer(0, spread));
        // Adding 0.5 before the floor rounds to the nearest node: 10.3 with an offset of 3 gives
        // 13, and 10.6 gives 14.
        int x = int(std::floor(own->x + rx + 0.5)), z = int(std::floor(own->z + rz + 0.5));
        std::optional<double> y;
        // From the node below the lowest y searched, so that a surface 10 nodes down is found.
        if (auto s = faunex_get_surface(x, z, own_y - SURFACE_REACH - 1, own_y + SURFACE_REACH)) y = double(*s);
        if (!y && data.relaxed_y_check) y = own->y;
        if (!y) continue;
        platform::Vec3 pos{double(x), *y, double(z)};
        // With relaxed_y_check the position may be under water or inside ground, where these tests
        // would refuse it, so the spawn function has to make whatever tests it needs.
        if (!data.relaxed_y_check) {
            if (data.height && !faunex_air_above(pos, *data.height)) continue;
            if (!environment::evaluate_state(spawning::pos_quality(data, pos), LT_SAFE_POS)) continue;
            if (spawning::position_in_use(pos, data)) continue;
            if (spawning::population_density_limit(pos, data)) continue;
        }
        // The spawn function expects the ground node, one below the position tested above. True
        // ends the cycle even if no mob was added, as at_night does by day.
        if (spawnfunc_(data, pos - platform::Vec3{0, 1, 0}, this)) {
            spawner_time_passed = respawndelay;
            return;
        }
    }
    // After 25 failed tries the wait is halved: a respawndelay of 60 gives 30.
    spawner_time_passed = respawndelay / 2;
}

void spawner_entity::on_punch(const platform::PunchInfo& info) {
    // Only a named player gets a report, and only from spawners registered as visible.
    if (!punch_report_ || !info.puncher.is_player() || info.puncher.player_name().empty()) return;
    std::optional<platform::Vec3> pos = object.get_pos();
    if (!pos) return;
    platform::console("FAUNEX: punched spawner: " + name + " spawning: " + spawner_mob_name + " spawner suffix " +
                      spawner_suffix + " air_around: " + std::to_string(air_in_cube(*pos, 2)) +
                      " min_light: " + std::to_string(faunex_min_light_around(*pos, 5, 0.5)) +
                      " ignore y check: " + (spawner_mob_spawndata->relaxed_y_check ? "true" : "false"));
}

namespace spawning {

void register_spawner_entity(const std::shared_ptr<spawning_data>& data, spawnfunc_t spawnfunc, std::string suffix) {
    // Fails at registration instead of in a later cycle, where the delay is dereferenced and used
    // as the countdown.
    platform::check(data && data->respawndelay && std::isfinite(*data->respawndelay),
                    "a spawner entity with a numeric respawndelay");
    platform::check(bool(spawnfunc), "a spawner entity with a spawn function");
    platform::check(data->density.has_value(), "a spawner entity with a density");
    // Read once here and captured by the factory, so sprite, box size and punch report agree for
    // the entities of this definition.
    const bool show = faunex_world_setting_true("faunex_show_spawners");
    const double box = show ? 0.5 : 0;
    platform::EntityDef def;
    // The colon belongs to the registration only. Spawners are added under the name without it.
    def.name = ":" + spawner_entity_name(*data, suffix);
    def.initial_properties.physical = false;
    def.initial_properties.visual = "sprite";
    def.initial_properties.textures = {show ? VISIBLE : INVISIBLE};
    def.initial_properties.collisionbox = {-box, -box, -box, box, box, box};
    def.initial_properties.selectionbox = def.initial_properties.collisionbox;
    // Captured by value because the factory runs long after this function returns. The shared
    // pointer keeps the record alive, and a later change to it is seen by all entities made here.
    def.factory = [data, spawnfunc, suffix, show] {
        return std::make_unique<spawner_entity>(data, spawnfunc, suffix, show);
    };
    platform::register_entity(std::move(def));
}

}  // namespace spawning
