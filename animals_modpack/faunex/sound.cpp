// Playing a mob's sounds, and its random sound.

#include "faunex/sound.hpp"

#include "faunex/loglevels.hpp"
#include "faunex/utils/tracing.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace sound {

namespace {

// One of n, drawn only when there is a choice.
size_t pick(size_t n) { return n > 1 ? size_t(platform::server().random().integer(0, int64_t(n) - 1)) : 0; }

}  // namespace

// No spec, or one without names, is silence. With several names one is drawn anew at each call.
void play(const platform::Vec3& pos, const std::optional<soundspec>& spec) {
    if (!spec || spec->name.empty()) return;
    const std::string& name = spec->name[pick(spec->name.size())];
    platform::sound_play({.name = name, .gain = spec->gain, .max_hear_distance = spec->max_hear_distance, .loop = false},
                         pos);
}

bool has_random_sound(const mob_entity& entity) { return entity.data->sound && entity.data->sound->random; }

std::optional<bool> play_random(mob_entity& entity, double now, double) {
    if (!entity.dynamic_data || !entity.dynamic_data->sound) {
        faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX BUG!!!: >" + entity.data->name + "< removed=" +
                                               (entity.removed ? "true" : "false") + " entity=" + entity.identity() +
                                               " sound callback without dynamic data");
        return std::nullopt;
    }
    if (!has_random_sound(entity)) return std::nullopt;
    const random_sound& entry = *entity.data->sound->random;
    sound_data& rec = *entity.dynamic_data->sound;
    // Strict: with random_last 100 and min_delta 20, nothing plays at 120 yet. A failed roll below
    // leaves random_last alone, so the next call rolls again.
    if (!(rec.random_last + entry.min_delta < now)) return std::nullopt;
    if (!(platform::server().random().uniform() < entry.chance)) return std::nullopt;
    std::optional<soundspec> chosen;
    // A list gives two draws, first a spec here and then one of its names in play. An empty list
    // leaves nothing chosen, and play stays silent.
    if (const auto* list = std::get_if<std::vector<soundspec>>(&entry.sounds)) {
        if (!list->empty()) chosen = (*list)[pick(list->size())];
    } else {
        chosen = std::get<soundspec>(entry.sounds);
    }
    if (auto pos = entity.object.get_pos()) play(*pos, chosen);
    // The delay restarts even when there was no position or no spec to play.
    rec.random_last = now;
    return std::nullopt;
}

// Counting from now keeps a new mob silent for at least min_delta. The dynamic data must already
// exist.
void init_dynamic_data(mob_entity& entity, double now) { entity.dynamic_data->sound = sound_data{now}; }

}  // namespace sound
