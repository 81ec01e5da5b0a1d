// Light propagation: removal and spreading passes over loaded blocks, chunk lighting.

#include "light_engine.hpp"

#include <algorithm>
#include <unordered_set>

namespace platform::light {

namespace {

constexpr uint8_t PASSES = 1;     // light passes through the node
constexpr uint8_t SUN_PASSES = 2;  // sunlight 15 passes down undiminished

// Directions: +x, -x, +y, -y, +z, -z.
constexpr int DOWN = 3;
constexpr int OFFSET[6] = {1, -1, BLOCK_SIZE, -BLOCK_SIZE, BLOCK_SIZE * BLOCK_SIZE, -BLOCK_SIZE * BLOCK_SIZE};
constexpr V3i DIRECTION[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

constexpr int TOP_Y = BLOCK_SIZE - 1;
// Index of the node at column c (x + 16 z) and height y inside a block.
constexpr int column_index(int c, int y) { return (c & 15) + (c >> 4) * BLOCK_SIZE * BLOCK_SIZE + y * BLOCK_SIZE; }

// Calls f(index) for the 256 nodes of a block's face towards dir.
template <class F>
void for_face(int dir, F&& f) {
    int edge = (dir & 1) == 0 ? BLOCK_SIZE - 1 : 0;
    for (int a = 0; a < BLOCK_SIZE; ++a)
        for (int c = 0; c < BLOCK_SIZE; ++c)
            f(block_index(dir < 2 ? V3i{edge, a, c} : dir < 4 ? V3i{a, edge, c} : V3i{a, c, edge}));
}

// Not on a face of its block: all six neighbours lie in the same block.
constexpr bool interior(int i) {
    return unsigned((i & 15) - 1) < BLOCK_SIZE - 2u && unsigned(((i >> 4) & 15) - 1) < BLOCK_SIZE - 2u &&
           unsigned((i >> 8) - 1) < BLOCK_SIZE - 2u;
}

// Drops the processed front of a work queue once it dominates the storage.
template <class Q>
void compact(Q& q, size_t& head) {
    if (head >= 65536 && head * 2 >= q.size()) {
        q.erase(q.begin(), q.begin() + std::ptrdiff_t(head));
        head = 0;
    }
}

}  // namespace

LightState& state(ServerImpl& s) {
    if (!s.light_state) s.light_state = &s.owner.state<LightState>();
    return *s.light_state;
}

Engine::Engine(ServerImpl& s) : s_(s), st_(state(s)), flags_(st_.flags) {
    if (st_.flags_version == s.reg.node_defs_version) return;
    st_.flags_version = s.reg.node_defs_version;
    const auto& nodes = s.reg.nodes_by_id;
    std::vector<uint8_t>& flags = st_.flags;
    // One entry for every content id, so lookups need no range check; unknown ids are 0.
    flags.assign(size_t(1) << (8 * sizeof(content_t)), 0);
    for (size_t id = 0; id < std::min(nodes.size(), flags.size()); ++id) {
        const NodeDef& d = *nodes[id];
        if (id == CONTENT_IGNORE || !d.registered) continue;
        bool sun = d.sunlight_propagates;
        bool passes = sun || d.paramtype == "light" || !d.walkable;
        int source = std::clamp(d.light_source, 0, MAX_ARTIFICIAL);
        flags[id] = uint8_t((passes ? PASSES : 0) | (sun ? SUN_PASSES : 0) | (source << 4));
    }
}

Block* Engine::lit_block(V3i bp) const {
    Block* b = s_.map.get(bp);
    return b && b->light_valid ? b : nullptr;
}

// Inline for the passes' inner loops; only crossing into the next block looks it up.
inline bool Engine::step(const NodeRef& u, int dir, NodeRef& v) const {
    int coord = dir < 2 ? (u.i & 15) : dir < 4 ? ((u.i >> 4) & 15) : (u.i >> 8);
    bool inside = (dir & 1) == 0 ? coord < BLOCK_SIZE - 1 : coord > 0;
    if (inside) {
        v = {u.b, u.i + OFFSET[dir]};
        return true;
    }
    return step_across(u, dir, v);
}

bool Engine::step_across(const NodeRef& u, int dir, NodeRef& v) const {
    Block* nb = lit_block(u.b->pos + DIRECTION[dir]);
    if (!nb) return false;
    v = {nb, u.i - OFFSET[dir] * (BLOCK_SIZE - 1)};
    return true;
}

int Engine::virtual_above(V3i p) const {
    if (auto it = st_.unloaded_bottoms.find(block_of(p)); it != st_.unloaded_bottoms.end())
        return it->second.at(floor_mod(p.x, BLOCK_SIZE) + BLOCK_SIZE * floor_mod(p.z, BLOCK_SIZE));
    if (!s_.mapgen) return FULL_SUN;
    return p.y >= s_.mapgen->spawn_level(p.x, p.z) ? FULL_SUN : 0;
}

int Engine::intrinsic(const NodeRef& u, int ch) const {
    uint8_t f = flags(u);
    if (ch == ART) return f >> 4;
    if (!(f & PASSES) || ((u.i >> 4) & 15) != TOP_Y) return 0;
    if (lit_block(u.b->pos + V3i{0, 1, 0})) return 0;
    int above = virtual_above(block_origin(u.b->pos) + index_offset(u.i) + V3i{0, 1, 0});
    if (above == FULL_SUN && (f & SUN_PASSES)) return FULL_SUN;
    return std::max(0, above - 1);
}

void Engine::push_removal(const NodeRef& r, int ch) {
    int v = get(r, ch);
    if (v == 0) return;
    set(r, ch, 0);
    st_.removal.push_back({r, uint8_t(v)});
}

constexpr size_t QUEUED_WORDS = NODES_PER_BLOCK / 64;

uint64_t* Engine::lend_queued_bits(Block* b) {
    if (st_.queued_free.empty()) st_.queued_free.push_back(std::make_unique<uint64_t[]>(QUEUED_WORDS));
    b->light_queued = st_.queued_free.back().release();
    st_.queued_free.pop_back();
    st_.queued_blocks.push_back(b);
    return b->light_queued;
}

void Engine::return_queued_bits() {
    for (Block* b : st_.queued_blocks) {
        std::fill_n(b->light_queued, QUEUED_WORDS, 0);  // cleared already as the queue drained
        st_.queued_free.emplace_back(b->light_queued);
        b->light_queued = nullptr;
    }
    st_.queued_blocks.clear();
}

// Takes away the light that the queued nodes gave. Neighbours whose light may have come
// from elsewhere are queued for spreading again.
template <int CH>
void Engine::run_removal_of() {
    constexpr int ch = CH;
    auto& q = st_.removal;
    for (size_t h = 0; h < q.size(); ++h) {
        const auto [u, level] = q[h];
        auto visit = [&](const NodeRef& v, int dir) {
            int vl = get(v, ch);
            if (vl == 0) return;
            bool derived = vl < level || (ch == SUN && dir == DOWN && level == FULL_SUN && vl == FULL_SUN);
            if (derived) {
                set(v, ch, 0);
                q.push_back({v, uint8_t(vl)});
            } else {
                push_add(v);
            }
        };
        if (interior(u.i)) {
            for (int dir = 0; dir < 6; ++dir) visit({u.b, u.i + OFFSET[dir]}, dir);
        } else {
            for (int dir = 0; dir < 6; ++dir)
                if (NodeRef v; step(u, dir, v)) visit(v, dir);
        }
    }
    for (auto& [u, level] : q) {
        int own = intrinsic(u, ch);
        if (own > get(u, ch)) {
            set(u, ch, own);
            push_add(u);
        }
    }
    q.clear();
}

// Every node raised is queued once at a time, so the queue's order decides only how often a
// node is raised, not the light it ends with: the largest light its queued neighbours offer.
template <int CH>
void Engine::run_spread_of() {
    constexpr int ch = CH;
    auto& q = st_.add;
    for (size_t h = 0; h < q.size(); ++h) {
        const NodeRef u = q[h];
        u.b->light_queued[u.i >> 6] &= ~(uint64_t(1) << (u.i & 63));
        const int level = get(u, ch);
        if (level > 1) {
            auto offer = [&](const NodeRef& v, int dir) {
                uint8_t f = flags(v);
                if (!(f & PASSES)) return;
                bool falls = ch == SUN && dir == DOWN && level == FULL_SUN && (f & SUN_PASSES);
                int next = falls ? FULL_SUN : level - 1;
                if (get(v, ch) < next) {
                    set(v, ch, next);
                    push_add(v);
                }
            };
            if (interior(u.i)) {
                for (int dir = 0; dir < 6; ++dir) offer({u.b, u.i + OFFSET[dir]}, dir);
            } else {
                for (int dir = 0; dir < 6; ++dir)
                    if (NodeRef v; step(u, dir, v)) offer(v, dir);
            }
        }
        compact(q, h);
    }
    q.clear();
    return_queued_bits();
}

void Engine::flush() {
    if (st_.pending.empty()) return;
    std::vector<V3i>& changed = st_.changed;
    changed.swap(st_.pending);  // pending keeps the spare storage
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::vector<NodeRef>& refs = st_.changed_refs;
    refs.clear();
    for (V3i p : changed)
        if (Block* b = lit_block(block_of(p))) refs.push_back({b, block_index(p)});
    changed.clear();
    for (int ch : {SUN, ART}) {
        for (const NodeRef& r : refs) push_removal(r, ch);
        run_removal(ch);
        for (const NodeRef& r : refs) {
            int own = intrinsic(r, ch);
            if (own > get(r, ch)) {
                set(r, ch, own);
                push_add(r);
            }
            for (int dir = 0; dir < 6; ++dir) {
                NodeRef v;
                if (step(r, dir, v) && get(v, ch) > 0) push_add(v);
            }
        }
        run_spread(ch);
    }
}

// Direct sunlight: columns fed with 15 from above fill down while nodes let it through.
void Engine::sun_columns(const std::vector<Block*>& blocks) {
    std::vector<Block*> order = blocks;
    std::sort(order.begin(), order.end(), [](const Block* a, const Block* b) {
        if (a->pos.x != b->pos.x) return a->pos.x < b->pos.x;
        if (a->pos.z != b->pos.z) return a->pos.z < b->pos.z;
        return a->pos.y > b->pos.y;
    });
    for (Block* b : order) {
        Block* above = lit_block(b->pos + V3i{0, 1, 0});
        for (int c = 0; c < BLOCK_SIZE * BLOCK_SIZE; ++c) {
            int y = TOP_Y;
            if (above) {
                if (get({above, column_index(c, 0)}, SUN) != FULL_SUN) continue;
            } else {
                NodeRef top{b, column_index(c, TOP_Y)};
                int own = intrinsic(top, SUN);
                if (own == 0) continue;
                set(top, SUN, own);
                if (own != FULL_SUN) {
                    push_add(top);
                    continue;
                }
                --y;
            }
            for (; y >= 0; --y) {
                NodeRef r{b, column_index(c, y)};
                if (!(flags(r) & SUN_PASSES)) break;
                set(r, SUN, FULL_SUN);
            }
        }
    }
}

void Engine::seed_new_blocks(const std::vector<Block*>& blocks, int ch) {
    std::unordered_set<const Block*> fresh(blocks.begin(), blocks.end());
    // Would sunlight 15 at u, spreading in direction dir, raise its neighbour v?
    auto sun_gains = [&](const NodeRef& v, int dir) {
        uint8_t f = flags(v);
        if (!(f & PASSES)) return false;
        return get(v, SUN) < (dir == DOWN && (f & SUN_PASSES) ? FULL_SUN : FULL_SUN - 1);
    };
    const uint8_t* flag = flags_.data();
    // The sunlight pass notes the light sources on its way; the artificial pass takes them
    // from that list, block by block.
    auto& sources = st_.sources;
    if (ch == SUN) sources.clear();
    size_t next_source = 0;
    for (Block* b : blocks) {
        const MapNode* nodes = b->nodes.data();
        uint8_t* light = b->light.data();
        if (ch == ART) {
            for (; next_source < sources.size() && sources[next_source].b == b; ++next_source) {
                const NodeRef& v = sources[next_source];
                int own = flags(v) >> 4;
                if (own > get(v, ART)) {
                    set(v, ART, own);
                    push_add(v);
                }
            }
        } else {
            // Sunlit neighbours of a node that would gain from them start spreading.
            for (int i = 0; i < NODES_PER_BLOCK; ++i) {
                content_t c = nodes[i].content;
                uint8_t f = flag[c];
                if (f >> 4) sources.push_back({b, i});
                int sun = light[i] & 15;
                if (sun == FULL_SUN || !(f & PASSES)) continue;
                // Sideways and from below a neighbour gives at most 14; from above 15 where
                // sunlight passes undiminished.
                if (sun >= FULL_SUN - 1 && !(f & SUN_PASSES)) continue;
                // Inside the block, most such nodes have no sunlit neighbour at all.
                int x = i & 15, y = (i >> 4) & 15, z = i >> 8;
                auto lit = [&](int j) { return (light[j] & 15) == FULL_SUN; };
                if (x > 0 && x < BLOCK_SIZE - 1 && y > 0 && y < BLOCK_SIZE - 1 && z > 0 && z < BLOCK_SIZE - 1 &&
                    !lit(i + OFFSET[0]) && !lit(i + OFFSET[1]) && !lit(i + OFFSET[2]) && !lit(i + OFFSET[3]) &&
                    !lit(i + OFFSET[4]) && !lit(i + OFFSET[5]))
                    continue;
                NodeRef v{b, i};
                for (int dir = 0; dir < 6; ++dir) {
                    NodeRef u;
                    if (step(v, dir, u) && get(u, SUN) == FULL_SUN && sun_gains(v, dir ^ 1)) push_add(u);
                }
            }
        }
        // Across faces to loaded neighbours: their light flows in, sunlit columns flow out.
        for (int dir = 0; dir < 6; ++dir) {
            Block* nb = lit_block(b->pos + DIRECTION[dir]);
            if (!nb || fresh.count(nb)) continue;
            for_face(dir, [&](int i) {
                NodeRef u{b, i}, v;
                if (!step(u, dir, v)) return;
                if (get(v, ch) > 0) push_add(v);
                if (ch == SUN && get(u, SUN) == FULL_SUN && sun_gains(v, dir)) push_add(u);
            });
        }
    }
}

void Engine::light_new_blocks(std::vector<Block*> blocks) {
    flush();
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const Block* b) { return b->light_valid; }),
                 blocks.end());
    if (blocks.empty()) return;
    std::unordered_set<V3i> fresh;
    for (Block* b : blocks) {
        b->light.fill(0);
        b->light_valid = true;
        fresh.insert(b->pos);
    }
    // A loaded block below was fed by the rule for a missing block; keep that feed to compare.
    struct BelowFeed {
        Block* below;
        Block* block;
        std::array<uint8_t, BLOCK_SIZE * BLOCK_SIZE> old;
    };
    std::vector<BelowFeed> below_feeds;
    for (Block* b : blocks) {
        Block* below = lit_block(b->pos - V3i{0, 1, 0});
        if (!below || fresh.count(below->pos)) continue;
        BelowFeed f{below, b, {}};
        V3i o = block_origin(b->pos);
        for (int c = 0; c < BLOCK_SIZE * BLOCK_SIZE; ++c)
            f.old[size_t(c)] = uint8_t(virtual_above(o + V3i{c & 15, 0, c >> 4}));
        below_feeds.push_back(f);
    }
    for (Block* b : blocks) st_.unloaded_bottoms.erase(b->pos);

    sun_columns(blocks);
    // Light that loaded neighbours got from these blocks while they were away may be stale
    // (or may have come back from changes made since): it is taken back and spread again.
    // Below, the comparison of feeds covers sunlight; elsewhere a sunlit 15 never came
    // from across a side or from below.
    for (const BelowFeed& f : below_feeds)
        for (int c = 0; c < BLOCK_SIZE * BLOCK_SIZE; ++c)
            if (get({f.block, column_index(c, 0)}, SUN) < f.old[size_t(c)])
                push_removal({f.below, column_index(c, TOP_Y)}, SUN);
    for (int ch : {SUN, ART}) {
        for (Block* b : blocks)
            for (int dir = 0; dir < 6; ++dir) {
                if (ch == SUN && dir == DOWN) continue;
                Block* nb = lit_block(b->pos + DIRECTION[dir]);
                if (!nb || fresh.count(nb->pos)) continue;
                for_face(dir, [&](int i) {
                    NodeRef v;
                    if (!step({b, i}, dir, v)) return;
                    if (ch == ART || get(v, SUN) < FULL_SUN) push_removal(v, ch);
                });
            }
        run_removal(ch);
        seed_new_blocks(blocks, ch);
        run_spread(ch);
    }
}

void Engine::remember_unloading(const std::vector<Block*>& blocks) {
    flush();
    for (const Block* b : blocks) {
        if (!b->light_valid) continue;
        BottomLayer layer;
        layer.sun.resize(BLOCK_SIZE * BLOCK_SIZE);
        bool uniform = true;
        for (int c = 0; c < BLOCK_SIZE * BLOCK_SIZE; ++c) {
            layer.sun[size_t(c)] = b->light[size_t(column_index(c, 0))] & 15;
            uniform = uniform && layer.sun[size_t(c)] == layer.sun[0];
        }
        if (uniform) layer.sun.resize(1);
        st_.unloaded_bottoms[b->pos] = std::move(layer);
    }
}

}  // namespace platform::light
