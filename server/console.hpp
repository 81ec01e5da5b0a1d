#pragma once
// The admin console: lines typed by the admin player (or piped in).
//
//   /command args   a chat command
//   text            chat to everybody
//   :command args   what a player does (:help lists them)
//   :as NAME line   the line as another player the console brought in with :join NAME
//
// Replies go to the output stream, control characters escaped; chat and chat command replies
// go through the engine's chat (which prints the chat of the admin and of the joined players
// on the server console).

#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "escaping_stream.hpp"
#include "platform/server.hpp"

namespace faunex_server {

inline constexpr const char* ADMIN_PLAYER = "admin";

class Console {
public:
    enum class Result { ok, quit };

    // Joins the player when it is not in the game, and loads the map around it.
    Console(platform::Server& server, std::ostream& out, std::string player = ADMIN_PLAYER);

    // Runs one line. Never throws on bad input: a line that does not parse gets a usage text.
    Result execute(std::string_view line);
    // Runs one line as a player the console plays (its own player or a joined one).
    Result execute_as(std::string_view player, std::string_view line);
    // Runs every line of in until its end or :quit.
    Result run(std::istream& in);

    platform::ObjectRef player() const;

    // Players brought in with :join: in the game, chat printed, commanded with :as.
    bool join(const std::string& name);
    bool leave(const std::string& name);
    // The console's own player or a joined one that is still in the game.
    bool plays(std::string_view name) const;
    const std::string& own_player() const { return player_; }

private:
    platform::Server& server_;
    EscapingStream out_;
    std::string player_;
    std::set<std::string, std::less<>> joined_;
};

}  // namespace faunex_server
