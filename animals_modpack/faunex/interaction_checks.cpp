// Registration checks of the interaction sections of a mob definition.

#include <cmath>
#include <initializer_list>

#include "faunex/fighting.hpp"
#include "faunex/loglevels.hpp"
#include "platform/log.hpp"

namespace faunex {

namespace {

// Decides whether the combat, attention, harvest and auto_transform sections of a mob definition
// can be used. section_error goes through them in that order and returns the first complaint as
// text, while a section that is absent passes. check_interaction_sections logs that text with the
// mob's full name and answers false. Nothing is stored and the definition is only read.
constexpr double MOST_MAXDAMAGE = 2147483647;

// Unset optionals pass, so optional and required fields can share one list: an unset value beside
// 3.0 is accepted, an infinity is not.
bool finite(std::initializer_list<std::optional<double>> values) {
    for (const auto& v : values)
        if (v && !std::isfinite(*v)) return false;
    return true;
}

bool finite(const damage_amount& d) {
    if (const double* n = std::get_if<double>(&d)) return std::isfinite(*n);
    // With damage given per group, one bad group is enough to fail the whole map.
    for (auto& [group, value] : std::get<std::map<std::string, double>>(d))
        if (!std::isfinite(value)) return false;
    return true;
}

// Why the sections cannot be used, or nothing.
std::optional<std::string> section_error(const mob_prototype& d) {
    if (const auto& c = d.combat) {
        if (!c->melee) return "combat section without melee attack";
        const melee_attack& m = *c->melee;
        if (!finite({c->angryness, m.maxdamage, m.range, m.speed})) return "combat section holds a number that is not finite";
        // Comparing with the floor finds fractions: 2.5 fails against 2, while 0 and 2147483647
        // pass. A value above the upper bound gets the same message.
        if (!(m.maxdamage >= 0 && m.maxdamage <= MOST_MAXDAMAGE && m.maxdamage == std::floor(m.maxdamage)))
            return "melee maxdamage is not a whole number of 0 or more";
        if (const auto& da = c->distance; da && !finite({da->range, da->min_range, da->speed}))
            return "distance attack holds a number that is not finite";
        if (const auto& sd = c->self_destruct;
            sd && (!finite({sd->delay, sd->range, sd->node_damage_range}) || !finite(sd->damage)))
            return "self destruct holds a number that is not finite";
    }
    if (const auto& a = d.attention) {
        if (!a->attention_distance_value) return "attention section without attention_distance_value";
        // hear_distance and view_angle need their partner as soon as they are set, even to 0;
        // remote_view needs its partner only when it is true.
        if (a->hear_distance && !a->hear_distance_value) return "attention section with hear_distance but without hear_distance_value";
        if (a->view_angle && !a->own_view_value) return "attention section with view_angle but without own_view_value";
        if (a->remote_view.value_or(false) && !a->remote_view_value)
            return "attention section with remote_view but without remote_view_value";
        if (!finite({a->hear_distance, a->hear_distance_value, a->view_angle, a->own_view_value, a->remote_view_value,
                     a->attention_distance, a->attention_distance_value, a->watch_threshold, a->attack_threshold,
                     a->attention_max, a->target_switch_offset}))
            return "attention section holds a number that is not finite";
    }
    if (const auto& h = d.harvest) {
        if (!finite({h->min_delay, h->max_tool_usage})) return "harvest section holds a number that is not finite";
        // Zero is refused along with negative numbers; an unset max_tool_usage is allowed.
        if (h->max_tool_usage && !(*h->max_tool_usage > 0)) return "harvest max_tool_usage is not above 0";
    }
    if (d.auto_transform && !finite({d.auto_transform->delay})) return "auto_transform delay is not finite";
    return std::nullopt;
}

}  // namespace

bool check_interaction_sections(const mob_prototype& definition) {
    auto error = section_error(definition);
    if (!error) return true;
    platform::log(LOGLEVEL_ERROR, "FAUNEX: " + definition.full_name() + ": " + *error + ", not registering mob");
    return false;
}

}  // namespace faunex
