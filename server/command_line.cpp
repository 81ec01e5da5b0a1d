/*
 * Turns the program's arguments into a CommandLine, and that into the platform's ServerOptions.
 * parse_command_line separates flag and value and finds the flag's setter in flags(), which checks
 * the value and stores it. Parsing ends at the first error and then yields no CommandLine. The
 * help text is written by hand, so a new flag needs an entry both in the table and in usage_text.
 */
#include "command_line.hpp"

#include <functional>
#include <map>

#include "packages.hpp"
#include "platform/text.hpp"

namespace faunex_server {

namespace {

using Setter = std::function<std::string(CommandLine&, const std::string& value)>;

// A setter returns an empty string on success and the error text otherwise. --help is not in the
// table because it takes no value.
const std::map<std::string, Setter, std::less<>>& flags() {
    static const std::map<std::string, Setter, std::less<>> table{
        {"--world",
         [](CommandLine& c, const std::string& v) -> std::string {
             if (v.empty()) return "--world needs a folder";
             c.world = v;
             return {};
         }},
        {"--seed",
         [](CommandLine& c, const std::string& v) -> std::string {
             auto n = platform::parse_integer(v);
             if (!n) return "--seed needs a whole number, got '" + v + "'";
             // Stores the parsed number written out again, not the text as typed.
             c.seed = std::to_string(*n);
             return {};
         }},
        {"--mapgen",
         [](CommandLine& c, const std::string& v) -> std::string {
             if (v != "classic" && v != "flat") return "--mapgen is classic or flat, got '" + v + "'";
             c.mapgen = v;
             return {};
         }},
        {"--simulate",
         [](CommandLine& c, const std::string& v) -> std::string {
             auto n = platform::parse_number(v);
             // Zero is accepted and still counts as a simulation, because server_options tests
             // only whether a value is present.
             if (!n || *n < 0) return "--simulate needs a number of seconds, got '" + v + "'";
             c.simulate_s = *n;
             return {};
         }},
        {"--players",
         [](CommandLine& c, const std::string& v) -> std::string {
             auto n = platform::parse_integer(v);
             // The range is checked on the wide number, before the cast to int: 100 passes, 101 is
             // refused.
             if (!n || *n < 0 || *n > MAX_BOT_PLAYERS)
                 return "--players needs a whole number from 0 to " + std::to_string(MAX_BOT_PLAYERS) + ", got '" +
                        v + "'";
             c.players = int(*n);
             return {};
         }},
        {"--log-level",
         [](CommandLine& c, const std::string& v) -> std::string {
             if (!platform::parse_log_level(v, c.log_level))
                 return "--log-level is error, warning, action, info or verbose, got '" + v + "'";
             return {};
         }},
    };
    return table;
}

}  // namespace

// A repeated flag overwrites the earlier one, so "--seed 1 --seed 2" leaves 2. Help does not end
// the parse, so a later bad argument still gives an error.
ParseResult parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        // Only the first '=' splits: "--world=a=b" gives the folder "a=b". has_value is kept apart
        // from value so that "--world=" reaches the setter as an empty value and does not take the
        // next argument.
        if (auto eq = arg.find('='); eq != std::string::npos && platform::starts_with(arg, "--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        auto it = flags().find(name);
        if (it == flags().end()) return {std::nullopt, "unknown option '" + arg + "'"};
        if (!has_value) {
            if (i + 1 >= args.size()) return {std::nullopt, name + " needs a value"};
            // Takes the next argument even if it begins with a dash, as in "--seed -5"; the
            // increment keeps it from being read again as a flag.
            value = args[++i];
        }
        if (std::string err = it->second(line, value); !err.empty()) return {std::nullopt, err};
    }
    return {line, {}};
}

std::string usage_text() {
    return "usage: faunex-server [--world DIR] [--seed N] [--mapgen classic|flat] [--simulate SECONDS]\n"
           "                     [--players N] [--log-level LEVEL]\n"
           "  --world DIR        world folder (default " +
           std::string(DEFAULT_WORLD_DIR) +
           ")\n"
           "  --seed N           map seed of a new world\n"
           "  --mapgen NAME      map generator of a new world: classic or flat\n"
           "  --simulate SECONDS run that many game seconds fast forward, then print a summary\n"
           "  --players N        wandering players of a simulation (default " +
           std::to_string(DEFAULT_BOT_PLAYERS) +
           ")\n"
           "  --log-level LEVEL  standard error shows log lines up to LEVEL:\n"
           "                     error (default), warning, action, info, verbose\n"
           "Without --simulate the server runs in real time with a console on standard input.\n";
}

platform::ServerOptions server_options(const CommandLine& line, std::vector<std::string>& warnings) {
    platform::ServerOptions o;
    o.world_dir = line.world;
    o.packages = all_packages();
    o.stderr_level = line.log_level;
    o.log_to_stderr = true;
    std::error_code ec;
    // With an error code this call does not throw. If the check itself fails, the result is false
    // and the world is treated as new.
    bool existing = std::filesystem::exists(line.world / "world.conf", ec);
    // Hands one flag's value to the new world's settings, or warns if the world exists; a flag
    // that was not given does neither.
    auto pass = [&](const char* flag, const char* key, const std::optional<std::string>& v) {
        if (!v) return;
        if (existing) warnings.push_back(std::string(flag) + " is ignored: the world already exists (" +
                                         (line.world / "world.conf").string() + ")");
        else o.conf[key] = *v;
    };
    pass("--seed", "seed", line.seed);
    pass("--mapgen", "mg_name", line.mapgen);
    if (line.players && !line.simulate_s) warnings.push_back("--players is used only with --simulate");
    return o;
}

}  // namespace faunex_server
