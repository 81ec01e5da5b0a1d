// Console commands that move the player and act on nodes and objects.

#include <cmath>
#include <map>
#include <numbers>

#include "console_commands.hpp"
#include "platform/registry.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server::console_detail {

namespace {

// Both radii are in nodes. A radius the player types must lie from 0 to MAX_OBJECTS_RADIUS, both
// ends included.
constexpr double DEFAULT_OBJECTS_RADIUS = 32;
constexpr double MAX_OBJECTS_RADIUS = 1000;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The text is shown to the player and also compared: seen_state and cmd_use look for differences
// in it, so a change of name, param1, param2 or light counts as a change of the node. The light
// part is left out where get_node_light gives no value.
std::string node_text(platform::V3i p) {
    platform::Node n = platform::get_node(p);
    std::string out = platform::printpos(p.to_vec()) + " " + n.name + " param1 " + std::to_string(n.param1) +
                      " param2 " + std::to_string(n.param2);
    if (auto light = platform::get_node_light(p)) out += " light " + std::to_string(*light);
    return out;
}

// Gives the unit offset from a node to the neighbour that touches the chosen face. A missing
// argument means the top face, while an unknown word gives nullopt, which cmd_place answers with
// false.
std::optional<platform::V3i> face_arg(const Args& a, size_t i) {
    if (i >= a.size()) return platform::V3i{0, 1, 0};
    const std::string& f = a[i];
    if (f == "top" || f == "+y") return platform::V3i{0, 1, 0};
    if (f == "bottom" || f == "-y") return platform::V3i{0, -1, 0};
    if (f == "+x" || f == "east") return platform::V3i{1, 0, 0};
    if (f == "-x" || f == "west") return platform::V3i{-1, 0, 0};
    if (f == "+z" || f == "north") return platform::V3i{0, 0, 1};
    if (f == "-z" || f == "south") return platform::V3i{0, 0, -1};
    return std::nullopt;
}

// A target for :use, :punch and :rightclick: "x y z" or an object id.
struct Target {
    std::optional<platform::V3i> node;
    platform::ObjectRef object;
};

// Has three outcomes. Wrong arguments give nullopt, and the callers return false. Three numbers
// give a node. One id gives an object, which is invalid when find_object finds none; the message
// is then already printed, so the callers test for this case and return true without acting.
std::optional<Target> target_arg(Context& c, const Args& a) {
    if (a.size() == 3) {
        auto p = node_arg(a, 0);
        if (!p) return std::nullopt;
        return Target{p, {}};
    }
    if (a.size() == 1) {
        auto id = id_arg(a, 0);
        if (!id) return std::nullopt;
        platform::ObjectRef o = find_object(*id);
        if (!o.valid()) c.out << "No object " << *id << ".\n";
        return Target{std::nullopt, o};
    }
    return std::nullopt;
}

// Digging, placing, using and punching need "interact"; false, telling so, without it.
bool may_act(Context& c, const char* what) {
    // A caller that gets false still returns true from its command, since the reason has been
    // printed here.
    if (platform::may_interact(c.player())) return true;
    c.out << "Cannot " << what << ": " << c.player_name << " lacks the privilege interact.\n";
    return false;
}

}  // namespace

bool cmd_goto(Context& c, const Args& a) {
    if (a.size() != 3) return false;
    auto pos = pos_arg(a, 0);
    if (!pos) return false;
    platform::Vec3 p = *pos;
    c.player().set_pos(p);
    load_around(c.server, p);
    c.out << c.player_name << " is at " << pos_text(p) << '\n';
    return true;
}

bool cmd_look(Context& c, const Args& a) {
    if (a.empty() || a.size() > 2) return false;
    auto yaw = number_arg(a, 0);
    // A missing pitch becomes a present 0.0, so an empty pitch below means that a second argument
    // was given but was no number.
    auto pitch = a.size() == 2 ? number_arg(a, 1) : std::optional<double>(0.0);
    // Both angles are typed in degrees. The pitch is limited to -90 through 90; the yaw has no
    // range check here.
    if (!yaw || !pitch || *pitch < -90 || *pitch > 90) return false;
    platform::ObjectRef p = c.player();
    p.set_look_horizontal(radians(*yaw));
    p.set_look_vertical(radians(*pitch));
    // The direction is read back from the player after both angles are set, so the line shows the
    // result and not the arguments.
    c.out << "Looking along " << pos_text(p.get_look_dir(), 0.01) << '\n';
    return true;
}

bool cmd_control(Context& c, const Args& a) {
    if (a.size() > 1) return false;
    // The command starts from a fresh set of controls, so keys held by an earlier :control are not
    // kept unless named again. Without an argument the fresh set is applied as it is.
    platform::PlayerControls ctl;
    std::string held;
    if (!a.empty())
        for (auto& key : platform::split(a[0], ',', false)) {
            bool* flag = key == "up"      ? &ctl.up
                         : key == "down"  ? &ctl.down
                         : key == "left"  ? &ctl.left
                         : key == "right" ? &ctl.right
                         : key == "jump"  ? &ctl.jump
                         : key == "aux1"  ? &ctl.aux1
                         : key == "sneak" ? &ctl.sneak
                         : key == "dig"   ? &ctl.dig
                         : key == "place" ? &ctl.place
                                          : nullptr;
            // An unknown key ends the command before set_player_control, so the valid keys ahead
            // of it in the list are not applied either.
            if (!flag) return false;
            // The flag also marks a key as listed, so a repeat is not printed twice: "up,jump,up"
            // reports "up,jump".
            if (!*flag) held += (held.empty() ? "" : ",") + key;
            *flag = true;
        }
    c.player().set_player_control(ctl);
    c.out << "Controls: " << (held.empty() ? "none" : held) << '\n';
    return true;
}

bool cmd_objects(Context& c, const Args& a) {
    if (a.size() > 1) return false;
    double r = DEFAULT_OBJECTS_RADIUS;
    if (a.size() == 1) {
        auto n = number_arg(a, 0);
        if (!n || *n < 0 || *n > MAX_OBJECTS_RADIUS) return false;
        r = *n;
    }
    auto pos = c.player().get_pos();
    // A player without a position gets no output, and the command still returns true.
    if (!pos) return true;
    auto found = platform::get_objects_inside_radius(*pos, r);
    c.out << found.size() << " objects within " << platform::format_number(r) << " nodes\n";
    for (auto& o : found) c.out << "  " << object_text(o) << '\n';
    return true;
}

bool cmd_sounds(Context& c, const Args& a) {
    if (!a.empty()) return false;
    auto heard = platform::take_heard_sounds(c.player_name);
    if (heard.empty()) {
        c.out << "No sounds heard since the last look.\n";
        return true;
    }
    c.out << heard.size() << (heard.size() == 1 ? " sound" : " sounds") << " heard\n";
    for (const platform::HeardSound& h : heard) {
        c.out << "  " << number_text(h.game_time) << " s " << h.spec.name;
        c.out << (h.pos ? " at " + pos_text(*h.pos) : std::string(" everywhere"));
        c.out << " gain " << number_text(h.spec.gain) << " within " << number_text(h.spec.max_hear_distance);
        if (h.spec.loop) c.out << " looping";
        c.out << '\n';
    }
    return true;
}

bool cmd_node(Context& c, const Args& a) {
    if (a.size() != 3) return false;
    auto p = node_arg(a, 0);
    if (!p) return false;
    c.out << node_text(*p) << '\n';
    return true;
}

namespace {

// What a use can change that the console can see: the nodes at and above a pointed node, the
// player's items and health, a pointed object, the shown form.
std::string seen_state(Context& c, const std::optional<Target>& t) {
    // Everything goes into one string, so cmd_use can tell whether something changed with a single
    // comparison of the text before and after.
    std::string s;
    // Each node takes a whole line. The line end matters to the search in cmd_use: without it,
    // text ending in "param2 1" would also be found inside "param2 12".
    if (t && t->node)
        for (platform::V3i p : {*t->node, *t->node + platform::V3i{0, 1, 0}}) s += node_text(p) + "\n";
    // An object that is no longer valid adds no line, so its disappearance shows up as a change
    // too.
    if (t && t->object.valid())
        s += object_text(t->object) + " " + pos_text(t->object.get_velocity(), 0.001) + "\n";
    platform::ObjectRef p = c.player();
    s += "hp " + number_text(p.get_hp()) + " wield " + std::to_string(p.wield_index()) + "\n";
    // A missing inventory adds nothing. Otherwise the slots are listed one by one in order, so
    // moving a stack to another slot changes the text even if the totals stay equal.
    if (platform::Inventory* inv = p.inventory())
        for (auto& [name, list] : inv->lists())
            for (auto& stack : list.slots()) s += name + ":" + stack.to_string() + "\n";
    if (auto f = platform::last_form(c.player_name)) s += f->name + "\n" + f->form.render();
    return s;
}

}  // namespace

bool cmd_use(Context& c, const Args& a) {
    std::optional<Target> t;
    // The target is optional: without arguments t stays empty and the item is used on its own.
    if (!a.empty()) {
        t = target_arg(c, a);
        if (!t) return false;
        if (!t->node && !t->object.valid()) return true;
    }
    if (!may_act(c, "use")) return true;
    platform::ObjectRef p = c.player();
    platform::ItemStack item = p.get_wielded_item();
    const platform::ItemDef* d = platform::registered_item(item.name());
    // An empty hand, an item without a definition and an item without on_use end here, before a
    // snapshot is taken or a report is opened.
    if (item.empty() || !d || !d->on_use) {
        c.out << (item.empty() ? std::string("The hand") : item.name()) << " has no use.\n";
        return true;
    }
    platform::PointedThing pt;  // nothing: the item used on its own (eaten, drunk)
    std::string on;
    if (t && t->node) {
        // The console has no pointing ray, so the node counts as pointed at from above: the second
        // position is the node over it.
        pt = platform::PointedThing::node(*t->node, *t->node + platform::V3i{0, 1, 0});
        on = " on " + platform::printpos(t->node->to_vec());
    } else if (t) {
        pt = platform::PointedThing::object(t->object);
        on = " on object " + std::to_string(t->object.serial());
    }
    // The snapshot has to come before the handler runs, because the later comparison and the "Now"
    // lines measure against it.
    const std::string before = seen_state(c, t);
    // The result is dropped on purpose: a meal left over from an earlier action must not be
    // reported as the effect of this use.
    platform::take_last_eaten(c.player_name);
    ActionReport report(c);
    auto fn = d->on_use;
    // An empty result leaves the wielded stack alone. A returned stack is put back before
    // seen_state runs again, so a use that merely alters the item still counts as a change.
    if (auto result = fn(item, p, pt)) p.set_wielded_item(*result);
    if (auto eaten = platform::take_last_eaten(c.player_name)) {
        c.out << "Ate " << eaten->item << ": health " << number_text(eaten->hp_after) << " (was "
              << number_text(eaten->hp_before) << ").\n";
    } else if (seen_state(c, t) == before) {
        c.out << "Using " << item.name() << on << " changed nothing.\n";
    } else {
        c.out << "Used " << item.name() << on << ".\n";
        // Prints the pointed node or the one above it if its present line does not occur in the
        // old snapshot, so an untouched node stays out of the output.
        if (t && t->node)
            for (platform::V3i q : {*t->node, *t->node + platform::V3i{0, 1, 0}})
                if (before.find(node_text(q) + "\n") == std::string::npos) c.out << "Now " << node_text(q) << '\n';
    }
    report.finish();
    return true;
}

bool cmd_place(Context& c, const Args& a) {
    if (a.size() != 3 && a.size() != 4) return false;
    auto under = node_arg(a, 0);
    // The face is the optional fourth argument, at index 3; face_arg supplies the top when it is
    // absent.
    auto face = face_arg(a, 3);
    if (!under || !face) return false;
    // For example, under (5,2,7) with the face "east" gives above (6,2,7).
    platform::V3i above = *under + *face;
    if (!may_act(c, "place")) return true;
    platform::ObjectRef p = c.player();
    // Both nodes are remembered because a placement may fill the neighbour or change the pointed
    // node itself. They are compared again after the wielded stack has been updated.
    platform::Node under_before = platform::get_node(*under), above_before = platform::get_node(above);
    ActionReport report(c);
    if (auto result = platform::item_place(p.get_wielded_item(), p, platform::PointedThing::node(*under, above)))
        p.set_wielded_item(*result);
    bool changed = false;
    for (auto [pos, before] : {std::pair{*under, under_before}, std::pair{above, above_before}})
        if (platform::get_node(pos) != before) {
            c.out << "Now " << node_text(pos) << '\n';
            changed = true;
        }
    if (!changed) c.out << "No node changed.\n";
    report.finish();
    return true;
}

bool cmd_dig(Context& c, const Args& a) {
    if (a.size() != 3) return false;
    auto pos = node_arg(a, 0);
    if (!pos) return false;
    if (!may_act(c, "dig")) return true;
    // The name is read before digging, since afterwards the position may hold another node.
    std::string name = platform::get_node(*pos).name;
    ActionReport report(c);
    // The items are counted before the dig, so that the difference afterwards shows what the
    // player gained.
    std::map<std::string, int> before = item_counts(c.player());
    bool dug = platform::dig_node(*pos, c.player());
    std::string at = name + " at " + platform::printpos(pos->to_vec());
    if (!dug) {
        c.out << "Cannot dig " << at << ".\n";
    } else {
        std::string got;
        // Lists net gains per item. Going from 3 to 5 prints the name with 2, going from 3 to 4
        // prints the name alone, and an item that was not held before starts from 0. Items whose
        // count fell or stayed the same are left out.
        for (auto& [item, n] : item_counts(c.player()))
            if (int more = n - (before.count(item) ? before[item] : 0); more > 0)
                got += (got.empty() ? "" : ", ") + item + (more > 1 ? " " + std::to_string(more) : "");
        c.out << "Dug " << at << (got.empty() ? "; it gave nothing" : "; got " + got) << ".\n";
    }
    report.finish();
    return true;
}

bool cmd_where(Context& c, const Args& a) {
    if (!a.empty()) return false;
    auto pos = c.player().get_pos();
    if (!pos) return true;
    // The node reported as stood on is one below the node that contains the position: at (3,10,-4)
    // gives below (3,9,-4). The light further down is read at the player's own node, not at the
    // one below.
    platform::V3i at = platform::node_pos(*pos), below = at - platform::V3i{0, 1, 0};
    c.out << c.player_name << " is at " << pos_text(*pos) << ", on " << platform::get_node(below).name << " at "
          << platform::printpos(below.to_vec());
    if (auto light = platform::get_node_light(at)) c.out << ", light " << *light;
    c.out << '\n';
    return true;
}

bool cmd_punch(Context& c, const Args& a) {
    // Unlike in cmd_use, a target is required: an empty argument list makes target_arg give
    // nullopt.
    auto t = target_arg(c, a);
    if (!t) return false;
    if (!t->node && !t->object.valid()) return true;
    if (!may_act(c, "punch")) return true;
    platform::ObjectRef p = c.player();
    ActionReport report(c);
    if (t->node) {
        platform::V3i pos = *t->node;
        // The old node is kept for the message and the comparison. A punch that punch_node
        // rejects, one that leaves the node equal and one that changes it get different lines.
        platform::Node before = platform::get_node(pos);
        std::string at = " at " + platform::printpos(pos.to_vec());
        if (!platform::punch_node(pos, p)) c.out << before.name << at << " does nothing when punched.\n";
        else if (platform::get_node(pos) == before) c.out << "Punched " << before.name << at << "; nothing changed.\n";
        else c.out << "Punched " << before.name << at << ": now " << node_text(pos) << '\n';
        report.finish();
        return true;
    }
    platform::ObjectRef o = t->object;
    // Id and type are read before the punch, because the punch may remove the object.
    uint64_t id = o.serial();
    std::string type = o.is_player() ? "player:" + o.player_name() : o.entity_name();
    double damage = platform::player_punch(p, o);
    c.out << "Punched " << id << " (" << type << "): damage " << number_text(damage);
    // Health is read only while the object is valid and not waiting for removal; otherwise the
    // line says it was removed.
    if (o.valid() && !o.removal_pending()) c.out << ", hp " << number_text(o.get_hp());
    else c.out << ", removed";
    c.out << '\n';
    report.finish();
    return true;
}

bool cmd_rightclick(Context& c, const Args& a) {
    auto t = target_arg(c, a);
    if (!t) return false;
    if (!t->node && !t->object.valid()) return true;
    platform::ObjectRef p = c.player();
    ActionReport report(c);
    if (t->object.valid()) {
        // The description is taken before the click, so it shows the object as it was when
        // clicked, even if the handler changes or removes it.
        std::string what = object_text(t->object);
        t->object.right_click(p);
        c.out << "Right-clicked " << what << '\n';
    } else {
        // This copy keeps the old node, so the last message names what was clicked even if the
        // handler replaces it.
        platform::Node n = platform::get_node(*t->node);
        const platform::NodeDef& d = platform::get_node_def(*t->node);
        if (!d.on_rightclick) {
            c.out << n.name << " does nothing on right-click.\n";
            return true;
        }
        auto fn = d.on_rightclick;
        platform::PointedThing pt = platform::PointedThing::node(*t->node, *t->node + platform::V3i{0, 1, 0});
        // As in cmd_use, an empty result leaves the wielded stack as it is, and a returned one
        // replaces it.
        if (auto result = fn(*t->node, n, p, p.get_wielded_item(), pt)) p.set_wielded_item(*result);
        c.out << "Right-clicked " << n.name << " at " << platform::printpos(t->node->to_vec()) << ".\n";
    }
    report.finish();
    return true;
}

}  // namespace faunex_server::console_detail
