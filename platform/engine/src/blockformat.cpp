// The stored form of a map block (version 1, little endian):
//   u8 version; f64 timestamp
//   u16 name count, per name: u16 length, bytes          (block-local content ids)
//   node runs until 4096 nodes: u16 run, u16 local id, u8 param1, u8 param2
//   u16 meta count, per entry: u16 index, u16 fields, per field: str key, str value
//   u16 timer count, per timer: u16 index, f64 timeout, f64 elapsed
//   u32 object count, per object: str name, f64 x, y, z, str staticdata
// str: u32 length + bytes. Names are stored, so nodes no package registers survive.

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "impl.hpp"

namespace platform {

namespace {

// Packs a block into bytes and rebuilds it, with a writer that appends raw values and a reader
// that consumes them front to back. Saving, loading and the in-place adding of objects each walk
// the same field order by hand, so a change to the layout has to be made in all three. The data
// holds no offsets: a field is found only by reading or skipping everything before it. Input that
// breaks the layout ends in an exception, never in a partly filled result.
constexpr uint8_t BLOCK_FORMAT_VERSION = 1;

class Writer {
public:
    std::string out;
    template <class T>
    void put(T v) {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.append(buf, sizeof(T));
    }
    void str(std::string_view s) {
        put<uint32_t>(uint32_t(s.size()));
        out.append(s);
    }
    void str16(std::string_view s) {
        put<uint16_t>(uint16_t(s.size()));
        out.append(s);
    }
};

// Keeps only a view, so the bytes must outlive the reader and stay where they are while it is in
// use. Each read checks the remaining length before it moves the position.
class Reader {
public:
    explicit Reader(std::string_view d) : d_(d) {}
    template <class T>
    T get() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, d_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::string str() { return bytes(get<uint32_t>()); }
    void skip(size_t n) {
        need(n);
        pos_ += n;
    }
    size_t position() const { return pos_; }
    std::string str16() { return bytes(get<uint16_t>()); }
    bool done() const { return pos_ == d_.size(); }

private:
    // The length is checked before the string is made: substr would quietly shorten it, and a
    // damaged length could ask for gigabytes.
    std::string bytes(size_t n) {
        need(n);
        std::string s(d_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    void need(size_t n) {
        // pos_ never passes the end, so the subtraction cannot wrap, while pos_ + n could. With 10
        // bytes and pos_ at 8, a request for 4 finds 2 left and throws.
        if (d_.size() - pos_ < n) throw std::runtime_error("data ends early");
    }
    std::string_view d_;
    size_t pos_ = 0;
};

void write_object(Writer& w, const StoredObject& o) {
    w.str(o.name);
    w.put<double>(o.pos.x);
    w.put<double>(o.pos.y);
    w.put<double>(o.pos.z);
    w.str(o.staticdata);
}

}  // namespace

// save_blocks calls this from several threads at once, so it may only read the block and the
// registries. The extra objects are the active entities standing in the block, written after those
// it already stores.
std::string serialize_block(const Block& b, const Registries& reg, const std::vector<StoredObject>& extra) {
    Writer w;
    w.out.reserve(1024);
    w.put<uint8_t>(BLOCK_FORMAT_VERSION);
    w.put<double>(b.timestamp);

    // Runs of equal nodes first; the block-local ids follow the order of first appearance,
    // which is the order of the runs. Ids past the registry count as the unknown node, each
    // with its own entry.
    static_assert(sizeof(MapNode) == 4);
    // Compares content and both params in one step; a change in any of them ends a run.
    auto word = [&](size_t i) {
        uint32_t v;
        std::memcpy(&v, &b.nodes[i], sizeof v);
        return v;
    };
    const size_t known = reg.nodes_by_id.size();
    // 0xFFFF marks a content that has no local id yet. A block has 4096 nodes and so at most 4096
    // names, which keeps real ids clear of the mark.
    std::vector<uint16_t> local(known, 0xFFFF);
    std::unordered_map<content_t, uint16_t> local_unknown;
    std::vector<const std::string*> names;
    // Returns a reference so that the first pass can assign the id in place; the second pass then
    // finds every id already set.
    auto local_id = [&](content_t c) -> uint16_t& {
        return c < known ? local[c] : local_unknown.try_emplace(c, uint16_t(0xFFFF)).first->second;
    };
    std::vector<uint16_t> run_starts;
    run_starts.reserve(64);
    for (size_t i = 0; i < b.nodes.size();) {
        const uint32_t first = word(i);
        size_t j = i + 1;
        while (j < b.nodes.size() && word(j) == first && j - i < 0xFFFF) ++j;
        run_starts.push_back(uint16_t(i));
        uint16_t& id = local_id(b.nodes[i].content);
        if (id == 0xFFFF) {
            id = uint16_t(names.size());
            content_t c = b.nodes[i].content;
            names.push_back(&(c < known ? reg.nodes_by_id[c] : reg.nodes_by_id[2])->name);
        }
        i = j;
    }
    w.put<uint16_t>(uint16_t(names.size()));
    for (auto* n : names) w.str16(*n);

    // Each run: u16 length, u16 local id, u8 param1, u8 param2.
    size_t at = w.out.size();
    w.out.resize(at + 6 * run_starts.size());
    // Taken after the resize, which may move the buffer.
    char* out = w.out.data() + at;
    for (size_t r = 0; r < run_starts.size(); ++r) {
        size_t start = run_starts[r];
        // The last run has no successor and ends with the block: starts 0, 3 and 4 give lengths 3,
        // 1 and 4092.
        size_t end = r + 1 < run_starts.size() ? run_starts[r + 1] : b.nodes.size();
        const MapNode& n = b.nodes[start];
        uint16_t run = uint16_t(end - start), id = local_id(n.content);
        std::memcpy(out, &run, 2);
        std::memcpy(out + 2, &id, 2);
        out[4] = char(n.param1);
        out[5] = char(n.param2);
        out += 6;
    }

    std::vector<std::pair<uint16_t, const MetaFields*>> metas;
    for (auto& [i, f] : b.meta) metas.emplace_back(i, &f);
    // Entries go out by ascending node index, whatever order the container yields.
    std::sort(metas.begin(), metas.end(), [](auto& a, auto& c) { return a.first < c.first; });
    w.put<uint16_t>(uint16_t(metas.size()));
    for (auto& [i, f] : metas) {
        w.put<uint16_t>(i);
        w.put<uint16_t>(uint16_t(f->size()));
        for (auto& [k, v] : *f) {
            w.str(k);
            w.str(v);
        }
    }

    w.put<uint16_t>(uint16_t(b.timers.size()));
    for (auto& [i, t] : b.timers) {
        w.put<uint16_t>(i);
        w.put<double>(t.timeout);
        w.put<double>(t.elapsed);
    }

    w.put<uint32_t>(uint32_t(b.stored_objects.size() + extra.size()));
    for (const auto* list : {&b.stored_objects, &extra})
        for (const StoredObject& o : *list) write_object(w, o);
    // The string is a member of the writer, so a plain return would copy it.
    return std::move(w.out);
}

// Adds objects without rebuilding the block. This works because objects come last: only their
// count changes, and the new ones go at the end. Malformed data throws before anything is
// modified.
void append_block_objects(std::string& data, const std::vector<StoredObject>& objects) {
    // The object count follows the names, the node runs, the metadata and the timers.
    Reader r(data);
    r.get<uint8_t>();
    r.get<double>();
    for (uint16_t n = r.get<uint16_t>(); n > 0; --n) r.skip(r.get<uint16_t>());
    // The skip runs after each run length is read and passes the local id and both params, 2 + 1 +
    // 1 bytes.
    for (size_t filled = 0; filled < size_t(NODES_PER_BLOCK); r.skip(4)) {
        uint16_t run = r.get<uint16_t>();
        if (run == 0) throw std::runtime_error("bad node run");
        filled += run;
    }
    for (uint16_t m = r.get<uint16_t>(); m > 0; --m) {
        r.get<uint16_t>();
        for (uint16_t f = r.get<uint16_t>(); f > 0; --f) {
            r.skip(r.get<uint32_t>());
            r.skip(r.get<uint32_t>());
        }
    }
    // A timer takes 18 bytes: a 2-byte index and two 8-byte doubles.
    r.skip(size_t(r.get<uint16_t>()) * 18);
    size_t at = r.position();
    uint32_t count = r.get<uint32_t>();
    count += uint32_t(objects.size());
    // The new count has the same width, so nothing after it shifts: 2 stored objects and 3 added
    // ones make it 5.
    std::memcpy(data.data() + at, &count, sizeof count);
    Writer w;
    // The reader's view is no longer valid from here on.
    w.out = std::move(data);
    for (const StoredObject& o : objects) write_object(w, o);
    data = std::move(w.out);
}

// Throws on bad input; load_block then marks the position corrupt, and the unfinished block never
// enters the map.
std::unique_ptr<Block> deserialize_block(V3i pos, std::string_view data, Registries& reg) {
    Reader r(data);
    auto b = std::make_unique<Block>(pos);
    uint8_t version = r.get<uint8_t>();
    if (version != BLOCK_FORMAT_VERSION) throw std::runtime_error("unknown format version " + std::to_string(version));
    b->timestamp = r.get<double>();

    uint16_t nnames = r.get<uint16_t>();
    if (nnames == 0) throw std::runtime_error("no node names");
    // Maps local ids to the registry's present content ids, which need not be those in use when
    // the block was saved.
    std::vector<content_t> ids(nnames);
    for (auto& id : ids) {
        std::string name = r.str16();
        if (name.empty()) throw std::runtime_error("empty node name");
        id = reg.id_for_stored_name(name);
    }

    size_t filled = 0;
    while (filled < b->nodes.size()) {
        uint16_t run = r.get<uint16_t>();
        uint16_t local = r.get<uint16_t>();
        uint8_t p1 = r.get<uint8_t>();
        uint8_t p2 = r.get<uint8_t>();
        // Checked before the nodes are written: at 4090 filled, a run of 10 would reach 4100 and
        // overrun the array.
        if (run == 0 || filled + run > b->nodes.size()) throw std::runtime_error("bad node run");
        if (local >= ids.size()) throw std::runtime_error("bad node id");
        for (size_t k = 0; k < run; ++k) b->nodes[filled + k] = MapNode{ids[local], p1, p2};
        b->mark_content(ids[local]);
        filled += run;
    }
    b->contents_valid = true;

    uint16_t nmeta = r.get<uint16_t>();
    for (uint16_t m = 0; m < nmeta; ++m) {
        uint16_t i = r.get<uint16_t>();
        if (i >= NODES_PER_BLOCK) throw std::runtime_error("bad metadata index");
        uint16_t nf = r.get<uint16_t>();
        MetaFields f;
        for (uint16_t k = 0; k < nf; ++k) {
            // Read in its own statement, because in a single assignment the right side is
            // evaluated first and key and value would swap.
            std::string key = r.str();
            f[key] = r.str();
        }
        b->meta[i] = std::move(f);
    }

    uint16_t ntimers = r.get<uint16_t>();
    for (uint16_t t = 0; t < ntimers; ++t) {
        uint16_t i = r.get<uint16_t>();
        if (i >= NODES_PER_BLOCK) throw std::runtime_error("bad timer index");
        double timeout = r.get<double>();
        double elapsed = r.get<double>();
        b->timers[i] = NodeTimerState{timeout, elapsed};
    }

    uint32_t nobj = r.get<uint32_t>();
    for (uint32_t o = 0; o < nobj; ++o) {
        StoredObject so;
        so.name = r.str();
        so.pos.x = r.get<double>();
        so.pos.y = r.get<double>();
        so.pos.z = r.get<double>();
        // Any eight bytes form a double, including NaN and infinity, which lie in no block.
        if (!std::isfinite(so.pos.x) || !std::isfinite(so.pos.y) || !std::isfinite(so.pos.z))
            throw std::runtime_error("bad object position");
        so.staticdata = r.str();
        // Objects stay plain data until activate_block turns them into entities.
        b->stored_objects.push_back(std::move(so));
    }
    if (!r.done()) throw std::runtime_error("trailing data");
    // The block now equals its stored form, so a save can pass over it until something changes.
    b->dirty = false;
    return b;
}

}  // namespace platform
