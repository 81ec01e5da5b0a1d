#pragma once
// A dynamic value: nil, bool, number, string or table. Tables have an array part (1..n)
// and a keyed part (string or number keys) kept in a deterministic order.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

struct Table;
struct Vec3;

class Value {
public:
    enum class Type { nil, boolean, number, string, table };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(double(n)) {}
    Value(long n) : v_(double(n)) {}
    Value(long long n) : v_(double(n)) {}
    Value(unsigned n) : v_(double(n)) {}
    Value(unsigned long n) : v_(double(n)) {}
    Value(double n) : v_(n) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Table t);

    Value(const Value& o);
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& o);
    Value& operator=(Value&&) noexcept = default;
    ~Value();

    Type type() const { return Type(v_.index()); }
    bool is_nil() const { return v_.index() == 0; }
    bool is_bool() const { return v_.index() == 1; }
    bool is_number() const { return v_.index() == 2; }
    bool is_string() const { return v_.index() == 3; }
    bool is_table() const { return v_.index() == 4; }

    // Typed reads: nothing when the value has another type.
    std::optional<bool> get_bool() const;
    std::optional<double> get_number() const;
    const std::string* get_string() const;
    const Table* get_table() const;
    Table* get_table();

    // Reads with a fallback.
    bool as_bool(bool fallback = false) const;
    double as_number(double fallback = 0) const;
    std::string as_string(std::string fallback = {}) const;

    // Truthiness: everything but nil and false.
    bool truthy() const { return !is_nil() && !(is_bool() && !std::get<bool>(v_)); }

    // Field access on a table (nil for anything else).
    const Value& operator[](std::string_view key) const;
    const Value& operator[](int index) const;  // array part, 1-based

    bool operator==(const Value& o) const;

private:
    using Box = std::unique_ptr<Table>;
    std::variant<std::monostate, bool, double, std::string, Box> v_;
};

// A key of the keyed part: a number or a string. Numbers order before strings.
struct Key {
    std::variant<double, std::string> k;
    Key(double n) : k(n) {}
    Key(int n) : k(double(n)) {}
    Key(long n) : k(double(n)) {}
    Key(long long n) : k(double(n)) {}
    Key(unsigned n) : k(double(n)) {}
    Key(unsigned long n) : k(double(n)) {}
    Key(std::string s) : k(std::move(s)) {}
    Key(const char* s) : k(std::string(s)) {}
    Key(std::string_view s) : k(std::string(s)) {}
    bool is_number() const { return k.index() == 0; }
    double number() const { return std::get<0>(k); }
    const std::string& string() const { return std::get<1>(k); }
    bool operator<(const Key& o) const { return k < o.k; }
    bool operator==(const Key& o) const { return k == o.k; }
};

struct KeyLess {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const { return a < b; }
    bool operator()(const Key& a, std::string_view b) const { return !a.is_number() ? a.string() < b : true; }
    bool operator()(std::string_view a, const Key& b) const { return !b.is_number() ? a < b.string() : false; }
};

struct Table {
    std::vector<Value> array;               // 1..n
    std::map<Key, Value, KeyLess> fields;   // everything else

    Table() = default;
    Table(std::initializer_list<std::pair<const char*, Value>> kv);
    static Table list(std::initializer_list<Value> items);

    // Sets a field; a whole number key n = size()+1 grows the array part.
    // Setting nil removes the key; removing from inside the array part moves the elements
    // after it to the keyed part. NaN and infinite keys are ignored.
    void set(const Key& key, Value v);
    const Value& get(const Key& key) const;
    const Value& get(std::string_view key) const;
    // Exact matches for literals and strings, which would otherwise fit Key and string_view alike.
    template <size_t N>
    const Value& get(const char (&key)[N]) const { return get(std::string_view(key)); }
    const Value& get(const std::string& key) const { return get(std::string_view(key)); }
    bool has(std::string_view key) const { return !get(key).is_nil(); }
    // Appends as set(size()+1, v) does: a nil is not stored, following keys move into the array.
    void push(Value v) { set(Key(double(array.size() + 1)), std::move(v)); }
    size_t size() const { return array.size(); }
    bool operator==(const Table& o) const = default;
};

// Positions as tables {x=, y=, z=}.
Value pos_value(const Vec3& p);
// A position from a table whose x, y and z are all finite numbers.
std::optional<Vec3> value_pos(const Value& v);

}  // namespace platform
