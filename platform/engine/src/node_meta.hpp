#pragma once
// Metadata of a block's nodes: the fields of each node that has any, by node index.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using MetaFields = std::map<std::string, std::string, std::less<>>;

// Kept sorted by index in flat arrays: a lookup, found or not, searches one short array of
// indices (a cache line or two) instead of chasing hash buckets, and the entries iterate in
// index order.
class BlockMeta {
public:
    using value_type = std::pair<uint16_t, MetaFields>;

    MetaFields* find(uint16_t i) {
        size_t k = slot(i);
        return k < at_.size() && at_[k] == i ? &entries_[k].second : nullptr;
    }
    const MetaFields* find(uint16_t i) const { return const_cast<BlockMeta*>(this)->find(i); }

    // The fields of node i, added empty where it has none.
    MetaFields& operator[](uint16_t i) {
        size_t k = slot(i);
        if (k == at_.size() || at_[k] != i) {
            entries_.emplace(entries_.begin() + std::ptrdiff_t(k), i, MetaFields{});
            try {
                at_.insert(at_.begin() + std::ptrdiff_t(k), i);
            } catch (...) {
                entries_.erase(entries_.begin() + std::ptrdiff_t(k));
                throw;
            }
        }
        return entries_[k].second;
    }

    // Removes the fields of node i; 1 where it had an entry.
    size_t erase(uint16_t i) {
        size_t k = slot(i);
        if (k == at_.size() || at_[k] != i) return 0;
        at_.erase(at_.begin() + std::ptrdiff_t(k));
        entries_.erase(entries_.begin() + std::ptrdiff_t(k));
        return 1;
    }

    size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    // In index order; read only, so that the order holds.
    std::vector<value_type>::const_iterator begin() const { return entries_.begin(); }
    std::vector<value_type>::const_iterator end() const { return entries_.end(); }

private:
    size_t slot(uint16_t i) const {
        // Loaded blocks add their entries in index order: those go to the end at once.
        if (at_.empty() || at_.back() < i) return at_.size();
        return size_t(std::lower_bound(at_.begin(), at_.end(), i) - at_.begin());
    }

    std::vector<uint16_t> at_;            // the indices, ascending
    std::vector<value_type> entries_;     // the same order
};

}  // namespace platform
