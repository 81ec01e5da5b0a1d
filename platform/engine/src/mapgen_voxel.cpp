// Voxel areas, content resolution and the generator factory.

#include <string>

#include "mapgen_generators.hpp"
#include "platform/mapgen.hpp"
#include "platform/registry.hpp"

namespace platform {

// Both corners are inclusive, so -16..-1 is 16 nodes wide. The differences are taken in 64 bits
// because far corners would overflow an int. An inverted box returns early and allocates no nodes.
VoxelArea::VoxelArea(V3i minp, V3i maxp) : minp_(minp), maxp_(maxp) {
    int64_t sx = int64_t(maxp.x) - minp.x + 1, sy = int64_t(maxp.y) - minp.y + 1, sz = int64_t(maxp.z) - minp.z + 1;
    if (sx <= 0 || sy <= 0 || sz <= 0) return;
    sx_ = int(sx);
    ystride_z_ = int(sx * sy);
    data_.assign(size_t(sx * sy * sz), MapNode{});
}

// A name that id_of does not know is expected to come back as CONTENT_IGNORE, the value tested by
// the fallbacks below and by the tree and plant placers.
MapgenContent MapgenContent::resolve(const std::function<content_t(std::string_view name)>& id_of) {
    MapgenContent c;
    c.stone = id_of("mapgen_stone");
    c.dirt = id_of("mapgen_dirt");
    c.dirt_with_grass = id_of("mapgen_dirt_with_grass");
    c.sand = id_of("mapgen_sand");
    c.gravel = id_of("mapgen_gravel");
    c.desert_sand = id_of("mapgen_desert_sand");
    c.desert_stone = id_of("mapgen_desert_stone");
    c.water_source = id_of("mapgen_water_source");
    c.lava_source = id_of("mapgen_lava_source");
    c.tree = id_of("mapgen_tree");
    c.leaves = id_of("mapgen_leaves");
    c.apple = id_of("mapgen_apple");
    c.jungletree = id_of("mapgen_jungletree");
    c.jungleleaves = id_of("mapgen_jungleleaves");
    c.junglegrass = id_of("mapgen_junglegrass");
    c.cobble = id_of("mapgen_cobble");
    c.mossycobble = id_of("mapgen_mossycobble");
    c.stone_with_coal = id_of("mapgen_stone_with_coal");
    c.stone_with_iron = id_of("mapgen_stone_with_iron");
    c.stone_with_copper = id_of("mapgen_stone_with_copper");
    c.stone_with_gold = id_of("mapgen_stone_with_gold");
    c.stone_with_diamond = id_of("mapgen_stone_with_diamond");
    c.stone_with_veyra = id_of("mapgen_stone_with_veyra");
    for (int i = 0; i < 5; ++i) c.grass[i] = id_of("mapgen_grass_" + std::to_string(i + 1));

    auto fallback = [](content_t& id, content_t other) {
        if (id == CONTENT_IGNORE) id = other;
    };
    // Runs after all lookups, so the substitutes are already resolved. None of them is itself a
    // target here, so the order of these calls does not matter. Where the substitute is missing
    // too, the id stays CONTENT_IGNORE.
    fallback(c.desert_sand, c.sand);
    fallback(c.desert_stone, c.stone);
    fallback(c.jungletree, c.tree);
    fallback(c.jungleleaves, c.leaves);
    fallback(c.mossycobble, c.cobble);
    return c;
}

// Each name passes through the alias table before its id is looked up, so nodes and aliases must
// be registered before this call to be found.
MapgenContent MapgenContent::resolve() {
    return resolve([](std::string_view name) { return content_id(resolve_alias(name)); });
}

namespace {

class EmptyMapgen final : public Mapgen {
public:
    const char* name() const override { return "empty"; }
    void generate(VoxelArea& vm, V3i minp, V3i maxp) override {
        // Clipping keeps vm.at inside the area; no box comes back when there is nothing to fill.
        // Nodes are overwritten, so whatever the area held there before is gone.
        auto box = mapgen_detail::clip_to(vm, minp, maxp);
        if (!box) return;
        for (int z = box->lo.z; z <= box->hi.z; ++z)
            for (int y = box->lo.y; y <= box->hi.y; ++y)
                for (int x = box->lo.x; x <= box->hi.x; ++x) vm.at({x, y, z}) = MapNode{};
    }
    int spawn_level(int, int) override { return 0; }
};

}  // namespace

std::unique_ptr<Mapgen> mapgen_detail::make_empty_mapgen() { return std::make_unique<EmptyMapgen>(); }

// An unknown name gives a null pointer, which the caller must check. The seed and the decorate
// callback are used by the classic generator alone; the other two drop them.
std::unique_ptr<Mapgen> create_mapgen(std::string_view name, uint64_t seed, const MapgenContent& content,
                                      DecorateFn decorate) {
    if (name == "classic") return mapgen_detail::make_classic_mapgen(seed, content, std::move(decorate));
    if (name == "flat") return create_flat_mapgen(content);
    if (name == "empty") return mapgen_detail::make_empty_mapgen();
    return nullptr;
}

// Resolves the content ids from the registry at this call and wires in place_decorations as the
// decoration step.
std::unique_ptr<Mapgen> create_mapgen(std::string_view name, uint64_t seed) {
    DecorateFn decorate = [](VoxelArea& vm, V3i minp, V3i maxp, uint64_t s) { place_decorations(vm, minp, maxp, s); };
    return create_mapgen(name, seed, MapgenContent::resolve(), std::move(decorate));
}

}  // namespace platform
