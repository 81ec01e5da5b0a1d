#pragma once
// Preservation of lost mobs: a note of every abnormal loss of an owned, player-placed mob,
// and the form from which its owner takes it back as its placement item.

#include <string>
#include <string_view>
#include <vector>

#include "faunex/entity.hpp"
#include "platform/form.hpp"

struct preserve_entry {
    std::string modname;
    std::string name;   // "<modname>:<name>" is the placement item
    std::string owner;  // the player who placed the mob
    std::string reason;
};

namespace mob_preserve {

inline constexpr int entrys_per_page = 10;
inline constexpr const char* FORM_NAME = "mob_preserve:main";

// Reads the stored list and registers the chat command and the form handler.
void init();
const std::vector<preserve_entry>& current_preserve_list();
// Notes an abnormal loss; called by the removal road for every removal.
void handle_remove(const mob_entity& entity, std::string_view reason);
// Shows the form at page 0; the parameter is ignored.
void handle_command(std::string_view player, std::string_view param);
platform::Form get_form(std::string_view player, int page);
bool button_callback(platform::ObjectRef player, std::string_view formname, const platform::Fields& fields);
// total: the list length when the form was built; a different length takes nothing.
void retake_mob(platform::ObjectRef player, int64_t entry_number, int64_t total);

}  // namespace mob_preserve
