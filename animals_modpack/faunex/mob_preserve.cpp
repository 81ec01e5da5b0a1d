// Preservation of lost mobs: the stored list, its form and the take-back.

#include "faunex/mob_preserve.hpp"

#include "faunex/loglevels.hpp"
#include "faunex/utils/settings.hpp"
#include "platform/chat.hpp"
#include "platform/registry.hpp"
#include "platform/serialize.hpp"
#include "platform/server.hpp"
#include "platform/text.hpp"

namespace mob_preserve {

namespace {

// Keeps a list of player-spawned mobs that were lost other than by a normal end and lets players
// take them back as items. handle_remove adds entries, init loads them from a world setting, and
// each change writes the whole list back. The chat command opens a paged form whose buttons carry
// the entry number, the list size and the page in their names; button_callback reads these back
// and retake_mob hands out the item. Entry numbers count only what the viewing player may see, so
// form and take-back both number entries through for_each_visible.
constexpr const char* SETTING = "faunex_preserve_mobs";
constexpr const char* ADMIN_PRIV = "faunexw_admin";
constexpr double FORM_W = 13, FORM_H = 10;
constexpr double ROWS_TOP = 1.75, ROW_STEP = 0.75;
constexpr size_t OWNER_WIDTH = 12, REASON_WIDTH = 24;

struct preserve_state {
    std::vector<preserve_entry> current_preserve_list;
};

preserve_state& state() { return platform::server().state<preserve_state>(); }
std::vector<preserve_entry>& list() { return state().current_preserve_list; }

// Reasons are compared as exact text, spelling included, so callers must pass these very strings.
// Any other reason counts as a loss and may put the mob on the list.
bool is_normal_end(std::string_view reason) {
    return reason == "cought" || reason == "killed" || reason == "died by sun" || reason == "replaced";
}

bool sees_all(std::string_view player) {
    return platform::check_player_privs(player, {ADMIN_PRIV}) || platform::is_singleplayer();
}

bool sees(const preserve_entry& e, std::string_view player, bool all) { return all || e.owner == player; }

// The entries the player sees, numbered from 1 in list order; calls f(number, index).
template <class F>
void for_each_visible(std::string_view player, F&& f) {
    // Asked once per walk, so the same answer holds for all entries.
    bool all = sees_all(player);
    // Hidden entries use up no number. With the owners A, B, A, player A sees numbers 1 and 2 at
    // indices 0 and 2, while someone who sees everything gets 1 to 3. The walk ends as soon as f
    // returns false.
    int64_t number = 0;
    const auto& l = list();
    for (size_t i = 0; i < l.size(); ++i)
        if (sees(l[i], player, all) && !f(++number, i)) return;
}

void store() {
    platform::Table t;
    for (const preserve_entry& e : list())
        t.push(platform::Table{{"modname", e.modname}, {"name", e.name}, {"owner", e.owner}, {"reason", e.reason}});
    faunex_set_world_setting(SETTING, platform::serialize(platform::Value(std::move(t))));
}

// The stored list; malformed entries are dropped, an unreadable text gives an empty list.
std::vector<preserve_entry> read_stored() {
    std::vector<preserve_entry> out;
    platform::Value stored = faunex_get_world_setting(SETTING);
    // Nothing stored yet is normal and passes without the error message below.
    if (stored.is_nil()) return out;
    const std::string* text = stored.get_string();
    std::optional<platform::Value> v = text ? platform::deserialize(*text) : std::nullopt;
    const platform::Table* t = v ? v->get_table() : nullptr;
    if (!t || !t->fields.empty()) {
        platform::log(LOGLEVEL_ERROR, std::string("FAUNEX: the world setting \"") + SETTING +
                                          "\" is unreadable, starting with no preserved mobs");
        return out;
    }
    for (const platform::Value& item : t->array) {
        const std::string* modname = item["modname"].get_string();
        const std::string* name = item["name"].get_string();
        const std::string* owner = item["owner"].get_string();
        const std::string* reason = item["reason"].get_string();
        // All four fields must be strings, otherwise the entry is skipped and the rest is still
        // read.
        if (modname && name && owner && reason) out.push_back({*modname, *name, *owner, *reason});
    }
    return out;
}

void show_page(std::string_view player, std::string_view page_text) {
    // The text may come from a button name sent by the client, so anything that is not a whole
    // number from 0 to INT32_MAX is ignored. The upper limit keeps the cast to int from changing
    // the value.
    std::optional<int64_t> page = platform::parse_integer(page_text);
    if (!page || *page < 0 || *page > INT32_MAX || player.empty()) return;
    platform::show_form(player, FORM_NAME, get_form(player, int(*page)));
}

}  // namespace

void init() {
    // Replaces the list in memory, so this must run before handle_remove records anything.
    list() = read_stored();
    platform::register_chatcommand(
        "faunex_restore_mobs",
        {.params = "",
         .description = "show list of stored mobs",
         .func = [](std::string_view name, std::string_view param) -> std::pair<bool, std::string> {
             handle_command(name, param);
             return {true, ""};
         }});
    platform::register_on_player_receive_fields(button_callback);
}

const std::vector<preserve_entry>& current_preserve_list() { return list(); }

void handle_remove(const mob_entity& entity, std::string_view reason) {
    if (is_normal_end(reason)) return;
    if (!entity.dynamic_data || !entity.dynamic_data->spawning || !entity.data) return;
    const spawning_dynamic_data& s = *entity.dynamic_data->spawning;
    // Only mobs spawned by a player and with a known spawner are kept; the spawner's name becomes
    // the owner, which decides who sees the entry.
    if (!s.player_spawned || !s.spawner || s.spawner->empty()) return;
    list().push_back({entity.data->modname, entity.data->name, *s.spawner, std::string(reason)});
    store();
}

void handle_command(std::string_view player, std::string_view) { show_page(player, "0"); }

platform::Form get_form(std::string_view player, int page) {
    namespace form = platform::form;
    const size_t total = list().size();
    const std::string total_text = std::to_string(total);
    const std::string page_text = std::to_string(page);
    platform::Form f;
    f.w = FORM_W;
    f.h = FORM_H;
    // Pages count from 0 and entries from 1. If entrys_per_page were 10, page 2 would show 21 to
    // 30. The product is formed in 64 bits because a large page number would overflow an int.
    int64_t first = int64_t(page) * entrys_per_page + 1, last = first + entrys_per_page - 1;
    double y = ROWS_TOP;
    for_each_visible(player, [&](int64_t n, size_t i) {
        // Past the page's last entry the walk stops; entries before the first are skipped, but
        // still counted.
        if (n > last) return false;
        if (n < first) return true;
        const preserve_entry& e = list()[i];
        f.add(
            form::Label{.x = 0.25, .y = y, .text = platform::form_escape(platform::fixed_width(e.owner, OWNER_WIDTH))});
        f.add(form::Label{
            .x = 2.5, .y = y, .text = platform::form_escape(platform::fixed_width(e.reason, REASON_WIDTH))});
        f.add(form::Label{.x = 7, .y = y, .text = platform::form_escape(e.modname + ":" + e.name)});
        // The name carries all that the take-back needs: "take_3__12_0" is the third visible
        // entry, drawn when the whole list held 12, on page 0.
        f.add(form::Button{.x = 11.5,
                           .y = y,
                           .w = 1.25,
                           .h = 0.5,
                           .name = "take_" + std::to_string(n) + "__" + total_text + "_" + page_text,
                           .label = "take"});
        y += ROW_STEP;
        return true;
    });
    if (page > 0)
        f.add(form::Button{
            .x = 5.5, .y = 0.25, .w = 2, .h = 0.5, .name = "page_" + std::to_string(page - 1), .label = "page up"});
    if (double(page) < double(total) / entrys_per_page)
        f.add(form::Button{.x = 5.5,
                           .y = FORM_H - 0.75,
                           .w = 2,
                           .h = 0.5,
                           .name = "page_" + std::to_string(page + 1),
                           .label = "page down"});
    f.add(form::Button{
        .x = FORM_W - 2, .y = FORM_H - 0.75, .w = 1.75, .h = 0.5, .name = "main", .label = " Exit", .exit = true});
    f.add(form::Label{
        .x = 0.25, .y = 0.25, .text = sees_all(player) ? "Stashed mobs total: " + total_text : "Stashed mobs:"});
    f.add(form::Label{.x = 0.25, .y = 0.75, .text = "Page " + page_text});
    return f;
}

bool button_callback(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields) {
    // Returning false leaves the fields of other forms to their own handlers.
    if (formname != FORM_NAME) return false;
    std::string name = player.player_name();
    for (const auto& [field, value] : fields) {
        std::vector<std::string> parts = platform::split(field, '_', false);
        if (parts.empty()) continue;
        if (parts[0] == "take") {
            // The indices rely on the split dropping the empty part between the two underscores:
            // "take_3__12_0" gives take, 3, 12 and 0.
            auto n = parts.size() > 1 ? platform::parse_integer(parts[1]) : std::nullopt;
            auto total = parts.size() > 2 ? platform::parse_integer(parts[2]) : std::nullopt;
            if (n && total) retake_mob(player, *n, *total);
            // The page is shown again whether or not the mob was handed out, so the player gets
            // current numbers and a current total.
            if (parts.size() > 3) show_page(name, parts[3]);
        } else if (parts[0] == "page" && parts.size() > 1) {
            show_page(name, parts[1]);
        }
    }
    return true;
}

void retake_mob(platform::ObjectRef player, int64_t entry_number, int64_t total) {
    // Entry numbers shift when the list changes, so a button drawn while the list had another size
    // does nothing.
    if (total != int64_t(list().size()) || entry_number < 1) return;
    std::string name = player.player_name();
    std::optional<size_t> index;
    // Translates the number back into a list index under the player's own view, so an entry the
    // player may not see cannot be reached by its number.
    for_each_visible(name, [&](int64_t n, size_t i) {
        if (n == entry_number) index = i;
        return !index;
    });
    if (!index) return;
    const preserve_entry& e = list()[*index];
    std::string item = e.modname + ":" + e.name;
    // A type that is no longer registered gives nothing, and its entry stays.
    if (!platform::registered_item(item)) return;
    platform::Inventory* inv = player.inventory();
    // Room is tested before anything changes; with a full inventory the entry stays on the list.
    if (!inv || !inv->room_for_item("main", platform::ItemStack(item))) return;
    inv->add_item("main", platform::ItemStack(item));
    // Erased and stored only once the item has been added. The reference e points into the list
    // and must not be used after this.
    list().erase(list().begin() + std::ptrdiff_t(*index));
    store();
}

}  // namespace mob_preserve
