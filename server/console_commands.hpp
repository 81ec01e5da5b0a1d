#pragma once
// The console's ':' commands (shared between the console sources).

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console.hpp"
#include "platform/server.hpp"
#include "platform/vec.hpp"

namespace faunex_server::console_detail {

struct Context {
    platform::Server& server;
    std::ostream& out;
    std::string player_name;
    Console& console;
    bool quit = false;  // set by :quit
    platform::ObjectRef player() const;
};

using Args = std::vector<std::string>;
// False when the arguments do not fit the command (the console then prints its usage).
using CommandFn = bool (*)(Context&, const Args&);

struct CommandDef {
    const char* name;
    const char* usage;
    const char* help;
    CommandFn fn;
    const char* priv = nullptr;  // the privilege a player needs to run it
};

// The privileges of the server-wide commands and of :give.
inline constexpr const char* SERVER_PRIV = "server";
inline constexpr const char* GIVE_PRIV = "give";

// True (and the refusal told) when the player lacks the privilege.
bool refuse_without(Context& c, const char* priv);

// Every ':' command, in the order :help lists them.
const std::vector<CommandDef>& commands();

// Splits at blanks; "double quoted" parts may hold blanks (\" and \\ escape).
std::optional<Args> tokenize(std::string_view text);

// Parsing of arguments.
std::optional<double> number_arg(const Args& a, size_t i);
// Three coordinates inside the world.
std::optional<platform::Vec3> pos_arg(const Args& a, size_t first);
std::optional<platform::V3i> node_arg(const Args& a, size_t first);
std::optional<uint64_t> id_arg(const Args& a, size_t i);

// The object with this id (creation serial): an active entity or a connected player.
platform::ObjectRef find_object(uint64_t id);
// A number rounded to the unit, in its shortest form, never "-0".
std::string number_text(double v, double unit = 0.01);
// "(x,y,z)" rounded to the unit (tenths by default).
std::string pos_text(const platform::Vec3& p, double unit = 0.1);
// "<id> <type> <pos> hp <hp>", and " attached to <id>" for an attached object.
std::string object_text(platform::ObjectRef o);
// Loads the map around a position (so that the next commands see its nodes).
void load_around(platform::Server& server, const platform::Vec3& p);

// Tells what an action changed: the wielded stack, and a newly shown form.
class ActionReport {
public:
    explicit ActionReport(Context& c);
    void finish();

private:
    Context& c_;
    std::string wielded_;
    std::string form_;
};

// console_world.cpp
bool cmd_goto(Context&, const Args&);
bool cmd_look(Context&, const Args&);
bool cmd_control(Context&, const Args&);
bool cmd_objects(Context&, const Args&);
bool cmd_node(Context&, const Args&);
bool cmd_sounds(Context&, const Args&);
bool cmd_use(Context&, const Args&);
bool cmd_place(Context&, const Args&);
bool cmd_dig(Context&, const Args&);
bool cmd_where(Context&, const Args&);
bool cmd_punch(Context&, const Args&);
bool cmd_rightclick(Context&, const Args&);

// console_players.cpp
bool cmd_join(Context&, const Args&);
bool cmd_leave(Context&, const Args&);
// ":as NAME line": the line as a joined player; params is the text after ":as".
Console::Result run_as(Context& c, std::string_view params, const char* usage);

// console_inventory.cpp
// The player's items by name, over every list.
std::map<std::string, int> item_counts(platform::ObjectRef player);
bool cmd_items(Context&, const Args&);
bool cmd_wield(Context&, const Args&);
bool cmd_give(Context&, const Args&);
bool cmd_inv(Context&, const Args&);
bool cmd_move(Context&, const Args&);
bool cmd_craft(Context&, const Args&);
bool cmd_cook(Context&, const Args&);

}  // namespace faunex_server::console_detail
