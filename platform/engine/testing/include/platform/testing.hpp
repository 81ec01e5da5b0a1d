#pragma once
// Test helpers: small worlds, captured output, scripted randomness and clocks.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chat.hpp"
#include "platform/form.hpp"
#include "platform/jobs.hpp"
#include "platform/registry.hpp"
#include "platform/server.hpp"
#include "platform/world.hpp"

namespace platform::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct WorldSpec {
    std::vector<const Package*> packages;
    std::string mapgen = "empty";  // "empty", "flat" or "classic"
    std::map<std::string, std::string> conf;
    std::filesystem::path world_dir;  // empty: in memory
    uint64_t seed = 12345;
};

// A server for a test: capture on, manual millisecond clock, quiet standard error.
class TestWorld {
public:
    explicit TestWorld(WorldSpec spec = {});
    ~TestWorld();
    Server& server() { return *server_; }
    Capture& capture() { return server_->capture(); }
    Random& random() { return server_->random(); }

    // Emerges a box and keeps it active without players.
    void area(V3i minp, V3i maxp);
    // Sets every node of a box (no handlers).
    void fill(V3i minp, V3i maxp, const std::string& node);
    // A flat patch: `ground` nodes at y = ground_y over the square, air above up to y + height.
    void flat(int half_width, int ground_y, const std::string& ground, int height = 8);
    ObjectRef player(const std::string& name, std::optional<Vec3> pos);
    void run(double seconds, double dtime = 0.1);
    void step(double dtime = 0.1) { server_->step(dtime); }

    // Closes the server and opens the same world folder again.
    void restart();

private:
    WorldSpec spec_;
    std::unique_ptr<Server> server_;
};

ServerOptions options_for(const WorldSpec& spec);

// How many of an item a player holds in a list.
int count_items(ObjectRef player, std::string_view item, std::string_view list = "main");
// Crafting as the craft grid does: rows of item strings, "" for an empty cell, three wide.
CraftResult craft(const std::vector<std::vector<std::string>>& rows);

}  // namespace platform::testing
