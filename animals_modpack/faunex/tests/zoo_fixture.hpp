/*
 * Builds small worlds for mob tests and gives helpers to look into them. The prototype functions
 * return mob definitions, zoo_spec stores the chosen ones in the shared zoo_mobs list, and the zoo
 * package's loader hands that list to faunex_add_mob. The loader reads the list when it runs, not
 * when the package object is made, so zoo_spec has to fill it before the world starts. Targets
 * given to the generator TRACK_GEN go into a track_log held in the server's state, where tests
 * read them through tracked. The last helpers act on the running world: they place, own and punch
 * mobs, and count sounds, items and drops.
 */
#pragma once
// Mob types standing in for the game's animals and NPCs, with their tools, for the tests of
// catching, harvesting, attention and fights.

#include <numbers>

#include "faunex/attention.hpp"
#include "faunex/fighting.hpp"
#include "faunex/harvesting.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex/weapons.hpp"
#include "walk_fixture.hpp"
#include "platform/log.hpp"
#include "platform/serialize.hpp"

namespace faunex_test {

inline constexpr const char* LASSO = "zootools:lasso";
inline constexpr const char* NET = "zootools:net";
inline constexpr const char* SCISSORS = "zootools:scissors";
inline constexpr const char* GLASS = "zootools:glass";
inline constexpr const char* MILK = "zootools:milk";
inline constexpr const char* FUR = "zootools:fur";
// The prototypes below select the generator by this text, and the tools package registers it under
// the same text.
inline constexpr const char* TRACK_GEN = "zoo_track_gen";

// What the recording movement generator was told.
struct track_log {
    // One entry for each set_target call, in call order; repeated targets are kept, so the length
    // tells how often targets were set.
    std::vector<std::pair<std::string, movement_target>> targets;  // (mob name, target)
    // Compares with data->name, which set_target logs, and not with full_name().
    int given_to(const std::string& mob) const {
        int n = 0;
        for (auto& [m, t] : targets) n += m == mob;
        return n;
    }
};
// Kept in the current server's state instead of a static, so the log of one server does not run on
// into the next.
inline track_log& tracked() { return platform::server().state<track_log>(); }

// Tools and a movement generator that stands still and records its targets.
inline const Package& zoo_tools_package() {
    // Built on the first call; later calls return the same object, so its address can go into
    // several WorldSpecs.
    static const Package p{"zootools", {"faunex"}, {}, [] {
        for (const char* name : {LASSO, NET, GLASS, MILK, FUR}) {
            ItemDef d;
            d.name = name;
            d.type = ItemType::craft;
            register_craftitem(d);
        }
        // Kept out of the loop above because it is a tool and stacks to 1.
        ItemDef scissors;
        scissors.name = SCISSORS;
        scissors.type = ItemType::tool;
        scissors.stack_max = 1;
        register_tool(scissors);

        // zoo_mob names this environment in envid, so it has to be registered before the zoo
        // package adds its mobs.
        environment_record env;
        env.media = {"air"};
        faunex_register_environment("zoo_meadow", env);

        movement_generator track;
        track.name = TRACK_GEN;
        track.callback = [](mob_entity& e, double) {
            // The vertical speed is kept so that a mob can still fall: a velocity of (3, -2, 1)
            // becomes (0, -2, 0).
            platform::Vec3 v = e.object.get_velocity();
            e.object.set_velocity({0, v.y, 0});
            e.object.set_acceleration({0, -9.81, 0});
        };
        // set_target writes through dynamic_data->movement without a null test, so this has to run
        // first. A second run replaces the record and drops the target in it.
        track.init_dynamic_data = [](mob_entity& e, double, const permanent_data*) {
            e.dynamic_data->movement = std::make_shared<movement_record>();
        };
        // Logs the target before storing it, and accepts whatever it is given by returning true.
        track.set_target = [](mob_entity& e, const movement_target& t) {
            tracked().targets.emplace_back(e.data->name, t);
            e.dynamic_data->movement->target = t;
            return true;
        };
        registerMovementGen(TRACK_GEN, std::move(track));
    }};
    return p;
}

// The one list shared by zoo_spec and the zoo package. Each zoo_spec call replaces its content, so
// with two specs made in a row both would load the second one's mobs.
inline std::vector<mob_prototype>& zoo_mobs() {
    static std::vector<mob_prototype> mobs;
    return mobs;
}

inline const Package& zoo_package() {
    static const Package p{"zoo", {"faunex", "zootools"}, {}, [] {
        for (auto& m : zoo_mobs()) faunex_add_mob(m);
    }};
    return p;
}

// A standing mob of the zoo with a one-node box.
inline mob_prototype zoo_mob(std::string name, double health = 10) {
    mob_prototype p = test_mob(std::move(name));
    p.modname = "zoo";
    // The parameter was moved from above, so the name is read back from p.
    p.generic.description = "Zoo " + p.name;
    p.generic.base_health = health;
    p.generic.envid = "zoo_meadow";
    p.generic.armor_groups = platform::Groups{{"fleshy", 100}};
    p.movement.max_accel = 0.5;
    return p;
}

// Harvesting turns it into the type built by zoo_naked_sheep, so a test that shears it should pass
// both prototypes to zoo_spec. The wool comes from the wool package in that spec.
inline mob_prototype zoo_sheep() {
    mob_prototype p = zoo_mob("sheep");
    p.generic.kill_result = {"zootools:fur 2"};
    p.catching = catching_section{.tool = LASSO, .consumed = true};
    p.harvest = harvest_section{.tool = SCISSORS,
                                .max_tool_usage = 10,
                                .min_delay = -1,
                                .result = "wool:white 1",
                                .transforms_to = "zoo:sheep_naked"};
    return p;
}

// Has no harvest section, unlike the sheep that turns into it.
inline mob_prototype zoo_naked_sheep() {
    mob_prototype p = zoo_mob("sheep_naked");
    p.catching = catching_section{.tool = LASSO, .consumed = true};
    return p;
}

inline mob_prototype zoo_cow() {
    mob_prototype p = zoo_mob("cow", 40);
    p.catching = catching_section{.tool = LASSO, .consumed = true};
    p.harvest = harvest_section{.tool = GLASS, .tool_consumed = true, .min_delay = 60, .result = MILK};
    // These are the names to look for with sounds_named. The member is catch_ because catch is a
    // C++ keyword.
    p.sound = sound_section{.catch_ = soundspec{.name = {"zoo_catch"}}, .harvest = soundspec{.name = {"zoo_milking"}}};
    return p;
}

// grows_into is a full name with its package prefix, and the type it names has to be among the
// mobs of the same spec.
inline mob_prototype zoo_chick(std::string grows_into = "zoo:sheep_naked") {
    mob_prototype p = zoo_mob("chick", 5);
    p.auto_transform = auto_transform_section{.result = std::move(grows_into), .delay = 600};
    return p;
}

// The wolf's attention and melee numbers; its states stand still and record their targets.
inline mob_prototype zoo_wolf() {
    mob_prototype p = zoo_mob("wolf", 5);
    p.generic.kill_result = {"zootools:fur 1"};
    p.generic.addoncatch = "zoo:tamed_wolf";
    p.catching = catching_section{.tool = NET, .consumed = true};
    // Covers the states that came with the base prototype; combat is appended afterwards and names
    // the generator itself.
    for (state_definition& s : p.states) s.movgen = TRACK_GEN;
    state_definition combat{.name = "combat", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0};
    p.states.push_back(combat);
    // The limits rise from watch_threshold 10 over attack_threshold 20 to attention_max 25; keep
    // that order when changing one. The view angle is in radians, pi / 2 being 90 degrees.
    p.attention = attention_section{.hear_distance = 5,
                                    .hear_distance_value = 20,
                                    .view_angle = std::numbers::pi / 2,
                                    .own_view_value = 0.2,
                                    .remote_view = false,
                                    .remote_view_value = 0,
                                    .attention_distance = 10,
                                    .attention_distance_value = 0.2,
                                    .watch_threshold = 10,
                                    .attack_threshold = 20,
                                    .attention_max = 25};
    p.combat = combat_section{.starts_attack = true, .melee = melee_attack{.maxdamage = 5, .range = 2, .speed = 1}};
    return p;
}

// The archer's combat numbers: it stands and shoots beyond 5 and within 17 nodes.
inline mob_prototype zoo_archer() {
    mob_prototype p = zoo_mob("archer", 40);
    state_definition distance{.name = "combat_distance", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0,
                              .state_mode = "combat"};
    state_definition combat{.name = "combat", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0,
                            .state_mode = "combat"};
    // The right side is built in full before the assignment, so p.states[0] is still the base
    // prototype's first state. It ends up at index 2, which is why the next line sets the
    // generator there; other base states are dropped.
    p.states = {distance, combat, p.states[0]};
    p.states[2].movgen = TRACK_GEN;
    p.catching = catching_section{.tool = LASSO, .consumed = true};
    // The two ranges leave a gap: a target 3 nodes away is beyond the melee range of 2 and still
    // closer than min_range 5.
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 0.99,
                              .attack_hostile_mobs = true,
                              .melee = melee_attack{.maxdamage = 1, .range = 2, .speed = 1},
                              .distance = distance_attack{.attack = FAUNEX_ARROW_NAME,
                                                          .range = 17,
                                                          .min_range = 5,
                                                          .speed = 1,
                                                          .balistic = true}};
    return p;
}

// The guard's combat numbers: melee only, closing in within 10 nodes.
inline mob_prototype zoo_guard() {
    mob_prototype p = zoo_mob("guard", 40);
    state_definition melee{.name = "combat_melee", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0,
                           .state_mode = "combat"};
    state_definition combat{.name = "combat", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0,
                            .state_mode = "combat"};
    state_definition patrol{.name = "patrol", .movgen = TRACK_GEN, .typical_state_time = 9999, .chance = 0.0,
                            .state_mode = "user_def"};
    // As with the archer, the base prototype's first state moves to index 2 and gets its generator
    // in the next line; patrol follows at index 3.
    p.states = {melee, combat, p.states[0], patrol};
    p.states[2].movgen = TRACK_GEN;
    p.combat = combat_section{.starts_attack = true,
                              .angryness = 0.99,
                              .attack_hostile_mobs = true,
                              .melee = melee_attack{.maxdamage = 2, .range = 2, .speed = 1}};
    return p;
}

inline WorldSpec zoo_spec(std::vector<mob_prototype> mobs) {
    // Has to happen before the world starts, since the zoo package's loader reads this list.
    zoo_mobs() = std::move(mobs);
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(),      &wool::package(),
                  &faunex::package(), &zoo_tools_package(), &zoo_package()};
    s.mapgen = "empty";
    return s;
}

// The active mobs (health bars and other entities left out).
inline std::vector<mob_entity*> active_mobs() {
    // The pointers are borrowed from the entities, so fetch the list again after a step that may
    // remove mobs.
    std::vector<mob_entity*> out;
    for (ObjectRef o : active_entities())
        if (mob_entity* m = faunex_mob(o)) out.push_back(m);
    return out;
}

// name is the full entity name, such as "zoo:sheep". The result is null when faunex_mob does not
// take the new entity for a mob.
inline mob_entity* add_zoo(const Vec3& p, const std::string& name) { return faunex_mob(add_entity(p, name)); }

// Marks the mob as placed by the player.
inline void own(mob_entity& m, const std::string& owner) {
    // Needs an activated mob, as spawning is used without a null test. From here on
    // faunex_mob_around leaves the mob out unless ignore_playerspawned is true.
    m.dynamic_data->spawning->player_spawned = true;
    m.dynamic_data->spawning->spawner = owner;
}

// Matches the exact name among the sounds the capture holds at the time of the call.
inline int sounds_named(TestWorld& w, const std::string& name) {
    int n = 0;
    for (auto& s : w.capture().sounds) n += s.name == name;
    return n;
}

// Adds up stack sizes, not slots: stacks of 3 and 2 give 5. Items outside the "main" list do not
// count.
inline int count_of(ObjectRef player, const std::string& item) {
    int n = 0;
    for (auto& s : player.inventory()->list("main")->slots())
        if (s.name() == item) n += s.count();
    return n;
}

// A punch with the wielded item's damage of 1 fleshy, as a hand does.
inline double punch_by(ObjectRef puncher, mob_entity& m) {
    ToolCapabilities hand;
    hand.damage_groups = {{"fleshy", 1}};
    double lost = 0;
    // run_callback returns an error raised by the punch as text. The expectation then fails the
    // test but lets it go on, with lost still 0.
    std::optional<std::string> error = run_callback("test punch", [&] { lost = m.object.punch(puncher, 1.0, hand); });
    EXPECT_FALSE(error.has_value()) << error.value_or("");
    return lost;
}

// Items lying on the ground within r of p, as item strings.
inline std::vector<std::string> dropped_near(const Vec3& p, double r = 2) {
    std::vector<std::string> out;
    for (ObjectRef o : get_objects_inside_radius(p, r)) {
        // An item already marked for removal can still be found in the radius, so it is skipped.
        if (o.entity_name() != "__builtin:item" || o.removal_pending()) continue;
        auto v = deserialize(o.entity()->get_staticdata());
        // s points into v, so v has to outlive it. Records that are no table give null and are
        // passed over.
        const Value* s = v && v->is_table() ? &v->get_table()->get("itemstring") : nullptr;
        // One entry per lying stack, whatever its count.
        if (s && s->get_string()) out.push_back(*s->get_string());
    }
    return out;
}

}  // namespace faunex_test
