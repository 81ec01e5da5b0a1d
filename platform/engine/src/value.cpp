/*
 * Stores dynamically typed values and the tables that hold them. A value owns its table, so
 * copying a value copies everything below it. A table keeps elements 1 to size() in an array and
 * the other keys in a keyed part; the constructors here fill it through set(), which moves entries
 * between the two parts as gaps open and close. Reads follow the same split and answer a miss with
 * one shared nil.
 */
#include "platform/value.hpp"

#include <cmath>

#include "platform/vec.hpp"

namespace platform {

namespace {

// Returned by reference for a miss, so a chain such as v["a"]["b"] needs no null checks on the
// way.
const Value nil_value;

// The array index a key stands for: a whole number in [1, limit], else 0.
size_t array_index(const Key& key, size_t limit) {
    if (!key.is_number()) return 0;
    double n = key.number();
    // Written as !(n >= 1) so that NaN is turned away too. The limit is checked before the cast,
    // which keeps the conversion in range. With limit 3, key 2 gives 2, while 2.5 and 4 give 0.
    if (!(n >= 1) || n > double(limit) || n != std::floor(n)) return 0;
    return size_t(n);
}

}  // namespace

// ---- Value ----------------------------------------------------------------------------

Value::Value(Table t) : v_(std::make_unique<Table>(std::move(t))) {}

// The table is copied, not shared, and its nested tables with it. A nil source matches no branch
// and leaves v_ at its default.
Value::Value(const Value& o) {
    if (const Box* b = std::get_if<Box>(&o.v_))
        v_ = std::make_unique<Table>(**b);
    else if (o.is_bool())
        v_ = std::get<bool>(o.v_);
    else if (o.is_number())
        v_ = std::get<double>(o.v_);
    else if (o.is_string())
        v_ = std::get<std::string>(o.v_);
}

Value& Value::operator=(const Value& o) {
    // The copy is complete before this value changes, so v = v["child"] still reads the child
    // while the old table exists.
    if (this != &o) *this = Value(o);
    return *this;
}

// Deleting the boxed table needs Table to be a complete type, as it is here.
Value::~Value() = default;

std::optional<bool> Value::get_bool() const {
    if (const bool* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<double> Value::get_number() const {
    if (const double* n = std::get_if<double>(&v_)) return *n;
    return std::nullopt;
}

const std::string* Value::get_string() const { return std::get_if<std::string>(&v_); }

const Table* Value::get_table() const {
    const Box* b = std::get_if<Box>(&v_);
    return b ? b->get() : nullptr;
}

Table* Value::get_table() {
    Box* b = std::get_if<Box>(&v_);
    return b ? b->get() : nullptr;
}

bool Value::as_bool(bool fallback) const { return get_bool().value_or(fallback); }

double Value::as_number(double fallback) const { return get_number().value_or(fallback); }

std::string Value::as_string(std::string fallback) const {
    const std::string* s = get_string();
    return s ? *s : std::move(fallback);
}

const Value& Value::operator[](std::string_view key) const {
    const Table* t = get_table();
    return t ? t->get(key) : nil_value;
}

// Elements count from 1. Index 0 and negative ones are looked up as ordinary keys.
const Value& Value::operator[](int index) const {
    const Table* t = get_table();
    return t ? t->get(Key(index)) : nil_value;
}

// Types must match first, so the number 1 differs from the string "1". Tables compare by content,
// not by address.
bool Value::operator==(const Value& o) const {
    if (v_.index() != o.v_.index()) return false;
    switch (type()) {
        case Type::nil: return true;
        case Type::boolean: return std::get<bool>(v_) == std::get<bool>(o.v_);
        case Type::number: return std::get<double>(v_) == std::get<double>(o.v_);
        case Type::string: return std::get<std::string>(v_) == std::get<std::string>(o.v_);
        case Type::table: return *std::get<Box>(v_) == *std::get<Box>(o.v_);
    }
    return false;
}

// ---- Table ----------------------------------------------------------------------------

Table::Table(std::initializer_list<std::pair<const char*, Value>> kv) {
    // A repeated key keeps its last value, and a nil value removes the key.
    for (const auto& [k, v] : kv) set(Key(k), v);
}

Table Table::list(std::initializer_list<Value> items) {
    Table t;
    double i = 1;
    // A nil item still uses up its number: in {a, nil, c}, a is element 1 and c is stored under
    // key 3 in the keyed part.
    for (const Value& v : items) t.set(Key(i++), v);
    return t;
}

// Invariants kept here: the array part holds no nil, and no key of the keyed part is the
// whole number size() + 1. Non-finite number keys are ignored (NaN cannot be ordered,
// neither can be written).
void Table::set(const Key& key, Value v) {
    if (key.is_number() && !std::isfinite(key.number())) return;
    const size_t n = array.size();
    // The limit is n + 1, not n, so the slot just past the end counts as an append.
    if (size_t i = array_index(key, n + 1)) {
        if (v.is_nil() && i <= n) {
            // Everything after the removed element leaves the array part.
            for (size_t j = i; j < n; ++j) fields.insert_or_assign(Key(double(j + 1)), std::move(array[j]));
            // Removing element 2 of 4 moves 3 and 4 to the keyed part and leaves one element; key
            // 2, the new size() + 1, is then absent as the invariant demands.
            array.resize(i - 1);
            return;
        }
        if (v.is_nil()) {
            fields.erase(key);
            return;
        }
        if (i <= n) {
            array[i - 1] = std::move(v);
            return;
        }
        // With one element and keys 3 and 4 waiting, setting 2 appends it and then draws in 3 and
        // 4, for a size of 4.
        array.push_back(std::move(v));
        // Pull the keys that now continue the array.
        for (auto it = fields.find(Key(double(array.size() + 1))); it != fields.end();
             it = fields.find(Key(double(array.size() + 1)))) {
            array.push_back(std::move(it->second));
            fields.erase(it);
        }
        return;
    }
    if (v.is_nil())
        fields.erase(key);
    else
        fields.insert_or_assign(key, std::move(v));
}

const Value& Table::get(const Key& key) const {
    if (size_t i = array_index(key, array.size())) return array[i - 1];
    auto it = fields.find(key);
    return it != fields.end() ? it->second : nil_value;
}

const Value& Table::get(std::string_view key) const {
    auto it = fields.find(key);
    return it != fields.end() ? it->second : nil_value;
}

// ---- positions ------------------------------------------------------------------------

Value pos_value(const Vec3& p) { return Table{{"x", p.x}, {"y", p.y}, {"z", p.z}}; }

// Gives nothing when the value is no table or a coordinate is missing, not a number or not finite.
// Other keys are ignored.
std::optional<Vec3> value_pos(const Value& v) {
    const Table* t = v.get_table();
    if (!t) return std::nullopt;
    auto coord = [t](std::string_view k) -> std::optional<double> {
        auto n = t->get(k).get_number();
        if (n && std::isfinite(*n)) return n;
        return std::nullopt;
    };
    auto x = coord("x"), y = coord("y"), z = coord("z");
    if (!x || !y || !z) return std::nullopt;
    return Vec3{*x, *y, *z};
}

}  // namespace platform
