#pragma once
// A read-only view of a list that many mobs share (the hook lists they chose): one pointer per
// mob instead of a copy. Whoever makes the list keeps it alive as long as the mobs live.

#include <cstddef>
#include <vector>

namespace faunex {

template <class T>
class shared_list {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    shared_list() = default;
    explicit shared_list(const std::vector<T>& list) : list_(&list) {}
    explicit shared_list(const std::vector<T>* list) : list_(list) {}  // none: empty

    const std::vector<T>& get() const { return list_ ? *list_ : none(); }
    size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const T& operator[](size_t i) const { return get()[i]; }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }

    friend bool operator==(const shared_list& a, const std::vector<T>& b) { return a.get() == b; }
    friend bool operator==(const shared_list& a, const shared_list& b) { return a.get() == b.get(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    const std::vector<T>* list_ = nullptr;
};

}  // namespace faunex
