// Random drops: the pick-up entity of a dropped item, the drop timer and the drop itself,
// and the checks of a definition's drop and sound numbers.

#include "faunex/random_drop.hpp"

#include <algorithm>
#include <cmath>

#include "faunex/environment.hpp"
#include "faunex/loglevels.hpp"
#include "faunex/sound.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "faunex/zivovozivezidazdata.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace random_drop {

namespace {

// Lets mobs leave items beside them from time to time. register_drop sets up one pick-up entity
// type for a definition's result, and callback places it once a mob's delay is over and a roll
// succeeds. The time of the last drop sits in the mob's dynamic data, which init_dynamic_data
// fills first; without that record callback does nothing. The entity keeps its own drop time and
// carries it through its static data, so a reloaded item does not start its life again.
// check_drop_and_sound turns down definitions whose chances or delays are out of range.
constexpr int MIN_FIRST_DELAY_S = 5;

// A dropped item lying in the world until it is picked up or its time is over.
class random_drop_entity final : public platform::EntityScript {
public:
    random_drop_entity(std::string result, double max_life) : result_(std::move(result)), random_drop_max_life(max_life) {}

    // Empty static data starts a new life; otherwise the time written by get_staticdata goes on.
    // The closing check removes at once an item whose saved time is already too old.
    void on_activate(std::string_view staticdata, double) override {
        object.set_acceleration({0, -9.81, 0});
        double now = faunex_get_current_time();
        // An unreadable time, or one still to come, counts as now.
        std::optional<double> saved = staticdata.empty() ? std::nullopt : platform::parse_number(staticdata);
        dropped = saved && *saved <= now ? *saved : now;
        expire_check(now);
    }
    void on_step(double) override { expire_check(faunex_get_current_time()); }
    // A puncher without an inventory or without a "main" list leaves the item lying. add_item
    // hands back what did not fit, so an empty remainder means the one item was taken and the
    // entity can go.
    void on_punch(const platform::PunchInfo& info) override {
        platform::Inventory* inv = info.puncher.inventory();
        if (!inv || !inv->list("main")) return;
        // Taken only when it fits; otherwise it stays until its time is over.
        if (inv->add_item("main", platform::ItemStack(result_ + " 1")).empty()) object.remove();
    }
    std::string get_staticdata() override { return platform::format_number(dropped); }

    double dropped = 0;

private:
    void expire_check(double now) {
        // The comparison is strict: dropped at 100 with a life of 30, the item still lies there at
        // 130 and goes at the first check after that.
        if (dropped + random_drop_max_life < now) object.remove();
    }
    std::string result_;
    double random_drop_max_life;
};

struct drop_counts {
    std::map<std::string, int> by_result;
};

drop_counts& counts() { return platform::server().state<drop_counts>(); }

const random_drop_section* section_of(const mob_entity& e) { return e.data->random_drop ? &*e.data->random_drop : nullptr; }

}  // namespace

void register_drop(const random_drop_section& section) {
    // The result must read "pkg:item", otherwise nothing is registered. "mod:egg" gives pkg "mod"
    // and item "egg", the entity name "mod:egg_ent" and the sprite texture "mod_egg.png".
    size_t colon = section.result.find(':');
    if (colon == std::string::npos) return;
    std::string pkg = section.result.substr(0, colon);
    std::string item = section.result.substr(colon + 1);
    platform::log(LOGLEVEL_INFO, "FAUNEX:\tregistering random drop entity: :" + section.result + "_ent item=" + item +
                                     " basename=" + pkg);
    platform::EntityDef def;
    def.name = ":" + section.result + "_ent";
    auto& p = def.initial_properties;
    p.physical = true;
    const zivovozivezidazdata_entry* entry = zivovozivezidazdata_for(section.result);
    // The 3D look needs both the setting left off and an entry for this result; failing either,
    // the item is a flat sprite with a box of one node.
    if (!faunex_world_setting_true("faunex_disable_3d_mode") && entry) {
        const graphics_3d_info& g = entry->graphics_3d;
        p.visual = g.visual;
        p.mesh = g.mesh;
        p.textures = g.textures;
        p.collisionbox = g.collisionbox;
        p.selectionbox = g.collisionbox;
        p.visual_size = g.visual_size;
    } else {
        p.visual = "sprite";
        p.textures = {pkg + "_" + item + ".png"};
        p.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
        p.selectionbox = p.collisionbox;
    }
    std::string result = section.result;
    // Half the delay between drops, so a loaded item is over before the same mob can drop again: a
    // min_delay of 600 gives a life of 300.
    double max_life = section.min_delay / 2;
    // The factory runs later than this call, so it holds its own copies and no reference to the
    // section.
    def.factory = [result, max_life] { return std::make_unique<random_drop_entity>(result, max_life); };
    platform::register_entity(std::move(def));
}

void init_dynamic_data(mob_entity& entity, double now) {
    const random_drop_section* s = section_of(entity);
    double start = now;
    // The start is put into the future to spread the first drops of mobs created together. With a
    // min_delay of 60 it lies 5 to 60 s ahead, so the first drop comes after 65 to 120 s at the
    // earliest. At 5 or less there is no range to draw from and the start is now.
    if (s && s->min_delay > MIN_FIRST_DELAY_S) {
        double longest = std::min(std::floor(s->min_delay), 1e15);  // a whole number that fits
        start = now + double(platform::server().random().integer(MIN_FIRST_DELAY_S, int64_t(longest)));
    }
    entity.dynamic_data->random_drop = random_drop_data{start};
}

std::optional<bool> callback(mob_entity& entity, double now, double) {
    const random_drop_section* s = section_of(entity);
    if (!s || s->result.empty() || !entity.dynamic_data || !entity.dynamic_data->random_drop) return std::nullopt;
    random_drop_data& rec = *entity.dynamic_data->random_drop;
    if (!(rec.ts_last_drop + s->min_delay < now)) return std::nullopt;
    // A failed roll leaves the timer alone, so it is repeated at each further call until it
    // succeeds. The chance therefore counts per call, not per delay.
    if (!(platform::server().random().uniform() < s->chance)) return std::nullopt;
    rec.ts_last_drop = now;
    platform::Vec3 base = entity.getbasepos();
    // No free place beside the mob: no drop, and the delay has restarted all the same.
    std::optional<platform::Vec3> place = environment::get_suitable_pos_same_level(base, 1, entity);
    if (!place) return std::nullopt;
    if (platform::add_entity(*place, s->result + "_ent").valid()) ++counts().by_result[s->result];
    if (entity.data->sound) sound::play(base, entity.data->sound->random_drop);
    return std::nullopt;
}

const std::map<std::string, int>& drops_by_result() { return counts().by_result; }

}  // namespace random_drop

namespace faunex {

namespace {

// NaN fails both comparisons and is refused too.
bool chance_ok(double c) { return c >= 0 && c <= 1; }
bool delay_ok(double d) { return std::isfinite(d) && d >= 0; }

}  // namespace

// Stops at the first bad number, logs it with the mob's full name and returns false. Sections the
// definition does not have are not checked.
bool check_drop_and_sound(const mob_prototype& definition) {
    auto refuse = [&](const std::string& what) {
        platform::log(LOGLEVEL_ERROR, "FAUNEX: " + definition.full_name() + ": " + what + ", not registering mob");
        return false;
    };
    if (const auto& d = definition.random_drop) {
        if (!chance_ok(d->chance)) return refuse("random_drop chance is not within 0..1");
        if (!delay_ok(d->min_delay)) return refuse("random_drop min_delay is not a finite number of 0 or more");
    }
    if (definition.sound && definition.sound->random) {
        const random_sound& r = *definition.sound->random;
        if (!chance_ok(r.chance)) return refuse("random sound chance is not within 0..1");
        if (!delay_ok(r.min_delta)) return refuse("random sound min_delta is not a finite number of 0 or more");
    }
    return true;
}

}  // namespace faunex
