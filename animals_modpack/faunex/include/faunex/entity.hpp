#pragma once
// The mob entity and its run-time record.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "faunex/prototype.hpp"
#include "faunex/utils/held_name.hpp"
#include "faunex/utils/out_of_line.hpp"
#include "faunex/utils/permanent_data.hpp"
#include "faunex/utils/shared_list.hpp"
#include "platform/object.hpp"
#include "platform/vec.hpp"

struct environment_record;
struct movement_generator;

// A movement target: nothing, an object or a position.
using movement_target = std::variant<std::monostate, platform::ObjectRef, platform::Vec3>;

// The current movement generator's per-mob record. Every generator's init_dynamic_data
// puts a fresh record of its own kind in place. The fields here are the follow and flee
// generators' record; any record may lack them (a fight installs a bare one), and the
// generators read a field at its default as missing.
struct movement_record {
    virtual ~movement_record() = default;
    // Wide fields first, flags last: the record is made for every mob.
    movement_target target;
    // Out of line: only followers set them.
    faunex::out_of_line<double> max_distance;         // missing: 1
    faunex::out_of_line<double> last_next_to_target;  // missing: no teleport
    // The object's position at the last step whose base position rated good.
    std::optional<platform::Vec3> last_pos_in_env;
    int invalid_env_count = 0;  // consecutive bad steps
    bool guardspawnpoint = false;
    bool teleportsupport = false;
    bool was_moving_last_step = false;
};

// The path generator's record beside it.
struct p_movement_record {
    virtual ~p_movement_record() = default;
    std::shared_ptr<std::vector<platform::Vec3>> path;  // the path store's own point list
    std::optional<int> next_path_index;                 // 1-based
    std::optional<std::string> pathowner;
    std::optional<std::string> pathname;
    std::optional<bool> cycle_path;  // missing: the definition's patrol section decides
    std::function<void(mob_entity&)> HANDLER_end_of_path;
    std::optional<platform::Vec3> lasttargetpos;
};

struct state_dynamic_data {
    const state_definition* current = nullptr;
    double time_to_next_change = 30;
    bool locked = false;
    bool enabled = false;
};

struct spawning_dynamic_data {
    bool player_spawned = false;
    double ts_dense_check = 0;
    platform::Vec3 spawnpoint;
    std::optional<double> original_spawntime;
    faunex::out_of_line<std::string> spawner;  // most mobs have none
    std::optional<double> density;
};

// A placement that waits for the activation to complete.
struct delayed_placement_record {
    bool player_spawned = true;
    std::optional<std::string> spawner;
    platform::ObjectRef placer;
    platform::PointedThing pointed_thing;
    std::function<void(mob_entity&, platform::ObjectRef, const platform::PointedThing&)> callback;
};

// Sub-records of the interaction components.
struct attention_data {
    std::vector<std::pair<platform::ObjectRef, double>> watched_objects;
    platform::ObjectRef most_relevant_target;
    double current_value = 0;
};

struct combat_backup {
    std::shared_ptr<movement_record> movement;
    std::shared_ptr<p_movement_record> p_movement;
    const state_definition* state = nullptr;
    bool locked = false;
};

struct combat_data {
    double ts_last_sun_damage = 0;
    double ts_last_attack = 0;
    double ts_last_aggression_chance = 0;
    double ts_self_destruct_triggered = -1;
    platform::ObjectRef target;  // a fight is on while it holds a handle, live or gone
    double reset_path_counter = 0;  // seconds out of reach since the last re-target
    std::optional<combat_backup> movement_backup;
};

struct harvesting_data {
    double ts_last = 0;
};

// Timers of the random drop and the random sound, in seconds of the framework's clock.
struct random_drop_data {
    double ts_last_drop = 0;
};
struct sound_data {
    double random_last = 0;
};

// The looks' record; the debug dump reads last_fps, which nothing sets.
struct graphics_data {
    std::optional<double> last_fps;
};

// A hungry mob's walk to its food: a node position or a food object.
struct hunger_data {
    movement_target target;
    std::vector<platform::Vec3> path;  // for a node target
    std::optional<double> old_stepheight;
};

// Riding: whether a rider sits on the mob, and who.
struct ride_data {
    bool is_attached = false;
    platform::ObjectRef player;
};

// Records that most mobs never make, or hold only for a moment, are kept out of line.
// What every engine step reads comes first, then what every tick reads.
struct dynamic_data {
    bool initialized = false;
    std::optional<ride_data> ride;
    const movement_generator* current_movement_gen = nullptr;
    std::optional<state_dynamic_data> state;
    std::shared_ptr<movement_record> movement;
    std::optional<spawning_dynamic_data> spawning;
    // The random walk's time of the last step off a wrong surface (or of the last damage there).
    std::optional<double> good_surface;
    std::optional<graphics_data> graphics;
    std::shared_ptr<p_movement_record> p_movement;
    faunex::held_name animation;  // 3D animation last applied: a key of its type's animations
    std::optional<random_drop_data> random_drop;
    std::optional<sound_data> sound;
    faunex::out_of_line<platform::Value> custom_persistent;  // missing: nil
    faunex::out_of_line<std::string> last_static_data;
    faunex::out_of_line<delayed_placement_record> delayed_placement;
    faunex::out_of_line<hunger_data> hunger;
    // The state to return to when a patrol started from the forms ends; not saved.
    faunex::out_of_line<std::string> patrol_state_before;
    faunex::out_of_line<attention_data> attention;
    faunex::out_of_line<combat_data> combat;
    faunex::out_of_line<harvesting_data> harvesting;
};

// A hand-over record left by a replacement on a mob whose activation is pending.
struct dyndata_delayed_record {
    std::unique_ptr<dynamic_data> data;
    double health = 0;
    double orientation = 0;
};

struct rightclick_hook;
using step_handler = std::function<std::optional<bool>(mob_entity&, double now, double dtime)>;
using punch_handler = std::function<bool(mob_entity&, platform::ObjectRef hitter, double now,
                                         double time_from_last_punch, const platform::ToolCapabilities&,
                                         std::optional<platform::Vec3> dir)>;

// A mob's looks mode, "2d" or "3d", held by pointer to one text for all mobs; any other text
// (which the looks report as a bug) is a copy of its own.
class looks_mode {
public:
    looks_mode() = default;
    looks_mode(std::string_view text) { *this = text; }
    looks_mode(const looks_mode& o) { *this = std::string_view(o.str()); }
    looks_mode& operator=(const looks_mode& o) { return *this = std::string_view(o.str()); }
    looks_mode& operator=(std::string_view text);
    ~looks_mode() { release(); }

    const std::string& str() const { return *p_; }
    operator const std::string&() const { return *p_; }
    friend bool operator==(const looks_mode& a, std::string_view b) { return *a.p_ == b; }

private:
    static const std::string* known(std::string_view text);
    void release();
    const std::string* p_ = known("");
};

// The hook lists a mob chose (nullptr: none), in one record shared by the mobs that chose the
// same lists.
struct chosen_hook_lists {
    const std::vector<step_handler>* on_step = nullptr;
    const std::vector<std::string>* on_step_names = nullptr;  // beside on_step
    const std::vector<punch_handler>* on_punch = nullptr;
    const std::vector<std::string>* on_punch_names = nullptr;  // beside on_punch
    const std::vector<const rightclick_hook*>* on_rightclick = nullptr;
    auto operator<=>(const chosen_hook_lists&) const = default;
};

class mob_entity : public platform::EntityScript {
public:
    mob_entity(std::shared_ptr<const mob_prototype> proto, const environment_record* env, std::string mode,
               std::array<double, 6> collisionbox);

    void on_activate(std::string_view staticdata, double dtime_s) override;
    void on_step(double dtime) override;
    void on_punch(const platform::PunchInfo& info) override;
    void on_rightclick(platform::ObjectRef clicker) override;
    std::string get_staticdata() override;
    void on_deactivate(bool removed) override;
    // Its type's full name: the mob counts look only at mobs of the asked types.
    std::string search_key() const final;

    // Run-time fields that every engine step reads, beside the object's own.
    bool removed = false;
    bool replaced = false;
    // Guards the removal road: its side effects happen once per mob.
    bool removal_done = false;
    // Set by on_step once dynamic_data is initialized and has no rider: the steps after it skip
    // both tests, so a step without a tick leaves the record alone. Replacing the record,
    // clearing its `initialized` or seating a rider clears it.
    bool step_checked = false;
    platform::ObjectRef lifebar;
    // The bar's script while lifebar holds the bar that setup_lifebar made (the only road that
    // sets lifebar to a bar): the keep-alive writes its age without reading it first.
    platform::EntityScript* lifebar_script = nullptr;
    std::unique_ptr<::dynamic_data> dynamic_data;
    double current_dtime = 0;

    // Definition fields, shared by every mob of the type.
    std::shared_ptr<const mob_prototype> data;
    const environment_record* environment = nullptr;
    looks_mode mode;  // "2d" or "3d"
    const std::array<double, 6>& collisionbox;  // one copy for the mobs with equal boxes
    double hp_max = 10;

    // Run-time fields.
    // The hooks the mob chose (hooks.cpp sets them); nullptr: none.
    const chosen_hook_lists* hook_lists = nullptr;
    faunex::shared_list<step_handler> on_step_hooks() const { return faunex::shared_list(chosen().on_step); }
    faunex::shared_list<std::string> on_step_hook_names() const { return faunex::shared_list(chosen().on_step_names); }
    faunex::shared_list<punch_handler> on_punch_hooks() const { return faunex::shared_list(chosen().on_punch); }
    faunex::shared_list<std::string> on_punch_hook_names() const { return faunex::shared_list(chosen().on_punch_names); }
    faunex::shared_list<const rightclick_hook*> on_rightclick_hooks() const {
        return faunex::shared_list(chosen().on_rightclick);
    }
    faunex::out_of_line<dyndata_delayed_record> dyndata_delayed;
    // Names under which the tick reports its durations, shared by the mobs of a type.
    const std::vector<std::string>* step_timing_names = nullptr;

    // Whether the attention of other mobs scores this mob, as it scores players.
    bool draws_attention() const { return draws_attention_; }
    void set_draws_attention(bool on);

    // The base position and the ground test.
    platform::Vec3 getbasepos() const;
    bool is_on_ground() const;
    // An identity text for log lines.
    std::string identity() const;

private:
    const chosen_hook_lists& chosen() const {
        static const chosen_hook_lists none;
        return hook_lists ? *hook_lists : none;
    }
    bool draws_attention_ = false;
};

// Spawner entities (invisible, one mob type each) carry these fields; the activation's
// overlap test skips them and the spawner counts read them.
class faunex_spawner_entity : public platform::EntityScript {
public:
    // One key for every spawner: the spawner counts look only at spawners.
    std::string search_key() const final;
    bool faunex_spawner = true;
    std::string spawner_mob_name;
    double spawner_time_passed = 1;
};

// The mob entity behind an object, or nullptr.
mob_entity* faunex_mob(platform::ObjectRef o);
