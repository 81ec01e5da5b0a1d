// Forms, submissions and detached inventories.

#include <algorithm>
#include <sstream>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

namespace {

// Joins several lambdas into one object whose call operators overload each other, so std::visit
// picks the one for the element's type. Without a generic lambda, leaving out a type fails to
// compile.
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

std::string n(double v) { return format_number(v); }

}  // namespace

// Gives a plain text picture of the form, with names and texts written as they are and not passed
// through form_escape.
std::string Form::render() const {
    std::ostringstream o;
    o << "size[" << n(w) << "," << n(h) << "]\n";
    for (auto& e : elements) {
        std::visit(overloaded{
                       [&](const form::Label& l) { o << "label " << n(l.x) << "," << n(l.y) << " \"" << l.text << "\"\n"; },
                       [&](const form::Button& b) {
                           o << (b.exit ? "exit_button " : "button ") << b.name << " \"" << b.label << "\"\n";
                       },
                       [&](const form::Checkbox& c) {
                           o << "checkbox " << c.name << " \"" << c.label << "\" " << (c.selected ? "[x]" : "[ ]") << "\n";
                       },
                       [&](const form::Field& f) {
                           o << "field " << f.name << " \"" << f.label << "\" = \"" << f.text << "\"\n";
                       },
                       [&](const form::TextList& t) {
                           // A selection of 0 is left out, while the items below are numbered from
                           // 1.
                           o << "textlist " << t.name << (t.selected ? " selected " + std::to_string(t.selected) : "") << "\n";
                           for (size_t i = 0; i < t.items.size(); ++i) o << "  " << (i + 1) << ": " << t.items[i] << "\n";
                       },
                       [&](const form::TabHeader& t) {
                           o << "tabheader " << t.name << " current " << t.current << ":";
                           for (auto& c : t.captions) o << " \"" << c << "\"";
                           o << "\n";
                       },
                       [&](const form::Image& i) { o << "image " << i.texture << "\n"; },
                       [&](const form::List& l) {
                           o << "list " << l.location << " " << l.list << " " << l.w << "x" << l.h << "\n";
                       }},
                   e);
    }
    return o.str();
}

// Labels, images and inventory lists fall to the generic lambda and give an empty name.
std::string element_name(const FormElement& e) {
    return std::visit(overloaded{[](const form::Button& b) { return b.name; },
                                 [](const form::Checkbox& b) { return b.name; },
                                 [](const form::Field& b) { return b.name; },
                                 [](const form::TextList& b) { return b.name; },
                                 [](const form::TabHeader& b) { return b.name; },
                                 [](const auto&) { return std::string(); }},
                      e);
}

// An empty name finds nothing; otherwise it would match the first label. With duplicate names the
// first element wins. The pointer refers into the form and lasts only while its elements are left
// alone.
const FormElement* Form::find(std::string_view name) const {
    for (auto& e : elements)
        if (!name.empty() && element_name(e) == name) return &e;
    return nullptr;
}

std::string form_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Puts a backslash before each special character, so "a,b" becomes "a\,b". The backslash
        // itself is included so that form_unescape restores the exact text.
        if (c == '\\' || c == '[' || c == ']' || c == ';' || c == ',') out += '\\';
        out += c;
    }
    return out;
}

std::string form_unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Skips the backslash and keeps what follows it. One at the very end has nothing to escape
        // and stays in the text.
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

void register_on_player_receive_fields(FormHandler fn) { impl().reg.form_handlers.push_back(std::move(fn)); }

void show_form(std::string_view player, std::string_view formname, Form f) {
    ServerImpl& s = impl();
    if (s.capture_on) s.capture.forms.push_back({std::string(player), std::string(formname)});
    // One form is kept per player, so showing another replaces it, whatever its name.
    s.last_forms[std::string(player)] = ShownForm{std::string(formname), std::move(f)};
}

void close_form(std::string_view player, std::string_view formname) {
    ServerImpl& s = impl();
    auto it = s.last_forms.find(player);
    // An empty name closes whatever is shown. A given name must match, so a late close for an
    // earlier form leaves a newer one open.
    if (it != s.last_forms.end() && (formname.empty() || it->second.name == formname)) s.last_forms.erase(it);
}

std::optional<ShownForm> last_form(std::string_view player) {
    ServerImpl& s = impl();
    auto it = s.last_forms.find(player);
    if (it == s.last_forms.end()) return std::nullopt;
    return it->second;
}

bool submit_form(std::string_view player, std::string_view formname, const Fields& fields) {
    ServerImpl& s = impl();
    ObjectRef ref = get_player_by_name(player);
    if (!ref.valid()) return false;
    // Closing comes before the handlers, so a form that a handler shows in answer is not erased
    // again.
    if (fields.count("quit")) close_form(player, formname);
    bool taken = false;
    // Handlers are called from a copy, because one that registers another would change the list
    // during the loop. They run in order of registration until one returns true.
    auto handlers = s.reg.form_handlers;
    for (auto& h : handlers) {
        s.guarded("form handler", [&] { taken = h(ref, formname, fields); });
        if (taken) break;
    }
    return taken;
}

namespace {

Fields text_fields(const Form& f, const Fields& overrides) {
    Fields out;
    for (auto& e : f.elements)
        if (auto* fld = std::get_if<form::Field>(&e)) {
            auto it = overrides.find(fld->name);
            out[fld->name] = it != overrides.end() ? it->second : fld->text;
        }
    // Repeats the overrides already applied above and also adds those whose name is not a text
    // field of the form.
    for (auto& [k, v] : overrides) out[k] = v;
    return out;
}

}  // namespace

// Builds the fields that pressing an element would submit, ready for submit_form; the form itself
// is not changed. An unknown element is still sent, with an empty value.
Fields press(const Form& f, std::string_view element, const Fields& field_values) {
    Fields out = text_fields(f, field_values);
    const FormElement* e = f.find(element);
    if (!e) {
        out[std::string(element)] = "";
        return out;
    }
    if (auto* b = std::get_if<form::Button>(e)) {
        out[b->name] = b->label;
        // An exit button also sends the field that makes submit_form close the form.
        if (b->exit) out["quit"] = "true";
    } else if (auto* c = std::get_if<form::Checkbox>(e)) {
        // Sends the state after the click, so a selected box reports "false".
        out[c->name] = c->selected ? "false" : "true";
    } else if (auto* t = std::get_if<form::TabHeader>(e)) {
        out[t->name] = std::to_string(t->current);
    }
    return out;
}

Fields select(const Form& f, std::string_view name, int index, bool double_click, const Fields& field_values) {
    Fields out = text_fields(f, field_values);
    const FormElement* e = f.find(name);
    // A tab header sends the bare index. Anything else, even a name not in the form, is treated as
    // a list: index 3 gives "CHG:3", or "DCL:3" for a double click.
    if (e && std::holds_alternative<form::TabHeader>(*e)) out[std::string(name)] = std::to_string(index);
    else out[std::string(name)] = std::string(double_click ? "DCL:" : "CHG:") + std::to_string(index);
    return out;
}

Fields close_fields(const Form& f) {
    Fields out = text_fields(f, {});
    out["quit"] = "true";
    return out;
}

// ---- detached inventories -------------------------------------------------------------

Inventory* create_detached_inventory(std::string name, DetachedInventoryCallbacks callbacks) {
    // A name keeps its one inventory: a second creation only changes the callbacks.
    auto& slot = impl().detached[std::move(name)];
    // Each inventory is allocated on its own, so a pointer handed out stays valid while others are
    // added and until this one is removed.
    if (!slot) slot = std::make_unique<ServerImpl::Detached>();
    slot->cb = std::move(callbacks);
    return &slot->inv;
}

Inventory* get_detached_inventory(std::string_view name) {
    auto& m = impl().detached;
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second->inv;
}

// Destroys the inventory along with its callbacks, so pointers from the create and get functions
// must not be used afterwards.
bool remove_detached_inventory(std::string_view name) {
    auto& m = impl().detached;
    auto it = m.find(name);
    if (it == m.end()) return false;
    m.erase(it);
    return true;
}

namespace {

// The detached pointer is set only for detached inventories, as a player's own has no callbacks.
// Both are null when the location cannot be found.
struct Resolved {
    Inventory* inv = nullptr;
    ServerImpl::Detached* detached = nullptr;
};

Resolved resolve_location(ObjectRef player, const std::string& location) {
    if (location == "current_player") return {player.inventory(), nullptr};
    if (starts_with(location, "detached:")) {
        auto& m = impl().detached;
        // Nine is the length of "detached:"; the rest is the inventory's name.
        auto it = m.find(std::string_view(location).substr(9));
        if (it != m.end()) return {&it->second->inv, it->second.get()};
    }
    return {};
}

// A negative answer sets no limit, and no answer can raise the amount. Asked for 10, the answers
// -1, 4 and 25 give 10, 4 and 10.
int allowed(int asked, int answer) { return answer < 0 ? asked : std::min(asked, answer); }

}  // namespace

// Returns how many items moved, with 0 for any refusal. The order is fixed: find the slots, ask
// the allow callbacks, find the slots again, change them, then report to the on callbacks.
int inventory_move(ObjectRef player, const InventoryLocation& from, const InventoryLocation& to, int count) {
    if (!player.is_player()) return 0;
    Resolved src, dst;
    InventoryList *sl = nullptr, *dl = nullptr;
    // Finds both slots again after callbacks, which may change or remove an inventory.
    auto locate = [&] {
        src = resolve_location(player, from.location);
        dst = resolve_location(player, to.location);
        sl = src.inv ? src.inv->list(from.list) : nullptr;
        dl = dst.inv ? dst.inv->list(to.list) : nullptr;
        return sl && dl && from.index >= 0 && to.index >= 0 && size_t(from.index) < sl->size() &&
               size_t(to.index) < dl->size();
    };
    if (!locate()) return 0;
    if (sl == dl && from.index == to.index) return 0;
    ItemStack s = sl->get(size_t(from.index));
    if (s.empty()) return 0;
    // A count of zero or less asks for the whole stack.
    int n = count <= 0 ? s.count() : std::min(count, s.count());

    ItemStack moving = s;
    moving.set_count(n);
    // The callbacks are copied: a callback may replace them.
    DetachedInventoryCallbacks src_cb = src.detached ? src.detached->cb : DetachedInventoryCallbacks{};
    DetachedInventoryCallbacks dst_cb = dst.detached ? dst.detached->cb : DetachedInventoryCallbacks{};
    bool same_detached = src.detached && src.detached == dst.detached;
    // A move within one detached inventory is a single question to allow_move; otherwise the
    // source is asked about taking and then the target about putting.
    if (same_detached) {
        if (src_cb.allow_move) n = allowed(n, src_cb.allow_move(from.list, from.index, to.list, to.index, n, player));
    } else {
        if (src_cb.allow_take) n = allowed(n, src_cb.allow_take(from.list, from.index, moving, player));
        // The target is asked about what the source let go: with 10 wanted and 6 allowed out,
        // allow_put sees 6. The floor of 1 only keeps the stack from being emptied; when n is 0
        // the put is not asked at all.
        moving.set_count(std::max(n, 1));
        if (n > 0 && dst_cb.allow_put) n = allowed(n, dst_cb.allow_put(to.list, to.index, moving, player));
    }
    // The callbacks may have altered the source slot. If it no longer holds the same stack, the
    // answers were about something else and nothing moves.
    if (n <= 0 || !locate() || sl->get(size_t(from.index)) != s) return 0;

    ItemStack d = dl->get(size_t(to.index));
    ItemStack take = s;
    take.set_count(n);
    if (!d.empty() && !d.can_merge(take)) {
        // A different item: swap when the whole stack moves and the way back is allowed too.
        if (n != s.count()) return 0;
        if (!same_detached) {
            if (dst_cb.allow_take && dst_cb.allow_take(to.list, to.index, d, player) == 0) return 0;
            if (src_cb.allow_put && src_cb.allow_put(from.list, from.index, d, player) == 0) return 0;
            // Two more callbacks may have run, so both slots must again hold exactly what was read
            // before.
            if (!locate() || sl->get(size_t(from.index)) != s || dl->get(size_t(to.index)) != d) return 0;
        }
        sl->set(size_t(from.index), d);
        dl->set(size_t(to.index), s);
    } else {
        // Adding returns what did not fit. If 10 are added and 6 come back, 4 have moved, and only
        // those 4 are taken from the source, so no item is lost or doubled.
        ItemStack left = d.add(take);
        int moved = n - left.count();
        if (moved <= 0) return 0;
        n = moved;
        dl->set(size_t(to.index), d);
        s.take(n);
        sl->set(size_t(from.index), s);
    }
    ItemStack done = take;
    // Reports the amount really moved, which can be less than the callbacks allowed when the
    // target slot filled up.
    done.set_count(n);
    ServerImpl& si = impl();
    if (same_detached) {
        // Runs only after both slots are final, and from the copied callbacks, so it does not
        // matter if a callback removes the inventory.
        if (src_cb.on_move) si.guarded("inventory move", [&] { src_cb.on_move(from.list, from.index, to.list, to.index, n, player); });
    } else {
        if (src_cb.on_take) si.guarded("inventory take", [&] { src_cb.on_take(from.list, from.index, done, player); });
        if (dst_cb.on_put) si.guarded("inventory put", [&] { dst_cb.on_put(to.list, to.index, done, player); });
    }
    return n;
}

}  // namespace platform
