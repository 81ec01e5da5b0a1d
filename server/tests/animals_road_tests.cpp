// The game's wild and water animals, traders, hirelings and barns with every package loaded:
// what each animal leaves its killer, and the road through the console on a flat world.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>

#include "barn/barn.hpp"
#include "base/base.hpp"
#include "console.hpp"
#include "faunex/entity.hpp"
#include "faunex/fighting.hpp"
#include "faunex/job_queue.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server {
namespace {

using platform::ObjectRef;
using platform::V3i;
using platform::Vec3;

// Both kinds of test start from this spec: KillDrops leaves the folder empty, while AnimalRoad
// passes its temporary folder so that a saved world can be opened again.
platform::testing::WorldSpec flat_world(std::filesystem::path dir = {}) {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.mapgen = "flat";  // dirt with grass at y = 8
    spec.world_dir = std::move(dir);
    return spec;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Lets the houses map generation queued be built, then clears a scene: its nodes above the
// ground and the mobs standing there.
void clear_scene(platform::testing::TestWorld& w, V3i minp, V3i maxp) {
    // The area is loaded 8 nodes wider than the scene on each side, before any node is
    // overwritten, so that generation has already run here when the fills below are made.
    w.server().emerge_area(minp - V3i{8, 8, 8}, maxp + V3i{8, 8, 8});
    // Waits at most 400 steps of 0.1, which is 40 simulated seconds, and stops as soon as the
    // queue is empty. A house built after the fills would put its nodes back into the scene.
    for (int i = 0; i < 400 && faunex_job_queue::pending() > 0; ++i) w.step(0.1);
    // Clearing starts at y = 9 whatever minp.y is, and the row at y = 8 is laid again as grass,
    // since a house may have replaced it. minp.y therefore affects only the loading.
    w.fill({minp.x, 9, minp.z}, {maxp.x, maxp.y, maxp.z}, "air");
    w.fill({minp.x, 8, minp.z}, {maxp.x, 8, maxp.z}, base::DIRT_WITH_GRASS);
    // Only x and z are compared, so a mob inside the rectangle goes at whatever height it is.
    // Objects without a position are passed over.
    for (ObjectRef o : platform::active_entities())
        if (auto p = o.get_pos(); p && p->x >= minp.x && p->x <= maxp.x && p->z >= minp.z && p->z <= maxp.z) o.remove();
    w.step(0.01);
}

TEST(KillDrops, EachAnimalLeavesItsKillerWhatItsDrawsGive) {
    struct Case {
        const char* mob;
        bool in_water;
        // Values fed to the random source in the order in which the drop asks for them. An empty
        // list leaves the source unscripted.
        std::vector<double> draws;
        std::vector<std::string> main;  // the killer's main list afterwards, in order
    };
    // For a male deer the four draws decide meat, horns, fur and bone in turn: 0.1, 0.1, 0.9, 0.05
    // give 3 venison, horns, no fur and a bone. A female uses three, with no draw for horns, and
    // the same 0.1 that gives the male 3 venison gives her only 2.
    const Case cases[] = {
        {"animal_deer:deer_m", false, {0.1, 0.1, 0.9, 0.05},
         {"zivovozivezidaz:meat_venison 3", "zivovozivezidaz:deer_horns", "zivovozivezidaz:bone"}},
        {"animal_deer:deer_m", false, {0.9, 0.9, 0.1, 0.9},
         {"zivovozivezidaz:meat_venison 2", "zivovozivezidaz:fur_deer"}},
        {"animal_deer:deer_f", false, {0.04, 0.0, 0.0},  // no horns from a female, whatever the draws
         {"zivovozivezidaz:meat_venison 3", "zivovozivezidaz:fur_deer", "zivovozivezidaz:bone"}},
        {"animal_deer:deer_f", false, {0.1, 0.9, 0.9}, {"zivovozivezidaz:meat_venison 2"}},
        {"animal_wolf:wolf", false, {}, {"zivovozivezidaz:fur"}},
        {"animal_rat:rat", false, {}, {}},
        {"animal_clownfish:clownfish", true, {}, {"zivovozivezidaz:scale_golden", "zivovozivezidaz:fish_clownfish"}},
        {"animal_fish_blue_white:fish_blue_white", true, {0.005, 0.009},
         {"zivovozivezidaz:scale_blue", "zivovozivezidaz:scale_white", "zivovozivezidaz:fish_bluewhite 3"}},
        {"animal_fish_blue_white:fish_blue_white", true, {0.5, 0.5}, {"zivovozivezidaz:fish_bluewhite 3"}},
        {"mob_shark:shark", true, {0.001, 0.001},  // items no package registers are kept
         {"zivovozivezidaz:shark_tooth 3", "zivovozivezidaz:shark_skin", "zivovozivezidaz:fish_shark 3"}},
        {"mob_shark:shark", true, {0.5, 0.5}, {"zivovozivezidaz:fish_shark 3"}},
    };
    platform::testing::TestWorld w(flat_world());
    clear_scene(w, {-40, 0, -40}, {-20, 20, -20});
    // The pool takes one corner of the scene, from y = 2 to 8. Water animals start in its middle
    // at (-35, 5, -35), and land animals on the dry side near the hunter's first position.
    w.fill({-40, 2, -40}, {-30, 8, -30}, base::WATER_SOURCE);
    ObjectRef hunter = w.player("hunter", Vec3{-25, 9, -25});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mob);
        platform::InventoryList* main = hunter.inventory()->list("main");
        // One hunter serves all the cases, so each slot is emptied first; otherwise the loot of
        // the case before would be counted again.
        for (size_t i = 0; i < main->size(); ++i) main->set(i, {});
        w.run(1.1);  // a full punch comes a second after the last one
        Vec3 at = c.in_water ? Vec3{-35, 5, -35} : Vec3{-25, 10, -22};
        ObjectRef mob = platform::add_entity(at, c.mob);
        // Checks the pointer before it reads through it, and ends the whole test if the mob is not
        // fully set up, because its death would then say nothing about the drops.
        ASSERT_TRUE(faunex_mob(mob) && faunex_mob(mob)->dynamic_data->initialized);
        // Two nodes away along z. For water animals this puts the hunter at (-35, 5, -37), still
        // inside the pool.
        hunter.set_pos(at + Vec3{0, 0, -2});
        // With this little health left a single full punch kills, so the drop comes from exactly
        // one call.
        mob.set_hp(0.01);
        // The script is loaded only now, after the waiting and the spawning, so that neither can
        // use up values meant for the drop.
        w.random().clear_script();
        for (double d : c.draws) w.random().script_value(d);
        platform::run_callback("kill", [&] { platform::player_punch(hunter, mob); });
        // Nothing left over means that at least as many draws were made as the case lists. A drop
        // that skipped one would fail here even if its items happened to match.
        EXPECT_EQ(w.random().scripted_left(), 0u) << "the drop took its draws first";
        w.random().clear_script();
        EXPECT_FALSE(mob.valid());
        std::vector<std::string> got;
        // Empty slots are skipped but the order of the others is kept, so a case also fixes the
        // order in which the items are handed over.
        for (const platform::ItemStack& s : main->slots())
            if (!s.empty()) got.push_back(s.to_string());
        EXPECT_EQ(got, c.main);
    }
}

// Drives one world through text commands run as the admin. Tests read the printed answers, and go
// to the server's objects directly where the text is not exact enough. The transcript of all lines
// run is added to failure messages.
class AnimalRoad : public ::testing::Test {
protected:
    AnimalRoad() : world_(flat_world(dir_.path())) {
        clear_scene(world_, {0, 0, -20}, {47, 20, 20});
        open();
    }

    void open() { console_ = std::make_unique<Console>(world_.server(), out_); }
    // The console is built on the server, so it is destroyed before the world restarts, and a new
    // one is opened on the server that exists afterwards. Object ids found earlier should be
    // looked up again after this call.
    void restart() {
        console_.reset();
        world_.restart();
        open();
    }

    std::string run(const std::string& line) {
        // Emptying the stream first makes the result hold the output of this line alone; the
        // transcript keeps everything.
        out_.str("");
        console_->execute(line);
        transcript_ += "> " + line + "\n" + out_.str();
        return out_.str();
    }
    // The id of the object of the type nearest to the position, as :objects shows it.
    std::string id_near(const std::string& type, const Vec3& near) {
        std::istringstream lines(run(":objects 60"));
        std::string best;
        // Starts above any distance possible in the world, so the first match is taken. With no
        // match the result stays an empty string, which callers test before they use the id. On
        // equal distances the object listed first wins.
        double best_d = 1e18;
        // Groups 1 to 5 are the id, the type and the three coordinates. Lines of another shape,
        // such as headings, do not match and are skipped.
        static const std::regex row(R"(\s*(\d+) (\S+) \(([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)\).*)");
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, row) || m[2] != type) continue;
            Vec3 p{std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
            if (double d = p.distance(near); d < best_d) {
                best_d = d;
                best = m[1];
            }
        }
        return best;
    }
    // Looks the object up anew on each call. An empty id makes std::stoull throw, so tests assert
    // that the id was found before they come here.
    ObjectRef object(const std::string& id) { return platform::object_by_serial(std::stoull(id)); }
    ObjectRef admin() { return console_->player(); }
    // Right-clicks the mob and picks the entry from its menu (the admin also sees the debug entry).
    void choose(const std::string& id, const std::string& caption) {
        run(":rightclick " + id);
        auto menu = platform::last_form("admin");
        // Returns without an error when no menu was shown, and does nothing when no button has the
        // caption. The caller's next check has to notice it.
        if (!menu || menu->name != "faunex_rightclick:main") return;
        for (auto& e : menu->form.elements)
            if (auto* b = std::get_if<platform::form::Button>(&e); b && b->label == caption)
                run(":submit faunex_rightclick:main " + b->name);
    }

    // Must stay declared before world_: members are built in this order, and world_ takes its path
    // from here. Being destroyed in reverse order, the folder also outlives the world and the
    // console.
    platform::testing::TempDir dir_;
    platform::testing::TestWorld world_;
    std::ostringstream out_;
    std::unique_ptr<Console> console_;
    std::string transcript_;
};

TEST_F(AnimalRoad, ANettedWolfBecomesATamedWolfThatFollowsItsOwnerAcrossARestart) {
    run(":give animal_wolf:wolf");
    run(":wield animal_wolf:wolf");
    run(":goto 30 9 -10");
    // The command names the ground node at y = 8, and the animal ends up standing on it, which is
    // why the search below uses y = 9.
    run(":place 30 8 -5");
    std::string wolf = id_near("animal_wolf:wolf", {30, 9, -5});
    ASSERT_FALSE(wolf.empty()) << transcript_;
    // Two nets, so that after one is used up the other is still listed, now without a count.
    run(":give zivovozivezidaz:net 2");
    run(":wield zivovozivezidaz:net");
    EXPECT_TRUE(contains(run(":punch " + wolf), "removed")) << transcript_;
    std::string inv = run(":inv");
    EXPECT_TRUE(contains(inv, "zivovozivezidaz:net (wielded)")) << "one net gone: " << inv;
    EXPECT_TRUE(contains(inv, ": animal_wolf:tamed_wolf\n")) << inv;

    run(":wield animal_wolf:tamed_wolf");
    run(":place 30 8 -5");
    std::string tamed = id_near("animal_wolf:tamed_wolf", {30, 9, -5});
    ASSERT_FALSE(tamed.empty()) << transcript_;
    // Ten nodes away from the wolf, so ending within 2 of the admin means that it walked after its
    // owner.
    run(":goto 40 9 -5");
    run(":step 15");
    EXPECT_LE(object(tamed).get_pos()->distance(*admin().get_pos()), 2.0) << transcript_;

    run(":save");
    restart();
    run(":step 1");
    tamed = id_near("animal_wolf:tamed_wolf", *admin().get_pos());
    ASSERT_FALSE(tamed.empty()) << transcript_;
    // Another ten nodes, this time along z. A wolf that only stood where it was loaded would be
    // too far away for the check.
    run(":goto 40 9 5");
    run(":step 15");
    EXPECT_LE(object(tamed).get_pos()->distance(*admin().get_pos()), 2.0) << "it follows again" << transcript_;
}

TEST_F(AnimalRoad, AHutsTraderSellsAnArcherThatNeverTargetsItsOwner) {
    EXPECT_EQ(run("/build_house 10,8,-3 2"), "");
    EXPECT_TRUE(contains(run(":node 11 9 -3"), "doors:door_wood_b ")) << transcript_;
    EXPECT_TRUE(contains(run(":node 11 10 -3"), "doors:door_wood_t ")) << transcript_;
    EXPECT_TRUE(contains(run(":node 12 10 -2"), "base:torch param1 0 param2 5")) << transcript_;
    std::string trader = id_near("mob_npc:npc_trader", {14, 9.5, -1.5});
    ASSERT_FALSE(trader.empty()) << transcript_;
    // The search returns the nearest trader however far off it is, so the distance shows that this
    // one belongs to the hut just built.
    EXPECT_LT(object(trader).get_pos()->distance({14, 9.5, -1.5}), 0.5) << "the trader inside";

    run(":goto 12 9 -1");
    choose(trader, "Trade");
    std::string form = run(":form");
    std::smatch shop;
    // The name of the shop's inventory is not known beforehand, so it is read from the goods list
    // in the form and used to address the other lists.
    ASSERT_TRUE(std::regex_search(form, shop, std::regex("list detached:(\\S+) goods 8x2"))) << form;
    const std::string at = "detached:" + shop[1].str() + ":";
    EXPECT_TRUE(contains(run(":inv detached:" + shop[1].str()), "goods 14: mob_archer:archer\n")) << transcript_;
    run(":give base:veyra_crystal 10");
    // The order is the trade itself: choose the goods, pay the price, then take the item from the
    // takeaway list.
    EXPECT_TRUE(contains(run(":move " + at + "goods:14 " + at + "selection:1"), "Moved 1")) << transcript_;
    EXPECT_TRUE(contains(run(":move main:1 " + at + "pay:1"), "Moved 10")) << transcript_;
    EXPECT_TRUE(contains(run(":move " + at + "takeaway:1 main:2"), "Moved 1")) << transcript_;
    std::string inv = run(":inv");
    EXPECT_TRUE(contains(inv, "main 2: mob_archer:archer")) << inv;
    EXPECT_FALSE(contains(inv, "veyra_crystal")) << "the ten crystals paid: " << inv;

    run(":wield mob_archer:archer");
    run(":place 20 8 4");
    std::string archer = id_near("mob_archer:archer", {20, 9.5, 4});
    ASSERT_FALSE(archer.empty()) << transcript_;
    run(":goto 20 9 12");  // within its shooting range
    // Looks after each of the 20 seconds, because a fight that began and ended in between would
    // not show in a single check at the end.
    for (int i = 0; i < 20; ++i) {
        run(":step 1");
        mob_entity* m = faunex_mob(object(archer));
        ASSERT_NE(m, nullptr);
        ASSERT_FALSE(fighting::is_fighting(*m)) << "second " << i << transcript_;
    }
    EXPECT_EQ(admin().get_hp(), 20);
}

TEST_F(AnimalRoad, ABigBarnFilledWithLeavesBreedsALambBetweenTwoSheep) {
    platform::Clock& clock = world_.server().clock();
    const int64_t T0 = 1'700'000'000;
    // The wall time is set by hand, so the barn's pause runs with the simulated steps and not with
    // the speed of the machine.
    clock.set_manual_wall_seconds(T0);
    run(":goto 20 9 -3");
    run(":give barn:barn_empty");
    run(":wield barn:barn_empty");
    run(":place 20 8 0");
    std::string barn = id_near(barn::BARN_EMPTY_ENT, {20, 9, 0});
    ASSERT_FALSE(barn.empty()) << transcript_;
    run(":give base:leaves");
    run(":wield base:leaves");
    run(":punch " + barn);
    // Filling replaces the empty barn with an entity of another type, so the old id is of no more
    // use.
    barn = id_near(barn::BARN_ENT, {20, 9, 0});
    ASSERT_FALSE(barn.empty()) << "filled: " << transcript_;
    EXPECT_FALSE(contains(run(":inv"), "base:leaves")) << "the leaves went into it";
    run(":give animal_sheep:sheep 2");
    run(":wield animal_sheep:sheep");
    run(":place 19 8 0");
    // The sheep differ in x and in z, so a lamb at the midpoint can be told from one placed at
    // either parent.
    run(":place 21 8 1");
    std::string first = id_near("animal_sheep:sheep", {19, 9, 0}), second = id_near("animal_sheep:sheep", {21, 9, 1});
    ASSERT_TRUE(!first.empty() && !second.empty() && first != second) << transcript_;

    auto* filled = dynamic_cast<barn::filled_barn*>(object(barn).entity());
    ASSERT_NE(filled, nullptr);
    // One second beyond the pause, since the pause must be exceeded and not merely reached.
    const int64_t due = filled->last_breed_time + barn::BREED_PAUSE_S + 1;
    // The wall second in which the next step will land. With a lead of 30.995 and a step of 0.01,
    // the floor of 31.005 gives T0 + 31, so the loop below stops just before that step.
    auto next_second = [&] { return T0 + int64_t(std::floor(clock.wall_lead() + platform::step_length())); };
    auto lambs = [&] { return id_near("animal_sheep:lamb", {20, 9, 0}); };
    // Step by step up to the step that enters the 31st second: no chance before it, whatever
    // the draws.
    while (next_second() < due) {
        run(":step 0.01");
        ASSERT_TRUE(object(barn).valid()) << platform::get_wall_seconds();
        ASSERT_EQ(lambs(), "") << platform::get_wall_seconds();
    }
    // The parents as the barn will see them: it steps before them.
    Vec3 a = *object(first).get_pos(), b = *object(second).get_pos();
    // Only the barn and its sheep are left to draw from the random source in that step.
    for (ObjectRef o : platform::active_entities())
        if (o != object(barn) && o != object(first) && o != object(second) && o.entity_name() != "faunex:lifebar")
            o.remove();
    // The sheep row, a chance of 0.0001 met by 0.00009, the first young.
    world_.random().script({0.2, 0.00009, 0.2});
    run(":step 0.01");
    EXPECT_EQ(platform::get_wall_seconds(), due);
    // All three values are used: 0.2 picks the row, 0.00009 lies below the chance of 0.0001, and
    // 0.2 picks the young.
    EXPECT_EQ(world_.random().scripted_left(), 0u) << "the barn drew first";
    world_.random().clear_script();
    std::string lamb = lambs();
    ASSERT_FALSE(lamb.empty()) << transcript_;
    Vec3 at = *object(lamb).get_pos();
    // The midpoint of the positions read before the step: parents at x = 19 and 21 would give 20.
    // The height is compared more loosely.
    EXPECT_NEAR(at.x, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(at.z, (a.z + b.z) / 2, 1e-9);
    EXPECT_NEAR(at.y, b.y, 0.1) << "the second sheep's height";
    EXPECT_FALSE(object(barn).valid());
    EXPECT_FALSE(id_near(barn::BARN_EMPTY_ENT, {20, 9, 0}).empty()) << "the barn is empty again";
}

}  // namespace
}  // namespace faunex_server
