#pragma once
// A name held by pointer to a string that outlives the holder (a key of a mob type's own
// tables, which live as long as the type): a pointer's room in a per-mob record instead of a
// string's. Reads and compares like std::optional<std::string>.

#include <optional>
#include <string>
#include <string_view>

namespace faunex {

class held_name {
public:
    held_name() = default;
    held_name(std::nullopt_t) {}
    // Holds the string itself, which must outlive every holder.
    void hold(const std::string& name) { p_ = &name; }
    void hold(std::string&&) = delete;
    void reset() { p_ = nullptr; }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    const std::string& operator*() const { return *p_; }
    const std::string* operator->() const { return p_; }

    friend bool operator==(const held_name& a, std::nullopt_t) { return !a.p_; }
    friend bool operator==(const held_name& a, std::string_view b) { return a.p_ && *a.p_ == b; }

private:
    const std::string* p_ = nullptr;
};

}  // namespace faunex
