// The hunger state: the food search, the walk there on the path generator and the meal.

#include "faunex/hunger.hpp"

#include <cmath>
#include <memory>

#include "faunex/loglevels.hpp"
#include "faunex/mgen_pathbased.hpp"
#include "faunex/mob_state.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace mob_state {

namespace {

using platform::Vec3;

// Drives the state in which a mob searches for food, walks to it and eats. The precondition runs
// the search and leaves target and path in the hunger record; the enter handler passes them to the
// path generator and sets BuiltinHungerTargetReached for the arrival. That function consumes the
// food and changes the state, while the leave handler restores the step height, clears the path
// and drops the record. hunger_state ties the handlers together and needs a type whose hunger
// section exists and has passed check_hunger, because the range is read untested.
constexpr int MAX_TRIES = 5;
constexpr int SEARCH_DISTANCE = 5;
constexpr int MAX_JUMP = 1;
constexpr int MAX_DROP = 1;
constexpr const char* SEARCH_ALGORITHM = "A*_noprefetch";

using section_ptr = std::shared_ptr<const hunger_section>;

// Exactly one of the two is set: the node for food in the world, the object for an entity.
struct candidate {
    std::optional<platform::V3i> node;
    platform::ObjectRef object;
};

double type_stepheight(const mob_entity& e) { return e.data->generic.stepheight.value_or(0); }

void set_stepheight(mob_entity& e, double h) {
    e.object.set_properties([h](platform::ObjectProperties& p) { p.stepheight = h; });
}

// Nodes are searched in a cube and entities in a sphere: with range 5 and the mob at the origin, a
// node at (4, 4, 4) is found, but an entity there is about 6.9 away and is not.
std::vector<candidate> find_food(const hunger_section& s, const Vec3& start) {
    std::vector<candidate> found;
    double r = *s.range;
    if (s.target_nodes) {
        Vec3 d{r, r, r};
        for (platform::V3i p : platform::find_nodes_in_area(platform::node_pos(start - d), platform::node_pos(start + d),
                                                            *s.target_nodes))
            found.push_back({p, {}});
    }
    if (s.target_entities)
        for (platform::ObjectRef o : platform::get_objects_inside_radius(start, r))
            if (o.entity() && faunex_contains(*s.target_entities, o.entity_name())) found.push_back({std::nullopt, o});
    return found;
}

// Tries up to five random candidates, none of them twice. An entity is accepted without a path, a
// node only if a path to it exists. When nothing is found, an earlier hunger record stays
// untouched.
bool search(mob_entity& e, const hunger_section& s) {
    auto pos = e.object.get_pos();
    if (!pos) return false;
    Vec3 start = *pos;
    std::vector<candidate> list = find_food(s, start);
    platform::Random& rnd = platform::server().random();
    for (int tries = 0; tries < MAX_TRIES && !list.empty(); ++tries) {
        // The upper bound is inclusive, hence the minus one; the loop condition has ruled out an
        // empty list.
        size_t i = size_t(rnd.integer(0, int64_t(list.size()) - 1));
        candidate c = list[i];
        list.erase(list.begin() + long(i));
        auto& rec = e.dynamic_data->hunger;
        if (!c.node) {
            if (!rec) rec.emplace();
            rec->target = c.object;
            rec->path.clear();
            return true;
        }
        // The path leads to the node above the food, not into the food itself.
        Vec3 goal = c.node->to_vec() + Vec3{0, 1, 0};
        // Standing in water, say: the search starts one node higher, for the later tries too.
        if (platform::get_node(start).name != "air") start.y += 1;
        auto path = platform::find_path(platform::node_pos(start), platform::node_pos(goal), SEARCH_DISTANCE, MAX_JUMP,
                                        MAX_DROP, SEARCH_ALGORITHM);
        if (!path) continue;
        if (!rec) rec.emplace();
        // Stores the food node and not the goal above it, because the meal checks and removes this
        // position.
        rec->target = c.node->to_vec();
        rec->path.clear();
        for (platform::V3i p : *path) rec->path.push_back(p.to_vec());
        return true;
    }
    return false;
}

// Gives null if the type has neither state.
const state_definition* after_meal(const mob_entity& e) {
    const state_definition* eating = get_state_by_name(e, "eating");
    return eating ? eating : get_state_by_name(e, "default");
}

}  // namespace

precondition_handler BuiltinHungerPrecondition(const mob_prototype& definition) {
    // The handler shares a copy of the section, so it does not depend on how long the definition
    // lives.
    section_ptr s = std::make_shared<const hunger_section>(*definition.hunger);
    return [s](mob_entity& e, const state_definition& state) -> std::optional<bool> {
        platform::check(state.name == HUNGER_STATE, "the hunger precondition runs for its own state");
        return e.dynamic_data && search(e, *s);
    };
}

enter_handler BuiltinHungerEnter(const mob_prototype&) {
    return [](mob_entity& e) {
        auto& dd = *e.dynamic_data;
        platform::check(dd.state && dd.state->current && dd.state->current->name == HUNGER_STATE && dd.hunger,
                        "a hungry mob with its food");
        hunger_data& rec = *dd.hunger;
        // Takes the type's step height, not the object's present one, so the raised value below
        // can never be saved as the old one.
        rec.old_stepheight = type_stepheight(e);
        if (const auto* food = std::get_if<platform::ObjectRef>(&rec.target)) {
            p_mov_gen::set_target(e, *food);  // a refusal leaves the mob in the state until it times out
        } else {
            // The path search allowed one-node jumps.
            set_stepheight(e, 1);
            p_mov_gen::set_path(e, rec.path);
        }
        // The path must end for the arrival handler to do its work; a cycling one would lead the
        // mob round again.
        p_mov_gen::set_cycle_path(e, false);
        p_mov_gen::set_end_of_path_handler(e, BuiltinHungerTargetReached);
    };
}

leave_handler BuiltinHungerLeave(const mob_prototype&) {
    return [](mob_entity& e, const state_definition&) {
        auto& dd = *e.dynamic_data;
        // Without a record, for instance when the state was left after it was dropped, the type's
        // own height is used.
        double h = dd.hunger && dd.hunger->old_stepheight ? *dd.hunger->old_stepheight : type_stepheight(e);
        set_stepheight(e, h);
        dd.hunger.reset();
        // The height is restored and the record dropped before this return, so both happen even if
        // the movement data is gone.
        if (!dd.p_movement || !dd.movement) return;
        p_mov_gen::set_cycle_path(e, std::nullopt);
        p_mov_gen::set_path(e, p_mov_gen::point_list{});
        // Cleared so that a later path of this mob does not end in a meal.
        p_mov_gen::set_end_of_path_handler(e, nullptr);
    };
}

// Eats the food unless keep_food is set. The state changes in every case, also when the food is
// gone or cannot be eaten.
void BuiltinHungerTargetReached(mob_entity& e) {
    const hunger_section* s = e.data->hunger ? &*e.data->hunger : nullptr;
    auto& rec = e.dynamic_data->hunger;
    if (s && rec && !s->keep_food) {
        if (const Vec3* node = std::get_if<Vec3>(&rec->target)) {
            // Eaten only while it is still food: another mob or a player may have been first.
            if (s->target_nodes && faunex_contains(*s->target_nodes, platform::get_node(*node).name))
                platform::remove_node(platform::node_pos(*node));
        } else if (const auto* food = std::get_if<platform::ObjectRef>(&rec->target)) {
            // An entity that has vanished or does not offer the food interface gives null here and
            // is simply not consumed.
            if (auto* f = dynamic_cast<faunex_hunger_food*>(food->entity())) f->faunex_hunger_interface(e, "HUNGER_CONSUME");
        }
    }
    // Comes last because the leave handler drops the hunger record that rec refers to.
    change_state(e, after_meal(e));
}

state_definition hunger_state(const mob_prototype& definition) {
    const hunger_section& s = *definition.hunger;
    state_definition state;
    state.name = HUNGER_STATE;
    state.movgen = p_mov_gen::NAME;
    state.typical_state_time = s.typical_walk_time.value_or(45);
    state.chance = s.chance.value_or(0.1);
    state.animation = s.animation.value_or("walk");
    state.HANDLER_precondition = BuiltinHungerPrecondition(definition);
    state.HANDLER_enter_state = BuiltinHungerEnter(definition);
    state.HANDLER_leave_state = BuiltinHungerLeave(definition);
    return state;
}

// A type without a hunger section passes. The missing range is tested first, since the later test
// reads its value.
bool check_hunger(const mob_prototype& definition) {
    const auto& s = definition.hunger;
    if (!s) return true;
    auto refuse = [&](const std::string& what) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + definition.full_name() + ": hunger section " + what +
                                          ", not registering mob");
        return false;
    };
    if (!s->range) return refuse("without range");
    if (!s->target_nodes && !s->target_entities) return refuse("without target_nodes and target_entities");
    // Zero, negative, infinite and NaN ranges are all refused.
    if (!std::isfinite(*s->range) || !(*s->range > 0)) return refuse("range is not a finite number above 0");
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too; 0 and 1 themselves are allowed.
    if (s->chance && !(*s->chance >= 0 && *s->chance <= 1)) return refuse("chance is not within 0..1");
    return true;
}

}  // namespace mob_state
