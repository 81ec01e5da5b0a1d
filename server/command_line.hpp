#pragma once
// The server's command line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/server.hpp"

namespace faunex_server {

inline constexpr const char* DEFAULT_WORLD_DIR = "worlds/default";
inline constexpr int DEFAULT_BOT_PLAYERS = 2;
inline constexpr int MAX_BOT_PLAYERS = 100;

struct CommandLine {
    std::filesystem::path world = DEFAULT_WORLD_DIR;
    std::optional<std::string> seed;    // a whole number, as written
    std::optional<std::string> mapgen;  // "classic" or "flat"
    std::optional<double> simulate_s;   // fast forward for this many game seconds
    std::optional<int> players;         // wandering players of a simulation
    platform::LogLevel log_level = platform::LogLevel::error;
    bool help = false;
};

struct ParseResult {
    std::optional<CommandLine> line;
    std::string error;  // set when line is empty
};

// Parses the arguments after the program name. "--flag value" and "--flag=value".
ParseResult parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

// The server options of a command line. Seed and map generator go into a world that has
// no world.conf yet; for an existing world they are ignored with a warning.
platform::ServerOptions server_options(const CommandLine& line, std::vector<std::string>& warnings);

}  // namespace faunex_server
