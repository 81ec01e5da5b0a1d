// Console commands that bring other players into the game and act as them.

#include "console_commands.hpp"
#include "platform/chat.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server {

using namespace console_detail;

// Having been joined is not enough: the name stays in joined_ if the player goes away other than
// through leave(), hence the second lookup.
bool Console::plays(std::string_view name) const {
    if (name != player_ && !joined_.count(name)) return false;
    return platform::get_player_by_name(name).valid();
}

// The name is recorded only once the server has returned a valid player, so a failed join leaves
// no trace in the console.
bool Console::join(const std::string& name) {
    platform::ObjectRef p = server_.join_player(name);
    if (!p.valid()) return false;
    joined_.insert(name);
    platform::set_console_player(name, true);
    if (auto pos = p.get_pos()) load_around(server_, *pos);
    return true;
}

bool Console::leave(const std::string& name) {
    auto it = joined_.find(name);
    if (it == joined_.end()) return false;
    joined_.erase(it);
    server_.leave_player(name);
    platform::set_console_player(name, false);
    return true;
}

namespace console_detail {

// Tests the context's player_name. A true result means the caller should stop, with the refusal
// already printed.
bool refuse_without(Context& c, const char* priv) {
    if (platform::check_player_privs(c.player_name, {priv})) return false;
    c.out << "You don't have permission to run this command (missing privileges: " << priv << ")\n";
    return true;
}

namespace {

// The name argument of :join, :as and :leave: one name the platform accepts.
std::optional<std::string> name_arg(const Args& a) {
    if (a.size() != 1 || !platform::valid_player_name(a[0])) return std::nullopt;
    return a[0];
}

bool known(Context& c, const std::string& name) {
    if (c.console.plays(name)) return true;
    c.out << "No player " << name << " is in the game through this console (:join " << name << " first).\n";
    return false;
}

}  // namespace

bool cmd_join(Context& c, const Args& a) {
    auto name = name_arg(a);
    if (!name) return false;
    // Refuses anyone already present, however they came in, so :join cannot take over a player the
    // console did not bring in.
    if (platform::get_player_by_name(*name).valid()) {
        c.out << *name << " is already in the game.\n";
        return true;
    }
    if (!c.console.join(*name)) return false;
    auto pos = platform::get_player_by_name(*name).get_pos();
    c.out << *name << " joins the game at " << (pos ? pos_text(*pos) : "?") << ".\n";
    return true;
}

bool cmd_leave(Context& c, const Args& a) {
    auto name = name_arg(a);
    if (!name) return false;
    // Handled before known(), which would accept the own player although leave() only removes
    // joined ones.
    if (*name == c.console.own_player()) {
        c.out << *name << " is the console's own player (:quit stops the server).\n";
        return true;
    }
    if (!known(c, *name)) return false;
    c.console.leave(*name);
    c.out << *name << " left the game.\n";
    return true;
}

// Only the name is split off and the rest goes on as typed: "bob  :give x 2" runs ":give x 2" as
// bob, with any quotes left for the command itself.
Console::Result run_as(Context& c, std::string_view params, const char* usage) {
    std::string_view rest = platform::trim(params);
    size_t sp = rest.find_first_of(" \t");
    std::string name(rest.substr(0, sp));
    std::string_view line = sp == std::string_view::npos ? std::string_view() : platform::trim(rest.substr(sp));
    // The order matters: known() prints a hint containing the name, so it runs only for a valid
    // name with a line after it.
    if (line.empty() || !platform::valid_player_name(name) || !known(c, name)) {
        c.out << "Usage: " << usage << '\n';
        return Console::Result::ok;
    }
    // The result is passed up, so a quit from the inner line reaches the caller.
    return c.console.execute_as(name, line);
}

}  // namespace console_detail

}  // namespace faunex_server
