/*
 * Runs a game world: Server is the outer handle, ServerImpl holds the state and does the work, and
 * the free functions reach that state through impl(). A thread-local pointer names the current
 * server; a Server makes itself current when built, and step and the destructor do so again for
 * their duration. Construction opens the world, loads the packages in dependency order and then
 * creates the map generator. From then on each step advances the clock, runs callbacks and
 * deferred calls, updates objects, nodes and blocks, and saves when due. Destruction saves once
 * more before the state is torn down.
 */
#include "platform/server.hpp"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <fstream>
#include <queue>
#include <sstream>

#include "database.hpp"
#include "impl.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"
#include "world_lock.hpp"

namespace platform {

// One pointer per thread: a server made current on one thread is not current on another. server()
// dereferences it unchecked, so code that may run without a server has to ask has_server() first.
constinit thread_local Server* g_current = nullptr;

Server& server() { return *g_current; }
bool has_server() { return g_current != nullptr; }

std::string backtrace_text() {
    void* frames[48];
    int n = ::backtrace(frames, 48);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    // Frame 0 is this function itself and is left out. names is null when backtrace_symbols fails,
    // and the trace is then empty.
    for (int i = 1; i < n && names; ++i) {
        out += "  ";
        out += names[i];
        out += '\n';
    }
    // backtrace_symbols returns one allocated block holding the strings too, so only the array is
    // freed.
    free(names);
    return out;
}

void assertion_failed(std::string_view what) {
    std::string msg = "assertion failed: " + std::string(what);
    // The stack goes to the log only; the exception carries just the message.
    log(LogLevel::error, msg + "\n" + backtrace_text());
    throw AssertionFailure(msg);
}

// ---- Server ---------------------------------------------------------------------------

Server::Server(ServerOptions options) : options_(std::move(options)) {
    // Made current before anything is loaded, because package code run from here may call
    // server(). The earlier server is remembered so that servers can nest.
    previous_ = g_current;
    g_current = this;
    try {
        impl_ = std::make_unique<ServerImpl>(*this, options_);
        impl_->load_packages();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the cleanup is done here: the
        // state goes first, while this server is still current, then the earlier server comes
        // back.
        impl_.reset();
        g_current = previous_;
        throw;
    }
}

Server::~Server() {
    Server* saved = g_current;
    // Saving and tearing down may run code that asks for the current server, so it must be this
    // one even if another was current.
    g_current = this;
    if (impl_) {
        try {
            impl_->save();
        } catch (const std::exception& e) {
            impl_->write_log(LogLevel::error, std::string("saving the world failed: ") + e.what());
        }
        // Runs ~ServerImpl, which still finishes a background save. It has to come before the
        // pointer is put back.
        impl_.reset();
    }
    slots_.clear();
    // If this server was the current one, the one before it takes over; if another was current,
    // that one stays.
    g_current = saved == this ? previous_ : saved;
}

size_t Server::next_state_index() {
    // Shared by all servers and threads, so each call gets a different index; the counter is
    // atomic for that reason.
    static std::atomic<size_t> next{0};
    return next++;
}

void Server::step(std::optional<double> dtime) {
    Server* saved = g_current;
    g_current = this;
    impl_->step(dtime.value_or(impl_->dtime_default));
    g_current = saved;
}

bool Server::run_for(double seconds, std::optional<double> dtime) {
    double d = dtime.value_or(impl_->dtime_default);
    // The small tolerance absorbs rounding. Ten steps of 0.1 add up to 0.9999999999999999 in
    // doubles, so without it a run of 1.0 second could take an eleventh step.
    double target = impl_->clock.game_time() + seconds - 1e-9;
    while (impl_->clock.game_time() < target) {
        // Asked before each step, so a stop takes effect between steps and not inside one. The
        // caller sees false when the time was not used up.
        if (impl_->failure || impl_->shutdown_requested || (options_.interrupted && options_.interrupted()))
            return false;
        step(d);
    }
    return true;
}

void Server::save() { impl_->save(); }

void Server::final_save() {
    try {
        // The world is marked closed whether or not the save succeeds; the error still reaches the
        // caller.
        impl_->save();
    } catch (...) {
        impl_->closed = true;
        throw;
    }
    impl_->closed = true;
}

Server::Unsaved Server::unsaved() const {
    Unsaved u;
    u.last_save = impl_->last_saved_game_time;
    // A set of keys, because one block can turn up in several of the sources below and must count
    // once.
    std::set<int64_t> blocks;
    for (auto& [bp, b] : impl_->map.blocks())
        if (b->dirty) blocks.insert(block_key(bp));
    // Blocks of a periodic save that failed, or that is still being written.
    for (auto& [key, data] : impl_->unsaved.blocks) blocks.insert(key);
    if (impl_->background_save)
        for (auto& [key, data] : impl_->background_save->batch.blocks) blocks.insert(key);
    if (impl_->gathering)
        for (auto& [key, data] : impl_->gathering->batch.blocks) blocks.insert(key);
    // A save that failed as a whole also left the active entities where they were saved last.
    if (impl_->save_failed)
        for (uint32_t slot : impl_->objects.order())
            if (ServerObject* o = impl_->objects.at(slot); o && !o->is_player && o->props->static_save)
                blocks.insert(block_key(block_of(node_pos(o->pos))));
    u.blocks = blocks.size();
    // Players are not tracked singly here: after a failed save all of them count as unsaved,
    // otherwise none.
    u.players = impl_->save_failed ? impl_->players.size() : 0;
    return u;
}
Clock& Server::clock() { return impl_->clock; }
Random& Server::random() { return impl_->random; }
Capture& Server::capture() { return impl_->capture; }
void Server::enable_capture(bool on) { impl_->capture_on = on; }
const Server::Stats& Server::stats() const { return impl_->stats; }
bool Server::shutdown_requested() const { return impl_->shutdown_requested; }
const std::optional<std::string>& Server::failure() const { return impl_->failure; }

ObjectRef Server::join_player(std::string_view name, std::optional<Vec3> pos) {
    return impl_->join_player(name, pos);
}
void Server::leave_player(std::string_view name) { impl_->leave_player(name); }

void Server::emerge_area(V3i minp, V3i maxp) {
    // Both corners are inclusive node positions, and each block they touch is brought in whole.
    // minp must not exceed maxp on any axis, or the loops do nothing.
    V3i b0 = block_of(minp), b1 = block_of(maxp);
    for (int z = b0.z; z <= b1.z; ++z)
        for (int y = b0.y; y <= b1.y; ++y)
            for (int x = b0.x; x <= b1.x; ++x) impl_->emerge_block({x, y, z});
}

void Server::force_active(V3i minp, V3i maxp) {
    // The blocks are brought in first, then the area is recorded, and block management runs at
    // once with no elapsed time instead of waiting for the next step.
    emerge_area(minp, maxp);
    impl_->forced.push_back({block_of(minp), block_of(maxp)});
    impl_->manage_blocks(0);
}

void Server::unforce_active() { impl_->forced.clear(); }

void Server::unload_unused_blocks() {
    impl_->manage_blocks(0);
    auto needed = impl_->needed_blocks();
    // Collected first, so that the loop is not walking the block map while blocks are taken out of
    // it.
    std::vector<V3i> victims;
    for (auto& [bp, b] : impl_->map.blocks())
        if (!needed.count(bp)) victims.push_back(bp);
    impl_->unload_blocks(victims);
}

void Server::unload_area(V3i minp, V3i maxp) {
    V3i b0 = block_of(minp), b1 = block_of(maxp);
    std::vector<V3i> victims;
    for (auto& [bp, b] : impl_->map.blocks())
        if (bp.x >= b0.x && bp.x <= b1.x && bp.y >= b0.y && bp.y <= b1.y && bp.z >= b0.z && bp.z <= b1.z)
            victims.push_back(bp);
    auto& forced = impl_->forced;
    // Forced areas touching the region are dropped whole, even where they reach beyond it. Two
    // boxes overlap unless they are apart on some axis: x 0..4 and 3..9 overlap, 0..2 and 3..9 do
    // not.
    forced.erase(std::remove_if(forced.begin(), forced.end(),
                                [&](const ForcedArea& f) {
                                    return !(f.maxp.x < b0.x || f.minp.x > b1.x || f.maxp.y < b0.y ||
                                             f.minp.y > b1.y || f.maxp.z < b0.z || f.minp.z > b1.z);
                                }),
                 forced.end());
    impl_->unload_blocks(victims);
}

// ---- ServerImpl -----------------------------------------------------------------------

std::optional<std::string> WorldConf::get(std::string_view k) const {
    auto it = values.find(k);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ServerImpl::ServerImpl(Server& o, const ServerOptions& opts) : owner(o), options(opts) {
    capture_on = options.capture;
    open_world();
    // Mixed with a constant so that this generator does not start from the same number that
    // create_mapgen is given.
    random.seed(seed ^ 0x5DEECE66Dull);
    init_builtins();
}

ServerImpl::~ServerImpl() {
    try {
        // An exception leaving a destructor would end the process, so a failed save is logged
        // instead.
        finish_background_save(true);
    } catch (const std::exception& e) {
        write_log(LogLevel::error, std::string("saving the world failed: ") + e.what());
    }
    if (releasing.joinable()) releasing.join();
}

void ServerImpl::report_exception(const char* what, const char* msg) {
    write_log(LogLevel::error, std::string("error in ") + what + ": " + msg);
}

void ServerImpl::load_packages() {
    // Which packages take part: every listed one, those that need enabling only when enabled.
    std::map<std::string, const Package*> by_name;
    for (const Package* p : options.packages) {
        if (p->needs_enable) {
            // A missing or unreadable setting counts as not enabled.
            auto v = conf.get("load_package_" + p->name);
            if (!v || !parse_bool(*v).value_or(false)) continue;
        }
        // Two packages with the same name share one entry, and the later one in the list wins.
        by_name[p->name] = p;
    }
    // Drop packages whose hard dependencies are missing (repeatedly, for chains).
    for (bool again = true; again;) {
        // Dropping one package can break another: if a needs b and b needs the absent c, removing
        // b makes a fail as well, on the same pass or the next. The loop ends with a pass that
        // removes nothing.
        again = false;
        for (auto it = by_name.begin(); it != by_name.end();) {
            bool ok = true;
            for (auto& d : it->second->depends)
                if (!by_name.count(d)) {
                    write_log(LogLevel::error,
                              "package " + it->first + " is not loaded: it needs the missing package " + d);
                    ok = false;
                    break;
                }
            if (ok) ++it;
            else {
                it = by_name.erase(it);
                again = true;
            }
        }
    }
    // Dependency order, ties by name.
    std::map<std::string, int> indegree;
    std::map<std::string, std::vector<std::string>> dependents;
    for (auto& [name, p] : by_name) {
        // Creates the entry with zero, so a package without dependencies is found when the ready
        // queue is filled.
        indegree[name];
        auto deps = p->depends;
        deps.insert(deps.end(), p->optional_depends.begin(), p->optional_depends.end());
        // Optional dependencies affect the order only if present. A name listed twice is counted
        // twice in both maps, so the count still comes down to zero.
        for (auto& d : deps)
            if (by_name.count(d) && d != name) {
                ++indegree[name];
                dependents[d].push_back(name);
            }
    }
    // A min-heap on the name makes the order repeatable. If a needs c and b needs nothing, b and c
    // are ready first and the result is b, c, a.
    std::priority_queue<std::string, std::vector<std::string>, std::greater<>> ready;
    for (auto& [n, d] : indegree)
        if (d == 0) ready.push(n);
    std::vector<std::string> order;
    while (!ready.empty()) {
        std::string n = ready.top();
        ready.pop();
        order.push_back(n);
        for (auto& d : dependents[n])
            if (--indegree[d] == 0) ready.push(d);
    }
    // Packages in a cycle, and those that depend on them, never reach zero and are missing from
    // order; the rest still load.
    if (order.size() != by_name.size()) write_log(LogLevel::error, "packages with circular dependencies are not loaded");

    loading = true;
    for (auto& n : order) {
        current_package = n;
        // Listed before its load function runs, so package_loaded already answers true for a
        // package while it is loading.
        loaded_packages.push_back(n);
        const Package* p = by_name[n];
        if (p->load) guarded(("loading package " + n).c_str(), [&] { p->load(); });
    }
    current_package.clear();
    loading = false;

    // Comes after the load functions, so mapgen_name and seed are used as they stand once the
    // packages have run.
    mapgen = create_mapgen(mapgen_name, seed);
}

void ServerImpl::step(double dtime) {
    double t0 = clock.time_ms();
    step_start_ms = t0;
    // A step called from inside a callback (a console command) runs its own callbacks at the top.
    int outer_depth = std::exchange(callback_depth, 0);
    flush_removals();
    // Counted before the callbacks run: run_after_calls compares this number with the step in
    // which a call was queued.
    ++stats.steps;
    jobs_ms = 0;
    if (background_save) finish_background_save(false);
    clock.advance(dtime, time_speed);
    budget.initialize();
    // A callback may register another one, which can move the vector's storage. Hence the index,
    // the size read anew each time and the copy of the function; a callback added here already
    // runs in this step.
    for (size_t i = 0; i < reg.globalsteps.size(); ++i) {
        auto fn = reg.globalsteps[i];
        guarded("server step callback", [&] { fn(dtime); });
    }
    run_after_calls();
    step_objects(dtime);
    run_abms(dtime);
    run_node_timers(dtime);
    try {
        // A failure here is logged and the step goes on, so saving and the final removals still
        // happen.
        manage_blocks(dtime);
    } catch (const std::exception& e) {
        write_log(LogLevel::error, std::string("managing the map blocks failed: ") + e.what());
    }
    save_when_due(dtime);
    flush_removals();
    callback_depth = outer_depth;
    double ms = clock.time_ms() - t0;
    // Time spent on jobs is taken out, and the result is kept from going below zero.
    step_rest_ms = std::max(0.0, ms - jobs_ms);
    stats.step_ms_total += ms;
    stats.step_ms_max = std::max(stats.step_ms_max, ms);
}

void ServerImpl::run_after_calls() {
    double now = clock.game_time();
    std::vector<AfterCall> due;
    for (auto it = after_calls.begin(); it != after_calls.end();) {
        // A call queued during this step waits for the next one even with no delay: queued in step
        // 5, it fails 5 < 5 and runs in step 6. The tolerance lets a call run on time despite
        // rounding in the clock.
        if (it->due <= now + 1e-9 && it->added_step < stats.steps) {
            // Due calls are moved out before any runs, because a call may queue more and change
            // after_calls. Running by due time, then by order of queuing, keeps equal times in
            // sequence.
            due.push_back(std::move(*it));
            it = after_calls.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const AfterCall& a, const AfterCall& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (auto& c : due) guarded("deferred call", [&] { c.fn(); });
}

std::optional<std::string> run_callback(const char* what, const std::function<void()>& fn) {
    std::optional<std::string> error;
    impl().guarded(what, [&] {
        // The message is kept for the caller and the exception thrown on, so that guarded handles
        // it like any other. An empty result means that no exception was seen.
        try {
            fn();
        } catch (const std::exception& e) {
            error = e.what();
            throw;
        } catch (...) {
            error = "unknown exception";
            throw;
        }
    });
    return error;
}

void after(double delay, std::function<void()> fn) {
    ServerImpl& s = impl();
    // A negative or NaN delay counts as zero, because std::max returns its first argument in both
    // cases.
    s.after_calls.push_back({s.clock.game_time() + std::max(0.0, delay), s.after_order++, s.stats.steps, std::move(fn)});
}

void register_globalstep(std::function<void(double)> fn) { impl().reg.globalsteps.push_back(std::move(fn)); }

// ---- settings and packages ------------------------------------------------------------

std::optional<std::string> setting(std::string_view key) { return impl().conf.get(key); }

bool setting_bool(std::string_view key, bool fallback) {
    auto v = setting(key);
    // The fallback covers both a missing setting and one that parse_bool cannot read.
    return v ? parse_bool(*v).value_or(fallback) : fallback;
}

std::string mapgen_name() { return impl().mapgen_name; }
uint64_t map_seed() { return impl().seed; }
std::vector<std::string> loaded_packages() { return impl().loaded_packages; }
bool package_loaded(std::string_view name) {
    auto& l = impl().loaded_packages;
    return std::find(l.begin(), l.end(), name) != l.end();
}
std::string current_package() { return impl().current_package; }
std::string world_path() { return impl().options.world_dir.string(); }

double get_gametime() { return impl().clock.game_time(); }
double get_timeofday() { return impl().clock.time_of_day(); }
void set_timeofday(double t) { impl().clock.set_time_of_day(t); }
int64_t get_wall_seconds() { return impl().clock.wall_seconds(); }
double get_time_ms() { return impl().clock.time_ms(); }
double step_length() { return impl().dtime_default; }

void sound_play(const SoundSpec& s, std::optional<Vec3> pos) {
    constexpr size_t MAX_HEARD = 64;  // per player, between two looks
    ServerImpl& si = impl();
    if (si.capture_on) si.capture.sounds.push_back({s.name, pos, s.gain, s.max_hear_distance, s.loop});
    for (auto& [name, p] : si.players) {
        if (!p.connected) continue;
        // Written as a negated test so that a NaN distance counts as out of range. A sound without
        // a position reaches every connected player.
        if (pos && !(p.pos.distance(*pos) <= s.max_hear_distance)) continue;
        p.heard.push_back({s, pos, si.clock.game_time()});
        // The oldest sound is dropped, so a player whose sounds are not collected cannot grow the
        // queue without end.
        if (p.heard.size() > MAX_HEARD) p.heard.pop_front();
    }
}

std::vector<HeardSound> take_heard_sounds(std::string_view player) {
    ServerImpl& si = impl();
    auto it = si.players.find(player);
    if (it == si.players.end()) return {};
    // Copied out and then cleared, so each sound is handed over once. An unknown player gets an
    // empty list.
    std::vector<HeardSound> out(it->second.heard.begin(), it->second.heard.end());
    it->second.heard.clear();
    return out;
}

}  // namespace platform
