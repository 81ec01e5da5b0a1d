// Chat, chat commands and the engine's own commands.

#include <algorithm>
#include <sstream>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

std::string join(const Privs& p) {
    std::string out;
    for (auto& s : p) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

}  // namespace

void register_chatcommand(std::string name, ChatCommand def) {
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    impl().reg.chatcommands[name] = std::move(def);
}

const ChatCommand* registered_chatcommand(std::string_view name) {
    auto& m = impl().reg.chatcommands;
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

std::vector<std::string> registered_chatcommand_names() {
    std::vector<std::string> out;
    for (auto& [k, v] : impl().reg.chatcommands) out.push_back(k);
    return out;
}

void chat_send_player(std::string_view player, std::string_view text) {
    ServerImpl& s = impl();
    if (s.capture_on) s.capture.chat.push_back({std::string(player), std::string(text)});
    if (player == "admin") s.write_console(text);
    else if (s.console_players.count(player)) s.write_console("[to " + std::string(player) + "] " + std::string(text));
}

void set_console_player(std::string_view player, bool on) {
    auto& set = impl().console_players;
    if (on) set.emplace(player);
    else if (auto it = set.find(player); it != set.end()) set.erase(it);
}

void chat_send_all(std::string_view text) {
    ServerImpl& s = impl();
    if (s.capture_on) s.capture.chat.push_back({"", std::string(text)});
    s.write_console(text);
}

std::string run_chat_line(std::string_view player, std::string_view line) {
    ServerImpl& s = impl();
    std::string reply;
    if (line.empty()) return reply;
    if (line[0] != '/') {
        if (!check_player_privs(player, {"shout"})) {
            reply = "You don't have permission to shout.";
            chat_send_player(player, reply);
            return reply;
        }
        chat_send_all("<" + std::string(player) + "> " + std::string(line));
        return reply;
    }
    std::string_view rest = line.substr(1);
    auto sp = rest.find(' ');
    std::string cmd(rest.substr(0, sp));
    std::string param = sp == std::string_view::npos ? std::string() : std::string(trim(rest.substr(sp + 1)));
    const ChatCommand* def = registered_chatcommand(cmd);
    if (!def) {
        reply = "Invalid command: /" + cmd;
    } else if (Privs missing = missing_privs(player, def->privs); !missing.empty()) {
        reply = "You don't have permission to run this command (missing privileges: " + join(missing) + ")";
    } else if (def->func) {
        s.write_log(LogLevel::action, std::string(player) + " invokes /" + cmd + ", with parameters \"" + param + "\"");
        auto fn = def->func;
        std::pair<bool, std::string> result{false, ""};
        s.guarded("chat command", [&] { result = fn(player, param); });
        reply = result.second;
    }
    if (!reply.empty()) chat_send_player(player, reply);
    return reply;
}

void ServerImpl::register_builtin_privileges_and_commands() {
    reg.privileges["interact"] = {"Can interact with things and modify the world", true};
    reg.privileges["shout"] = {"Can speak in chat", true};
    reg.privileges["privs"] = {"Can modify privileges", false};
    reg.privileges["basic_privs"] = {"Can modify 'shout' and 'interact' privileges", false};
    reg.privileges["server"] = {"Can do server maintenance stuff", false};
    reg.privileges["give"] = {"Can give itself items", false};

    reg.chatcommands["help"] = {"[<command>]", "Get help for commands", {}, [](std::string_view name, std::string_view param) {
        if (!param.empty()) {
            const ChatCommand* c = registered_chatcommand(param);
            if (!c) return std::pair{false, "Command not available: " + std::string(param)};
            return std::pair{true, "/" + std::string(param) + " " + c->params + ": " + c->description};
        }
        std::string out = "Available commands:";
        for (auto& [cmd, def] : impl().reg.chatcommands)
            if (check_player_privs(name, def.privs)) {
                out += "\n/" + cmd;
                if (!def.params.empty()) out += " " + def.params;
                if (!def.description.empty()) out += ": " + def.description;
            }
        return std::pair{true, out};
    }};
    reg.chatcommands["privs"] = {"[<name>]", "Show privileges of yourself or another player", {},
                                 [](std::string_view name, std::string_view param) {
                                     std::string who = param.empty() ? std::string(name) : std::string(param);
                                     return std::pair{true, "Privileges of " + who + ": " + join(get_player_privs(who))};
                                 }};
    auto change_privs = [](bool grant) {
        return [grant](std::string_view name, std::string_view param) {
            auto parts = split(param, ' ', false);
            if (parts.size() != 2) return std::pair{false, std::string("Invalid parameters (see /help ") + (grant ? "grant" : "revoke") + ")"};
            const std::string& who = parts[0];
            ServerImpl& s = impl();
            Privs asked;
            for (auto& p : split(parts[1], ',', false)) asked.insert(std::string(trim(p)));
            if (asked.count("all")) {
                asked.clear();
                for (auto& [n, d] : s.reg.privileges) asked.insert(n);
            }
            for (auto& p : asked) {
                if (!s.reg.privileges.count(p)) return std::pair{false, "Unknown privilege: " + p};
                bool basic = p == "interact" || p == "shout";
                if (!check_player_privs(name, {"privs"}) && !(basic && check_player_privs(name, {"basic_privs"})))
                    return std::pair{false, std::string("Your privileges are insufficient.")};
            }
            PlayerData* pd = s.player_data(who, false);
            if (!pd) return std::pair{false, "Player " + who + " does not exist."};
            for (auto& p : asked) {
                if (grant) pd->privs.insert(p);
                else pd->privs.erase(p);
            }
            return std::pair{true, std::string(grant ? "Privileges of " : "Privileges of ") + who + ": " + join(pd->privs)};
        };
    };
    reg.chatcommands["grant"] = {"<name> (<privilege> [, <privilege2> [<...>]] | all)", "Give privileges to player", {}, change_privs(true)};
    reg.chatcommands["revoke"] = {"<name> (<privilege> [, <privilege2> [<...>]] | all)", "Remove privileges from player", {}, change_privs(false)};
    reg.chatcommands["status"] = {"", "Show server status", {}, [](std::string_view, std::string_view) {
        ServerImpl& s = impl();
        std::string names;
        for (auto& [n, p] : s.players)
            if (p.connected) names += (names.empty() ? "" : ", ") + n;
        std::ostringstream o;
        o << "# Server: game time " << format_number(s.clock.game_time()) << " s, time of day "
          << format_number(s.clock.time_of_day()) << ", " << s.objects.count() << " objects, " << s.map.size()
          << " blocks loaded; clients={" << names << "}";
        return std::pair{true, o.str()};
    }};
    reg.chatcommands["shutdown"] = {"", "Shutdown server", {"server"}, [](std::string_view name, std::string_view) {
        impl().shutdown_requested = true;
        impl().write_log(LogLevel::action, std::string(name) + " shuts down the server");
        chat_send_all("*** Server shutting down (operator request).");
        return std::pair{true, std::string()};
    }};
}

}  // namespace platform
