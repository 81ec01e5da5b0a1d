#pragma once
// Node light: two channels per node (sunlight 0..15, artificial light 0..14), spread by
// breadth-first passes over the loaded, lit blocks.
//
// Sunlight 15 falls straight down through sunlight-propagating nodes without loss; every other
// step, in any direction and through any light-passing node, costs 1. Artificial light starts
// at a node's light source and costs 1 per step. A block above the loaded column that is not
// loaded feeds its column from what its bottom layer held when it was unloaded, or, for a
// block never seen in this run, with 15 where the column top lies at or above the map
// generator's surface there and 0 below it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "impl.hpp"

namespace platform::light {

constexpr int SUN = 0;  // channel: the low nibble
constexpr int ART = 1;  // channel: the high nibble
constexpr int MAX_ARTIFICIAL = 14;
constexpr int FULL_SUN = 15;

// A node of a loaded block.
struct NodeRef {
    Block* b = nullptr;
    int i = 0;
};

// The bottom layer of an unloaded block: one sunlight value per column (x + 16 z), or a
// single value when all are equal.
struct BottomLayer {
    std::vector<uint8_t> sun;
    int at(int column) const { return sun.size() == 1 ? sun[0] : sun[size_t(column)]; }
};

// Per-server light state (kept in a server state slot).
struct LightState {
    std::vector<V3i> pending;  // changed nodes whose light is not yet updated
    std::unordered_map<V3i, BottomLayer> unloaded_bottoms;
    // Per content id: bit 0 light passes, bit 1 sunlight passes undiminished, high nibble the
    // light source, for every content id; built for the node definitions of flags_version.
    std::vector<uint8_t> flags;
    std::optional<uint64_t> flags_version;
    // Reused work queues.
    std::vector<NodeRef> add;
    // Bitmaps of the nodes waiting in `add` (Block::light_queued), lent to the blocks in it.
    std::vector<std::unique_ptr<uint64_t[]>> queued_free;  // NODES_PER_BLOCK / 64 words each
    std::vector<Block*> queued_blocks;
    std::vector<V3i> changed;      // the pending changes being applied
    std::vector<NodeRef> changed_refs;
    std::vector<std::pair<NodeRef, uint8_t>> removal;
    std::vector<NodeRef> sources;  // light sources of the blocks being lit, in block and node order
};

LightState& state(ServerImpl& s);

// Updates are batched: node changes wait in `pending` until something reads light.
class Engine {
public:
    explicit Engine(ServerImpl& s);

    // Applies every pending node change.
    void flush();
    // Lights blocks that just came into the map (all must be !light_valid) and merges them
    // with their loaded neighbours; a block below that was fed by the sky rule is corrected.
    void light_new_blocks(std::vector<Block*> blocks);
    // Remembers the bottom layers of blocks about to leave the map.
    void remember_unloading(const std::vector<Block*>& blocks);

private:
    ServerImpl& s_;
    LightState& st_;
    const std::vector<uint8_t>& flags_;  // st_.flags

    uint8_t flags(const NodeRef& r) const {
        content_t c = r.b->nodes[size_t(r.i)].content;
        return flags_[c];  // sized for every content id
    }
    static int get(const NodeRef& r, int ch) {
        uint8_t l = r.b->light[size_t(r.i)];
        return ch == SUN ? (l & 15) : (l >> 4);
    }
    static void set(const NodeRef& r, int ch, int v) {
        uint8_t& l = r.b->light[size_t(r.i)];
        l = ch == SUN ? uint8_t((l & 0xF0) | v) : uint8_t((l & 0x0F) | (v << 4));
    }

    Block* lit_block(V3i bp) const;
    bool step(const NodeRef& u, int dir, NodeRef& v) const;
    bool step_across(const NodeRef& u, int dir, NodeRef& v) const;
    // Light a node has of its own: its light source, or sunlight fed from above an unloaded
    // block.
    int intrinsic(const NodeRef& u, int ch) const;
    // The sunlight value the missing block above a column would give at world position p.
    int virtual_above(V3i p) const;

    // Queues a node to spread its light unless it waits in the queue already: that entry
    // spreads the node's light as it is when its turn comes.
    void push_add(const NodeRef& r) {
        uint64_t* bits = r.b->light_queued ? r.b->light_queued : lend_queued_bits(r.b);
        uint64_t& word = bits[r.i >> 6];
        const uint64_t bit = uint64_t(1) << (r.i & 63);
        if (word & bit) return;
        word |= bit;
        st_.add.push_back(r);
    }
    uint64_t* lend_queued_bits(Block* b);
    void return_queued_bits();
    void push_removal(const NodeRef& r, int ch);
    void run_removal(int ch) { ch == SUN ? run_removal_of<SUN>() : run_removal_of<ART>(); }
    void run_spread(int ch) { ch == SUN ? run_spread_of<SUN>() : run_spread_of<ART>(); }
    template <int CH>
    void run_removal_of();
    template <int CH>
    void run_spread_of();
    void sun_columns(const std::vector<Block*>& blocks);
    // Sunlight first: its pass notes the light sources that the artificial pass then seeds.
    void seed_new_blocks(const std::vector<Block*>& blocks, int ch);
};

// Daylight: the sunlight value that full sunlight (15) gives at a time of day.
int daylight(double time_of_day);

}  // namespace platform::light
