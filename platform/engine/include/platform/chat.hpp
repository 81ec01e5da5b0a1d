#pragma once
// Chat, chat commands and privileges.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using Privs = std::set<std::string, std::less<>>;

struct ChatCommand {
    std::string params;
    std::string description;
    Privs privs;
    // (player name, parameter text) -> (success, message for the player; "" for none)
    std::function<std::pair<bool, std::string>(std::string_view name, std::string_view param)> func;
};
void register_chatcommand(std::string name, ChatCommand def);
const ChatCommand* registered_chatcommand(std::string_view name);
std::vector<std::string> registered_chatcommand_names();

// Runs a chat line of a player: "/cmd param" runs a command (privileges checked first),
// anything else is chat to everybody. Returns what the player is told.
std::string run_chat_line(std::string_view player, std::string_view line);

// Chat to the admin is printed on the console, and chat to a console player as
// "[to NAME] text".
void chat_send_player(std::string_view player, std::string_view text);
void set_console_player(std::string_view player, bool on);
void chat_send_all(std::string_view text);

Privs get_player_privs(std::string_view player);
void set_player_privs(std::string_view player, const Privs& privs);
// True when the player holds every listed privilege (all of them in a single-player game).
bool check_player_privs(std::string_view player, const Privs& privs);
// The privileges of the list the player lacks.
Privs missing_privs(std::string_view player, const Privs& privs);
bool is_singleplayer();

}  // namespace platform
