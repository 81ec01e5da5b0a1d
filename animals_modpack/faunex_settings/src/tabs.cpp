// The tabs of the settings form. Each shows the common header; their own elements come
// with the tabs' contents.

#include "faunex_settings/faunex_settings.hpp"

namespace faunex_settings {

namespace {

void show_header(const sender_data& sender) {
    platform::show_form(sender.player.player_name(), formname, form_header(sender));
}

}  // namespace

void handle_main_tab(sender_data& sender) {
    if (!sender.is_admin) return;
    show_header(sender);
}

void handle_settings_tab(sender_data& sender) {
    if (!sender.is_admin) return;
    show_header(sender);
}

void handle_tools_tab(sender_data& sender) { show_header(sender); }
void handle_statistics_tab(sender_data& sender) { show_header(sender); }
void handle_info_tab(sender_data& sender) { show_header(sender); }
void handle_factions_tab(sender_data& sender) { show_header(sender); }

}  // namespace faunex_settings
