// The animal packages through the console, as a player takes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "console.hpp"
#include "factions/factions.hpp"
#include "faunex/entity.hpp"
#include "faunex/mob_preserve.hpp"
#include "faunex/spawning.hpp"
#include "packages.hpp"
#include "platform/serialize.hpp"
#include "platform/testing.hpp"
#include "platform/text.hpp"
#include "platform/world.hpp"

namespace faunex_server {
namespace {

class ConsoleAnimals : public ::testing::Test {
protected:
    static platform::testing::WorldSpec flat_world() {
        platform::testing::WorldSpec spec;
        spec.packages = all_packages();
        spec.mapgen = "flat";  // dirt with grass at y = 8
        return spec;
    }
    std::string run(const std::string& line) {
        out.str("");
        console.execute(line);
        transcript += "> " + line + "\n" + out.str();
        return out.str();
    }
    int count(const std::string& item) { return platform::testing::count_items(console.player(), item); }
    static platform::ObjectRef find(const std::string& id) {
        auto n = platform::parse_integer(id);
        return n ? platform::object_by_serial(uint64_t(*n)) : platform::ObjectRef();
    }
    // "(x,y,z)" as the console writes positions.
    static platform::Vec3 pos_of(std::string text) {
        for (char& c : text)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::istringstream in(text);
        platform::Vec3 p;
        in >> p.x >> p.y >> p.z;
        return p;
    }
    // The id of the first object of the type near a position, as :objects lists it.
    std::string object_id(const std::string& type, const std::string& where = "") {
        std::istringstream lines(run(":objects 6" + where));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, t;
            if (words >> id >> t && t == type) return id;
        }
        return "";
    }

    platform::testing::TestWorld world{flat_world()};
    std::ostringstream out;
    Console console{world.server(), out};
    std::string transcript;
};

TEST_F(ConsoleAnimals, PlaceATrapAndPunchItBack) {
    run(":goto 0 9 -3");
    run(":give trap:undead");
    run(":wield trap:undead");
    EXPECT_NE(run(":place 0 8 0").find("Wielded item now: nothing"), std::string::npos) << out.str();
    std::string id = object_id("trap:undead_ent");
    ASSERT_FALSE(id.empty()) << run(":objects 6");
    EXPECT_NE(run(":punch " + id).find("removed"), std::string::npos) << out.str();
    EXPECT_EQ(run(":inv"), "main 1: trap:undead (wielded)\n");
    EXPECT_TRUE(object_id("trap:undead_ent").empty());
}


// The main road of the game, as a new player walks it on a flat world: the farm animals
// appear by themselves, stand, walk and lay eggs; the admin catches, milks, shears, raises
// a chick and hunts.
TEST_F(ConsoleAnimals, TheFarmAnimalsOnTheMainRoad) {
    struct Seen {
        std::string id;
        platform::Vec3 pos;
    };
    auto seen = [&](const std::string& type, double r = 150) {
        std::vector<Seen> out;
        std::istringstream lines(run(":objects " + platform::format_number(r)));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id, t, pos;
            if (words >> id >> t >> pos && t == type) out.push_back({id, pos_of(pos)});
        }
        return out;
    };
    auto near = [&](const Seen& s) {
        run(":goto " + platform::format_number(s.pos.x) + " 9 " + platform::format_number(s.pos.z - 1.5));
    };
    const std::pair<const char*, double> kinds[] = {{"animal_chicken:chicken", 75},
                                                    {"animal_chicken:rooster", 75},
                                                    {"animal_sheep:sheep", 50},
                                                    {"animal_cow:cow", 200}};

    // 1. The land around the admin has its animals, one node above grass, apart by kind.
    run(":step 1");
    for (const auto& [type, density] : kinds) {
        std::vector<Seen> herd = seen(type);
        ASSERT_FALSE(herd.empty()) << type << transcript;
        for (size_t i = 0; i < herd.size(); ++i) {
            const platform::Vec3& p = herd[i].pos;
            mob_entity* m = faunex_mob(find(herd[i].id));
            ASSERT_NE(m, nullptr);
            platform::V3i base = platform::node_pos(m->getbasepos());
            EXPECT_EQ(base.y, 9) << type;
            EXPECT_NE(run(":node " + std::to_string(base.x) + " 8 " + std::to_string(base.z)).find("base:dirt_with_grass"),
                      std::string::npos)
                << type;
            for (size_t j = i + 1; j < herd.size(); ++j)
                EXPECT_GT(std::hypot(p.x - herd[j].pos.x, p.z - herd[j].pos.z), density) << type;
        }
    }

    // 2. They stand for 30 s; then some walk.
    std::map<std::string, platform::Vec3> at_start;
    for (const auto& [type, density] : kinds)
        for (const Seen& s : seen(type)) at_start[s.id] = s.pos;
    for (int second = 0; second < 28; ++second) {
        run(":step 1");
        for (const auto& [type, density] : kinds)
            for (const Seen& s : seen(type))
                ASSERT_LT(std::hypot(s.pos.x - at_start[s.id].x, s.pos.z - at_start[s.id].z), 0.01) << s.id << transcript;
    }
    run(":step 240");
    int walked = 0;
    for (const auto& [type, density] : kinds)
        for (const Seen& s : seen(type))
            walked += at_start.count(s.id) && std::hypot(s.pos.x - at_start[s.id].x, s.pos.z - at_start[s.id].z) > 1;
    EXPECT_GT(walked, 0) << transcript;

    // 3. A lasso catches a chicken; placed again, it is the admin's.
    std::vector<Seen> chickens = seen("animal_chicken:chicken");
    ASSERT_FALSE(chickens.empty()) << transcript;
    run(":give zivovozivezidaz:lasso");
    run(":wield zivovozivezidaz:lasso");
    near(chickens[0]);
    EXPECT_NE(run(":punch " + chickens[0].id).find("removed"), std::string::npos) << transcript;
    EXPECT_EQ(run(":inv"), "main 1: animal_chicken:chicken (wielded)\n") << transcript;
    EXPECT_EQ(spawning::removals_by_reason().at("cought"), 1);
    EXPECT_TRUE(mob_preserve::current_preserve_list().empty());
    platform::Vec3 admin_at = *console.player().get_pos();
    int px = int(std::floor(admin_at.x + 0.5)), pz = int(std::floor(admin_at.z + 0.5)) + 2;
    run(":place " + std::to_string(px) + " 8 " + std::to_string(pz));
    std::vector<Seen> placed = seen("animal_chicken:chicken", 3);
    ASSERT_EQ(placed.size(), 1u) << transcript;
    EXPECT_EQ(faunex_mob(find(placed[0].id))->dynamic_data->spawning->spawner, "admin");

    // 4. A drinking glass milks a cow, once.
    std::vector<Seen> cows = seen("animal_cow:cow", 300);
    ASSERT_FALSE(cows.empty()) << transcript;
    run(":give vessels:drinking_glass 2");
    run(":wield vessels:drinking_glass");
    near(cows[0]);
    run(":punch " + cows[0].id);
    EXPECT_NE(run(":inv").find("zivovozivezidaz:milk"), std::string::npos) << transcript;
    EXPECT_NE(run(":inv").find("vessels:drinking_glass (wielded)"), std::string::npos) << "one glass left" << transcript;
    run(":punch " + cows[0].id);
    EXPECT_NE(run(":inv").find("vessels:drinking_glass (wielded)"), std::string::npos) << transcript;
    EXPECT_EQ(count("zivovozivezidaz:milk"), 1) << transcript;

    // 5. Scissors shear a sheep: one white wool, and a naked sheep stands in its place.
    std::vector<Seen> sheep = seen("animal_sheep:sheep", 300);
    ASSERT_FALSE(sheep.empty()) << transcript;
    run(":give zivovozivezidaz:scissors");
    run(":wield zivovozivezidaz:scissors");
    near(sheep[0]);
    run(":punch " + sheep[0].id);
    EXPECT_EQ(count("wool:white"), 1) << transcript;
    EXPECT_EQ(seen("animal_sheep:sheep_naked", 4).size(), 1u) << transcript;

    // 6. Eggs lie beside the chickens; a punch on one gives an egg.
    // A fresh one: an egg from before lies where its hen stood, maybe the caught one.
    std::set<std::string> old_eggs;
    for (const Seen& e : seen("zivovozivezidaz:egg_ent", 300)) old_eggs.insert(e.id);
    std::vector<Seen> eggs;
    for (int i = 0; i < 400 && eggs.empty(); ++i) {
        run(":step 1");
        for (const Seen& e : seen("zivovozivezidaz:egg_ent", 300))
            if (!old_eggs.count(e.id)) eggs.push_back(e);
    }
    ASSERT_FALSE(eggs.empty()) << transcript;
    double nearest = 1e9;
    for (const Seen& c : seen("animal_chicken:chicken", 300))
        nearest = std::min(nearest, std::hypot(c.pos.x - eggs[0].pos.x, c.pos.z - eggs[0].pos.z));
    EXPECT_LT(nearest, 2.5) << "laid beside a chicken" << transcript;
    near(eggs[0]);
    run(":wield 30");  // an empty hand
    EXPECT_NE(run(":punch " + eggs[0].id).find("removed"), std::string::npos) << transcript;
    EXPECT_EQ(count("zivovozivezidaz:egg"), 1) << transcript;

    // 7. A female chick placed by the admin is a chicken at the first tick after 600 s.
    run(":give animal_chicken:chick_f");
    run(":wield animal_chicken:chick_f");
    admin_at = *console.player().get_pos();
    px = int(std::floor(admin_at.x + 0.5));
    pz = int(std::floor(admin_at.z + 0.5)) + 2;
    run(":place " + std::to_string(px) + " 8 " + std::to_string(pz));
    std::vector<Seen> chicks = seen("animal_chicken:chick_f", 4);
    ASSERT_EQ(chicks.size(), 1u) << transcript;
    platform::ObjectRef chick = find(chicks[0].id);
    run(":step 599.8");
    ASSERT_TRUE(chick.valid()) << "grown too soon" << transcript;
    platform::Vec3 last = *chick.get_pos();
    run(":step 0.5");
    EXPECT_FALSE(chick.valid()) << transcript;
    mob_entity* grown = nullptr;
    for (platform::ObjectRef o : platform::get_objects_inside_radius(last, 2))
        if (mob_entity* m = faunex_mob(o); m && m->name == "animal_chicken:chicken") grown = m;
    ASSERT_NE(grown, nullptr) << transcript;
    EXPECT_EQ(grown->dynamic_data->spawning->spawner, "admin");

    // 8. A chicken punched by hand flees, and at 0 health leaves its two kill items.
    // The next wild chicken: the admin walks on until one is near.
    Seen wild;
    for (int leg = 1; leg <= 8 && wild.id.empty(); ++leg) {
        for (const Seen& s : seen("animal_chicken:chicken", 100))
            if (!faunex_mob(find(s.id))->dynamic_data->spawning->spawner) wild = s;
        if (wild.id.empty()) {
            run(":goto " + std::to_string(leg * 120) + " 9 0");
            run(":step 3");  // the new land's animals come in the next steps
        }
    }
    ASSERT_FALSE(wild.id.empty()) << transcript;
    near(wild);
    mob_entity* hen = faunex_mob(find(wild.id));
    run(":punch " + wild.id);
    EXPECT_EQ(hen->dynamic_data->state->current->name, "flee") << transcript;
    for (int i = 0; i < 20 && find(wild.id).valid(); ++i) {
        run(":step 1");
        if (auto p = find(wild.id).get_pos()) near({wild.id, *p});
        run(":punch " + wild.id);
    }
    EXPECT_FALSE(find(wild.id).valid()) << transcript;
    int feathers = count("zivovozivezidaz:feather");
    EXPECT_TRUE(feathers == 1 || feathers == 2) << transcript;
    EXPECT_EQ(count("zivovozivezidaz:meat_chicken"), 1) << transcript;
}

// The factions of a chicken the admin placed, on both roads of the real package list: without
// the factions package no entry and empty save fields; with it the chicken's factions, the
// admin's changes in the form right after placing it, kept over a restart, and bob sent away.
TEST(ConsoleAnimalFactions, AChickenOnBothRoads) {
    for (bool with_factions : {false, true}) {
        SCOPED_TRACE(with_factions ? "with the factions package" : "without it");
        platform::testing::TempDir dir;
        platform::testing::WorldSpec spec;
        spec.packages = all_packages();
        spec.mapgen = "flat";
        spec.world_dir = dir.path();
        if (with_factions) spec.conf["load_package_factions"] = "true";
        platform::testing::TestWorld world(spec);
        std::ostringstream out;
        auto console = std::make_unique<Console>(world.server(), out);
        std::string transcript;
        auto run = [&](const std::string& line) {
            out.str("");
            console->execute(line);
            transcript += "> " + line + "\n" + out.str();
            return out.str();
        };
        auto match = [](const std::string& text, const std::string& pattern) {
            std::smatch m;
            return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
        };
        auto chicken_id = [&] { return match(run(":objects 4"), R"((\d+) animal_chicken:chicken )"); };
        // The "Factions" entry of the chicken's menu; the form it opens, as the console shows it.
        auto open_factions = [&](const std::string& as, const std::string& id) {
            run(as + ":rightclick " + id);
            std::string entry = match(run(as + ":form"), R"((faunexrightclick_\S+) "Factions")");
            if (entry.empty()) return std::string();
            run(as + ":submit faunex_rightclick:main " + entry);
            return run(as + ":form");
        };
        auto factions_of = [&](const std::string& id) {
            platform::ObjectRef o = platform::object_by_serial(uint64_t(*platform::parse_integer(id)));
            return faunex_mob(o) ? factions::factions_of(o) : std::vector<std::string>{"(gone)"};
        };

        run(":goto 0 9 -3");
        run(":give animal_chicken:chicken");
        run(":wield animal_chicken:chicken");
        run(":place 0 8 0");
        std::string id = chicken_id();
        ASSERT_FALSE(id.empty()) << transcript;
        std::string form = open_factions("", id);

        if (!with_factions) {
            EXPECT_EQ(form, "") << transcript;
            run(":step 1");  // the land's own animals come too
            int mobs = 0;
            for (platform::ObjectRef o : platform::active_entities())
                if (mob_entity* m = faunex_mob(o)) {
                    ++mobs;
                    auto saved = platform::deserialize(m->get_staticdata());
                    ASSERT_TRUE(saved && saved->is_table()) << m->name;
                    EXPECT_EQ(saved->get_table()->get("factions"), platform::Value("")) << m->name;
                }
            EXPECT_GT(mobs, 1);
            continue;
        }

        EXPECT_TRUE(factions::faction_exists("animals"));
        EXPECT_TRUE(factions::faction_exists("grassland_animals"));
        EXPECT_EQ(factions_of(id), (std::vector<std::string>{"animals", "grassland_animals"}));
        // Right after placing it the admin lets it join "players", the admin's faction.
        std::string handle = match(form, R"(textlist faunex_factions:tl_owner_factions:(\d+))");
        ASSERT_FALSE(handle.empty()) << transcript;
        EXPECT_NE(form.find("  1: players"), std::string::npos) << transcript;
        run(":submit faunex:factions:main_menu faunex_factions:tl_owner_factions:" + handle + "=CHG:1");
        handle = match(run(":form"), R"(button faunex_factions:btn_add_mob_faction:(\d+))");
        run(":submit faunex:factions:main_menu faunex_factions:btn_add_mob_faction:" + handle);
        EXPECT_EQ(factions_of(id), (std::vector<std::string>{"animals", "grassland_animals", "players"})) << transcript;

        // Kept over a restart; then the admin takes it out of "players" again.
        run(":save");
        console.reset();
        world.restart();
        console = std::make_unique<Console>(world.server(), out);
        run(":goto 0 9 -3");
        run(":step 1");  // the blocks load and their objects come back
        id = chicken_id();
        ASSERT_FALSE(id.empty()) << transcript;
        EXPECT_EQ(factions_of(id), (std::vector<std::string>{"animals", "grassland_animals", "players"})) << transcript;
        form = open_factions("", id);
        handle = match(form, R"(textlist faunex_factions:tl_mob_factions:(\d+))");
        ASSERT_FALSE(handle.empty()) << transcript;
        run(":submit faunex:factions:main_menu faunex_factions:tl_mob_factions:" + handle + "=CHG:3");
        handle = match(run(":form"), R"(button faunex_factions:btn_drop_mob_faction:(\d+))");
        run(":submit faunex:factions:main_menu faunex_factions:btn_drop_mob_faction:" + handle);
        EXPECT_EQ(factions_of(id), (std::vector<std::string>{"animals", "grassland_animals"})) << transcript;

        // bob did not place it: sent away, and the admin's handle does nothing for him.
        handle = match(run(":form"), R"(button faunex_factions:btn_drop_mob_faction:(\d+))");
        run(":join bob");
        run(":as bob :goto 1 9 -3");
        EXPECT_NE(open_factions(":as bob ", id).find("label 0.25,0.25 \"This is not your mob keep away!\""),
                  std::string::npos)
            << transcript;
        run(":as bob :submit faunex:factions:main_menu faunex_factions:tl_mob_factions:" + handle + "=CHG:1");
        run(":as bob :submit faunex:factions:main_menu faunex_factions:btn_drop_mob_faction:" + handle);
        EXPECT_EQ(factions_of(id), (std::vector<std::string>{"animals", "grassland_animals"})) << transcript;
    }
}

}  // namespace
}  // namespace faunex_server
