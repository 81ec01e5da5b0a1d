/*
 * Builds servers, folders and crafting grids for tests. A TestWorld keeps its spec, so the first
 * start and each restart make their options in the same way; its other methods mostly hand the
 * work to the server it owns.
 */
#include "platform/testing.hpp"

#include <random>

namespace platform::testing {

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = std::filesystem::temp_directory_path() / ("faunex-test-" + std::to_string(rd()));
        // Returns false when the name is already taken, and the loop then draws another.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code form reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

ServerOptions options_for(const WorldSpec& spec) {
    ServerOptions o;
    o.world_dir = spec.world_dir;
    o.packages = spec.packages;
    o.conf = spec.conf;
    // Set after conf is copied, so mapgen and seed win over entries of the same names there.
    o.conf["mg_name"] = spec.mapgen;
    o.conf["seed"] = std::to_string(spec.seed);
    o.log_to_stderr = false;
    o.capture = true;
    return o;
}

TestWorld::TestWorld(WorldSpec spec) : spec_(std::move(spec)) {
    server_ = std::make_unique<Server>(options_for(spec_));
    server_->enable_capture(true);
    server_->clock().set_manual_ms(0);
}

TestWorld::~TestWorld() = default;

void TestWorld::area(V3i minp, V3i maxp) { server_->force_active(minp, maxp); }

void TestWorld::fill(V3i minp, V3i maxp, const std::string& node) {
    // The box is emerged before its nodes are set. Both corners are included.
    server_->emerge_area(minp, maxp);
    for (int z = minp.z; z <= maxp.z; ++z)
        for (int y = minp.y; y <= maxp.y; ++y)
            for (int x = minp.x; x <= maxp.x; ++x) swap_node({x, y, z}, Node{node, 0, 0});
}

void TestWorld::flat(int half_width, int ground_y, const std::string& ground, int height) {
    // A half_width of 2 gives 5 by 5 nodes. The active box also reaches one node below the ground.
    V3i minp{-half_width, ground_y - 1, -half_width}, maxp{half_width, ground_y + height, half_width};
    area(minp, maxp);
    fill({-half_width, ground_y, -half_width}, {half_width, ground_y, half_width}, ground);
}

ObjectRef TestWorld::player(const std::string& name, std::optional<Vec3> pos) { return server_->join_player(name, pos); }

void TestWorld::run(double seconds, double dtime) { server_->run_for(seconds, dtime); }

void TestWorld::restart() {
    // The old server must be gone before the new one is built, or it would still hold the world's
    // lock. With an empty world_dir nothing was stored, so the new world starts afresh.
    server_.reset();
    server_ = std::make_unique<Server>(options_for(spec_));
    server_->enable_capture(true);
    server_->clock().set_manual_ms(0);
}

int count_items(ObjectRef player, std::string_view item, std::string_view list) {
    int n = 0;
    // A player without an inventory or without that list counts as holding 0.
    if (Inventory* inv = player.inventory())
        if (const InventoryList* l = inv->list(list))
            for (const ItemStack& s : l->slots())
                if (s.name() == item) n += s.count();
    return n;
}

CraftResult craft(const std::vector<std::vector<std::string>>& rows) {
    CraftQuery q;
    q.width = 3;
    for (auto row : rows) {
        // Works on a copy of the row, padding or cutting it to three cells so that later rows stay
        // aligned: {"a"}, {"b", "c"} becomes a, empty, empty, b, c, empty.
        row.resize(3);
        for (auto& cell : row) q.items.push_back(cell.empty() ? ItemStack() : ItemStack(cell));
    }
    return get_craft_result(q);
}

}  // namespace platform::testing
