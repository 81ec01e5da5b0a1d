// Chat, chat commands and the engine's own commands.

#include <algorithm>
#include <sstream>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// An empty set gives "(none)", so a reply that lists privileges still says something after its
// colon.
std::string join(const Privs& p) {
    std::string out;
    for (auto& s : p) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out.empty() ? "(none)" : out;
}

// A player stored or in the game; the console's admin always is.
PlayerData* known_player(const std::string& name) { return impl().player_data(name, name == "admin"); }

// "/grant name privs" and "/revoke name privs". The reply tells what the player holds before
// and after, which the stored privileges alone do not say: admin, and every player of a
// single-player game, hold them all.
std::pair<bool, std::string> change_privs(std::string_view caller, std::string_view param, bool grant) {
    const std::string usage = std::string("Invalid parameters (see /help ") + (grant ? "grant" : "revoke") + ")";
    // With no blank, find gives npos: the whole text becomes the name, asked stays empty and the
    // usage text is returned. "bob shout, interact" gives the name "bob" and the privileges
    // "shout" and "interact".
    auto blank = param.find(' ');
    std::string who(param.substr(0, blank));
    Privs asked;
    if (blank != std::string_view::npos)
        for (auto& p : split(param.substr(blank + 1), ',', false))
            if (auto t = trim(p); !t.empty()) asked.insert(std::string(t));
    if (who.empty() || asked.empty()) return {false, usage};
    ServerImpl& s = impl();
    // "all" anywhere in the list replaces the rest of it, so "shout, all" asks for every
    // registered privilege and the other names are not looked at.
    bool all = asked.count("all") > 0;
    if (all) {
        asked.clear();
        for (auto& [n, d] : s.reg.privileges) asked.insert(n);
    }
    // Every asked privilege is checked before any is changed, so a refusal leaves the player as it
    // was.
    for (auto& p : asked) {
        if (!s.reg.privileges.count(p)) return {false, "Unknown privilege: " + p};
        bool basic = p == "interact" || p == "shout";
        // The privilege "privs" allows changing any privilege, "basic_privs" only interact and
        // shout. A caller with just the second who asks for "all" is refused at the first other
        // privilege.
        if (!check_player_privs(caller, {"privs"}) && !(basic && check_player_privs(caller, {"basic_privs"})))
            return {false, "Your privileges are insufficient."};
    }
    PlayerData* pd = known_player(who);
    if (!pd) return {false, "Player " + who + " does not exist."};
    // Taken before the loop below: comparing it with the set read afterwards shows what really
    // changed.
    Privs before = get_player_privs(who);
    for (auto& p : asked) {
        // This edits the stored set only. Inserting a privilege already there, or erasing one that
        // is not, does nothing.
        if (grant) pd->privs.insert(p);
        else pd->privs.erase(p);
    }
    Privs after = get_player_privs(who);
    Privs changed, held, not_held;
    for (auto& p : asked) {
        // Granting shout and give to bob, who holds shout, puts give in changed and shout in held:
        // "Granted give to bob. bob already holds shout." A revoked privilege that lands in held
        // is one the player has whatever is stored.
        if (before.count(p) != after.count(p)) changed.insert(p);
        else (after.count(p) ? held : not_held).insert(p);
    }
    std::vector<std::string> parts;
    if (!changed.empty()) parts.push_back((grant ? "Granted " : "Revoked ") + join(changed) + (grant ? " to " : " from ") + who + ".");
    if (grant && !held.empty()) parts.push_back(who + " already holds " + join(held) + ".");
    if (!grant && !held.empty())
        parts.push_back(who + " still holds " + join(held) +
                        (who == "admin" ? ": admin holds every privilege." : ": in a single-player game every player holds every privilege."));
    // After "revoke all" this part is left out, as it would list every registered privilege that
    // the player never had.
    if (!grant && !not_held.empty() && !all) parts.push_back(who + " does not hold " + join(not_held) + ".");
    parts.push_back("Privileges of " + who + ": " + join(after));
    std::string reply;
    for (auto& p : parts) reply += (reply.empty() ? "" : " ") + p;
    // True even when nothing changed; the parts above tell the caller so.
    return {true, reply};
}

}  // namespace

// A leading slash is dropped because run_chat_line looks commands up without it. A second
// registration under the same name replaces the first.
void register_chatcommand(std::string name, ChatCommand def) {
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    impl().reg.chatcommands[name] = std::move(def);
}

// Takes the bare name, without the slash. The result points into the registry, so registering the
// same name again changes what it points to; nullptr when there is no such command.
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
    // The capture records the message whoever the player is; the console gets it only for admin
    // and for the names in console_players.
    if (s.capture_on) s.capture.chat.push_back({std::string(player), std::string(text)});
    if (player == "admin") s.write_console(text);
    else if (s.console_players.count(player)) s.write_console("[to " + std::string(player) + "] " + std::string(text));
}

void set_console_player(std::string_view player, bool on) {
    auto& set = impl().console_players;
    // Switching off a name that is not in the set does nothing.
    if (on) set.emplace(player);
    else if (auto it = set.find(player); it != set.end()) set.erase(it);
}

void chat_send_all(std::string_view text) {
    ServerImpl& s = impl();
    // An empty name marks a message to everyone, where chat_send_player records the receiver.
    if (s.capture_on) s.capture.chat.push_back({"", std::string(text)});
    s.write_console(text);
}

// Runs one line typed by a player, as chat or as a command. The returned text has already been
// sent to the player, so a caller need not send it again; it is empty for an empty line, for chat
// that went out and for a command with nothing to say.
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
        // A chat message is one line of text: its control characters are shown escaped.
        chat_send_all("<" + std::string(player) + "> " + escape_text(line));
        return reply;
    }
    // "/grant bob shout" gives the command "grant" and the parameter "bob shout". The trim matters
    // to commands that split at the first blank: with two blanks before bob, change_privs would
    // otherwise read an empty name.
    std::string_view rest = line.substr(1);
    auto sp = rest.find(' ');
    std::string cmd(rest.substr(0, sp));
    std::string param = sp == std::string_view::npos ? std::string() : std::string(trim(rest.substr(sp + 1)));
    const ChatCommand* def = registered_chatcommand(cmd);
    if (!def) {
        reply = "Invalid command: /" + cmd;
    } else if (Privs missing = missing_privs(player, def->privs); !missing.empty()) {
        // Only the privileges in the definition are tested here. A command whose needs depend on
        // its parameter, such as grant, tests the rest itself.
        reply = "You don't have permission to run this command (missing privileges: " + join(missing) + ")";
    } else if (def->func) {
        // Written before the call, so that a command that fails still has its line in the log.
        s.write_log(LogLevel::action, escape_text(player) + " invokes /" + escape_text(cmd) + ", with parameters \"" +
                                          escape_text(param) + "\"");
        // A copy, so the running function stays whole if the command registers a new definition
        // under its own name.
        auto fn = def->func;
        // This value stands if the call does not get as far as setting it; the text is then empty
        // and no reply is sent.
        std::pair<bool, std::string> result{false, ""};
        s.guarded("chat command", [&] { result = fn(player, param); });
        // Only the text is used: the success flag makes no difference to what the player sees.
        reply = result.second;
    }
    if (!reply.empty()) chat_send_player(player, reply);
    return reply;
}

// Entries are assigned by name, so calling this after other registrations would replace those that
// share a name with these.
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
            // The lambda's return type is deduced, so each return has to build the same pair of
            // bool and std::string.
            if (!c) return std::pair{false, "Command not available: " + std::string(param)};
            return std::pair{true, "/" + std::string(param) + " " + c->params + ": " + c->description};
        }
        std::string out = "Available commands:";
        // The list shows only commands the caller has the privileges for, while asking for one
        // command by name answers whoever asks.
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
                                     if (!known_player(who)) return std::pair{false, "Player " + who + " does not exist."};
                                     return std::pair{true, "Privileges of " + who + ": " + join(get_player_privs(who))};
                                 }};
    // No privileges are required in the definition: change_privs decides by the privileges asked
    // for, and holders of either "privs" or "basic_privs" must be able to reach it.
    reg.chatcommands["grant"] = {"<name> (<privilege> [, <privilege2> [<...>]] | all)", "Give privileges to player", {},
                                 [](std::string_view name, std::string_view param) { return change_privs(name, param, true); }};
    reg.chatcommands["revoke"] = {"<name> (<privilege> [, <privilege2> [<...>]] | all)", "Remove privileges from player", {},
                                  [](std::string_view name, std::string_view param) { return change_privs(name, param, false); }};
    reg.chatcommands["status"] = {"", "Show server status", {}, [](std::string_view, std::string_view) {
        ServerImpl& s = impl();
        std::string names;
        // Being in the players table does not mean being connected, hence the test before a name
        // is listed.
        for (auto& [n, p] : s.players)
            if (p.connected) names += (names.empty() ? "" : ", ") + n;
        std::ostringstream o;
        o << "# Server: game time " << format_number(s.clock.game_time()) << " s, time of day "
          << format_number(s.clock.time_of_day()) << ", " << s.objects.count() << " objects, " << s.map.size()
          << " blocks loaded; clients={" << names << "}";
        return std::pair{true, o.str()};
    }};
    reg.chatcommands["shutdown"] = {"", "Shutdown server", {"server"}, [](std::string_view name, std::string_view) {
        // This only raises a flag, so the command runs to its end and the announcement below still
        // goes out.
        impl().shutdown_requested = true;
        impl().write_log(LogLevel::action, std::string(name) + " shuts down the server");
        chat_send_all("*** Server shutting down (operator request).");
        // The reply is empty because the announcement has already told everyone, the caller
        // included.
        return std::pair{true, std::string()};
    }};
}

}  // namespace platform
