#pragma once
// Spawner entities: invisible entities that keep spawning one mob type around themselves.

#include <memory>
#include <string>
#include <string_view>

#include "faunex/entity.hpp"
#include "faunex/spawning_mapgen.hpp"

// One spawner. Every spawner of a type shares the algorithm's record.
class spawner_entity : public faunex_spawner_entity {
public:
    spawner_entity(std::shared_ptr<spawning_data> data, spawning::spawnfunc_t spawnfunc, std::string suffix,
                   bool punch_report);

    void on_activate(std::string_view staticdata, double dtime_s) override;
    void on_step(double dtime) override;
    void on_punch(const platform::PunchInfo& info) override;

    std::shared_ptr<spawning_data> spawner_mob_spawndata;
    std::string spawner_suffix;

private:
    std::string onstep_timing_name_;
    // Up to 25 tries; sets the wait for the next cycle.
    void spawn_cycle();

    spawning::spawnfunc_t spawnfunc_;
    bool punch_report_;
};

// "<mob name>_spawner<suffix>".
std::string spawner_entity_name(const spawning_data& data, std::string_view suffix);

namespace spawning {

// Registers the spawner entity type of an algorithm's record. The record needs a respawndelay.
void register_spawner_entity(const std::shared_ptr<spawning_data>& data, spawnfunc_t spawnfunc,
                             std::string suffix = "");

}  // namespace spawning
