#pragma once
// The admin console: lines typed by the admin player (or piped in).
//
//   /command args   a chat command
//   text            chat to everybody
//   :command args   what a player does (:help lists them)
//
// Replies go to the output stream, control characters escaped; chat and chat command replies
// go through the engine's chat (which prints the admin's chat on the server console).

#include <istream>
#include <ostream>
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
    // Runs every line of in until its end or :quit.
    Result run(std::istream& in);

    platform::ObjectRef player() const;

private:
    Result execute_line(std::string_view line);

    platform::Server& server_;
    EscapingStream out_;
    std::string player_;
};

}  // namespace faunex_server
