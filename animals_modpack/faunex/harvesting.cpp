// Catching and harvesting with tools, and the automatic transformation of grown mobs.

#include "faunex/harvesting.hpp"

#include <set>

#include "faunex/loglevels.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/settings.hpp"
#include "faunex/utils/tracing.hpp"
#include "interaction.hpp"
#include "platform/item.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"

namespace {

// Answers punches made with a catching or harvesting tool, and swaps a mob for another type once
// it is old enough. callback compares the wielded item with the tools of the mob's type, catching
// before harvesting, and returns false when neither applies. It needs the record that
// init_dynamic_data creates, which also starts the harvest clock. transform works apart from
// punches: it goes by the spawn time and remembers hopeless type pairs in the server's state.
constexpr double FULL_WEAR = 65535;

// "<type>><grown type>" pairs that cannot be replaced: tried once per server, not at every tick.
struct transform_failures {
    std::set<std::string, std::less<>> names;
};

// Grief protection takes every punch on an owned, player-placed mob but its owner's.
bool grief_protected(const mob_entity& entity, platform::ObjectRef puncher) {
    if (!faunex_world_setting_true("faunex_grief_protection")) return false;
    const auto& sp = entity.dynamic_data->spawning;
    // A mob without a spawn record, one not placed by a player and one with a missing or empty
    // owner name are all open to everybody.
    if (!sp || !sp->player_spawned || !sp->spawner || sp->spawner->empty()) return false;
    // A puncher that is not a player can never be the owner, so it is refused before any name is
    // compared.
    return !puncher.is_player() || puncher.player_name() != *sp->spawner;
}

// Looks only in the "main" list; a player without an inventory holds nothing.
bool holds_one(platform::ObjectRef player, const std::string& tool) {
    platform::Inventory* inv = player.inventory();
    return inv && inv->contains_item("main", platform::ItemStack(tool));
}

void take_one(platform::ObjectRef player, const std::string& tool) {
    if (platform::Inventory* inv = player.inventory()) inv->remove_item("main", platform::ItemStack(tool));
}

// Returns true on both paths, so a punch with the catching tool counts as handled even when
// nothing was caught.
bool catch_mob(mob_entity& entity, platform::ObjectRef player, const catching_section& catching,
               const platform::Vec3& pos) {
    interaction::play_event(entity, &sound_section::catch_, pos);
    // A consumed tool must be found and taken before the catch is handed out; if it is missing,
    // the mob stays and no item is given.
    if (catching.consumed) {
        if (!holds_one(player, catching.tool)) {
            faunex_bug_warning(LOGLEVEL_ERROR, "FAUNEX: BUG!!! player is wearing a item he doesn't have in inventory!!!");
            return true;
        }
        take_one(player, catching.tool);
    }
    const generic_section& g = entity.data->generic;
    // The caught item is the type's addoncatch if it has one, otherwise the item named like the
    // mob type itself.
    std::string item = g.addoncatch ? *g.addoncatch : entity.data->full_name();
    interaction::give_or_drop(player, platform::ItemStack(item), pos);
    // Removal comes last because the steps above still read the entity and its type.
    spawning::remove(entity, "cought");
    return true;
}

bool harvest_mob(mob_entity& entity, platform::ObjectRef player, const harvest_section& harvest,
                 const platform::Vec3& pos, double now) {
    // A consumed tool is only looked for here and taken further down once the harvest is ready, so
    // a premature attempt does not cost it. Such a tool gets no wear, even if max_tool_usage is
    // set.
    if (harvest.tool_consumed) {
        if (!holds_one(player, harvest.tool)) return true;
    } else if (harvest.max_tool_usage) {
        // Every attempt with the tool wears it, ready or not; the fraction is dropped.
        platform::ItemStack tool = player.get_wielded_item();
        // With max_tool_usage 100 each attempt adds 655, from 65535 / 100 = 655.35.
        tool.add_wear(int(FULL_WEAR / *harvest.max_tool_usage));
        // The wear went onto a local stack, so it has to be put back into the player's hand.
        player.set_wielded_item(tool);
    }
    harvesting_data& hd = *entity.dynamic_data->harvesting;
    // A negative min_delay means no waiting. Otherwise more than the delay must have passed: with
    // ts_last 100 and min_delay 30, time 130 is too early and 130.1 is ready.
    bool ready = harvest.min_delay < 0 || hd.ts_last + harvest.min_delay < now;
    if (ready) {
        interaction::give_or_drop(player, platform::ItemStack(harvest.result), pos);
        if (harvest.tool_consumed) take_one(player, harvest.tool);
    }
    if (!harvest.transforms_to.empty()) spawning::replace_entity(entity, harvest.transforms_to);
    else hd.ts_last = now;
    interaction::play_event(entity, &sound_section::harvest, pos);
    return true;
}

}  // namespace

namespace harvesting {

// The clock starts at initialization, so a type with a delay cannot be harvested right after it.
void init_dynamic_data(mob_entity& entity, double now) { entity.dynamic_data->harvesting = harvesting_data{now}; }

bool config_check(const mob_entity& entity) {
    return (entity.data->catching && !entity.data->catching->tool.empty()) || entity.data->harvest.has_value();
}

bool callback(mob_entity& entity, platform::ObjectRef player, double) {
    double now = faunex_get_current_time();
    const mob_prototype& def = *entity.data;
    auto pos = entity.object.get_pos();
    // The helpers below dereference the dynamic data and the harvesting record without a test and
    // rely on this check.
    if (!pos || !entity.dynamic_data || !entity.dynamic_data->harvesting) return false;
    // A puncher that is not a player wields nothing.
    std::string wielded = player.is_player() ? player.get_wielded_item().name() : std::string();
    if (def.catching && !def.catching->tool.empty()) {
        // Stands before the tool comparison, so a stranger's punch ends here whatever he wields.
        if (grief_protected(entity, player)) return true;
        if (!wielded.empty() && wielded == platform::ItemStack(def.catching->tool).name())
            return catch_mob(entity, player, *def.catching, *pos);
    }
    if (!def.harvest || def.harvest->tool.empty() || wielded.empty() ||
        wielded != platform::ItemStack(def.harvest->tool).name())
        return false;
    return harvest_mob(entity, player, *def.harvest, *pos, now);
}

}  // namespace harvesting

// The age must exceed the delay: born at 1000 with a delay of 600, the mob is still kept at 1600
// and changes at the first step after that. Mobs without a recorded spawn time never change.
std::optional<bool> transform(mob_entity& entity, double now, double) {
    const auto& section = entity.data->auto_transform;
    if (!section || !entity.dynamic_data || !entity.dynamic_data->spawning) return std::nullopt;
    const auto& born = entity.dynamic_data->spawning->original_spawntime;
    if (!born || !(now - *born > section->delay)) return std::nullopt;
    auto& failed = platform::server().state<transform_failures>().names;
    std::string key = entity.name + ">" + section->result;
    if (failed.count(key)) return std::nullopt;
    // After a replacement this mob is done, hence false. A failure with a registered, different
    // type is not remembered, so it is tried again at a later step.
    if (spawning::replace_entity(entity, section->result)) return false;
    // An unknown or equal type is logged once; the mob stays as it is and its tick goes on.
    if (!platform::registered_entity(section->result) || entity.name == section->result) failed.insert(key);
    return std::nullopt;
}
