#pragma once
// The framework's runtime data, kept per server.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faunex/prototype.hpp"
#include "platform/value.hpp"

struct movement_pattern;

inline constexpr const char* faunex_version = "2.3.6";

struct faunex_rtd_t {
    bool fire_enabled = false;
    bool factions_available = false;
    std::map<std::string, std::shared_ptr<const movement_pattern>> movement_patterns;
    std::vector<std::string> registred_mob;
    std::map<std::string, std::shared_ptr<const mob_prototype>> registred_mob_data;
    std::string timesource = "process time (10ms ONLY!)";
    int total_spawned = 0;
    bool detailed_state = false;

    // The factions adapter's answers (set when the adapter is built): the value saved as
    // `factions`, and the set-up of a restored mob. Without them a mob saves "".
    std::function<platform::Value(mob_entity&)> factions_cleanupentity;
    std::function<void(mob_entity&, const platform::Value& restored)> factions_setupentity;
    std::function<void(const mob_prototype&)> factions_setupmob;
};

faunex_rtd_t& faunex_rtd();
