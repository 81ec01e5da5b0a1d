// A cast of an entity script to one of the framework's classes, remembered per dynamic type:
// the many objects of a radius query are of a few types.

#pragma once

#include <array>
#include <cstddef>
#include <typeinfo>

#include "platform/object.hpp"

namespace faunex_detail {

template <class T>
T* script_cast(platform::EntityScript* e) {
    if (!e) return nullptr;
    struct known_type {
        const std::type_info* type = nullptr;
        bool is_t = false;
    };
    static thread_local std::array<known_type, 8> known{};
    static thread_local size_t next = 0;
    const std::type_info& type = typeid(*e);
    // The same type_info object first; a name comparison only when none matches.
    for (const known_type& k : known)
        if (k.type == &type) return k.is_t ? static_cast<T*>(e) : nullptr;
    for (const known_type& k : known)
        if (k.type && *k.type == type) return k.is_t ? static_cast<T*>(e) : nullptr;
    T* cast = dynamic_cast<T*>(e);
    // Remembered only where the cast moves the pointer as a plain downcast does.
    if (!cast || static_cast<T*>(e) == cast) {
        known[next] = {&type, cast != nullptr};
        next = (next + 1) % known.size();
    }
    return cast;
}

}  // namespace faunex_detail
