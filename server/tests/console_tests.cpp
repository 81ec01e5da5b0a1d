// The console on a small flat world, driven through string streams.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/base.hpp"
#include "console.hpp"
#include "packages.hpp"
#include "platform/testing.hpp"
#include "test_package.hpp"

namespace faunex_server {
namespace {

using platform::V3i;
using platform::Vec3;
using testing::record;

// The test package is added to the server's own ones; it provides the dummy, the wands and the
// form whose handlers write to record().
platform::testing::WorldSpec flat_world() {
    platform::testing::WorldSpec spec;
    spec.packages = all_packages();
    spec.packages.push_back(&testing::test_package());
    spec.mapgen = "flat";  // stone, dirt, dirt with grass at y = 8
    return spec;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Each test gets its own world and console, so inventories and game time start afresh. The console
// works on world_ and out_ and is therefore declared after both.
class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() : world_(flat_world()), console_(world_.server(), out_) {}

    // The console's reply to one line.
    std::string run(const std::string& line) {
        // Emptying the stream first keeps earlier replies out of the exact comparisons below.
        out_.str("");
        console_.execute(line);
        return out_.str();
    }
    platform::ObjectRef admin() { return console_.player(); }
    // Sums the item over all slots of the main list, since a larger amount is split over several
    // stacks.
    int count(const std::string& item) {
        int n = 0;
        for (auto& s : admin().inventory()->list("main")->slots())
            if (s.name() == item) n += s.count();
        return n;
    }

    platform::testing::TestWorld world_;
    std::ostringstream out_;
    Console console_;
};

TEST_F(ConsoleTest, TheAdminJoinsWithTheMapLoadedAround) {
    ASSERT_TRUE(admin().valid());
    EXPECT_EQ(admin().player_name(), "admin");
    // Dereferencing nothing here: the reply itself proves that the nodes around the new player are
    // loaded, both the grass and the air above it.
    EXPECT_TRUE(contains(run(":node 0 8 0"), "(0,8,0) base:dirt_with_grass param1 0 param2 0")) << out_.str();
    EXPECT_TRUE(contains(run(":node 0 9 0"), "(0,9,0) air param1 0 param2 0")) << out_.str();
}

TEST_F(ConsoleTest, GotoLookAndControl) {
    EXPECT_EQ(run(":goto 300 9.5 -2"), "admin is at (300,9.5,-2)\n");
    EXPECT_EQ(*admin().get_pos(), (Vec3{300, 9.5, -2}));
    // The map around the new place is there at once.
    EXPECT_TRUE(contains(run(":node 300 8 -2"), "(300,8,-2) base:dirt_with_grass ")) << out_.str();

    // A yaw of 90 faces -x, and a negative pitch looks up, so -90 is straight up. Other tests use
    // ":look 90" to head along -x.
    EXPECT_EQ(run(":look 90"), "Looking along (-1,0,0)\n");
    EXPECT_EQ(run(":look 0 -90"), "Looking along (0,1,0)\n");

    // The keys stay held until the next :control; the command without keys releases them all.
    EXPECT_EQ(run(":control up,jump"), "Controls: up,jump\n");
    EXPECT_TRUE(admin().get_player_control().up);
    EXPECT_TRUE(admin().get_player_control().jump);
    EXPECT_FALSE(admin().get_player_control().sneak);
    EXPECT_EQ(run(":control"), "Controls: none\n");
    EXPECT_EQ(admin().get_player_control(), platform::PlayerControls{});
}

TEST_F(ConsoleTest, DigWieldAndPlaceAsAPlayer) {
    // Grass drops plain dirt. It lands in the empty first slot, which is the wielded one, so the
    // reply also reports a new wielded item.
    EXPECT_EQ(run(":dig 2 8 2"), "Dug base:dirt_with_grass at (2,8,2); got base:dirt.\nWielded item now: base:dirt\n");
    EXPECT_EQ(platform::get_node(V3i{2, 8, 2}).name, "air");
    EXPECT_EQ(run(":inv"), "main 1: base:dirt (wielded)\n");

    // Placing on top of the dirt below fills the hole again.
    std::string placed = run(":place 2 7 2");
    EXPECT_TRUE(contains(placed, "Now (2,8,2) base:dirt ")) << placed;
    // The one piece of dirt was used up by placing it, which leaves the hand empty.
    EXPECT_TRUE(contains(placed, "Wielded item now: nothing")) << placed;
    EXPECT_EQ(platform::get_node(V3i{2, 8, 2}).name, base::DIRT);

    run(":give base:wood 3");
    EXPECT_EQ(run(":wield base:wood"), "Wielding slot 1: base:wood 3\n");
    // Without a face the top is meant, so clicking (2,8,2) fills (2,9,2). Two of the three pieces
    // of wood get placed and the attempt at the bottom face fails, which leaves one.
    EXPECT_TRUE(contains(run(":place 2 8 2"), "Now (2,9,2) base:wood"));
    EXPECT_TRUE(contains(run(":place 2 9 2 +x"), "Now (3,9,2) base:wood")) << "a side face is next to the node";
    EXPECT_TRUE(contains(run(":place 5 8 5 bottom"), "No node changed.")) << "the dirt below is not replaced";
    EXPECT_EQ(count(base::WOOD), 1);

    // A missing item changes nothing, and the player hears what it still holds.
    EXPECT_EQ(run(":wield base:stone"), "You have no base:stone (:give it first).\nWielding slot 1: base:wood\n");
    // A slot can be chosen by number even when it is empty, whereas a name needs a matching item
    // in the inventory.
    EXPECT_EQ(run(":wield 5"), "Wielding slot 5: nothing\n");
    EXPECT_EQ(run(":dig 0 30 0"), "Cannot dig air at (0,30,0).\n");
}

TEST_F(ConsoleTest, GiveSpreadsOverSlotsAndReportsWhatDidNotFit) {
    EXPECT_EQ(run(":give base:dirt 150"), "Gave 150 base:dirt\n");
    // A stack holds 99 dirt, so 150 becomes 99 and 51.
    EXPECT_EQ(run(":inv"), "main 1: base:dirt 99 (wielded)\nmain 2: base:dirt 51\n");
    EXPECT_EQ(run(":give nope:thing"), "No item is registered as nope:thing; nothing given (:items lists the names).\n");
    EXPECT_EQ(count("nope:thing"), 0);
    // Dirt occupies two slots, and the other 30 take 99 stone each: 30 times 99 is 2970, and 65535
    // less 2970 leaves 62565.
    EXPECT_EQ(run(":give base:stone 65535"), "Gave 2970 base:stone; 62565 did not fit\n");
}

TEST_F(ConsoleTest, CraftTakesIngredientsIncludingGroups) {
    run(":give base:tree");
    // The number counts runs of the recipe, not items. The first run turns the one tree into 4
    // wood; the second finds no tree left and reports that, while the first result stays.
    EXPECT_EQ(run(":craft base:wood 2"), "Crafted 4 base:wood.\nCannot craft base:wood again: needs 1 base:tree, has 0.\n");
    EXPECT_EQ(count(base::TREE), 0);
    EXPECT_EQ(count(base::WOOD), 4);

    // Sticks take any item of the group "wood".
    EXPECT_EQ(run(":craft base:stick 3"), "Crafted 12 base:stick.\n");
    EXPECT_EQ(count(base::WOOD), 1);
    EXPECT_EQ(count(base::STICK), 12);

    EXPECT_EQ(run(":craft base:torch"), "Cannot craft base:torch: needs 1 base:coal_lump, has 0.\n");
    // The sticks were there and the coal was not, so this shows that the ingredients are checked
    // together before any is taken.
    EXPECT_EQ(count(base::STICK), 12) << "a failed craft takes nothing";
    run(":give base:coal_lump");
    EXPECT_EQ(run(":craft base:torch"), "Crafted 4 base:torch.\n");
    // One run took a single stick and the lump of coal for 4 torches.
    EXPECT_EQ(count(base::STICK), 11);
    EXPECT_EQ(count(base::COAL_LUMP), 0);

    EXPECT_EQ(run(":craft base:dirt"), "No recipe makes base:dirt.\n");
}

TEST_F(ConsoleTest, MessagesTellWhatAnActionDidOrThatItDidNothing) {
    // Noon fixes the light at 15, which the next reply states exactly.
    run(":time 0.5");
    EXPECT_EQ(run(":where"), "admin is at (0,9,0), on base:dirt_with_grass at (0,8,0), light 15\n");
    std::string hoes = run(":items hoe");
    EXPECT_TRUE(contains(hoes, " items contain \"hoe\"\n")) << hoes;
    EXPECT_TRUE(contains(hoes, "\n  farming:hoe_wood ")) << hoes;
    EXPECT_TRUE(contains(hoes, " Wooden Hoe\n")) << hoes;
    EXPECT_EQ(run(":items zzzz"), "No registered item name contains \"zzzz\".\n");

    // A use that changes nothing says so; one that does tells what changed.
    run(":give farming:hoe_wood");
    run(":wield farming:hoe_wood");
    // The stone is set directly in the map to give the hoe a node it cannot till.
    platform::set_node(V3i{3, 8, 3}, platform::Node{base::STONE});
    EXPECT_EQ(run(":use 3 8 3"), "Using farming:hoe_wood on (3,8,3) changed nothing.\n");
    std::string tilled = run(":use 2 8 3");
    EXPECT_TRUE(contains(tilled, "Used farming:hoe_wood on (2,8,3).\nNow (2,8,3) farming:soil ")) << tilled;
    // The blank after the count shows that more follows it, unlike the bare name printed for a
    // single loaf of bread below.
    EXPECT_TRUE(contains(tilled, "Wielded item now: farming:hoe_wood 1 ")) << tilled;

    // Used on nothing, food is eaten.
    admin().set_hp(10);
    run(":give farming:bread 2");
    run(":wield farming:bread");
    EXPECT_EQ(run(":use"), "Ate farming:bread: health 15 (was 10).\nWielded item now: farming:bread\n");
    EXPECT_EQ(run(":use 1 8 1"), "Ate farming:bread: health 20 (was 15).\nWielded item now: nothing\n");

    // :dig lists what it gave; :craft names what is missing with its count.
    run(":give farming:wheat");
    EXPECT_EQ(run(":craft farming:flour"), "Cannot craft farming:flour: needs 4 farming:wheat, has 1.\n");
    // The wheat took the slot that the eaten bread had freed and is in hand, so the cobble goes to
    // another slot and no line about the wielded item follows.
    EXPECT_EQ(run(":dig 3 8 3"), "Dug base:stone at (3,8,3); got base:cobble.\n");
}

TEST_F(ConsoleTest, CookTakesOneItem) {
    run(":give base:cobble 2");
    EXPECT_EQ(run(":cook base:cobble"), "Cooked base:cobble into base:stone (3 s).\n");
    EXPECT_EQ(count(base::COBBLE), 1);
    EXPECT_EQ(count(base::STONE), 1);
    // The dirt is neither cookable nor in the inventory, and the reply names the first: the recipe
    // is looked up before the items are. Iron lumps can be cooked, so there the missing item is
    // reported.
    EXPECT_EQ(run(":cook base:dirt"), "base:dirt cannot be cooked.\n");
    EXPECT_EQ(run(":cook base:iron_lump"), "You have no base:iron_lump.\n");
}

TEST_F(ConsoleTest, ObjectsAreListedAndActedOnByTheirIds) {
    platform::ObjectRef dummy = platform::add_entity({2, 9, 0}, testing::DUMMY);
    ASSERT_TRUE(dummy.valid());
    // The serial number is the id that :objects prints and that the other commands accept.
    std::string id = std::to_string(dummy.serial());

    std::string list = run(":objects 5");
    EXPECT_TRUE(contains(list, "2 objects within 5 nodes\n")) << list;
    EXPECT_TRUE(contains(list, "  " + std::to_string(admin().serial()) + " player:admin (0,9,0) hp 20\n")) << list;
    EXPECT_TRUE(contains(list, "  " + id + " testpkg:dummy (2,9,0) hp 10\n")) << list;
    // The dummy is 2 nodes from the admin, inside a radius of 5 but outside a radius of 1, while
    // the admin itself is listed in both cases.
    EXPECT_EQ(run(":objects 1"), "1 objects within 1 nodes\n  " + std::to_string(admin().serial()) +
                                     " player:admin (0,9,0) hp 20\n");

    run(":rightclick " + id);
    EXPECT_EQ(record().right_clicked, "admin");

    // The hand does 1 damage, which takes the dummy from 10 to 9.
    EXPECT_EQ(run(":punch " + id), "Punched " + id + " (testpkg:dummy): damage 1, hp 9\n");
    EXPECT_EQ(record().punch_damage, 1);

    run(":give testpkg:wand");
    // One number means an object id and three mean a node position; the wand's record tells the
    // two apart.
    run(":use " + id);
    EXPECT_EQ(record().used_on, "object " + id);
    run(":use 1 8 1");
    EXPECT_EQ(record().used_on, "node (1,8,1)");

    EXPECT_EQ(run(":punch 9999"), "No object 9999.\n");
    EXPECT_EQ(run(":rightclick 9999"), "No object 9999.\n");
}

TEST_F(ConsoleTest, PunchingADroppedItemPicksItUp) {
    platform::ObjectRef item = platform::add_item({1, 9, 1}, platform::ItemStack("base:dirt 3"));
    std::string id = std::to_string(item.serial());
    // The item goes into the empty hand and its object disappears, so the reply reports the
    // removal as well as the new wielded item, and the old reference is no longer valid.
    std::string reply = run(":punch " + id);
    EXPECT_TRUE(contains(reply, "Punched " + id + " (__builtin:item): damage ")) << reply;
    EXPECT_TRUE(contains(reply, ", removed\nWielded item now: base:dirt 3\n")) << reply;
    EXPECT_FALSE(item.valid());
    EXPECT_EQ(count(base::DIRT), 3);
}

TEST_F(ConsoleTest, HandlerFailuresAreReportedNotFatal) {
    run(":give testpkg:broken_wand");
    // The wand's handler fails with a message, which the console turns into a reply, so the
    // session goes on. The trailing blank in the next line makes no difference.
    EXPECT_EQ(run(":use 0 8 0"), "Error: the wand broke\n");
    EXPECT_EQ(run(":use 0 8 0 "), "Error: the wand broke\n");
    EXPECT_TRUE(world_.capture().has_log("error in console :use: the wand broke"));
    // The second slot is empty, so the same command now falls to the bare hand.
    run(":wield 2");
    EXPECT_EQ(run(":use 0 8 0"), "The hand has no use.\n");
}

TEST_F(ConsoleTest, FormsShowSubmitAndClose) {
    EXPECT_EQ(run(":form"), "No form is shown.\n");
    platform::set_node(V3i{1, 9, 0}, platform::Node{base::CHEST});
    EXPECT_TRUE(contains(run(":rightclick 1 9 0"), "Form base:chest is shown (see :form)")) << out_.str();
    EXPECT_TRUE(contains(run(":form"), "Form base:chest:\nsize["));

    platform::Form f;
    f.w = 4;
    f.h = 2;
    f.add(platform::form::Field{.name = "name", .label = "Name", .text = "Ann"});
    f.add(platform::form::Button{.name = "go", .label = "Go"});
    // This form takes the place of the chest's form, so the commands below act on it alone.
    platform::show_form("admin", testing::FORM, f);
    EXPECT_EQ(run(":form"), std::string("Form testpkg:form:\n") + f.render());

    // Pressing a button sends it with the text fields, as a client does.
    EXPECT_EQ(run(":submit testpkg:form go"), "Submitted testpkg:form.\n");
    // Pressing a button sends its label as the value, together with the current text of the
    // fields.
    EXPECT_EQ(*record().fields, (platform::Fields{{"go", "Go"}, {"name", "Ann"}}));
    run(":submit testpkg:form name=\"Bob Brown\"");
    // With a field=value pair and no button, just the given field is sent. The quotes keep the
    // blank inside the value.
    EXPECT_EQ(*record().fields, (platform::Fields{{"name", "Bob Brown"}}));
    EXPECT_EQ(run(":submit testpkg:form nothere"), "Form testpkg:form has no element nothere.\n");
    // A pair can be sent to a form that is not shown and gets as far as the handlers, while a bare
    // element name needs a shown form to be looked up in.
    EXPECT_EQ(run(":submit other:form a=1"), "No handler took form other:form.\n");
    EXPECT_EQ(run(":submit other:form go"), "Form other:form is not shown: give field=value pairs.\n");

    EXPECT_EQ(run(":close"), "Closed testpkg:form.\n");
    // Closing also reaches the handler: it gets the untouched field text along with quit set to
    // true.
    EXPECT_EQ(*record().fields, (platform::Fields{{"name", "Ann"}, {"quit", "true"}}));
    EXPECT_EQ(run(":form"), "No form is shown.\n");
    EXPECT_EQ(run(":close"), "No form is shown.\n");
}

TEST_F(ConsoleTest, TimeAndStep) {
    EXPECT_EQ(run(":time 0.5"), "Time of day 0.5 (12:00), game time 0 s\n");
    EXPECT_DOUBLE_EQ(platform::get_timeofday(), 0.5);
    EXPECT_TRUE(contains(run(":step 2"), "Game time 2"));
    // The game advances in ticks, so it may end slightly past 2 seconds; the tiny allowance below
    // 2 is for rounding in the sum.
    EXPECT_GE(platform::get_gametime(), 2 - 1e-9);
    EXPECT_LT(platform::get_gametime(), 2.1);
    // 72 times faster: two game seconds are 144 seconds of the day.
    EXPECT_NEAR(platform::get_timeofday(), 0.5 + platform::get_gametime() * 72 / 86400, 1e-9);
    // The 144 seconds are 2 minutes and 24 seconds after noon, shown as 12:02.
    EXPECT_TRUE(contains(run(":time"), "(12:02)"));
}

TEST_F(ConsoleTest, ChatAndChatCommands) {
    run("hello there");
    run("/status");
    run("/nosuchcommand");
    auto& chat = world_.capture().chat;
    // Three lines give three messages. Plain text goes to everyone, which the empty receiver
    // marks, while command replies go to the admin.
    ASSERT_EQ(chat.size(), 3u);
    EXPECT_EQ(chat[0].to, "");
    EXPECT_EQ(chat[0].text, "<admin> hello there");
    EXPECT_EQ(chat[1].to, "admin");
    EXPECT_TRUE(contains(chat[1].text, "# Server: game time 0 s")) << chat[1].text;
    EXPECT_EQ(chat[2].text, "Invalid command: /nosuchcommand");
}

TEST_F(ConsoleTest, LinesThatDoNotParseGiveTheUsage) {
    // Besides missing and surplus words, the lines try values at or past a limit: slot and count
    // 0, a pitch of 100, a time of day of 1.5, a step of 0, and coordinates that are not a number
    // or far too large.
    const std::vector<std::pair<std::string, std::string>> cases{
        {":goto 1 2", ":goto x y z"},
        {":goto a b c", ":goto x y z"},
        {":goto 1e308 0 0", ":goto x y z"},
        {":goto 1 2 3 4", ":goto x y z"},
        {":look", ":look yaw [pitch]"},
        {":look 10 100", ":look yaw [pitch]"},
        {":control fly", ":control [key,...]"},
        {":wield", ":wield item|slot"},
        {":wield 0", ":wield item|slot"},
        {":give", ":give item [n]"},
        {":give base:dirt 0", ":give item [n]"},
        {":give base:dirt x", ":give item [n]"},
        {":give base:dirt 1.5", ":give item [n]"},
        {":inv x", ":inv [detached:NAME]"},
        {":inv crate", ":inv [detached:NAME]"},
        {":move main:1", ":move from to [n]"},
        {":move main detached:crate:box:1", ":move from to [n]"},
        {":move main:0 main:2", ":move from to [n]"},
        {":move detached:crate:1 main:1", ":move from to [n]"},
        {":move main:1 main:2 0", ":move from to [n]"},
        {":objects -1", ":objects [r]"},
        {":objects far", ":objects [r]"},
        {":node 1 2", ":node x y z"},
        {":node nan 0 0", ":node x y z"},
        {":use 1 2", ":use [x y z | id]"},
        {":use -3", ":use [x y z | id]"},
        {":place 0 8 0 sideways", ":place x y z [face]"},
        {":place", ":place x y z [face]"},
        {":dig 0 8", ":dig x y z"},
        {":punch", ":punch id | x y z"},
        {":punch 1 2", ":punch id | x y z"},
        {":punch abc", ":punch id | x y z"},
        {":rightclick 1 2", ":rightclick id | x y z"},
        {":craft", ":craft output [n]"},
        {":craft base:wood 0", ":craft output [n]"},
        {":cook", ":cook item"},
        {":form now", ":form"},
        {":submit", ":submit form [field=value|element ...]"},
        {":submit f =1", ":submit form [field=value|element ...]"},
        {":submit f \"unclosed", ":submit form [field=value|element ...]"},
        {":close x", ":close"},
        {":time 1.5", ":time [t]"},
        {":time -0.1", ":time [t]"},
        {":time noon", ":time [t]"},
        {":step", ":step seconds"},
        {":step -1", ":step seconds"},
        {":step 0", ":step seconds"},
        {":save now", ":save"},
        {":sounds all", ":sounds"},
        {":quit now", ":quit"},
    };
    // The whole reply is compared, so for these lines nothing may stand ahead of the usage.
    for (auto& [line, usage] : cases) EXPECT_EQ(run(line), "Usage: " + usage + "\n") << line;
    EXPECT_EQ(run(":bogus 1"), "Unknown console command :bogus (:help lists them)\n");
    EXPECT_EQ(run(":"), "Unknown console command : (:help lists them)\n");
    EXPECT_EQ(platform::get_gametime(), 0) << "no bad line changed the game";
    // None of the malformed :give lines left an item behind.
    EXPECT_TRUE(admin().inventory()->is_empty("main"));
}

TEST_F(ConsoleTest, RawBytesAreEscapedAndItemNamesBounded) {
    // Chat and the console's own replies show control characters escaped.
    run("hi \x1b[2J\x1b]0;owned\x07\rthere");
    // Escape, bell and carriage return come out as visible text, so a message cannot steer the
    // terminal it is printed on.
    EXPECT_EQ(world_.capture().console.back(), "<admin> hi \\x1b[2J\\x1b]0;owned\\x07\\rthere");
    EXPECT_EQ(run(":bogus\x1b[31m"), "Unknown console command :bogus\\x1b[31m (:help lists them)\n");
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter b would otherwise become part of it.
    EXPECT_TRUE(contains(run(":wield a\x1b" "b"), "You have no a\\x1bb (:give it first).\n")) << out_.str();

    const std::string refusal = "An item name is 1 to 256 printable characters without blanks.\n";
    // The length of 10 is given because a plain literal would end at the zero byte. The last name
    // has 257 characters, one over the limit, and the failure message prints sizes since the names
    // themselves are long or unprintable.
    for (const std::string& name : {std::string("base:di\0rt", 10), std::string("a\x01" "b"), std::string(70000, 'x'),
                                    std::string("caf\xc3\xa9"), std::string(257, 'y')})
        EXPECT_EQ(run(":give \"" + name + "\""), refusal) << name.size();
    EXPECT_TRUE(admin().inventory()->is_empty("main"));
    // Exactly 256 characters pass the length check, so the name reaches the lookup and fails there
    // instead.
    EXPECT_EQ(run(":give " + std::string(256, 'z')),
              "No item is registered as " + std::string(256, 'z') + "; nothing given (:items lists the names).\n");
}

TEST_F(ConsoleTest, SoundsListWhatTheAdminHeardSinceTheLastLook) {
    EXPECT_EQ(run(":sounds"), "No sounds heard since the last look.\n");
    run(":give doors:door_wood");
    run(":wield doors:door_wood");
    run(":place 3 8 0");
    EXPECT_TRUE(contains(run(":rightclick 3 9 0"), "Right-clicked doors:door_wood_b")) << out_.str();
    // A door far away is not heard.
    run(":goto 100 9 0");
    run(":give doors:door_wood");
    run(":wield doors:door_wood");
    run(":place 150 8 0");
    run(":rightclick 150 9 0");
    // The first door is 3 nodes from the admin and its sound carries 10. The second is opened 50
    // nodes away and leaves no entry. Listing the sounds also clears them, as the next line shows.
    EXPECT_EQ(run(":sounds"), "1 sound heard\n  0 s doors_door_open at (3,9,0) gain 0.3 within 10\n");
    EXPECT_EQ(run(":sounds"), "No sounds heard since the last look.\n");
}

TEST_F(ConsoleTest, HelpListsEveryCommand) {
    std::string help = run(":help");
    // The line break and two blanks ahead of the name make sure that the command has an entry of
    // its own and is not just mentioned in another one.
    for (const char* c : {":goto", ":where", ":look", ":control", ":wield", ":give", ":items", ":inv", ":objects",
                          ":node", ":sounds", ":use", ":place", ":dig", ":punch", ":rightclick", ":craft", ":cook",
                          ":form", ":submit", ":close", ":time", ":step", ":save", ":quit", ":join", ":as", ":leave"})
        EXPECT_TRUE(contains(help, std::string("\n  ") + c)) << c;
}

TEST_F(ConsoleTest, RunStopsAtQuitOrAtTheEndOfInput) {
    std::istringstream session(":give base:dirt\n\n   \n:quit\n:give base:dirt\n");
    // Empty and blank lines are passed over, and the line after :quit is not carried out, so one
    // dirt is given.
    EXPECT_EQ(console_.run(session), Console::Result::quit);
    EXPECT_EQ(count(base::DIRT), 1);

    std::istringstream to_the_end(":give base:dirt\n:give base:dirt");
    // The last line has no line break and still counts: two more dirt make 3. Running out of input
    // returns ok, which sets it apart from :quit.
    EXPECT_EQ(console_.run(to_the_end), Console::Result::ok);
    EXPECT_EQ(count(base::DIRT), 3);
}

TEST_F(ConsoleTest, ShutdownStopsTheRun) {
    std::istringstream session("/shutdown\n:give base:dirt\n");
    // The chat command merely asks the server to stop. The run notices the request before the next
    // line and returns quit, so the dirt is not given.
    EXPECT_EQ(console_.run(session), Console::Result::quit);
    EXPECT_TRUE(world_.server().shutdown_requested());
    EXPECT_EQ(count(base::DIRT), 0);
}

TEST_F(ConsoleTest, MoveTakesItemsBetweenListsAsThePlayerDoesWithTheCallbacksAsking) {
    std::vector<std::string> asked;
    platform::DetachedInventoryCallbacks cb;
    cb.allow_put = [&](std::string_view list, int, const platform::ItemStack& s, platform::ObjectRef p) {
        asked.push_back("put " + std::string(list) + " " + s.to_string() + " by " + p.player_name());
        // The callback returns how many items may go in: at most 5 for the box and none for the
        // lid.
        return list == "box" ? 5 : 0;
    };
    platform::Inventory* inv = platform::create_detached_inventory("crate", cb);
    inv->set_size("box", 2);
    inv->set_size("lid", 1);
    run(":give base:dirt 8");
    EXPECT_EQ(run(":inv detached:crate"), "The inventory is empty.\n");
    // The callback is asked about all 8 pieces and allows 5, so 3 stay in the hand.
    EXPECT_EQ(run(":move main:1 detached:crate:box:2"),
              "Moved 5 from main:1 to detached:crate:box:2.\nWielded item now: base:dirt 3\n");
    EXPECT_EQ(run(":move main:1 detached:crate:lid:1 2"), "Nothing was moved.\n");
    // The lid was asked about 2 pieces, the number given on the line and not the whole stack of 3.
    // Its answer of 0 means that nothing moves.
    EXPECT_EQ(asked, (std::vector<std::string>{"put box base:dirt 8 by admin", "put lid base:dirt 2 by admin"}));
    EXPECT_EQ(run(":inv detached:crate"), "box 2: base:dirt 5\n");
    EXPECT_EQ(count(base::DIRT), 3);
    EXPECT_EQ(run(":move detached:crate:box:2 main:4 1"), "Moved 1 from detached:crate:box:2 to main:4.\n");
    // Moves within the player's own inventory need no callback, and without a number the whole
    // stack goes.
    EXPECT_EQ(run(":move main:4 main:5"), "Moved 1 from main:4 to main:5.\n");
    EXPECT_EQ(run(":inv detached:nowhere"), "There is no inventory detached:nowhere.\n");
}

TEST_F(ConsoleTest, StepLetsTheWallClockPassWithTheGame) {
    int64_t before = platform::get_wall_seconds();
    run(":step 40");
    // The console moves the wall clock forward with the game, so 40 game seconds pass there
    // without the test waiting for them.
    EXPECT_GE(platform::get_wall_seconds() - before, 40);
    // Outside the console the server's steps leave the wall clock to the system.
    world_.server().run_for(30);
    // Had run_for moved the wall clock too, the total would be at least 70. The bound of 60 leaves
    // up to 20 seconds for the time the test really takes.
    EXPECT_LT(platform::get_wall_seconds() - before, 60);
}

}  // namespace
}  // namespace faunex_server
