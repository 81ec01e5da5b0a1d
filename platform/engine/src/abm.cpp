// Periodic node actions over the active blocks.

#include <algorithm>

#include "impl.hpp"

namespace platform {

namespace {

// Entities per block, counted once per run of the periodic actions.
class BlockObjectCounts {
public:
    explicit BlockObjectCounts(ServerImpl& s) : s_(s) {}
    // Entities in the block, and in it and the 26 around it.
    std::pair<int, int> at(V3i bp) {
        if (!counted_) count();
        int inner = get(bp), wider = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) wider += get(bp + V3i{dx, dy, dz});
        return {inner, wider};
    }

private:
    void count() {
        counted_ = true;
        for (uint32_t slot : s_.objects.order())
            if (ServerObject* o = s_.objects.at(slot); o && !o->is_player) ++per_block_[block_of(node_pos(o->pos))];
    }
    int get(V3i bp) const {
        auto it = per_block_.find(bp);
        return it == per_block_.end() ? 0 : it->second;
    }
    ServerImpl& s_;
    bool counted_ = false;
    std::unordered_map<V3i, int> per_block_;
};

}  // namespace

void ServerImpl::run_abms(double dtime) {
    if (abm_states.size() != reg.abms.size()) {
        for (size_t i = abm_states.size(); i < reg.abms.size(); ++i) abm_states.push_back({reg.abms[i], 0, {}, {}, false});
        abms_resolved = false;
    }
    if (abm_states.empty()) return;
    if (!abms_resolved || abm_content_count != reg.nodes_by_id.size()) {
        for (auto& st : abm_states) {
            auto set = content_set(st.def.nodenames);
            st.content.clear();
            for (size_t id = 0; id < set.size(); ++id)
                if (set[id]) st.content.push_back(content_t(id));
            auto nset = content_set(st.def.neighbors);
            st.neighbor_content.clear();
            for (size_t id = 0; id < nset.size(); ++id)
                if (nset[id]) st.neighbor_content.push_back(content_t(id));
        }
        abms_resolved = true;
        abm_content_count = reg.nodes_by_id.size();
    }

    BlockObjectCounts object_counts(*this);
    for (size_t ai = 0; ai < abm_states.size(); ++ai) {
        AbmState& st = abm_states[ai];
        st.timer += dtime;
        if (st.def.interval <= 0 || st.timer < st.def.interval) continue;
        st.timer -= st.def.interval;
        if (st.timer > st.def.interval) st.timer = 0;  // a long step fires once
        if (st.content.empty() || !st.def.action) continue;

        // One byte per content: the scan below tests every node of the blocks that may hold one.
        std::vector<uint8_t> want(reg.nodes_by_id.size(), 0);
        for (content_t c : st.content) want[c] = 1;
        std::vector<uint8_t> near(reg.nodes_by_id.size(), 0);
        for (content_t c : st.neighbor_content) near[c] = 1;
        bool need_neighbor = !st.def.neighbors.empty();
        // Unloaded and outside nodes read as ignore: then every block may have a neighbour.
        bool ignore_near = std::find(st.neighbor_content.begin(), st.neighbor_content.end(), CONTENT_IGNORE) !=
                           st.neighbor_content.end();
        auto neighbor_may_be_near = [&](V3i bp) {
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (Block* nb = map.get(bp + V3i{dx, dy, dz}))
                            for (content_t c : st.neighbor_content)
                                if (nb->may_contain(c)) return true;
            return false;
        };
        int chance = std::max(1, st.def.chance);
        auto action = st.def.action;

        std::vector<V3i> blocks(active_blocks.begin(), active_blocks.end());
        for (V3i bp : blocks) {
            Block* b = map.get(bp);
            if (!b || !b->active) continue;
            // A block without the action's contents has no node to test and takes no draw.
            if (std::none_of(st.content.begin(), st.content.end(), [b](content_t c) { return b->may_contain(c); }))
                continue;
            // Nor does one without a neighbour content in it or the 26 blocks around.
            if (need_neighbor && !ignore_near && !neighbor_may_be_near(bp)) continue;
            std::optional<std::pair<int, int>> counts;
            V3i origin = block_origin(bp);
            for (int i = 0; i < NODES_PER_BLOCK; ++i) {
                MapNode n = b->nodes[size_t(i)];
                if (n.content >= want.size() || !want[n.content]) continue;
                V3i p = origin + index_offset(i);
                if (need_neighbor) {
                    bool found = false;
                    for (int dz = -1; dz <= 1 && !found; ++dz)
                        for (int dy = -1; dy <= 1 && !found; ++dy)
                            for (int dx = -1; dx <= 1 && !found; ++dx) {
                                if (!dx && !dy && !dz) continue;
                                MapNode m = map.get_node(p + V3i{dx, dy, dz});
                                found = m.content < near.size() && near[m.content];
                            }
                    if (!found) continue;
                }
                if (chance > 1 && random.integer(1, chance) != 1) continue;
                if (!counts) counts = object_counts.at(bp);
                Node node{node_def(n.content).name, n.param1, n.param2};
                guarded("periodic node action", [&] { action(p, node, counts->first, counts->second); });
                // The action may have unloaded the block.
                b = map.get(bp);
                if (!b) break;
            }
        }
    }
}

}  // namespace platform
