#include "runner.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>

#include "bots.hpp"
#include "command_line.hpp"
#include "console.hpp"
#include "console_input.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server {

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop_signal(int) { g_stop = 1; }

// Saves; a failure is logged and told, never fatal at the end of a run.
bool save_world(platform::Server& server, std::ostream& out) {
    try {
        server.save();
        return true;
    } catch (const std::exception& e) {
        platform::log_error(std::string("saving the world failed: ") + e.what());
        out << "Saving the world failed: " << e.what() << '\n';
        return false;
    }
}

}  // namespace

void install_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool stop_requested() { return g_stop != 0; }
void request_stop() { g_stop = 1; }
void clear_stop_request() { g_stop = 0; }

void run_realtime(platform::Server& server, std::istream& in, std::ostream& out) {
    using clock = std::chrono::steady_clock;
    Console console(server, out);
    ConsoleInput input(in);
    out << "Console ready: /command, chat, or :help for the player commands." << std::endl;
    const auto step =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(platform::step_length()));
    auto next = clock::now();
    while (!stop_requested() && !server.shutdown_requested()) {
        bool quit = false;
        for (auto& line : input.take_lines())
            if (console.execute(line) == Console::Result::quit || server.shutdown_requested()) {
                quit = true;
                break;
            }
        out.flush();
        if (quit || input.finished()) break;
        auto now = clock::now();
        if (now >= next) {
            server.step();
            next += step;
            if (now - next > std::chrono::seconds(1)) next = now + step;  // far behind: no race to catch up
        }
        input.wait_until(next);
    }
    if (save_world(server, out)) out << "World saved." << std::endl;
}

RunInfo run_simulation(platform::Server& server, double seconds, int players) {
    RunInfo info;
    const uint64_t errors_before = server.stats().log_errors;
    Bots bots(server, players);
    const double start = platform::get_gametime();
    const double dtime = platform::step_length();
    for (;;) {
        double left = start + seconds - platform::get_gametime();
        if (left <= 1e-9) break;
        if (stop_requested() || server.shutdown_requested()) {
            info.interrupted = true;
            break;
        }
        double dt = std::min(dtime, left);
        bots.move(dt);
        server.step(dt);
    }
    info.error_log_lines = server.stats().log_errors - errors_before;
    info.seconds_simulated = platform::get_gametime() - start;
    return info;
}

int run_server(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    ParseResult parsed = parse_command_line(args);
    if (!parsed.line) {
        err << "faunex-server: " << parsed.error << '\n' << usage_text();
        return 2;
    }
    const CommandLine& line = *parsed.line;
    if (line.help) {
        out << usage_text();
        return 0;
    }
    std::vector<std::string> warnings;
    platform::ServerOptions options = server_options(line, warnings);
    for (auto& w : warnings) err << "faunex-server: warning: " << w << '\n';

    std::unique_ptr<platform::Server> server;
    try {
        server = std::make_unique<platform::Server>(options);
    } catch (const std::exception& e) {
        err << "faunex-server: " << e.what() << '\n';
        return 1;
    }
    out << "faunex-server: world " << line.world.string() << " (" << platform::mapgen_name() << ", seed "
        << platform::map_seed() << "), game time " << platform::format_number(platform::get_gametime()) << " s"
        << std::endl;
    if (line.simulate_s) {
        int players = line.players.value_or(DEFAULT_BOT_PLAYERS);
        out << "Simulating " << platform::format_number(*line.simulate_s) << " s with " << players
            << " wandering players." << std::endl;
        RunInfo info = run_simulation(*server, *line.simulate_s, players);
        save_world(*server, out);
        collect_summary(*server, info).print(out);
    } else {
        run_realtime(*server, in, out);
    }
    out.flush();
    return 0;
}

}  // namespace faunex_server
