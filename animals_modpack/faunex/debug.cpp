// The debug chat commands: spawning, listing and counting mobs and spawners, the mob tools.

#include "faunex/debug.hpp"

#include <cmath>

#include "faunex/api.hpp"
#include "faunex/runtime.hpp"
#include "faunex/spawning.hpp"
#include "faunex/utils/generic.hpp"
#include "faunex/utils/text.hpp"
#include "platform/chat.hpp"
#include "platform/item.hpp"
#include "platform/log.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_debug {

namespace {

// Chat commands to create mobs and to look at what is active on a running server. init ties each
// command to a function here through a small wrapper that always reports success, so usage errors
// reach the player as chat text. The spawn command checks its words, then either looks for ground
// near the player or uses the given position. Listing and counting walk the active entities anew
// each time, so no state is kept between commands. Version and mob count are open to everyone; the
// other commands need the admin privilege.
constexpr const char* ADMIN_PRIV = "faunexw_admin";
constexpr int SPAWN_TRIES = 10;
// Counts in both directions: for a player at height 5 the search covers -5 to 15.
constexpr int SURFACE_SEARCH = 10;
constexpr double SURFACE_OFFSET = 2;
constexpr size_t SPAWNER_NAME_WIDTH = 24;
constexpr size_t SPAWNER_POS_WIDTH = 16;

void tell(std::string_view player, const std::string& text) {
    platform::chat_send_player(player, text);
    platform::console(text);
}

// Three finite decimals inside the world, "x,y,z"; nothing otherwise.
std::optional<platform::Vec3> parse_position(std::string_view text) {
    // Two or four parts are refused, as is a part that is no number; nothing is filled in.
    std::vector<std::string> c = platform::split(text, ',');
    if (c.size() != 3) return std::nullopt;
    std::optional<double> x = platform::parse_number(c[0]), y = platform::parse_number(c[1]),
                          z = platform::parse_number(c[2]);
    if (!x || !y || !z) return std::nullopt;
    platform::Vec3 p{*x, *y, *z};
    // The limits are tested on the node that holds the point, but the point itself is returned
    // unrounded.
    if (!platform::in_world(platform::node_pos(p))) return std::nullopt;
    return p;
}

// Up to ten random columns around the player; a mob two nodes above the first surface found.
void spawn_near_player(std::string_view player, const std::string& name) {
    platform::ObjectRef obj = platform::get_player_by_name(player);
    std::optional<platform::Vec3> pos = obj.get_pos();
    // Without a position, as for a name that is not a player in the game, there is nothing to
    // search around.
    if (!pos) return;
    platform::Random& draws = platform::server().random();
    int y = platform::node_coord(pos->y);
    for (int i = 0; i < SPAWN_TRIES; ++i) {
        // A draw of 1 gives an offset of -9, a draw of 20 one of +10. Each try draws both
        // coordinates anew.
        double x = pos->x + double(draws.integer(1, 20) - 10);
        double z = pos->z + double(draws.integer(1, 20) - 10);
        std::optional<int> surface = faunex_get_surface(platform::node_coord(x), platform::node_coord(z),
                                                        y - SURFACE_SEARCH, y + SURFACE_SEARCH);
        // A column without a surface in range uses up one of the tries.
        if (!surface) continue;
        // The first mob created ends the search; a refused spot leads on to the next column.
        if (spawning::spawn_and_check(name, {x, *surface + SURFACE_OFFSET, z}, SPAWN_CALLER)) return;
    }
}

}  // namespace

// The kind selects the text, and an unknown kind sends nothing. The player gets the message as it
// is, while the console line goes through faunex_printable, since the message can contain what the
// player typed.
void print_usage(std::string_view player, std::string_view kind, std::string_view extra) {
    std::string message;
    if (kind == "spawnmob")
        message = "Usage: /spawnmob <mobname> <X,Y,Z> ";
    else if (kind == "ukn_mob")
        message = "Unknown mob name ";
    else
        return;
    message += extra;
    platform::chat_send_player(player, message);
    platform::console("CMD: " + faunex_printable(player) + "> " + faunex_printable(message));
}

// Takes a name alone or a name and a position. The position must be one word: "a:b 1, 2, 3" splits
// into four pieces and only brings up the usage text.
void spawn_mob(std::string_view player, std::string_view param) {
    platform::console("name: " + faunex_printable(player) + " param: \"" + faunex_printable(param) + "\"");
    std::vector<std::string> pieces = platform::split(param, ' ', false);
    if (pieces.size() != 1 && pieces.size() != 2) {
        print_usage(player, "spawnmob");
        return;
    }
    const std::string& name = pieces[0];
    // The name is checked before the position, so with both wrong the player is told about the
    // name.
    if (!faunex_is_known_mob(name)) {
        print_usage(player, "ukn_mob", ">" + name + "<");
        return;
    }
    if (pieces.size() == 1) {
        spawn_near_player(player, name);
        return;
    }
    std::optional<platform::Vec3> pos = parse_position(pieces[1]);
    if (!pos) {
        print_usage(player, "spawnmob");
        return;
    }
    spawning::spawn_and_check(name, *pos, SPAWN_CALLER);
}

// Entities that are not mobs, or have no definition or name, are left out. The pointers belong to
// the live entities, so use them at once and do not keep them.
std::vector<mob_entity*> active_mobs() {
    std::vector<mob_entity*> mobs;
    for (platform::ObjectRef o : platform::active_entities())
        if (mob_entity* m = o.entity_as<mob_entity>(); m && m->data && !m->data->name.empty()) mobs.push_back(m);
    return mobs;
}

void list_active_mobs(std::string_view player) {
    int number = 0;
    for (mob_entity* m : active_mobs())
        tell(player, std::to_string(++number) + ": " + m->data->name + " at " + platform::printpos(m->object.get_pos()));
}

void list_defined_mobs(std::string_view player) {
    std::string line = "FAUNEX: ";
    for (const std::string& name : faunex_rtd().registred_mob) line += name + " ";
    platform::chat_send_player(player, line);
}

void add_tools(std::string_view player) {
    platform::Inventory* inv = platform::get_player_by_name(player).inventory();
    // No inventory, no items: the command then ends without a message.
    if (!inv) return;
    // Each string is an item name and a count, so the first entry gives 20 pieces.
    for (const char* item : {"zivovozivezidaz:lasso 20", "zivovozivezidaz:net 20", "zivovozivezidaz:scissors 1",
                             "vessels:drinking_glass 10"})
        inv->add_item("main", platform::ItemStack(item));  // what does not fit is not given
}

// The player's name is ignored because the report goes to the console only. Padding name and
// position to fixed widths keeps the columns in line.
void list_spawners(std::string_view) {
    for (platform::ObjectRef o : platform::active_entities()) {
        const auto* s = o.entity_as<faunex_spawner_entity>();
        if (!s) continue;
        platform::console("SPW: " + platform::fixed_width(s->spawner_mob_name, SPAWNER_NAME_WIDTH) + " " +
                          platform::fixed_width(platform::printpos(o.get_pos()), SPAWNER_POS_WIDTH) +
                          " TIME: " + platform::format_number(s->spawner_time_passed));
    }
}

// Counts with the same filter as list_active_mobs, so the two commands agree.
void mob_count(std::string_view player) {
    platform::chat_send_player(player, "Active mobs: " + std::to_string(active_mobs().size()));
}

void init() {
    using platform::ChatCommand;
    const platform::Privs admin{ADMIN_PRIV};
    // Both helpers return a function that holds its own copy of the pointer, as the parameter is
    // gone by the time a command runs. The second one drops the text after the command name.
    auto with_param = [](void (*fn)(std::string_view, std::string_view)) {
        return [fn](std::string_view name, std::string_view param) -> std::pair<bool, std::string> {
            fn(name, param);
            return {true, ""};
        };
    };
    auto plain = [](void (*fn)(std::string_view)) {
        return [fn](std::string_view name, std::string_view) -> std::pair<bool, std::string> {
            fn(name);
            return {true, ""};
        };
    };
    platform::register_chatcommand("spawnmob", ChatCommand{.params = "<name> <pos>",
                                                           .description = "spawn a mob at position(optional)",
                                                           .privs = admin,
                                                           .func = with_param(spawn_mob)});
    platform::register_chatcommand("listactivemobs", ChatCommand{.params = "",
                                                                 .description = "list all currently active mobs",
                                                                 .privs = admin,
                                                                 .func = plain(list_active_mobs)});
    platform::register_chatcommand("listdefinedmobs", ChatCommand{.params = "",
                                                                  .description = "list all currently defined mobs",
                                                                  .privs = admin,
                                                                  .func = plain(list_defined_mobs)});
    platform::register_chatcommand("mob_add_tools",
                                   ChatCommand{.params = "",
                                               .description = "add some mob specific tools to player",
                                               .privs = admin,
                                               .func = plain(add_tools)});
    platform::register_chatcommand(
        "faunex_version",
        ChatCommand{.params = "",
                    .description = "show faunex version number",
                    .privs = {},
                    .func = plain([](std::string_view name) {
                        // This lambda must not capture anything, since plain takes a bare function
                        // pointer and only a lambda without captures converts to one.
                        platform::chat_send_player(name, "FAUNEX version: " + faunex_get_version());
                    })});
    platform::register_chatcommand("listspawners", ChatCommand{.params = "",
                                                               .description = "debug info about spawner entities",
                                                               .privs = admin,
                                                               .func = plain(list_spawners)});
    platform::register_chatcommand("faunex_count", ChatCommand{.params = "",
                                                               .description = "number of active mobs",
                                                               .privs = {},
                                                               .func = plain(mob_count)});
}

}  // namespace faunex_debug
