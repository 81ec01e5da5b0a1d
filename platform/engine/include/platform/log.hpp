#pragma once
// The server log and the console stream.
//
// Log lines go to debug.log in the world folder and, at or above the chosen level, to
// standard error. The console is the server's own output stream (debug dumps, load lines).
// Tests capture both through sinks.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { error = 0, action = 1, info = 2, verbose = 3 };

const char* log_level_name(LogLevel l);
// "error", "action", "info", "verbose" (also "warning" for action); nothing otherwise.
bool parse_log_level(std::string_view s, LogLevel& out);

void log(LogLevel level, std::string_view text);
inline void log_error(std::string_view t) { log(LogLevel::error, t); }
inline void log_action(std::string_view t) { log(LogLevel::action, t); }
inline void log_info(std::string_view t) { log(LogLevel::info, t); }
inline void log_verbose(std::string_view t) { log(LogLevel::verbose, t); }

// A line on the server console.
void console(std::string_view text);

using LogSink = std::function<void(LogLevel, std::string_view)>;
using ConsoleSink = std::function<void(std::string_view)>;

}  // namespace platform
