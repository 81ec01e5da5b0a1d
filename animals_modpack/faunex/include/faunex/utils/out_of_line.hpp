/*
 * Keeps the value on the heap behind one unique_ptr, where null means unset. Constructors and
 * assignments bring a T, something that makes a T, a std::optional<T> or nullopt into that one
 * state, and the conversion, value_or and the comparisons read it back. A move hands over the
 * allocation and leaves the source unset, whereas a moved-from std::optional still holds a value.
 */
#pragma once
// An optional value kept out of line: a pointer's room in its record until it is set, for the
// records that most mobs never make. Reads and writes like std::optional; copies are deep.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace faunex {

template <class T>
class out_of_line {
    // The exclusions leave T, the holder itself, nullopt and std::optional<T> to their own
    // overloads. Without them a non-const holder could match U&& better than the const reference
    // of the copy constructor.
    template <class U>
    static constexpr bool makes_value =
        std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
        !std::is_same_v<std::remove_cvref_t<U>, out_of_line> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
        !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>;

public:
    out_of_line() = default;
    out_of_line(std::nullopt_t) {}
    out_of_line(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
    out_of_line(const T& value) : p_(std::make_unique<T>(value)) {}
    // From what makes a T (a text for a string) and from std::optional, as std::optional does.
    template <class U>
        requires makes_value<U>
    out_of_line(U&& value) : p_(std::make_unique<T>(std::forward<U>(value))) {}
    out_of_line(const std::optional<T>& o) : p_(o ? std::make_unique<T>(*o) : nullptr) {}
    out_of_line(const out_of_line& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    out_of_line(out_of_line&&) noexcept = default;
    out_of_line& operator=(const out_of_line& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    out_of_line& operator=(out_of_line&&) noexcept = default;
    out_of_line& operator=(std::nullopt_t) {
        p_.reset();
        return *this;
    }
    out_of_line& operator=(T&& value) {
        // The new value is built before the old one is freed, so assigning from the held value
        // itself works. References to the old value dangle afterwards.
        p_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    out_of_line& operator=(const T& value) {
        // A set holder keeps its allocation here, so references to the held value stay valid; the
        // other value assignments allocate anew.
        if (p_) *p_ = value;
        else p_ = std::make_unique<T>(value);
        return *this;
    }
    template <class U>
        requires makes_value<U>
    out_of_line& operator=(U&& value) {
        p_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }
    out_of_line& operator=(const std::optional<T>& o) {
        if (o) *this = *o;
        else p_.reset();
        return *this;
    }
    operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    template <class... A>
    T& emplace(A&&... args) {
        // If T's constructor throws, the previous value is still in place, since p_ changes only
        // after the new one exists.
        p_ = std::make_unique<T>(std::forward<A>(args)...);
        return *p_;
    }
    void reset() { p_.reset(); }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    // Needs a set holder: no access operator checks for null.
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    template <class U>
    T value_or(U&& fallback) const {
        return p_ ? *p_ : T(std::forward<U>(fallback));
    }

    friend bool operator==(const out_of_line& a, std::nullopt_t) { return !a.p_; }
    friend bool operator==(const out_of_line& a, const std::optional<T>& b) {
        // Once both sides agree on has_value, a set p_ means b is set too, so *b can be read. Two
        // unset sides are equal.
        return a.has_value() == b.has_value() && (!a.p_ || *a.p_ == *b);
    }
    template <class U>
        requires(!std::is_same_v<U, out_of_line> && !std::is_same_v<U, std::nullopt_t> &&
                 !std::is_same_v<U, std::optional<T>>)
    friend bool operator==(const out_of_line& a, const U& b) {
        return a.p_ && *a.p_ == b;
    }

private:
    std::unique_ptr<T> p_;
};

}  // namespace faunex
