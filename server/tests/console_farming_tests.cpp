// The farming road through the console, as the README shows it: its typed lines are run in
// order, and every reply line it shows must start a line of that command's reply.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"

namespace faunex_server {
namespace {

struct Step {
    std::string line;
    std::vector<std::string> replies;
};

// The session of the README's block after the "farming-road" marker.
std::vector<Step> readme_road() {
    std::ifstream in(FAUNEX_README);
    std::string text;
    bool marked = false, inside = false;
    std::vector<Step> steps;
    while (std::getline(in, text)) {
        if (!marked) {
            marked = text == "<!-- farming-road -->";
            continue;
        }
        if (text.rfind("```", 0) == 0) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (text.rfind("> ", 0) == 0)
            steps.push_back({text.substr(2), {}});
        else if (!steps.empty() && !text.empty())
            steps.back().replies.push_back(text);
    }
    return steps;
}

bool starts_a_line(const std::string& out, const std::string& start) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(ConsoleFarming, TheReadmesFarmingRoadTillsPlantsHarvestsCraftsCooksAndEats) {
    const std::vector<Step> road = readme_road();
    ASSERT_GT(road.size(), 20u) << "the README's farming road";
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.mapgen = "flat";  // dirt with grass at y = 8
    spec.seed = 1;
    platform::testing::TestWorld world(spec);
    std::ostringstream out;
    Console console(world.server(), out);
    auto count = [&](const std::string& item) {
        int n = 0;
        for (auto& s : console.player().inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    };
    for (const Step& step : road) {
        out.str("");
        console.execute(step.line);
        for (const std::string& reply : step.replies)
            EXPECT_TRUE(starts_a_line(out.str(), reply)) << step.line << ": " << out.str() << "has no " << reply;
    }
    EXPECT_GE(count("farming:seed_wheat"), 4) << "each ripe wheat gives seeds back";
    EXPECT_EQ(count("farming:bread"), 0) << "eaten";
    EXPECT_EQ(count("farming:flour"), 0);
}

}  // namespace
}  // namespace faunex_server
