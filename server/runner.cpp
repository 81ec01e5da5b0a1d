/*
 * Parses the command line, opens one world, drives its steps and turns the outcome into an exit
 * code. run_server picks run_realtime, which is paced by a steady clock and fed with console
 * lines, or run_simulation, which steps without waiting. Both loops poll must_stop, which joins
 * the process-wide stop flag with the server's own shutdown and failure state. run_realtime does
 * its final save itself, while run_server does it after run_simulation.
 */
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

// A signal handler may portably write a volatile sig_atomic_t, so the handler just sets this flag
// and leaves saving to the loops that poll it.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop_signal(int) { g_stop = 1; }

std::string count(size_t n, const std::string& what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The last save of a run: nothing for success, else the line that says what was not saved.
std::optional<std::string> final_save(platform::Server& server) {
    try {
        server.final_save();
        return std::nullopt;
    } catch (const std::exception& e) {
        platform::log_error(std::string("saving the world failed: ") + e.what());
        platform::Server::Unsaved u = server.unsaved();
        return "World NOT saved (" + std::string(e.what()) + "): the changes to " + count(u.blocks, "map block") +
               " and " + count(u.players, "player") + " are lost (the last save that went through was at game time " +
               platform::format_number(u.last_save) + " s).";
    }
}

bool must_stop(const platform::Server& server) {
    return stop_requested() || server.shutdown_requested() || server.failure();
}

}  // namespace

void install_stop_signals() {
    // The empty braces zero sa_flags, so SA_RESTART is off and a blocking system call may return
    // early with EINTR when a signal arrives.
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool stop_requested() { return g_stop != 0; }
void request_stop() { g_stop = 1; }
void clear_stop_request() { g_stop = 0; }

bool run_realtime(platform::Server& server, std::istream& in, std::ostream& out) {
    using clock = std::chrono::steady_clock;
    Console console(server, out);
    ConsoleInput input(in);
    out << "Console ready: /command, chat, or :help for the player commands." << std::endl;
    const auto step =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(platform::step_length()));
    auto next = clock::now();
    while (!must_stop(server)) {
        bool quit = false;
        // A quit or stop drops the lines still waiting in this batch. The end of the input is
        // tested after the loop, so lines already taken are executed first.
        for (auto& line : input.take_lines())
            if (console.execute(line) == Console::Result::quit || must_stop(server)) {
                quit = true;
                break;
            }
        out.flush();
        if (quit || input.finished()) break;
        auto now = clock::now();
        if (now >= next) {
            server.step();
            // Counting from the planned time keeps the average pace. With a step of 0.1 s, one due
            // at 10.0 but run at 10.25 sets next to 10.1, and the missed steps follow without a
            // wait. At 12.0 the lag exceeds a second, so next becomes 12.1 and the missed steps
            // are skipped.
            next += step;
            if (now - next > std::chrono::seconds(1)) next = now + step;  // far behind: no race to catch up
        }
        input.wait_until(next);
    }
    auto not_saved = final_save(server);
    out << (not_saved ? *not_saved : "World saved.") << std::endl;
    return !not_saved;
}

RunInfo run_simulation(platform::Server& server, double seconds, int players) {
    RunInfo info;
    // The error counter may already be above zero from opening the world, so the run reports the
    // difference.
    const uint64_t errors_before = server.stats().log_errors;
    Bots bots(server, players);
    const double start = platform::get_gametime();
    const double dtime = platform::step_length();
    for (;;) {
        double left = start + seconds - platform::get_gametime();
        // The tolerance absorbs floating-point rounding in the game time, which could otherwise
        // cause one more, tiny step.
        if (left <= 1e-9) break;
        if (must_stop(server)) {
            info.interrupted = true;
            break;
        }
        // With a step of 0.3 s, a run of 1 s takes steps of 0.3, 0.3, 0.3 and 0.1.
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
    // This must be set before the server is constructed from the options.
    options.interrupted = stop_requested;  // a stop signal also ends a long :step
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
    bool saved = false;
    std::optional<std::string> not_saved;
    if (line.simulate_s) {
        int players = line.players.value_or(DEFAULT_BOT_PLAYERS);
        out << "Simulating " << platform::format_number(*line.simulate_s) << " s with " << players
            << " wandering players." << std::endl;
        RunInfo info = run_simulation(*server, *line.simulate_s, players);
        // The save comes before collect_summary, so the summary reads the server's counters after
        // it.
        not_saved = final_save(*server);
        saved = !not_saved;
        collect_summary(*server, info).print(out);
        if (not_saved) out << *not_saved << '\n';
    } else {
        saved = run_realtime(*server, in, out);
    }
    out.flush();
    if (server->failure()) err << "faunex-server: the world stopped: " << *server->failure() << '\n';
    return saved && !server->failure() ? 0 : 1;
}

}  // namespace faunex_server
