// The "Factions" tab.

#include "tab_support.hpp"

namespace faunex_settings {

void handle_factions_tab(sender_data& sender) { show(sender, form_header(sender)); }

}  // namespace faunex_settings
