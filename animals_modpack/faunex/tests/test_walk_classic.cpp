// The game's walkers spawned at map generation on classic land, walking for two minutes:
// a body found inside a solid node is out again at its next tick, whatever trunk or ground
// it was put beside.

#include <gtest/gtest.h>

#include <map>

#include "spawn_fixture.hpp"
#include "walk_fixture.hpp"

using namespace spawn_test;

namespace {

TEST(WalkOnClassicLand, SpawnedWalkersNeverStayInsideTrunksOrTheGround) {
    std::vector<mob_prototype> mobs;
    for (const game_walker& g : game_walkers()) {
        mob_prototype m = game_walker_mob(g);
        // Spawned as the game places its grazers: by grass, and by trees.
        std::string algorithm = std::string(g.name) == "deer" ? "forrest_mapgen" : "willow_mapgen";
        m.spawning.primary_algorithms = {{.algorithm = algorithm, .rate = 0.002, .density = 12, .height = 2}};
        mobs.push_back(m);
    }
    TestWorld w(spawn_spec({.mobs = mobs, .mapgen = "classic", .settings = {{"faunex_delayed_spawning", false}}}));
    w.area({-32, -32, -32}, {127, 47, 127});  // 2 x 2 chunks
    std::map<std::string, int> spawned;
    std::vector<ObjectRef> walkers;
    for (const game_walker& g : game_walkers())
        for (ObjectRef o : objects_of(std::string("testmobs:") + g.name)) {
            walkers.push_back(o);
            ++spawned[g.name];
        }
    for (const game_walker& g : game_walkers()) EXPECT_GT(spawned[g.name], 5) << g.name;

    // Samples inside a solid node in a row, per walker; a tick comes every third step.
    std::vector<int> inside(walkers.size(), 0);
    constexpr int NEXT_TICK_STEPS = 3;
    for (int step = 0; step < 1200; ++step) {
        w.step(0.1);
        for (size_t i = 0; i < walkers.size(); ++i) {
            ObjectRef o = walkers[i];
            if (!o.valid()) continue;
            mob_entity* m = o.entity_as<mob_entity>();
            Vec3 c = *o.get_pos(), b = m->getbasepos();
            bool solid = get_node_def(node_pos(c)).walkable || get_node_def(node_pos(b)).walkable;
            inside[i] = solid ? inside[i] + 1 : 0;
            ASSERT_LE(inside[i], NEXT_TICK_STEPS)
                << m->data->name << " " << i << " inside " << get_node(node_pos(b)).name << " / "
                << get_node(node_pos(c)).name << " at " << printpos(b) << " step " << step;
        }
    }
    // A walker with no free place within its reach is removed, as the rescue says; few are.
    EXPECT_LE(w.capture().count_log("was within solid block, removed") * 20, walkers.size());
}

}  // namespace
