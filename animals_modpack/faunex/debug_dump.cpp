// The right-click debug dump: a mob's inner state written to the server console.

#include <string>

#include "faunex/debug.hpp"
#include "faunex/environment.hpp"
#include "faunex/fighting.hpp"
#include "faunex/mgen_follow.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/movement.hpp"
#include "faunex/movement_generic.hpp"
#include "faunex/path.hpp"
#include "faunex/runtime.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/chat.hpp"
#include "platform/log.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

namespace faunex_debug {

namespace {

constexpr const char* ADMIN_PRIV = "faunexw_admin";
// Labels are padded to this width so that the values of the inner rows start in one column; the
// top attention row passes the narrower width below.
constexpr size_t LABEL_WIDTH = 29;
constexpr size_t TOP_LABEL_WIDTH = 28;

// An absent value prints as nil, here and in the helpers below, so a row keeps its place in the
// dump when the mob lacks the data.
std::string number_or_nil(const std::optional<double>& n) { return n ? platform::format_number(*n) : "nil"; }

std::string dump_bool(const std::optional<bool>& b) { return b ? (*b ? "true" : "false") : "nil"; }

std::string dump_text(const std::optional<std::string>& s) {
    return s ? platform::dump(platform::Value(*s)) : std::string("nil");
}

// One line: the indent's tabs, the label padded to its width, the value.
void row(int tabs, std::string_view label, const std::string& value, size_t width = LABEL_WIDTH) {
    platform::console("FAUNEX: " + std::string(size_t(tabs), '\t') + platform::fixed_width(label, width) + value);
}

// The text that names a watched object: the same object always gives the same text.
std::string object_key(platform::ObjectRef o) { return "<object " + std::to_string(o.serial()) + ">"; }

// A mob without a movement generator counts as not walking a path, so callers need no null test of
// their own.
bool walks_path(const dynamic_data& d) {
    return d.current_movement_gen && d.current_movement_gen->name == p_mov_gen::NAME;
}

void movement_rows(mob_entity& entity, const platform::Vec3& basepos) {
    const dynamic_data& d = *entity.dynamic_data;
    const std::string generator = d.current_movement_gen ? d.current_movement_gen->name : "";
    // With a generator other than these two, the dump goes straight on to the time to state
    // change.
    if (generator != mgen_follow::NAME && generator != p_mov_gen::NAME) return;

    std::optional<platform::Vec3> targetpos;
    // The spawnpoint is the fallback goal, and a target held by the movement record replaces it.
    // With neither, the state row reads invalid.
    if (d.spawning) targetpos = d.spawning->spawnpoint;
    const movement_record* m = d.movement.get();
    if (m && !std::holds_alternative<std::monostate>(m->target)) targetpos = mgen_follow::target_position(m->target);
    row(2, "movement state:", targetpos ? mgen_follow::identify_movement_state(basepos, *targetpos) : "invalid");
    row(2, "guard spawnpoint:", m ? dump_bool(m->guardspawnpoint) : "nil");
    row(2, "target:", m ? mgen_follow::target_dump(m->target) : "nil");
    if (!walks_path(d)) return;

    // The path record is tested apart from the generator's name: if it is missing, both the index
    // and the path print as nil.
    const p_movement_record* pm = d.p_movement.get();
    std::optional<int> index;
    if (pm) index = pm->next_path_index;
    row(2, "path index:", index ? std::to_string(*index) : "nil");
    const std::vector<platform::Vec3>* path = pm && pm->path ? pm->path.get() : nullptr;
    platform::Table points;
    if (path)
        for (const platform::Vec3& p : *path) points.push(platform::pos_value(p));
    // An empty path is still dumped as a table; nil means there is no path at all.
    row(2, "path:", path ? platform::dump(platform::Value(std::move(points))) : "nil");
    if (!path) return;
    faunex_path::mark_points(*path);
    // The index counts from 1: with a path of 3 points, 1, 2 and 3 pass, while 0 or 4 leaves out
    // the distance row. The row also needs a position from the object.
    if (index && *index >= 1 && size_t(*index) <= path->size())
        if (std::optional<platform::Vec3> pos = entity.object.get_pos())
            row(2, "distance to next point:", platform::format_number(p_mov_gen::distance_to_next_point(entity, *pos)));
}

void attention_rows(const attention_data& a) {
    platform::console("FAUNEX: \t Current attention table:");
    for (const auto& [object, value] : a.watched_objects)
        platform::console("FAUNEX: \t\t " + object_key(object) + ": " + platform::format_number(value));
    // A default ObjectRef stands for no top target, so the table then ends without a closing row.
    if (a.most_relevant_target == platform::ObjectRef{}) return;
    platform::ObjectRef top = a.most_relevant_target;
    // A top target that is no player gets the same key as in the table above, so the two lines can
    // be matched. A player is named here but still appears by key in the table.
    row(1, "Top attention object:", top.is_player() ? top.player_name() : object_key(top), TOP_LABEL_WIDTH);
}

}  // namespace

void rightclick_callback(mob_entity& entity, platform::ObjectRef player) {
    // The menu's check is not trusted alone: the dump is for admins.
    if (!player.is_player() || !platform::check_player_privs(player.player_name(), {ADMIN_PRIV})) return;
    // Both pointers are dereferenced below, and movement_rows relies on this test for
    // dynamic_data.
    if (!entity.dynamic_data || !entity.data) return;
    const dynamic_data& d = *entity.dynamic_data;
    const mob_prototype& def = *entity.data;
    const std::optional<spawning_dynamic_data>& spawn = d.spawning;
    std::optional<double> spawntime;
    if (spawn) spawntime = spawn->original_spawntime;

    platform::Vec3 basepos = entity.getbasepos();
    platform::Vec3 velocity = entity.object.get_velocity();
    platform::Vec3 accel = entity.object.get_acceleration();
    platform::Vec3 predicted = movement_generic::predict_next_block(basepos, velocity, accel);
    // Without flight the prediction keeps the current level, so a vertical speed does not shift
    // it. An unset canfly also differs from true and counts as not flying.
    if (def.movement.canfly != true) predicted.y = basepos.y;
    bool detailed = faunex_rtd().detailed_state;

    // The age is the current time less the spawn time: at time 500, a mob spawned at 380 is alive
    // for 120 seconds. Without spawn data it is alive for nil seconds.
    platform::console("FAUNEX: " + def.name + " " + entity.identity() + " is alive for " +
                      number_or_nil(spawntime ? std::optional(faunex_get_current_time() - *spawntime) : std::nullopt) +
                      " seconds");
    row(1, "Absolute spawntime:", number_or_nil(spawntime));
    // The state record and its current state are tested in turn, and a gap in either gives nil.
    row(1, "Current state:", d.state && d.state->current ? d.state->current->name : "nil");
    row(1, "Current movgen:", d.current_movement_gen ? d.current_movement_gen->name : "nil");
    movement_rows(entity, basepos);
    row(1, "Time to state change:",
        number_or_nil(d.state ? std::optional(d.state->time_to_next_change) : std::nullopt) + " seconds");
    // The same tests run again on the predicted position further down, so comparing the two sets
    // of rows shows what the mob is heading into.
    row(1, "Current environmental state:", environment::pos_is_ok(basepos, entity));
    if (detailed) row(1, "Current detailed state:", environment::pos_quality(basepos, entity).shortstring());
    row(1, "Can fly:", dump_bool(def.movement.canfly));
    row(1, "Current accel:", platform::printpos(accel));
    row(1, "Current speed:", platform::printpos(velocity));
    row(1, "Spawnpoint:", spawn ? platform::printpos(spawn->spawnpoint) : "nil");
    row(1, "Spawner:", spawn ? dump_text(spawn->spawner) : "nil");
    row(1, "Current pos:", platform::printpos(basepos));
    row(1, "Predicted pos:", platform::printpos(predicted));
    row(1, "Predicted state:", environment::pos_is_ok(predicted, entity));
    if (detailed) row(1, "Predicted detail:", environment::pos_quality(predicted, entity).shortstring());
    if (d.combat) row(1, "Current combat target:", fighting::get_target_name(d.combat->target));
    if (d.attention) attention_rows(*d.attention);
}

}  // namespace faunex_debug
