/*
 * Runs console lines against the server on behalf of a player. Console::execute_as sends plain
 * text to chat; for a ':' line it finds the command in commands(), checks its privilege, tokenizes
 * the arguments and calls its function inside run_callback. The function works through a Context
 * holding server, output, player name and console, and returns false to have its usage printed.
 * ActionReport must be built before an action and finished after it, as it compares the two
 * moments to tell what changed in hand and form.
 */
#include "console.hpp"

#include <algorithm>
#include <cmath>

#include "console_commands.hpp"
#include "platform/chat.hpp"
#include "platform/form.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server {

namespace console_detail {

// Looked up by name on each call, so a command does not hold on to a player who has left or
// rejoined.
platform::ObjectRef Context::player() const { return platform::get_player_by_name(player_name); }

// Quotes may open in the middle of a token and join the text around them: a"b c"d is the one token
// "ab cd". An empty pair of quotes gives an empty token. An unclosed quote gives no result at all,
// which execute_as answers with the usage line.
std::optional<Args> tokenize(std::string_view text) {
    Args out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string token;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            if (text[i] != '"') {
                token += text[i++];
                continue;
            }
            ++i;  // a quoted part
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash takes the next character as it is, which is how a
                // quote mark gets into a token. Outside quotes it is an ordinary character.
                if (c == '\\' && i < text.size()) c = text[i++];
                token += c;
            }
            if (!closed) return std::nullopt;
        }
        out.push_back(std::move(token));
    }
    return out;
}

std::optional<double> number_arg(const Args& a, size_t i) {
    if (i >= a.size()) return std::nullopt;
    return platform::parse_number(a[i]);
}

// All or nothing: one missing, malformed or out-of-range coordinate voids the whole position.
std::optional<platform::Vec3> pos_arg(const Args& a, size_t first) {
    auto x = number_arg(a, first), y = number_arg(a, first + 1), z = number_arg(a, first + 2);
    if (!x || !y || !z) return std::nullopt;
    // Checked before any conversion to whole coordinates.
    for (double v : {*x, *y, *z})
        if (std::abs(v) >= platform::WORLD_LIMIT - 1) return std::nullopt;
    return platform::Vec3{*x, *y, *z};
}

std::optional<platform::V3i> node_arg(const Args& a, size_t first) {
    auto p = pos_arg(a, first);
    if (!p) return std::nullopt;
    return platform::node_pos(*p);
}

std::optional<uint64_t> id_arg(const Args& a, size_t i) {
    if (i >= a.size()) return std::nullopt;
    auto n = platform::parse_integer(a[i]);
    // Negative numbers must go before the cast, which would wrap them into huge ids.
    if (!n || *n <= 0) return std::nullopt;
    return uint64_t(*n);
}

platform::ObjectRef find_object(uint64_t id) { return platform::object_by_serial(id); }

namespace {

// Rounds to the nearest multiple of unit: 3.14159 with unit 0.01 gives 3.14.
double rounded(double v, double unit) {
    double r = std::round(v / unit) * unit;
    // A small negative such as -0.001 rounds to negative zero, which compares equal to 0 and is
    // replaced here.
    return r == 0 ? 0.0 : r;  // no "-0"
}

}  // namespace

std::string number_text(double v, double unit) { return platform::format_number(rounded(v, unit)); }

std::string pos_text(const platform::Vec3& p, double unit) {
    return platform::printpos(platform::Vec3{rounded(p.x, unit), rounded(p.y, unit), rounded(p.z, unit)});
}

// The serial comes first because it is the number that find_object takes back. An object without a
// position shows "?".
std::string object_text(platform::ObjectRef o) {
    std::string type = o.is_player() ? "player:" + o.player_name() : o.entity_name();
    auto pos = o.get_pos();
    std::string text = std::to_string(o.serial()) + " " + type + " " + (pos ? pos_text(*pos) : "?") + " hp " +
                       number_text(o.get_hp());
    if (platform::ObjectRef parent = o.get_attach_parent(); parent.valid())
        text += " attached to " + std::to_string(parent.serial());
    return text;
}

void load_around(platform::Server& server, const platform::Vec3& p) {
    platform::V3i c = platform::node_pos(p);
    // Reaching a whole block length each way covers the blocks next to the one holding p, wherever
    // p lies inside it.
    constexpr int R = platform::BLOCK_SIZE;
    server.emerge_area(c - platform::V3i{R, R, R}, c + platform::V3i{R, R, R});
}

namespace {

// Joins name and rendered content, so the same form shown again with other content counts as a
// change. Empty when no form is shown.
std::string form_state(const std::string& player) {
    auto f = platform::last_form(player);
    return f ? f->name + "\n" + f->form.render() : std::string();
}

}  // namespace

// Keeps the state as text, so nothing the action does can alter the recorded side of the
// comparison.
ActionReport::ActionReport(Context& c) : c_(c) {
    wielded_ = c.player().get_wielded_item().to_string();
    form_ = form_state(c.player_name);
}

void ActionReport::finish() {
    std::string wielded = c_.player().get_wielded_item().to_string();
    if (wielded != wielded_) c_.out << "Wielded item now: " << (wielded.empty() ? "nothing" : wielded) << '\n';
    std::string form = form_state(c_.player_name);
    // A form that has closed leaves an empty state and is not announced. The same test ensures
    // that last_form has a value to dereference below.
    if (form != form_ && !form.empty()) {
        // :form shows the form of the player who runs it, so for anyone but the console's own
        // player the hint needs the :as prefix.
        std::string see = c_.player_name == c_.console.own_player() ? ":form" : ":as " + c_.player_name + " :form";
        c_.out << "Form " << platform::last_form(c_.player_name)->name << " is shown (see " << see << ")\n";
    }
}

namespace {

bool cmd_form(Context& c, const Args& a) {
    if (!a.empty()) return false;
    auto f = platform::last_form(c.player_name);
    if (!f) {
        c.out << "No form is shown.\n";
        return true;
    }
    c.out << "Form " << f->name << ":\n" << f->form.render();
    return true;
}

// Arguments after the form name are field values if they contain '=', otherwise elements to press.
// The fields are then built in layers, each overriding the one before: the shown form's texts,
// what the presses yield, and last the values given.
bool cmd_submit(Context& c, const Args& a) {
    if (a.empty()) return false;
    const std::string& formname = a[0];
    platform::Fields given;
    std::vector<std::string> pressed;
    for (size_t i = 1; i < a.size(); ++i) {
        auto eq = a[i].find('=');
        // An '=' in first place leaves no field name, so the usage line is the answer.
        if (eq == 0) return false;
        if (eq == std::string::npos) pressed.push_back(a[i]);
        else given[a[i].substr(0, eq)] = a[i].substr(eq + 1);
    }
    auto shown = platform::last_form(c.player_name);
    // A form that is not shown can still be submitted with plain pairs, but pressing needs the
    // elements of the shown form.
    bool is_shown = shown && shown->name == formname;
    platform::Fields fields;
    if (is_shown) {
        // What a client sends: every text field, and the pressed elements.
        for (auto& e : shown->form.elements)
            if (auto* f = std::get_if<platform::form::Field>(&e)) fields[f->name] = f->text;
        for (auto& name : pressed) {
            if (!shown->form.find(name)) {
                c.out << "Form " << formname << " has no element " << name << ".\n";
                return true;
            }
            for (auto& [k, v] : platform::press(shown->form, name, given)) fields[k] = v;
        }
    } else if (!pressed.empty()) {
        c.out << "Form " << formname << " is not shown: give field=value pairs.\n";
        return true;
    }
    for (auto& [k, v] : given) fields[k] = v;
    // Built only here, after the input checks, so that it brackets the submission alone.
    ActionReport report(c);
    bool taken = platform::submit_form(c.player_name, formname, fields);
    c.out << (taken ? "Submitted " : "No handler took form ") << formname << ".\n";
    report.finish();
    return true;
}

bool cmd_close(Context& c, const Args& a) {
    if (!a.empty()) return false;
    auto shown = platform::last_form(c.player_name);
    if (!shown) {
        c.out << "No form is shown.\n";
        return true;
    }
    ActionReport report(c);
    // Submitted before close_form, so the handlers receive the closing fields as a client's own
    // closing would send them.
    platform::submit_form(c.player_name, shown->name, platform::close_fields(shown->form));
    platform::close_form(c.player_name, shown->name);
    c.out << "Closed " << shown->name << ".\n";
    report.finish();
    return true;
}

// Turns a day fraction into hours and minutes: 0.5 is minute 720, so 12:00. The remainder brings
// 1.0, minute 1440, back to 00:00.
std::string clock_text(double t) {
    int minutes = int(std::floor(t * 24 * 60)) % (24 * 60);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

bool cmd_time(Context& c, const Args& a) {
    if (a.size() > 1) return false;
    if (a.size() == 1) {
        auto t = number_arg(a, 0);
        if (!t || *t < 0 || *t > 1) return false;
        // Reading the time needs no privilege, setting it does. A refusal returns true because the
        // arguments were well formed; after a successful change the new time is printed below.
        if (!refuse_without(c, SERVER_PRIV)) platform::set_timeofday(*t);
        else return true;
    }
    double t = platform::get_timeofday();
    c.out << "Time of day " << number_text(t, 0.0001) << " (" << clock_text(t)
          << "), game time " << number_text(platform::get_gametime()) << " s\n";
    return true;
}

// The most that one :step may advance, 24 hours in seconds.
constexpr double MAX_STEP_S = 86400;

bool cmd_step(Context& c, const Args& a) {
    if (a.size() != 1) return false;
    auto s = number_arg(a, 0);
    if (!s || *s <= 0 || *s > MAX_STEP_S) return false;
    // The system clock passes with the game (barns and traps count its seconds).
    struct wall_follows {
        platform::Clock& clock;
        explicit wall_follows(platform::Clock& c) : clock(c) { clock.set_wall_follows_game(true); }
        // The destructor switches the clock back on every way out, also when run_for throws.
        ~wall_follows() { clock.set_wall_follows_game(false); }
    } follows(c.server.clock());
    // False means that the run ended before the full time; the game time printed next tells how
    // far it came.
    bool whole = c.server.run_for(*s);
    c.out << (whole ? "Game time " : "Stopped early at game time ") << number_text(platform::get_gametime()) << " s\n";
    return true;
}

bool cmd_save(Context& c, const Args& a) {
    if (!a.empty()) return false;
    try {
        c.server.save();
        c.out << "World saved.\n";
    } catch (const std::exception& e) {
        c.out << "Saving failed: " << e.what() << '\n';
    }
    return true;
}

bool cmd_help(Context& c, const Args& a) {
    if (!a.empty()) return false;
    c.out << "Console: /command args runs a chat command (/help lists them), other text is chat.\n";
    // The first pass finds the widest usage text, the second pads each one to that width plus two,
    // so the help texts line up.
    size_t width = 0;
    for (auto& d : commands()) width = std::max(width, std::string_view(d.usage).size());
    for (auto& d : commands()) c.out << "  " << platform::fixed_width(d.usage, width + 2) << d.help << '\n';
    return true;
}

bool cmd_quit(Context& c, const Args& a) {
    if (!a.empty()) return false;
    // Only raises the flag; execute_as turns it into Result::quit once the command has returned.
    c.quit = true;
    return true;
}

}  // namespace

// The table's order is the order that :help prints. An entry without a privilege at its end is
// open to every player. "as" has no function because execute_as hands it to run_as before any
// function would be called.
const std::vector<CommandDef>& commands() {
    static const std::vector<CommandDef> table{
        {"goto", ":goto x y z", "move there", cmd_goto},
        {"where", ":where", "where the player is: the node below and the light", cmd_where},
        {"look", ":look yaw [pitch]", "look that way (degrees; yaw 0 is +z, 90 is -x)", cmd_look},
        {"control", ":control [key,...]", "hold keys: up,down,left,right,jump,aux1,sneak,dig,place", cmd_control},
        {"wield", ":wield item|slot", "hold an item of the main list", cmd_wield},
        {"give", ":give item [n]", "add items to the main list", cmd_give, GIVE_PRIV},
        {"items", ":items [text]", "registered item and node names containing text, with descriptions",
         cmd_items},
        {"inv", ":inv [detached:NAME]", "list the inventory, or a detached inventory", cmd_inv},
        {"move", ":move from to [n]", "move n items (default all) between slots, [detached:NAME:]list:slot",
         cmd_move},
        {"objects", ":objects [r]", "objects within r nodes (default 32): id, type, position, what it hangs on",
         cmd_objects},
        {"node", ":node x y z", "the node at a position", cmd_node},
        {"sounds", ":sounds", "the sounds heard since the last look", cmd_sounds},
        {"use", ":use [x y z | id]", "use the wielded item on a node, an object or nothing (eat it)", cmd_use},
        {"place", ":place x y z [face]", "place the wielded item on a face (top, bottom, +x, -x, +z, -z)",
         cmd_place},
        {"dig", ":dig x y z", "dig a node; tells what it gave", cmd_dig},
        {"punch", ":punch id | x y z", "punch an object or a node with the wielded item", cmd_punch},
        {"rightclick", ":rightclick id | x y z", "right-click an object or a node", cmd_rightclick},
        {"craft", ":craft output [n]", "craft n times from the main list", cmd_craft},
        {"cook", ":cook item", "cook one item of the main list", cmd_cook},
        {"form", ":form", "show the last form", cmd_form},
        {"submit", ":submit form [field=value|element ...]", "send fields, or press elements, of a form",
         cmd_submit},
        {"close", ":close", "close the last form (sends quit=true)", cmd_close},
        {"time", ":time [t]", "read or set the time of day (0..1, 0.5 is noon)", cmd_time},
        {"step", ":step seconds", "advance the game (and the wall clock) at once", cmd_step, SERVER_PRIV},
        {"save", ":save", "save the world", cmd_save, SERVER_PRIV},
        {"quit", ":quit", "save and stop the server", cmd_quit, SERVER_PRIV},
        {"join", ":join NAME", "bring a player into the game (with a new player's privileges)", cmd_join,
         SERVER_PRIV},
        {"as", ":as NAME line", "run a console line as a joined player", nullptr, SERVER_PRIV},
        {"leave", ":leave NAME", "let a joined player leave the game", cmd_leave, SERVER_PRIV},
        {"help", ":help", "this list", cmd_help},
    };
    return table;
}

}  // namespace console_detail

using namespace console_detail;

// Joins the console's own player and loads the map around it, so that the first commands find
// nodes there.
Console::Console(platform::Server& server, std::ostream& out, std::string player)
    : server_(server), out_(out), player_(std::move(player)) {
    platform::ObjectRef p = server_.join_player(player_);
    if (auto pos = p.get_pos()) load_around(server_, *pos);
}

platform::ObjectRef Console::player() const { return platform::get_player_by_name(player_); }

Console::Result Console::execute(std::string_view raw) {
    Result r = execute_as(player_, raw);
    // Flushed after each line so that the answer appears at once even if the stream is buffered.
    out_.flush();
    return r;
}

Console::Result Console::execute_as(std::string_view player_name, std::string_view raw) {
    std::string_view line = platform::trim(raw);
    if (line.empty()) return Result::ok;
    std::string who(player_name);
    // The console's own player is joined again if it has left the game; for another name nothing
    // is joined here.
    if (who == player_ && !player().valid()) server_.join_player(player_);
    Context c{server_, out_, who, *this};
    if (line[0] != ':') {
        ActionReport report(c);
        platform::run_chat_line(who, line);
        report.finish();
        return Result::ok;
    }
    std::string_view rest = line.substr(1);
    size_t sp = rest.find_first_of(" \t");
    // Without parameters sp is npos, and substr then takes the whole rest: ":help" gives "help".
    std::string name(rest.substr(0, sp));
    std::string_view params = sp == std::string_view::npos ? std::string_view() : rest.substr(sp);
    const CommandDef* def = nullptr;
    for (auto& d : commands())
        if (name == d.name) def = &d;
    if (!def) {
        out_ << "Unknown console command :" << name << " (:help lists them)\n";
        return Result::ok;
    }
    // Checked before the arguments are parsed, and before the branch for "as", so that command is
    // covered too.
    if (def->priv && refuse_without(c, def->priv)) return Result::ok;
    // Passed on untokenized, because the inner line is parsed in its own right and splitting it
    // here would strip its quotes.
    if (name == "as") return run_as(c, params, def->usage);
    auto args = tokenize(params);
    // Stays false for an unclosed quote, for arguments the command rejects and for a command that
    // throws. This is why error is tested first below.
    bool fits = false;
    // Package handlers run as a callback of their own: a failure is logged, the server goes on.
    auto error = platform::run_callback(("console :" + name).c_str(), [&] { fits = args && def->fn(c, *args); });
    if (error) {
        out_ << "Error: " << *error << '\n';
        return Result::ok;
    }
    if (!fits) {
        out_ << "Usage: " << def->usage << '\n';
        return Result::ok;
    }
    return c.quit ? Result::quit : Result::ok;
}

// Returns quit after a :quit or once the server has been asked to shut down, which is tested after
// each line. The end of the input returns ok, so the caller can tell the two apart.
Console::Result Console::run(std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        if (execute(line) == Result::quit || server_.shutdown_requested()) return Result::quit;
    return Result::ok;
}

}  // namespace faunex_server
