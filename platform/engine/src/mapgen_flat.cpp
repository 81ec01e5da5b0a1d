// "flat": stone, three dirt, dirt with grass at the ground level, air above.

#include "mapgen_generators.hpp"

namespace platform {
namespace {

// Fills the clipped box with horizontal layers that depend on y alone, so neither a seed nor
// neighbouring chunks matter. generate asks layer for one node per y and copies it along the x
// row; spawn_level answers from the ground level without needing generate first.
class FlatMapgen final : public Mapgen {
public:
    FlatMapgen(const MapgenContent& c, int ground_y)
        : ground_y_(ground_y),
          grass_(mapgen_detail::or_air(c.dirt_with_grass)),
          dirt_(mapgen_detail::or_air(c.dirt)),
          stone_(mapgen_detail::or_air(c.stone)) {}

    const char* name() const override { return "flat"; }

    void generate(VoxelArea& vm, V3i minp, V3i maxp) override {
        auto box = mapgen_detail::clip_to(vm, minp, maxp);
        if (!box) return;
        for (int z = box->lo.z; z <= box->hi.z; ++z) {
            for (int y = box->lo.y; y <= box->hi.y; ++y) {
                MapNode n{layer(y)};
                // Walking this pointer relies on nodes adjacent in x being adjacent in the area's
                // storage.
                MapNode* row = &vm.at({box->lo.x, y, z});
                for (int x = box->lo.x; x <= box->hi.x; ++x) *row++ = n;
            }
        }
    }

    int spawn_level(int, int) override { return ground_y_ + 1; }

private:
    content_t layer(int y) const {
        if (y > ground_y_) return CONTENT_AIR;
        if (y == ground_y_) return grass_;
        // The grass case is already taken, so with ground_y_ = 8 this covers 7, 6 and 5, and stone
        // starts at 4.
        if (y >= ground_y_ - DIRT_DEPTH) return dirt_;
        return stone_;
    }

    static constexpr int DIRT_DEPTH = 3;
    int ground_y_;
    content_t grass_, dirt_, stone_;
};

}  // namespace

std::unique_ptr<Mapgen> create_flat_mapgen(const MapgenContent& content, int ground_y) {
    return std::make_unique<FlatMapgen>(content, ground_y);
}

}  // namespace platform
