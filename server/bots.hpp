#pragma once
// Wandering players of a simulation: they walk at about walking speed in slowly changing
// random directions, at ground height, so that the map generates and loads around them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapgen.hpp"
#include "platform/server.hpp"

namespace faunex_server {

inline constexpr double BOT_WALK_SPEED = 4.0;  // nodes per second
inline constexpr double BOT_TURN_RATE = 1.0;   // most radians per second of a direction change

// The height a walker stands at in a loaded column: above the top walkable or liquid node
// within scan_range nodes of from_y. Nothing where the column holds no such node.
std::optional<double> ground_height(int x, int z, double from_y, int scan_range = 48);

class Bots {
public:
    // Joins "bot1".."botN"; each starts where it was stored, or at the spawn point.
    Bots(platform::Server& server, int count);
    // Moves every bot by dtime of walking (draws from the server's random source).
    void move(double dtime);
    const std::vector<std::string>& names() const { return names_; }

private:
    double stand_height(double x, double z, double from_y);

    platform::Server& server_;
    std::unique_ptr<platform::Mapgen> mapgen_;  // spawn levels where the map is not loaded yet
    std::vector<std::string> names_;
    std::vector<double> yaw_;
};

}  // namespace faunex_server
