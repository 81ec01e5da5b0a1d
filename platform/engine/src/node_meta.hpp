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

// Indexed by a flat array sorted by node index: a lookup, found or not, searches one short
// array of indices and slots (a cache line or two) instead of chasing hash buckets, and the
// entries iterate in index order. The fields themselves stay where they were made (slots
// reused after an erase), so adding or removing a node's fields shifts only the small index.
class BlockMeta {
public:
    using value_type = std::pair<uint16_t, MetaFields>;

    // In index order; read only, so that the order holds.
    class const_iterator {
    public:
        using value_type = BlockMeta::value_type;
        using difference_type = std::ptrdiff_t;
        const_iterator(const BlockMeta* m, size_t k) : m_(m), k_(k) {}
        const value_type& operator*() const { return m_->slab_[m_->at_[k_].slot]; }
        const value_type* operator->() const { return &**this; }
        const_iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return k_ == o.k_; }

    private:
        const BlockMeta* m_;
        size_t k_;
    };

    MetaFields* find(uint16_t i) {
        size_t k = slot(i);
        return k < at_.size() && at_[k].node == i ? &slab_[at_[k].slot].second : nullptr;
    }
    const MetaFields* find(uint16_t i) const { return const_cast<BlockMeta*>(this)->find(i); }

    // The fields of node i, added empty where it has none.
    MetaFields& operator[](uint16_t i) {
        size_t k = slot(i);
        if (k == at_.size() || at_[k].node != i) {
            at_.reserve(at_.size() + 1);
            uint16_t s;
            if (free_.empty()) {
                slab_.emplace_back(i, MetaFields{});
                s = uint16_t(slab_.size() - 1);
            } else {
                s = free_.back();
                free_.pop_back();
                slab_[s].first = i;
            }
            at_.insert(at_.begin() + std::ptrdiff_t(k), Ref{i, s});
            if (groups_) {
                for (size_t g = group(i) + 1; g <= GROUPS; ++g) ++(*groups_)[g];
            } else if (at_.size() > SMALL && i < GROUPS * GROUP) {
                make_groups();
            }
        }
        return slab_[at_[k].slot].second;
    }

    // Removes the fields of node i; 1 where it had an entry.
    size_t erase(uint16_t i) {
        size_t k = slot(i);
        if (k == at_.size() || at_[k].node != i) return 0;
        free_.reserve(free_.size() + 1);
        const uint16_t s = at_[k].slot;
        slab_[s].second.clear();
        free_.push_back(s);
        at_.erase(at_.begin() + std::ptrdiff_t(k));
        if (groups_)
            for (size_t g = group(i) + 1; g <= GROUPS; ++g) --(*groups_)[g];
        return 1;
    }

    size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, at_.size()}; }

private:
    // Blocks with more entries than this search only the entries of the node's group of 64.
    static constexpr size_t SMALL = 16, GROUP = 64, GROUPS = 4096 / GROUP;
    static size_t group(uint16_t i) { return std::min<size_t>(i / GROUP, GROUPS - 1); }

    size_t slot(uint16_t i) const {
        // Loaded blocks add their entries in index order: those go to the end at once.
        if (at_.empty() || at_.back().node < i) return at_.size();
        auto lo = at_.begin(), hi = at_.end();
        if (groups_) {
            lo = at_.begin() + (*groups_)[group(i)];
            hi = at_.begin() + (*groups_)[group(i) + 1];
        }
        return size_t(std::lower_bound(lo, hi, i, [](const Ref& r, uint16_t n) { return r.node < n; }) - at_.begin());
    }
    void make_groups() {
        if (at_.back().node >= GROUPS * GROUP) return;  // node indices lie below 4096
        groups_ = std::make_unique<std::array<uint16_t, GROUPS + 1>>();
        size_t k = 0;
        for (size_t g = 0; g <= GROUPS; ++g) {
            while (k < at_.size() && at_[k].node < g * GROUP) ++k;
            (*groups_)[g] = uint16_t(k);
        }
    }

    // A node index and where its entry lies in slab_: the slot comes with the index found.
    struct Ref {
        uint16_t node;
        uint16_t slot;
    };
    std::vector<Ref> at_;               // by node index, ascending
    std::vector<value_type> slab_;      // the entries, in no order; free ones hold no fields
    std::vector<uint16_t> free_;        // the free slots of slab_
    // Where each group of 64 node indices starts in at_ (the last: at_.size()), once many.
    std::unique_ptr<std::array<uint16_t, GROUPS + 1>> groups_;
};

}  // namespace platform
