/*
 * Checks the list of lost mobs that lets owners take them back. Removing an owned, player-placed
 * mob for an abnormal reason adds an entry, which is also kept in the world setting
 * faunex_preserve_mobs. mob_preserve::get_form shows a player's entries ten to a page, and
 * submitting the form turns pages or hands out the mob as an item. A button name such as
 * "take_2__3_0" holds the row among the viewer's own entries, the size of the whole list and the
 * page, and a size that no longer matches is refused.
 */
#include <gtest/gtest.h>

#include "faunex/mob_preserve.hpp"
#include "faunex/utils/settings.hpp"
#include "mob_fixture.hpp"
#include "platform/serialize.hpp"
#include "platform/text.hpp"

using namespace faunex_test;

namespace {

// Loses an owned, player-placed mob for the reason.
void lose(const std::string& owner, const std::string& reason = "self destruct", bool placed = true) {
    // The counter runs on through the whole test program and walks a 15 by 15 grid, so 225 losses
    // in a row use different places. With n = 17, x is -7 + 2 = -5 and z is -7 + 1 = -6.
    static int n = 0;
    mob_entity* m = add_mob({double(-7 + (n % 15)), 0, double(-7 + (n / 15) % 15)});
    ++n;
    // A failure here leaves only this helper; the calling test goes on, with one entry fewer than
    // it expects.
    ASSERT_NE(m, nullptr);
    m->dynamic_data->spawning->player_spawned = placed;
    if (!owner.empty()) m->dynamic_data->spawning->spawner = owner;
    run_callback("lose", [&] { spawning::remove(*m, reason); });
}

// Takes buttons only, in form order, and only names that begin with the prefix; the order lets
// tests compare rows.
std::vector<std::string> element_names(const Form& f, std::string_view prefix) {
    std::vector<std::string> out;
    for (const FormElement& e : f.elements)
        if (auto* b = std::get_if<form::Button>(&e); b && b->name.rfind(prefix, 0) == 0) out.push_back(b->name);
    return out;
}

std::vector<std::string> labels(const Form& f) {
    std::vector<std::string> out;
    for (const FormElement& e : f.elements)
        if (auto* l = std::get_if<form::Label>(&e)) out.push_back(l->text);
    return out;
}

// Gives null both when there is no such element and when it is not a button. The pointer leads
// into the form, so it must not be used after the form is gone.
const form::Button* button(const Form& f, std::string_view name) {
    const FormElement* e = f.find(name);
    return e ? std::get_if<form::Button>(e) : nullptr;
}

}  // namespace

// Seven mobs are lost but only the first is noted: four went for an ordinary reason, and the last
// two fail on owner and on placement although their reason would count.
TEST(Preservation, NotesOnlyAbnormalLossesOfOwnedPlayerPlacedMobs) {
    TestWorld w(mob_spec());
    meadow(w);
    lose("ann", "population density check");
    lose("ann", "killed");
    lose("ann", "cought");
    lose("ann", "died by sun");
    lose("ann", "replaced");
    lose("", "self destruct");            // bred in a barn: no owner
    lose("ann", "self destruct", false);  // not player-placed
    const auto& l = mob_preserve::current_preserve_list();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].modname, "testmobs");
    EXPECT_EQ(l[0].name, "critter");
    EXPECT_EQ(l[0].owner, "ann");
    EXPECT_EQ(l[0].reason, "population density check");
    // The list is kept in the world setting.
    auto stored = deserialize(*faunex_get_world_setting("faunex_preserve_mobs").get_string());
    ASSERT_TRUE(stored && stored->is_table());
    EXPECT_EQ((*stored)[1]["reason"], Value("population density check"));
}

TEST(Preservation, TheFormPagesTenEntriesAtATime) {
    TestWorld w(mob_spec());
    meadow(w);
    for (int i = 0; i < 12; ++i) lose("ann");
    w.player("ann", Vec3{0, 0, 0});
    // The command answers with a form and no chat text.
    EXPECT_EQ(run_chat_line("ann", "/faunex_restore_mobs"), "");
    auto shown = last_form("ann");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name, "mob_preserve:main");
    // A copy, because later submissions show new forms while this one is still needed to press its
    // buttons.
    Form page0 = shown->form;
    EXPECT_EQ(page0.w, 13);
    EXPECT_EQ(page0.h, 10);
    auto takes = element_names(page0, "take_");
    ASSERT_EQ(takes.size(), 10u);
    EXPECT_EQ(takes.front(), "take_1__12_0");
    EXPECT_EQ(takes.back(), "take_10__12_0");
    EXPECT_EQ(button(page0, "take_1__12_0")->y, 1.75);
    // Rows are 0.75 apart, so the tenth lies at 1.75 + 6.75 = 8.5.
    EXPECT_EQ(button(page0, "take_10__12_0")->y, 1.75 + 9 * 0.75);
    EXPECT_EQ(button(page0, "page_-1"), nullptr);
    ASSERT_NE(button(page0, "page_1"), nullptr);
    EXPECT_EQ(button(page0, "main")->label, " Exit");
    EXPECT_EQ(labels(page0).at(labels(page0).size() - 2), "Stashed mobs:");
    EXPECT_EQ(labels(page0).back(), "Page 0");

    submit_form("ann", "mob_preserve:main", press(page0, "page_1"));
    Form page1 = last_form("ann")->form;
    takes = element_names(page1, "take_");
    // Row numbers run on across pages, while the heights start again at 1.75.
    EXPECT_EQ(takes, (std::vector<std::string>{"take_11__12_1", "take_12__12_1"}));
    EXPECT_EQ(button(page1, "take_11__12_1")->y, 1.75);
    EXPECT_NE(button(page1, "page_0"), nullptr);
    // The division keeps its fraction: 1 is less than 1.2, so a third page is offered although
    // twelve entries fill only two. On page 2 the test fails, and there is no page_3.
    EXPECT_NE(button(page1, "page_2"), nullptr);  // 1 < 12 / 10
    submit_form("ann", "mob_preserve:main", press(page1, "page_2"));
    EXPECT_TRUE(element_names(last_form("ann")->form, "take_").empty());
    EXPECT_EQ(button(last_form("ann")->form, "page_3"), nullptr);
    // Pages that are no whole number of 0 or more are ignored.
    for (const char* bad : {"page_-1", "page_x", "page_1.5"}) {
        submit_form("ann", "mob_preserve:main", Fields{{bad, "x"}});
        EXPECT_EQ(labels(last_form("ann")->form).back(), "Page 2") << bad;
    }
    // The field would be valid, but the form name belongs to someone else, so the callback
    // declines it.
    EXPECT_FALSE(mob_preserve::button_callback(get_player_by_name("ann"), "other:form", Fields{{"page_0", "x"}}));
}

TEST(Preservation, FiveEntriesStillOfferAnEmptySecondPage) {
    TestWorld w(mob_spec());
    meadow(w);
    for (int i = 0; i < 5; ++i) lose("ann");
    Form f = mob_preserve::get_form("ann", 0);
    // The same rule with five entries: 0 is less than 0.5.
    EXPECT_NE(button(f, "page_1"), nullptr);
    EXPECT_EQ(element_names(f, "page_"), (std::vector<std::string>{"page_1"}));
}

TEST(Preservation, AnAdminSeesEveryOwner) {
    TestWorld w(mob_spec());
    meadow(w);
    // Even numbers go to "ann{x}" and odd ones to bob, four and three entries. The braces are
    // there to test the escaping.
    for (int i = 0; i < 7; ++i) lose(i % 2 ? "bob" : "ann{x}");
    w.player("admin", Vec3{0, 0, 0});
    Form f = mob_preserve::get_form("admin", 0);
    EXPECT_EQ(element_names(f, "take_").size(), 7u);
    auto l = labels(f);
    EXPECT_EQ(l.at(l.size() - 2), "Stashed mobs total: 7");
    // Each row has three labels, owner, reason and type, so l[3] is the owner of the second row.
    // The text is brought to its width before it is escaped, so that escape characters do not
    // count towards the 12.
    EXPECT_EQ(l[0], form_escape(fixed_width("ann{x}", 12)));  // owner texts are escaped
    EXPECT_EQ(l[3], form_escape(fixed_width("bob", 12)));
    EXPECT_EQ(l[1], form_escape(fixed_width("self destruct", 24)));
    EXPECT_EQ(l[2], "testmobs:critter");
    // bob has not joined this world; the form is built from the name alone.
    EXPECT_EQ(element_names(mob_preserve::get_form("bob", 0), "take_").size(), 3u);
}

TEST(Preservation, TheOwnerTakesTheMobBackAndNobodyElseCan) {
    // Two mob types are registered so that the item handed out shows which entry was taken.
    TestWorld w(mob_spec({test_mob(), test_mob("other")}));
    meadow(w);
    lose("ann");  // entry 1: critter
    lose("bob");
    {
        // Written out because lose() adds mobs without naming a type, and this one has to be
        // "other".
        mob_entity* m = add_mob({6, 0, 6}, "testmobs:other");
        ASSERT_NE(m, nullptr);
        m->dynamic_data->spawning->player_spawned = true;
        m->dynamic_data->spawning->spawner = "ann";
        run_callback("lose", [&] { spawning::remove(*m, "self destruct"); });
    }
    ObjectRef ann = w.player("ann", Vec3{0, 0, 0});
    ObjectRef bob = w.player("bob", Vec3{1, 0, 0});
    ObjectRef eve = w.player("eve", Vec3{2, 0, 0});
    ASSERT_EQ(mob_preserve::current_preserve_list().size(), 3u);

    // ann's second row is the third entry of the list.
    Form f = mob_preserve::get_form("ann", 0);
    // The 3 counts the whole list, bob's entry included, although ann sees only two rows.
    ASSERT_EQ(element_names(f, "take_"), (std::vector<std::string>{"take_1__3_0", "take_2__3_0"}));
    // eve sees nothing of hers and a forged field takes nothing.
    submit_form("eve", "mob_preserve:main", press(f, "take_2__3_0"));
    EXPECT_TRUE(eve.inventory()->is_empty("main"));
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 3u);
    // bob's number 1 is his own entry, not ann's.
    submit_form("bob", "mob_preserve:main", Fields{{"take_2__3_0", "take"}});
    // bob has a single entry, so row 2 does not exist for him even though the list size is right.
    EXPECT_TRUE(bob.inventory()->is_empty("main"));

    submit_form("ann", "mob_preserve:main", press(f, "take_2__3_0"));
    EXPECT_TRUE(ann.inventory()->contains_item("main", ItemStack("testmobs:other")));
    ASSERT_EQ(mob_preserve::current_preserve_list().size(), 2u);
    // Entry 3 has gone and the two before it keep their places, so bob's is still at index 1.
    EXPECT_EQ(mob_preserve::current_preserve_list()[1].owner, "bob");
    EXPECT_EQ(element_names(last_form("ann")->form, "take_"), (std::vector<std::string>{"take_1__2_0"}));
    // The same button again: the list has changed, nothing is taken, the page is shown again.
    int shown_before = int(w.capture().forms.size());
    submit_form("ann", "mob_preserve:main", press(f, "take_1__3_0"));
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 2u);
    EXPECT_EQ(int(w.capture().forms.size()), shown_before + 1);
    // Entry number 0 takes nothing.
    submit_form("ann", "mob_preserve:main", Fields{{"take_0__2_0", "take"}});
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 2u);
    // A full main inventory keeps the entry.
    Inventory* inv = ann.inventory();
    // Full stacks of another item in every slot leave no room for the mob.
    for (size_t i = 0; i < inv->size("main"); ++i) inv->set_stack("main", i, ItemStack("base:stone 99"));
    submit_form("ann", "mob_preserve:main", Fields{{"take_1__2_0", "take"}});
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 2u);
    inv->set_stack("main", 0, ItemStack());
    // The failed attempt left the list at two entries, so the very same button name is still
    // valid.
    submit_form("ann", "mob_preserve:main", Fields{{"take_1__2_0", "take"}});
    EXPECT_EQ(mob_preserve::current_preserve_list().size(), 1u);
    EXPECT_EQ(inv->get_stack("main", 0), ItemStack("testmobs:critter"));
}

TEST(Preservation, TheListSurvivesARestartAndUnknownTypesStay) {
    // Declared before both worlds so that the directory outlives them; the inner block closes the
    // first world before the second opens the same directory.
    TempDir dir;
    WorldSpec spec = mob_spec();
    spec.world_dir = dir.path();
    {
        TestWorld w(spec);
        meadow(w);
        lose("ann");
        // A malformed entry and one of a type that is gone.
        std::string stored = *faunex_get_world_setting("faunex_preserve_mobs").get_string();
        auto v = deserialize(stored);
        ASSERT_TRUE(v);
        // Works on a copy of the stored table, so the two additions only count once the setting is
        // written again.
        Table t = *v->get_table();
        t.push(Value(Table{{"modname", "gone"}, {"name", "beast"}, {"owner", "ann"}, {"reason", "unknown"}}));
        t.push(Value(Table{{"modname", 3}, {"name", "x"}}));
        faunex_set_world_setting("faunex_preserve_mobs", serialize(Value(t)));
    }
    spec = mob_spec();
    spec.world_dir = dir.path();
    TestWorld w(spec);
    const auto& l = mob_preserve::current_preserve_list();
    // Of three stored entries, the one with a number as its modname is dropped on reading, while
    // the one whose type is not registered is kept.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].modname, "gone");
    ObjectRef ann = w.player("ann", Vec3{0, 0, 0});
    // Both the row and the list size are right, so it is the missing type alone that stops the
    // take.
    submit_form("ann", "mob_preserve:main", Fields{{"take_2__2_0", "take"}});
    EXPECT_EQ(l.size(), 2u);  // nothing to give for a type that is not registered
    EXPECT_TRUE(ann.inventory()->is_empty("main"));
}
