// The guard: its registration, and a patrol that survives a fight and a reload.

#include <gtest/gtest.h>

#include "base/base.hpp"
#include "dye/dye.hpp"
#include "faunex/api.hpp"
#include "faunex/entity.hpp"
#include "faunex/faunex.hpp"
#include "faunex/fighting.hpp"
#include "faunex/path.hpp"
#include "mob_guard/mob_guard.hpp"
#include "platform/testing.hpp"
#include "wool/wool.hpp"
#include "zivovozivezidaz/zivovozivezidaz.hpp"

namespace {

using namespace platform;
using namespace platform::testing;

// Tests the guard's registration and follows one patrol through a fight and a world restart. Each
// test builds its own TestWorld from guard_spec(); the patrol test also passes a directory so that
// the world can be reopened from it. floor_of() prepares the ground and the_guard() finds the mob
// by entity name, which works both before and after the restart.
WorldSpec guard_spec(std::filesystem::path dir = {}) {
    WorldSpec s;
    s.packages = {&base::package(), &dye::package(), &wool::package(), &faunex::package(), &zivovozivezidaz::package(),
                  &mob_guard::package()};
    s.world_dir = std::move(dir);
    return s;
}

void floor_of(TestWorld& w) {
    w.area({-24, -2, -24}, {24, 8, 24});
    w.fill({-24, -1, -24}, {24, -1, 24}, base::STONE);
}

// Returns the first match, so it suits worlds holding a single guard; null when none is active.
mob_entity* the_guard() {
    for (ObjectRef o : active_entities())
        if (o.entity_name() == mob_guard::GUARD) return faunex_mob(o);
    return nullptr;
}

TEST(Guard, LoadsWithItsLines) {
    TestWorld w(guard_spec());
    std::vector<std::string> lines;
    for (auto& l : w.capture().log)
        if (l.text.rfind("MOD: mob_guard", 0) == 0 || l.text == "\tadding mob guard") lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"MOD: mob_guard mod loading ...", "\tadding mob guard",
                                               "MOD: mob_guard mod                version 0.0.4 loaded"}));
    auto def = faunex_get_mob_definition(mob_guard::GUARD);
    ASSERT_TRUE(def.has_value());
    // These frames differ by one from the archer's, 187 and 79, so a table copied from there would
    // fail here.
    EXPECT_EQ(def->animation.at("walk").end_frame, 188);
    EXPECT_EQ(def->animation.at("stand").end_frame, 80);
    ASSERT_TRUE(def->patrol.has_value());
    EXPECT_EQ(def->patrol->state, "patrol");
}

TEST(Guard, APatrollingGuardIsStillOnItsPathAfterAFightAndAReload) {
    // Declared before the world so that the directory is removed only after the world has been
    // destroyed.
    TempDir dir;
    TestWorld w(guard_spec(dir.path()));
    floor_of(w);
    ObjectRef ann = w.player("ann", Vec3{-20, 0, -20});
    item_place(ItemStack(mob_guard::GUARD), ann, PointedThing::node({0, -1, 0}, {0, 0, 0}));
    mob_entity* guard = the_guard();
    ASSERT_NE(guard, nullptr);
    // The points belong to "ann" under the name "round", the same pair that switch_patrol is given
    // below. They must exist before the switch, and are saved well before the restart.
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{4, 0, 0}, Vec3{4, 0, 4}}) faunex_path::add_point("ann", "round", p);
    faunex_path::save();
    run_callback("patrol", [&] { faunex_path::switch_patrol(*guard, "ann", "round"); });
    // Being in the state is not enough: it must also be locked and tied to the right path.
    // p_movement is tested before its pathname is read.
    auto on_patrol = [](mob_entity& g) {
        return g.dynamic_data->state->current->name == "patrol" && g.dynamic_data->state->locked &&
               g.dynamic_data->p_movement && g.dynamic_data->p_movement->pathname == "round";
    };
    ASSERT_TRUE(on_patrol(*guard));
    w.run(5);
    ASSERT_TRUE(on_patrol(*guard));

    // Bob comes near: the guard fights him, then goes back to its patrol when he has gone.
    ObjectRef bob = w.player("bob", Vec3{2, 0, 6});
    bool fought = false;
    for (int i = 0; i < 200 && !fought; ++i) {
        w.step(0.1);
        fought = fighting::is_fighting(*guard);
    }
    ASSERT_TRUE(fought);
    EXPECT_NE(guard->dynamic_data->state->current->name, "patrol");
    // Over 22 nodes from that same corner. The loop then allows 10 seconds for the fight to end,
    // and the assertion after it tells a timeout from a real end.
    bob.set_pos({20, 0, 20});
    for (int i = 0; i < 100 && fighting::is_fighting(*guard); ++i) w.step(0.1);
    ASSERT_FALSE(fighting::is_fighting(*guard));
    EXPECT_TRUE(on_patrol(*guard)) << guard->dynamic_data->state->current->name;

    w.restart();
    floor_of(w);
    // The old pointer belongs to the world before the restart, so the guard is looked up again.
    mob_entity* back = the_guard();
    ASSERT_NE(back, nullptr);
    // No call switches the patrol on again, so state, lock and path name must all have come back
    // with the stored mob.
    EXPECT_TRUE(on_patrol(*back));
    EXPECT_EQ(back->dynamic_data->spawning->spawner, "ann");
}

}  // namespace
