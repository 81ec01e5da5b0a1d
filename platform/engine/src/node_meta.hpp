#pragma once
// Metadata of a block's nodes: the fields of each node that has any, by node index.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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
            if (groups_) {
                for (size_t g = group(i) + 1; g <= GROUPS; ++g) ++(*groups_)[g];
            } else if (at_.size() > SMALL && i < GROUPS * GROUP) {
                make_groups();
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
        if (groups_)
            for (size_t g = group(i) + 1; g <= GROUPS; ++g) --(*groups_)[g];
        return 1;
    }

    size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    // In index order; read only, so that the order holds.
    std::vector<value_type>::const_iterator begin() const { return entries_.begin(); }
    std::vector<value_type>::const_iterator end() const { return entries_.end(); }

private:
    // Blocks with more entries than this search only the entries of the node's group of 64.
    static constexpr size_t SMALL = 16, GROUP = 64, GROUPS = 4096 / GROUP;
    static size_t group(uint16_t i) { return std::min<size_t>(i / GROUP, GROUPS - 1); }

    size_t slot(uint16_t i) const {
        // Loaded blocks add their entries in index order: those go to the end at once.
        if (at_.empty() || at_.back() < i) return at_.size();
        auto lo = at_.begin(), hi = at_.end();
        if (groups_) {
            lo = at_.begin() + (*groups_)[group(i)];
            hi = at_.begin() + (*groups_)[group(i) + 1];
        }
        return size_t(std::lower_bound(lo, hi, i) - at_.begin());
    }
    void make_groups() {
        if (at_.back() >= GROUPS * GROUP) return;  // node indices lie below 4096
        groups_ = std::make_unique<std::array<uint16_t, GROUPS + 1>>();
        size_t k = 0;
        for (size_t g = 0; g <= GROUPS; ++g) {
            while (k < at_.size() && at_[k] < g * GROUP) ++k;
            (*groups_)[g] = uint16_t(k);
        }
    }

    std::vector<uint16_t> at_;            // the indices, ascending
    std::vector<value_type> entries_;     // the same order
    // Where each group of 64 node indices starts in at_ (the last: at_.size()), once many.
    std::unique_ptr<std::array<uint16_t, GROUPS + 1>> groups_;
};

}  // namespace platform
