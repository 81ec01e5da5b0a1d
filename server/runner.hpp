#pragma once
// The two ways the server runs a world: in real time with the console, or fast forward.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/server.hpp"
#include "summary.hpp"

namespace faunex_server {

// SIGINT and SIGTERM ask the run loops to save and stop.
void install_stop_signals();
bool stop_requested();
void request_stop();  // as a signal does (for tests)
void clear_stop_request();

// Real time: a step per step length of wall time, console lines from in as the admin
// player, until :quit, /shutdown, a stop signal, a failure of the world or the end of in.
// Saves at the end for the last time: false when that failed (the last line says what was
// not saved).
bool run_realtime(platform::Server& server, std::istream& in, std::ostream& out);

// Fast forward for seconds of game time with n wandering players, without sleeping. The
// last step is cut short so that exactly seconds pass. Stops early as run_realtime does.
RunInfo run_simulation(platform::Server& server, double seconds, int players);

// The whole program after the program name; returns the exit code: 0 after a clean stop, 1
// when the world cannot be opened, fails while running or cannot be saved at the end, 2 for
// a usage error.
int run_server(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace faunex_server
