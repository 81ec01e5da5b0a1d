/*
 * Walks simulated players over the map: the constructor joins them, and each move() turns them a
 * little, steps them forward and sets them on the ground. names_ and yaw_ run in parallel, one
 * entry per bot.
 */
#include "bots.hpp"

#include <cmath>
#include <numbers>

#include "platform/registry.hpp"
#include "platform/world.hpp"

namespace faunex_server {

// Scans downwards, so the first hit is the highest surface in range. With from_y 10.5 and a range
// of 48, y runs from 58 to -38.
std::optional<double> ground_height(int x, int z, double from_y, int scan_range) {
    int top = int(std::floor(from_y)) + scan_range;
    int bottom = int(std::floor(from_y)) - scan_range;
    for (int y = top; y >= bottom; --y) {
        platform::MapNode n = platform::get_node_raw(platform::V3i{x, y, z});
        if (n.content == platform::CONTENT_IGNORE || n.content == platform::CONTENT_AIR) continue;
        const platform::NodeDef& d = platform::node_def(n.content);
        // Nodes are centred on whole coordinates, so the top face of a node at y 7 is at 7.5.
        if (d.walkable || d.liquidtype != "none") return y + 0.5;
    }
    return std::nullopt;
}

Bots::Bots(platform::Server& server, int count)
    : server_(server), mapgen_(platform::create_mapgen(platform::mapgen_name(), platform::map_seed())) {
    for (int i = 1; i <= count; ++i) {
        std::string name = "bot" + std::to_string(i);
        platform::ObjectRef p = server_.join_player(name);
        if (auto pos = p.get_pos()) p.set_pos({pos->x, stand_height(pos->x, pos->z, pos->y), pos->z});
        names_.push_back(name);
        yaw_.push_back(server_.random().uniform() * 2 * std::numbers::pi);
    }
}

// Tries the map first, then the generator's spawn level, and otherwise keeps from_y, so a bot
// always gets a height.
double Bots::stand_height(double x, double z, double from_y) {
    platform::V3i column = platform::node_pos({x, from_y, z});
    if (auto y = ground_height(column.x, column.z, from_y)) return *y;
    if (mapgen_) return mapgen_->spawn_level(column.x, column.z) - 0.5;
    return from_y;
}

void Bots::move(double dtime) {
    for (size_t i = 0; i < names_.size(); ++i) {
        platform::ObjectRef p = platform::get_player_by_name(names_[i]);
        auto pos = p.get_pos();
        // A bot without a position is skipped but keeps its index, so both vectors stay aligned.
        if (!pos) continue;
        double& yaw = yaw_[i];
        yaw += (server_.random().uniform() * 2 - 1) * BOT_TURN_RATE * dtime;
        // The added full turn keeps a small negative yaw in range: -0.1 becomes about 6.18.
        yaw = std::fmod(yaw + 2 * std::numbers::pi, 2 * std::numbers::pi);
        // Yaw 0 looks along +z; the yaw turns towards -x.
        double x = pos->x - std::sin(yaw) * BOT_WALK_SPEED * dtime;
        double z = pos->z + std::cos(yaw) * BOT_WALK_SPEED * dtime;
        p.set_pos({x, stand_height(x, z, pos->y), z});
        p.set_look_horizontal(yaw);
        platform::PlayerControls c;
        c.up = true;
        p.set_player_control(c);
    }
}

}  // namespace faunex_server
