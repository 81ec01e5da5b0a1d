// The deer: registration, the deer of older worlds, and a watched deer's flight.

#include <gtest/gtest.h>

#include "animal_deer/animal_deer.hpp"
#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/faunex.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

WorldSpec deer_spec(std::string mapgen = "empty") {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &animal_deer::package()};
    s.mapgen = std::move(mapgen);
    return s;
}

// Deer already marked for removal are skipped, so the result holds only those that will remain.
std::vector<ObjectRef> deer_of(std::string_view type) {
    std::vector<ObjectRef> out;
    for (ObjectRef o : active_entities())
        if (o.entity_name() == type && !o.removal_pending()) out.push_back(o);
    return out;
}

TEST(Deer, LoadsTheOlderDeerFirstThenBothDeer) {
    TestWorld w(deer_spec());
    std::vector<std::string> lines;
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: animal_deer", 0) == 0 || l.text.rfind("\tadding mob deer", 0) == 0)
            lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: animal_deer mod loading ... ", "\tadding mob deer_m",
                                               "\tadding mob deer_f",
                                               "MOD: animal_deer mod            version 0.1.3 loaded"}));
    // The older deer writes no adding line, so the log check above cannot show it; its
    // registration is looked up by name instead.
    EXPECT_NE(registered_entity(animal_deer::OLD_DEER), nullptr);
    // The female wears the male's texture, scaled to 0.9.
    const EntityDef* f = registered_entity(animal_deer::DEER_F);
    const EntityDef* m = registered_entity(animal_deer::DEER_M);
    ASSERT_TRUE(f && m);
    EXPECT_EQ(f->initial_properties.textures, m->initial_properties.textures);
    EXPECT_EQ(f->initial_properties.visual_size, (Vec3{0.9, 0.9, 0.9}));
    // Adding a mob also registers an item under the same name, and this item carries the mob's
    // description.
    EXPECT_EQ(registered_item(animal_deer::DEER_F)->description, "Deer (f)");
}

TEST(Deer, AnOlderDeerLeavesExactlyOneFreshMaleDeer) {
    TestWorld w(deer_spec());
    w.area({-8, -2, -8}, {8, 6, 8});
    w.fill({-8, -1, -8}, {8, -1, 8}, base::DIRT_WITH_GRASS);
    // The save names a spawner and says a player placed the deer. Had any of this reached the new
    // deer, the two spawning checks at the end would fail.
    std::string old_save = "{playerspawned=true,spawner=\"ann\",state=\"walking\",version=3}";
    ObjectRef old = add_entity({0, 0.75, 0}, animal_deer::OLD_DEER, old_save);
    w.step(0.1);
    EXPECT_FALSE(old.valid());
    std::vector<ObjectRef> deer = deer_of(animal_deer::DEER_M);
    ASSERT_EQ(deer.size(), 1u);
    mob_entity* m = faunex_mob(deer[0]);
    ASSERT_TRUE(m && m->dynamic_data && m->dynamic_data->initialized);
    EXPECT_FALSE(m->dynamic_data->spawning->spawner.has_value()) << "its saved data is dropped";
    EXPECT_FALSE(m->dynamic_data->spawning->player_spawned);
    EXPECT_TRUE(deer_of(animal_deer::DEER_F).empty());
}

TEST(Deer, AWatchedDeerKeepsFleeingPastItsDwellTime) {
    TestWorld w(deer_spec("flat"));  // grass at y 8
    w.area({-96, 0, -96}, {96, 24, 96});
    // The collision box reaches 1.25 below the position, so at y 10.25 its lower edge is at y 9,
    // just over the grass.
    mob_entity* deer = faunex_mob(add_entity({0, 10.25, 0}, animal_deer::DEER_M));
    ASSERT_NE(deer, nullptr);
    w.run(1);
    ObjectRef watcher = w.player("ann", Vec3{0, 9, 6});
    double fled_at = -1;
    // 600 steps of 0.1 s make 60 s. The last check wants more than 40 s of flight, so the deer
    // must notice the watcher within roughly the first 20 s.
    for (int i = 0; i < 600; ++i) {
        // She keeps six nodes behind it, within its hearing.
        Vec3 p = *deer->object.get_pos();
        Vec3 from = *watcher.get_pos();
        Vec3 away{p.x - from.x, 0, p.z - from.z};
        double d = std::hypot(away.x, away.z);
        // Puts the watcher six nodes from the deer on the side she is already on: with the deer at
        // z 0 and her at z 8, she moves to z 6. The test on d avoids dividing by zero when both
        // share the same x and z.
        if (d > 1e-9) watcher.set_pos(Vec3{p.x - away.x / d * 6, 9, p.z - away.z / d * 6});
        w.step(0.1);
        const std::string& state = deer->dynamic_data->state->current->name;
        // Only the first moment of flight is recorded. From then on each step must still find the
        // deer fleeing, so even a short lapse between two flights fails the test.
        if (fled_at < 0 && state == "flee") fled_at = get_gametime();
        if (fled_at >= 0) {
            ASSERT_EQ(state, "flee") << "at " << get_gametime() << " s";
        }
    }
    ASSERT_GE(fled_at, 0);
    EXPECT_GT(get_gametime() - fled_at, 40) << "well past its 20 s dwell time";
}

}  // namespace
