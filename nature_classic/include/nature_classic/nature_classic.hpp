#pragma once
// The nature_classic package: leaves near water blossom and lose their blossoms again over
// the hours, and blossoms let apples fall. The two leaf changes go through a bounded work
// queue that one server step callback works off while the server keeps up.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defs.hpp"
#include "platform/package.hpp"

namespace nature_classic {

const platform::Package& package();

inline constexpr const char* PACKAGE = "nature_classic";
inline constexpr const char* BLOSSOM = "nature:blossom";
inline constexpr const char* LOAD_LINE = "[Nature Classic] loaded!";

// One offered change: where, the node as it was offered, and the node it becomes.
struct queue_entry {
    platform::V3i pos;
    platform::Node node;
    std::string target;
};

// First in, first out, in storage that stays: taking an entry frees nothing, and offers
// fill the slots of entries taken before.
class entry_queue {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    queue_entry& front() { return slots_[head_]; }
    const queue_entry& front() const { return slots_[head_]; }
    const queue_entry& back() const { return slots_[at(size_ - 1)]; }
    void push_back(queue_entry e) {
        if (size_ == slots_.size()) grow();
        slots_[at(size_)] = std::move(e);
        ++size_;
    }
    void pop_front() {
        if (++head_ == slots_.size()) head_ = 0;
        --size_;
    }
    void clear() { head_ = size_ = 0; }
    void assign(size_t n, const queue_entry& e) {
        clear();
        for (size_t i = 0; i < n; ++i) push_back(e);
    }

private:
    size_t at(size_t k) const { return head_ + k < slots_.size() ? head_ + k : head_ + k - slots_.size(); }
    void grow() {
        std::vector<queue_entry> more;
        more.reserve(std::max<size_t>(16, slots_.size() * 2));
        for (size_t k = 0; k < size_; ++k) more.push_back(std::move(slots_[at(k)]));
        more.resize(more.capacity());
        slots_ = std::move(more);
        head_ = 0;
    }

    std::vector<queue_entry> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
};

// The package's table: settings set once at load, the work queue and the last step length.
struct nature_table {
    std::string blossom_node;
    std::string blossom_leaves;
    std::string blossom_textures;
    int leaves_blossom_chance = 0;
    int blossom_leaves_chance = 0;
    double blossom_delay = 0;  // seconds
    int apple_chance = 0;
    int apple_spread = 0;
    std::string meta_blossom_time;
    double blossom_duration = 0;  // seconds of game time a changed node stays young
    size_t blossomqueue_max = 0;
    // From the configuration: -1 means water is not needed.
    int distance_from_water = 0;
    int minimum_growth_light = 0;

    entry_queue blossomqueue;
    std::optional<double> dtime;  // nothing before the first server step

    // Offers one change to the queue, thinned from 80 % of its capacity on.
    void enqueue_node(platform::V3i pos, const platform::Node& node, std::string target);
    // Applies one change when the light and the node's age allow it.
    void grow_node(platform::V3i pos, std::string_view target);
    bool is_near_water(platform::V3i pos) const;
};

nature_table& nature();

}  // namespace nature_classic
