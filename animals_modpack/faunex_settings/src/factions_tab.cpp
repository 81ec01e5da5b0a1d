// The "Factions" tab: players create factions, invite players and set base reputations
// through the optional factions package. The tab's selection travels through the handle
// store in its element names, one drawing's handle for one event.

#include <algorithm>
#include <optional>

#include "faunex/faction_package.hpp"
#include "faunex/utils/handles.hpp"
#include "faunex/utils/text.hpp"
#include "platform/chat.hpp"
#include "platform/text.hpp"
#include "tab_support.hpp"

namespace faunex_settings {

namespace {

namespace fp = faction_package;

// Lets players pick factions in a form and create, invite or set reputations from it. Each drawing
// stores a selection record and puts its handle behind a colon in the names of the lists and
// buttons; the next event brings the handle back, and with it the record if the store still has
// it. The input step updates that record or runs an action, and leaves the record and any error
// text in the sender, where the drawing step reads both. Selected names are checked against the
// current faction list before an action uses them.
constexpr const char* FACTION_ADMIN = "faction_admin";
constexpr const char* FACTION_USER = "faction_user";

// The selected factions by name, as drawn: a list that changed since moves no action onto
// another faction.
struct selection {
    // The faction the tab works on: invitations go out for it, and the reputation list is read
    // against it.
    std::optional<std::string> available_faction;
    std::optional<std::string> reputation_faction;
    std::vector<std::string> drawn;  // the faction list the indices of the events count in
};

// The 1-based position of a name in the list; 0 when it is not listed.
int index_of(const std::vector<std::string>& list, const std::optional<std::string>& name) {
    // Zero lies outside the 1-based range, so callers test for >= 1 before subtracting 1 to index
    // the list. In a list a, b, c the name b gives 2.
    if (!name) return 0;
    auto it = std::find(list.begin(), list.end(), *name);
    return it == list.end() ? 0 : int(it - list.begin()) + 1;
}

// A name still listed, or nothing.
std::optional<std::string> listed(const std::vector<std::string>& list, const std::optional<std::string>& name) {
    // A faction removed between drawing and press drops out here, so the callers answer with a
    // message and do not act on a stale name.
    if (index_of(list, name) == 0) return std::nullopt;
    return name;
}

bool may_create(const std::string& player) {
    return platform::check_player_privs(player, {FACTION_ADMIN}) || platform::is_singleplayer();
}

bool may_invite(const std::string& player) {
    return may_create(player) || platform::check_player_privs(player, {FACTION_USER});
}

// Null means the field was not sent, which is distinct from an empty text. The pointer leads into
// sender.fields and lasts only as long as that entry.
const std::string* field(const sender_data& sender, std::string_view name) {
    auto it = sender.fields.find(name);
    return it == sender.fields.end() ? nullptr : &it->second;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The entry of a list event in the drawn list; nothing for an entry that names no faction.
void select(std::optional<std::string>& chosen, const selection& record, const std::string& value) {
    textlist_event event = explode_textlist_event(value);
    // An INV event leaves the choice as it was. Any other event clears it first, so an index
    // outside the drawn list ends with no choice; the "no factions available" line is such a case,
    // as index 1 exceeds a drawn size of 0.
    if (event.typ == "INV") return;
    chosen.reset();
    if (event.index && *event.index >= 1 && size_t(*event.index) <= record.drawn.size())
        chosen = record.drawn[size_t(*event.index - 1)];
}

// Returns the text to show on failure and nothing on success; a submission without the name field
// also ends quietly. The steps build on each other: the faction must exist before the player can
// join it, and joining comes before the admin rights.
std::optional<std::string> create(const sender_data& sender, const std::string& player) {
    const std::string* name = field(sender, "te_factionname");
    if (!name) return std::nullopt;
    if (name->empty()) return "Refusing to create faction with no name!";
    if (fp::faction_exists(*name)) return "Faction " + quoted(*name) + " already exists";
    if (!fp::create_faction(*name)) return "Failed to add faction " + quoted(*name);
    if (!fp::join_faction(*name, sender.player)) return "Unable to add creator to faction!";
    if (!fp::make_faction_admin(*name, player, true)) return "Unable to give admin privileges to creator!";
    return std::nullopt;
}

std::optional<std::string> invite(const sender_data& sender, const std::string& player, const selection& record) {
    std::optional<std::string> faction = listed(fp::list_factions(), record.available_faction);
    if (!faction) return "No faction selected to invite to";
    if (!fp::is_faction_admin(*faction, player) && !fp::is_open_faction(*faction))
        return "Not allowed to invite for faction " + *faction;
    const std::string* invitee = field(sender, "te_inviteename");
    if (!invitee || invitee->empty()) return "You can't invite nobody!";
    if (!fp::invite_to_faction(*faction, *invitee)) return "Failed to invite " + quoted(*invitee);
    return std::nullopt;
}

std::optional<std::string> set_reputation(const sender_data& sender, const selection& record) {
    if (record.available_faction == record.reputation_faction) return "Can't set base reputation of faction to itself!";
    const std::vector<std::string> list = fp::list_factions();
    std::optional<std::string> faction = listed(list, record.available_faction);
    std::optional<std::string> toward = listed(list, record.reputation_faction);
    const std::string* text = field(sender, "te_baserep");
    std::optional<double> value = text ? platform::parse_number(*text) : std::nullopt;
    if (!faction || !toward || !value) return "Only one faction selected or no value given!";
    // Written in the order the list and the field read it.
    if (!fp::write_base_reputation(*toward, *faction, *value)) return "Failed to set base reputation";
    return std::nullopt;
}

void handle_factions_tab_input(sender_data& sender) {
    selection record;
    std::string action = sender.name;
    // A name such as "invite:17" splits into the action "invite" and the handle 17. If the store
    // yields no record, the selection stays empty, so a list click finds no entry and an
    // invitation is refused for want of a faction.
    if (size_t colon = sender.name.find(':'); colon != std::string::npos) {
        action = sender.name.substr(0, colon);
        std::string player = sender.player.player_name();
        if (auto stored = faunex_global_data_get_as<selection>(sender.name.substr(colon + 1), player))
            record = std::move(*stored);
    }
    std::string player = sender.player.player_name();
    std::optional<std::string> message;
    if (action == "available_factions") {
        select(record.available_faction, record, sender.value);
    } else if (action == "faction_reputation") {
        select(record.reputation_faction, record, sender.value);
    } else if (action == "create") {
        if (may_create(player)) message = create(sender, player);
    } else if (action == "invite") {
        if (may_invite(player)) message = invite(sender, player, record);
    } else if (action == "set_reputation") {
        if (may_create(player)) message = set_reputation(sender, record);
    }
    // Handed on even when an action failed, so the drawing that follows keeps the player's choice.
    sender.factions_tab_data = std::move(record);
    if (message) sender.errormessage = *message;
}

std::string reputation_text(double value) { return platform::format_number(value); }

void show_factions_tab(sender_data& sender) {
    namespace form = platform::form;
    platform::Form f = form_header(sender);
    std::string player = sender.player.player_name();
    selection record;
    if (auto* r = std::any_cast<selection>(&sender.factions_tab_data)) record = *r;
    // The list is read afresh and must be in the record before it is stored, since the next
    // event's indices count in exactly this list.
    record.drawn = fp::list_factions();
    const std::vector<std::string>& list = record.drawn;
    int available = index_of(list, record.available_faction);
    int reputation = index_of(list, record.reputation_faction);
    // One handle serves all lists and buttons of this drawing, so it has to exist before the first
    // of them is named.
    std::string handle = ":" + std::to_string(faunex_global_data_store(record, player));

    f.add(label(0.25, 0.5, "Available factions:"));
    form::TextList factions{.x = 0.25, .y = 1, .w = 3.5, .h = 3,
                            .name = element_name(sender, "tl", "available_factions" + handle)};
    for (const std::string& name : list) factions.items.push_back(platform::form_escape(name));
    if (list.empty()) factions.items.push_back(platform::form_escape("no factions available"));
    factions.selected = available;
    f.add(std::move(factions));

    auto button = [&](double x, double y, const std::string& name, const char* caption) {
        f.add(form::Button{.x = x, .y = y, .w = 1.75, .h = 0.75, .name = element_name(sender, "btn", name + handle),
                           .label = platform::form_escape(caption)});
    };
    if (may_create(player)) {
        button(0.25, 4.25, "delete", "Delete");
        f.add(form::Field{.x = 4.25, .y = 1, .w = 2.25, .h = 0.75, .name = "te_factionname",
                          .label = platform::form_escape("New Faction"), .text = ""});
        button(6.25, 0.9, "create", "Create");
    }
    if (may_invite(player)) {
        f.add(form::Field{.x = 4.25, .y = 2.25, .w = 2.25, .h = 0.75, .name = "te_inviteename",
                          .label = platform::form_escape("Playername:"), .text = ""});
        button(6.25, 2.15, "invite", "Invite");
    }

    f.add(label(0.25, 5.1, "Base reputation:"));
    form::TextList reputations{.x = 0.25, .y = 5.6, .w = 3.5, .h = 2.25,
                               .name = element_name(sender, "tl", "faction_reputation" + handle)};
    // Without a chosen faction, available is 0 and available - 1 would wrap to a huge index. The
    // chosen faction itself is listed too, which keeps row numbers equal to positions in drawn.
    if (available >= 1)
        for (const std::string& name : list) {
            double value = fp::read_base_reputation(name, list[size_t(available - 1)]);
            std::string prefix = value > 0 ? COLOR_GREEN : value < 0 ? COLOR_RED : "";
            reputations.items.push_back(prefix + platform::form_escape("(" + reputation_text(value) + ") " + name));
        }
    reputations.selected = reputation;
    f.add(std::move(reputations));

    f.add(label(4.25, 5.1, "New Baserep:"));
    std::string prefill;
    // The arguments stand in the same order as in the write, so the box shows the value that a
    // press of "set" would replace.
    if (available >= 1 && reputation >= 1)
        prefill = reputation_text(fp::read_base_reputation(list[size_t(reputation - 1)], list[size_t(available - 1)]));
    f.add(form::Field{.x = 4.25, .y = 5.6, .w = 2.25, .h = 0.75, .name = "te_baserep", .label = "",
                      .text = platform::form_escape(prefill)});
    button(6.25, 5.5, "set_reputation", "set");

    // At 8 the message fits between the reputation list, which ends at 7.85, and the version label
    // at 8.5.
    if (!sender.errormessage.empty()) f.add(label(0.25, 8, sender.errormessage));
    show(sender, std::move(f));
}

}  // namespace

void handle_factions_tab(sender_data& sender) {
    handle_factions_tab_input(sender);
    show_factions_tab(sender);
}

}  // namespace faunex_settings
