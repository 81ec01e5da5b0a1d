#pragma once
// The framework's settings form "faunex_settings": one tabbed form for every player, opened
// by the chat command "faunex". Every active element is named "<kind>_<tab>_<name>", kind
// "btn", "cb", "tl" or "th", tab the visible tab number (1-based among the tabs the player
// sees); a submission is parsed back into the sender record a tab's handler acts on.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.hpp"
#include "platform/object.hpp"
#include "platform/package.hpp"

namespace faunex_settings {

const platform::Package& package();

inline constexpr const char* PACKAGE = "faunex_settings";
inline constexpr const char* version = "0.9.1";
inline constexpr const char* formname = "faunex_settings";

// Colour prefixes of text list entries.
inline constexpr const char* COLOR_RED = "#FF0000";
inline constexpr const char* COLOR_GREEN = "#00FF00";

// The record built from one submission.
struct sender_data {
    std::string type;  // "btn", "cb", "tl" or "th"
    int64_t tab = 0;   // the visible tab number
    std::string name;  // the element's name within its tab
    std::string value;
    platform::ObjectRef player;
    std::string formname;
    platform::Fields fields;
    bool is_admin = false;
    // The Factions tab's own records.
    std::any factions_tab_data;
    std::string errormessage;
};

struct settings_tab {
    std::string caption;
    bool admin = false;  // listed for, and served to, admins only
    std::function<void(sender_data&)> handler;
};

// The tabs in registration order; a tab's position is its real tab number.
const std::vector<settings_tab>& tabs();
void register_tab(std::string caption, bool admin, std::function<void(sender_data&)> handler);

// The sender of a submission: the first field, in name order, named "<kind>_<tab>_<name>"
// with a known kind. Nothing when there is none, or when its tab piece is not a whole number.
std::optional<sender_data> get_sender_data(const platform::Fields& fields);
// The form handler: false for other forms, true (handled) for "faunex_settings".
bool handle_event(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields);
// The real tab number (1-based) behind a visible one; nothing when the player sees no such tab.
std::optional<size_t> real_tab_number(int64_t visible, bool is_admin);
// The start of every tab's form: its size, the version label and the tab header.
platform::Form form_header(const sender_data& sender);

// Membership of an element in a list by equality; no list gives false.
bool contains(const std::vector<std::string>* list, std::string_view element);

// "true" gives true, anything else false.
bool tobool(std::string_view text);
// "true" when the world setting is set and not false, else "false".
std::string setting_gettext(std::string_view key);

// The tab handlers: each acts on the event, then shows its tab again.
void handle_main_tab(sender_data& sender);
void handle_settings_tab(sender_data& sender);
void handle_tools_tab(sender_data& sender);
void handle_statistics_tab(sender_data& sender);
void handle_info_tab(sender_data& sender);
void handle_factions_tab(sender_data& sender);

}  // namespace faunex_settings
