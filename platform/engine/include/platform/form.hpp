#pragma once
// Forms shown to players, and what comes back from them.
//
// A form is a structured record. A submission is (player, form name, fields), untrusted:
// a button sends its name with its caption, a checkbox "true"/"false", a text list
// "DCL:i" or "CHG:i" (1-based), a tab header the visible index, every text field its
// text; an exit button and closing the form also send "quit" = "true".

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/object.hpp"

namespace platform {

namespace form {
struct Label { double x = 0, y = 0; std::string text; };
struct Button { double x = 0, y = 0, w = 1, h = 1; std::string name, label; bool exit = false; };
struct Checkbox { double x = 0, y = 0; std::string name, label; bool selected = false; };
struct Field { double x = 0, y = 0, w = 1, h = 1; std::string name, label, text; };
struct TextList {
    double x = 0, y = 0, w = 1, h = 1;
    std::string name;
    std::vector<std::string> items;
    int selected = 0;  // 1-based; 0: none
    bool transparent = false;
};
struct TabHeader { double x = 0, y = 0; std::string name; std::vector<std::string> captions; int current = 1; };
struct Image { double x = 0, y = 0, w = 1, h = 1; std::string texture; };
// An inventory list: location "current_player", "detached:<name>" or "nodemeta:x,y,z".
struct List { std::string location, list; double x = 0, y = 0; int w = 1, h = 1; int start = 0; };
}  // namespace form

using FormElement = std::variant<form::Label, form::Button, form::Checkbox, form::Field, form::TextList,
                                 form::TabHeader, form::Image, form::List>;

// The name of a button, checkbox, field, text list or tab header; "" for other elements.
std::string element_name(const FormElement& e);

struct Form {
    double w = 0, h = 0;
    std::vector<FormElement> elements;

    template <class E>
    Form& add(E e) { elements.emplace_back(std::move(e)); return *this; }
    // A text rendering for the console, one element per line.
    std::string render() const;
    // The first element with this name (buttons, fields, lists, checkboxes, tab headers).
    const FormElement* find(std::string_view name) const;
};

// Escapes player text for a form (the characters that have a meaning in a form text).
std::string form_escape(std::string_view s);
// The text form_escape was given: a backslash takes the next character as it stands.
std::string form_unescape(std::string_view s);

using Fields = std::map<std::string, std::string, std::less<>>;

// Handlers run in registration order until one returns true.
using FormHandler = std::function<bool(ObjectRef player, std::string_view formname, const Fields& fields)>;
void register_on_player_receive_fields(FormHandler fn);

// Shows a form to a player (recorded as the player's last form).
void show_form(std::string_view player, std::string_view formname, Form f);
void close_form(std::string_view player, std::string_view formname);
struct ShownForm { std::string name; Form form; };
std::optional<ShownForm> last_form(std::string_view player);

// Delivers a submission from a player to the handlers. False when no handler took it.
bool submit_form(std::string_view player, std::string_view formname, const Fields& fields);

// Builds what pressing an element of a shown form sends: every text field with its text
// (overridden by field_values), plus the pressed element's own field.
Fields press(const Form& f, std::string_view element, const Fields& field_values = {});
// A text list event: "DCL:i" for a double click, else "CHG:i".
Fields select(const Form& f, std::string_view textlist, int index, bool double_click, const Fields& field_values = {});
// Closing the form sends every text field and "quit".
Fields close_fields(const Form& f);

// Detached inventories with permission and change callbacks.
struct DetachedInventoryCallbacks {
    // Return how many items may go (-1: unlimited, 0: refused).
    std::function<int(std::string_view from_list, int from_index, std::string_view to_list, int to_index,
                      int count, ObjectRef player)> allow_move;
    std::function<int(std::string_view list, int index, const ItemStack&, ObjectRef player)> allow_put;
    std::function<int(std::string_view list, int index, const ItemStack&, ObjectRef player)> allow_take;
    std::function<void(std::string_view from_list, int from_index, std::string_view to_list, int to_index,
                       int count, ObjectRef player)> on_move;
    std::function<void(std::string_view list, int index, const ItemStack&, ObjectRef player)> on_put;
    std::function<void(std::string_view list, int index, const ItemStack&, ObjectRef player)> on_take;
};
Inventory* create_detached_inventory(std::string name, DetachedInventoryCallbacks callbacks);
Inventory* get_detached_inventory(std::string_view name);
bool remove_detached_inventory(std::string_view name);

// An inventory action of a player, checked against the permission callbacks.
// Locations: "current_player", "detached:<name>". Returns the number of items moved.
struct InventoryLocation { std::string location, list; int index = 0; };  // index 0-based
int inventory_move(ObjectRef player, const InventoryLocation& from, const InventoryLocation& to, int count);

}  // namespace platform
