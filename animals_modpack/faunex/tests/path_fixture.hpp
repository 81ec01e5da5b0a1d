#pragma once
// A world with a folder for the path store and its forms, and helpers to use them as a
// player does.

#include <optional>
#include <string>
#include <vector>

#include "faunex/path.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"
#include "platform/serialize.hpp"

namespace faunex_test {

// The names of the form's elements of one kind that begin with the prefix.
template <class E>
std::vector<std::string> names_of(const Form& f, std::string_view prefix = "") {
    std::vector<std::string> out;
    for (const FormElement& e : f.elements)
        if (auto* x = std::get_if<E>(&e); x && x->name.rfind(prefix, 0) == 0) out.push_back(x->name);
    return out;
}

inline std::vector<std::string> labels_of(const Form& f) {
    std::vector<std::string> out;
    for (const FormElement& e : f.elements)
        if (auto* l = std::get_if<form::Label>(&e)) out.push_back(l->text);
    return out;
}

inline const form::TextList* textlist(const Form& f, std::string_view prefix) {
    for (const FormElement& e : f.elements)
        if (auto* t = std::get_if<form::TextList>(&e); t && t->name.rfind(prefix, 0) == 0) return t;
    return nullptr;
}

inline std::optional<ShownForm> shown(std::string_view player, std::string_view formname) {
    auto f = last_form(player);
    if (!f || f->name != formname) return std::nullopt;
    return f;
}

// Uses the marker tool on the top of the node below pos; the add-point form it shows.
inline std::optional<ShownForm> mark(ObjectRef player, V3i above) {
    const ItemDef* tool = registered_item(faunex_path::MARKER_TOOL);
    if (!tool || !tool->on_place) return std::nullopt;
    std::string name = player.player_name();
    close_form(name, "");
    tool->on_place(ItemStack(faunex_path::MARKER_TOOL), player, PointedThing::node(above - V3i{0, 1, 0}, above));
    return shown(name, faunex_path::ADD_POINT_FORM);
}

// Presses an element of the player's last form with the given text fields.
inline void press_shown(std::string_view player, std::string_view element, const Fields& values = {}) {
    auto f = last_form(player);
    ASSERT_TRUE(f);
    run_callback("press", [&] { submit_form(player, f->name, press(f->form, element, values)); });
}

// The player right-clicks the mob for its path entry: a mob with more entries shows its
// menu first, where the entry is pressed.
inline void path_entry(mob_entity& m, ObjectRef player) {
    std::string name = player.player_name();
    std::string caption = form_escape(faunex_path::buttontext(m));
    close_form(name, "");
    m.object.right_click(player);
    auto menu = shown(name, "faunex_rightclick:main");
    if (!menu) return;
    for (const FormElement& e : menu->form.elements)
        if (auto* b = std::get_if<form::Button>(&e); b && b->label == caption) return press_shown(name, b->name);
}

// The add-point form's button of a path: "faunexpath:existing:<handle>:<escaped name>".
inline std::optional<std::string> existing_button(const Form& f, const std::string& path) {
    const std::string prefix = "faunexpath:existing:";
    for (const std::string& b : names_of<form::Button>(f, prefix)) {
        size_t colon = b.find(':', prefix.size());
        if (colon != std::string::npos && b.substr(colon + 1) == form_escape(path)) return b;
    }
    return std::nullopt;
}

// Marks a spot and puts it into the named path through the form's "new path" field.
inline void mark_into(ObjectRef player, V3i above, const std::string& path) {
    auto f = mark(player, above);
    ASSERT_TRUE(f);
    auto addnew = names_of<form::Button>(f->form, "faunexpath:addnew:");
    ASSERT_EQ(addnew.size(), 1u);
    press_shown(player.player_name(), addnew[0], {{"new_path_name", path}});
}

// The stored text of the store, decoded.
inline std::optional<Value> stored_paths() {
    Value stored = faunex_get_world_setting(faunex_path::SETTING);
    const std::string* text = stored.get_string();
    if (!text) return std::nullopt;
    return deserialize(*text);
}

inline bool console_has_part(const Capture& c, std::string_view part) {
    for (const std::string& l : c.console)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

inline int markers() {
    int n = 0;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == faunex_path::MARKER_ENTITY) ++n;
    return n;
}

}  // namespace faunex_test
