#pragma once
// The server: owns the world, registries, objects, players, clocks, random source,
// settings, sinks and package state. Exactly one server is current per thread
// (constructing one makes it current).

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.hpp"
#include "platform/form.hpp"
#include "platform/log.hpp"
#include "platform/object.hpp"
#include "platform/package.hpp"
#include "platform/random.hpp"
#include "platform/vec.hpp"

namespace platform {

struct ServerOptions {
    // World folder (world.conf, map.sqlite, debug.log, package files). Empty: a world in
    // memory that saves nothing.
    std::filesystem::path world_dir;
    std::vector<const Package*> packages;
    // world.conf values that win over the file (and fill a fresh one).
    std::map<std::string, std::string> conf;
    LogLevel stderr_level = LogLevel::error;
    bool log_to_stderr = true;
    bool capture = false;  // record log, console, chat, sounds and forms from the start (tests)
    // Asked between the steps of run_for: true ends it early (a stop signal).
    std::function<bool()> interrupted;
};

// What tests capture.
struct Capture {
    struct LogLine { LogLevel level; std::string text; };
    struct ChatLine { std::string to; std::string text; };  // to: "" for everybody
    struct SoundEvent {
        std::string name;
        std::optional<Vec3> pos;
        double gain = 1.0;
        double max_hear_distance = 32;
        bool loop = false;
    };
    struct FormEvent { std::string player, form; };
    std::vector<LogLine> log;
    std::vector<std::string> console;
    std::vector<ChatLine> chat;
    std::vector<SoundEvent> sounds;
    std::vector<FormEvent> forms;
    void clear() { log.clear(); console.clear(); chat.clear(); sounds.clear(); forms.clear(); }
    bool has_log(std::string_view text) const;
    bool has_console(std::string_view text) const;
    size_t count_log(std::string_view substring) const;
};

class ServerImpl;

class Server {
public:
    // Opens (or creates) the world and loads the packages. Throws WorldError when the
    // world cannot be opened (another server has it open, an unreadable world.conf or one
    // with a value out of range, map.sqlite not a database).
    explicit Server(ServerOptions options);
    ~Server();  // saves the world
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // One server step of dtime seconds (the world.conf step length when absent).
    void step(std::optional<double> dtime = std::nullopt);
    // Steps until seconds of game time have passed. False when it stopped early: interrupted
    // (see ServerOptions), a shutdown requested, or the world failed.
    bool run_for(double seconds, std::optional<double> dtime = std::nullopt);
    // Saves every changed block, the players and the game time in one transaction. Throws
    // WorldError when that fails; what it would have written stays for the next save.
    void save();
    // Saves for the last time: from now on the server writes nothing, not even when it is
    // destroyed. Throws as save() does.
    void final_save();
    // What is not saved after a save failed: the map blocks and players whose changes the
    // next save has to write, and the game time of the last save that went through.
    struct Unsaved {
        size_t blocks = 0;
        size_t players = 0;
        double last_save = 0;
    };
    Unsaved unsaved() const;

    Clock& clock();
    Random& random();
    Capture& capture();       // always recording while enabled
    void enable_capture(bool on = true);

    // Players.
    ObjectRef join_player(std::string_view name, std::optional<Vec3> pos = std::nullopt);
    void leave_player(std::string_view name);

    // Generates or loads every block of the box now (and the chunks around it).
    void emerge_area(V3i minp, V3i maxp);
    // Keeps the blocks of a box loaded and active without a player near.
    void force_active(V3i minp, V3i maxp);
    void unforce_active();
    // Unloads every block no player or forced area needs (saves them first); for tests.
    void unload_unused_blocks();
    // Unloads (saves and evicts) the blocks of a box now; objects are stored in them.
    void unload_area(V3i minp, V3i maxp);

    // Typed state slots for package state: one T per server, created on first use.
    template <class T>
    T& state() {
        static const size_t index = next_state_index();
        if (index < slots_.size() && slots_[index]) [[likely]]
            return *static_cast<T*>(slots_[index].get());
        return make_state<T>(index);
    }

    ServerImpl& impl() { return *impl_; }
    const ServerOptions& options() const { return options_; }

    // Statistics of the run.
    struct Stats {
        uint64_t steps = 0;
        uint64_t chunks_generated = 0;
        uint64_t blocks_loaded = 0;
        uint64_t blocks_saved = 0;
        double step_ms_total = 0;
        double step_ms_max = 0;
        uint64_t log_errors = 0;  // lines logged at error level
    };
    const Stats& stats() const;
    // Set by the /shutdown command.
    bool shutdown_requested() const;
    // Why the world cannot go on (map.sqlite as a whole cannot be read), once that happened:
    // the run loops stop, and the program ends with a failure.
    const std::optional<std::string>& failure() const;

private:
    // A slot index per type, the same in every server.
    static size_t next_state_index();
    // The first use: kept out of the callers, whose lookups stay a few loads.
    template <class T>
    [[gnu::noinline]] T& make_state(size_t index) {
        auto made = std::make_shared<T>();  // its constructor may ask for other slots
        if (index >= slots_.size()) slots_.resize(index + 1);
        slots_[index] = made;
        return *made;
    }

    ServerOptions options_;
    std::vector<std::shared_ptr<void>> slots_;
    std::unique_ptr<ServerImpl> impl_;
    Server* previous_ = nullptr;
};

// Runs fn as a top-level callback (for callers outside the server loop, such as a console):
// removals it asks for take effect when it returns; an exception is logged and its message
// returned.
std::optional<std::string> run_callback(const char* what, const std::function<void()>& fn);

// The current server. Undefined to call without one.
Server& server();
bool has_server();

// Thrown when a world cannot be opened; the message names the file and the line or block.
struct WorldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A broken invariant: logged with a backtrace, then thrown; the platform catches it at
// the callback boundary, logs it and goes on.
struct AssertionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void assertion_failed(std::string_view what);
inline void check(bool cond, std::string_view what) { if (!cond) assertion_failed(what); }
std::string backtrace_text();

}  // namespace platform
