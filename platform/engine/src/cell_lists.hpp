// Lists of indexes by grid cell, in one open-addressed table: a lookup reads the entry that
// holds the cell and its list, with no node between.

#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace platform {

class CellLists {
public:
    using List = std::vector<uint32_t>;

    // The list of a cell; nullptr when it has none.
    const List* find(int64_t cell) const {
        if (entries_.empty()) return nullptr;
        for (size_t i = home(cell);; i = next(i)) {
            const Entry& e = entries_[i];
            if (e.cell == cell) return &e.list;
            if (e.cell == EMPTY) return nullptr;
        }
    }
    List* find(int64_t cell) { return const_cast<List*>(static_cast<const CellLists*>(this)->find(cell)); }
    // The list of a cell, made empty when it has none; valid until the next add or remove.
    List& at(int64_t cell) {
        if ((used_ + 1) * 2 > entries_.size()) grow();
        size_t i = home(cell);
        while (entries_[i].cell != cell && entries_[i].cell != EMPTY) i = next(i);
        if (entries_[i].cell == EMPTY) {
            entries_[i].cell = cell;
            ++used_;
        }
        return entries_[i].list;
    }
    // Drops the list of a cell (which must be there).
    void remove(int64_t cell) {
        size_t i = home(cell);
        while (entries_[i].cell != cell) i = next(i);
        // Later entries of the run move back to close the gap, none before its home.
        for (size_t j = next(i);; j = next(j)) {
            Entry& e = entries_[j];
            if (e.cell == EMPTY) break;
            size_t h = home(e.cell);
            bool may_move = i <= j ? (h <= i || h > j) : (h <= i && h > j);
            if (!may_move) continue;
            entries_[i].cell = e.cell;
            entries_[i].list.swap(e.list);
            i = j;
        }
        entries_[i].cell = EMPTY;
        entries_[i].list = List();
        --used_;
    }
    size_t size() const { return used_; }

private:
    // No packed cell is negative.
    static constexpr int64_t EMPTY = -1;
    struct Entry {
        int64_t cell = EMPTY;
        List list;
    };
    std::vector<Entry> entries_;  // a power of two of them, at most half used
    size_t used_ = 0;
    int shift_ = 64;

    size_t home(int64_t cell) const { return size_t((uint64_t(cell) * 0x9E3779B97F4A7C15ull) >> shift_); }
    size_t next(size_t i) const { return (i + 1) & (entries_.size() - 1); }
    void grow() {
        std::vector<Entry> old = std::move(entries_);
        size_t n = old.empty() ? 16 : old.size() * 2;
        entries_ = std::vector<Entry>(n);
        shift_ = 64 - std::countr_zero(n);
        for (Entry& e : old) {
            if (e.cell == EMPTY) continue;
            size_t i = home(e.cell);
            while (entries_[i].cell != EMPTY) i = next(i);
            entries_[i].cell = e.cell;
            entries_[i].list = std::move(e.list);
        }
    }
};

}  // namespace platform
