// The catalogue: counts and reward labels as tables, then the screen through
// the driver: opening the levels, the alerts, completing a group on the way
// back from a solved challenge, reopening at the same group, the upgrade
// category's form and the back key.
#include "ChallengesFixture.h"

#include "challenges/SbcCatalogue.h"
#include "challenges/SbcSubmit.h"
#include "challenges/sbcSelectScript.h"
#include "platform/core/Log.h"
#include "platform/services/Texts.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace challenges;
using test::textRow;

// Both name lookups are stubs that echo the id they receive, so each expected label shows which
// part of the reward string reached which lookup. For "pa#3:1" the pack stub gets "3" and the 1
// becomes "1x", while a player's whole key "57:rw" goes through uncut.
TEST(SbcCatalogueRules, RewardLabels) {
    auto pack = [](const std::string& id) { return "Pack " + id; };
    auto player = [](const std::string& key) { return "Name of " + key; };
    // The title is passed as "Rewards" and expected in upper case inside the colour tag. An empty
    // reward string gives an empty label, without even this head.
    const std::string head = "<color=#FFDB57>REWARDS</color>: ";
    struct Case {
        std::string rewards, label;
        bool logged;
    } cases[] = {
        {"", "", false},
        {"pa#3:1/pa#21:1/co#15000", head + "1x Pack 3, 1x Pack 21, 15,000 <sprite=0>", false},
        {"co#7500", head + "7,500 <sprite=0>", false},
        {"co#5", head + "05 <sprite=0>", false},
        {"pl#57:rw", head + "1x Name of 57:rw", false},
        {"xx#1/co#7500", head + ", 7,500 <sprite=0>", true}, // the rest is still built
        {"co#many", head, true},
    };
    for (const Case& c : cases) {
        // The last two cases both expect the message, so without clearing here the final one could
        // pass on the line left by the case before it.
        log::clearJournal();
        EXPECT_EQ(rewardLabel(c.rewards, "Rewards", pack, player), c.label) << c.rewards;
        EXPECT_EQ(log::journalContains("Reward Format is wrong!"), c.logged) << c.rewards;
    }
}

// A category counts the challenges of its groups, as each group counts its
// own, so the two levels never disagree (a category of four groups with one
// challenge solved reads 1/N, not 0/4 while its group reads 1/4).
TEST(SbcCatalogueRules, CategoriesAndGroupsCountTheSameChallenges) {
    const data::RecordList groups{textRow({"1", "", "", "", "1", "", ""}), textRow({"2", "", "", "", "1", "", ""}),
                                  textRow({"4", "", "", "", "1", "", ""}), textRow({"21", "", "", "", "3", "", ""})};
    const data::RecordList selections{textRow({"10", "", "", "", "", "1", ""}), textRow({"11", "", "", "", "", "1", ""}),
                                      textRow({"12", "", "", "", "", "2", ""}), textRow({"60", "", "", "", "", "21", ""})};
    struct Case {
        std::vector<std::string> recorded; // id and group of each savedSBC row
        std::string category1, group1, group2;
        bool group1Complete;
    } cases[] = {
        {{}, "0/3 solved", "0/2 solved", "0/1 solved", false},
        {{"10:1"}, "1/3 solved", "1/2 solved", "0/1 solved", false},
        {{"10:1", "11:1"}, "2/3 solved", "2/2 solved", "0/1 solved", true},
        // The group's own record once its reward was granted adds nothing.
        {{"10:1", "11:1", "1:"}, "2/3 solved", "2/2 solved", "0/1 solved", true},
        // A recorded challenge the catalogue no longer has counts for nothing.
        {{"10:1", "99:1"}, "1/3 solved", "1/2 solved", "0/1 solved", false},
    };
    for (const Case& c : cases) {
        data::RecordMap saved;
        for (const std::string& r : c.recorded) {
            const auto colon = r.find(':');
            const std::string id = r.substr(0, colon), group = r.substr(colon + 1);
            saved.insert(id, textRow({id.c_str(), "", group.c_str()}));
        }
        const std::string at = c.recorded.empty() ? "nothing" : c.recorded.back();
        EXPECT_EQ(countText(categoryCount(groups, selections, saved, "1"), false, "solved", "available"), c.category1) << at;
        EXPECT_EQ(countText(groupCount(selections, saved, "1"), false, "solved", "available"), c.group1) << at;
        EXPECT_EQ(countText(groupCount(selections, saved, "2"), false, "solved", "available"), c.group2) << at;
        EXPECT_EQ(groupCount(selections, saved, "1").complete(), c.group1Complete) << at;
        // A group without challenges is never complete; a category without
        // any reads 0/0 (and cannot be opened).
        EXPECT_FALSE(groupCount(selections, saved, "4").complete());
        EXPECT_EQ(countText(categoryCount(groups, selections, saved, "9"), false, "solved", "available"), "0/0 solved");
        EXPECT_EQ(countText(categoryCount(groups, selections, saved, "3"), true, "solved", "available"), "1 available");
    }
}

// Runs the real catalogue screen over a fresh fixture for each test. SetUp only adds rows in
// memory, so a test has to call s.write() before solve() or open(), and must make any further
// catalogue changes before that.
class Catalogue : public ::testing::Test {
protected:
    test::ChallengesFixture s{false};
    Driver& d() { return *s.driver; }
    std::string alert(const std::string& key) { return "Alert | " + Texts::global().get(key); }
    void open() {
        d().scene("SbcSelection");
        d().advance(0.6);
    }
    void SetUp() override {
        // Group 1 of category 1 holds challenges 2 and 3; group 21 (category 3) the repeatable 60.
        s.catalogue.sbc.push_back(textRow({"3", "t#75", "Seventy Five", "Rated 75", "", "1", "co#200"}));
        // This second group of category 1 is why that category counts out of two in the tests
        // below.
        s.catalogue.sbc.push_back(textRow({"5", "r#rare", "Empty group", "Nothing yet", "1", "", ""}));
        s.catalogue.sbcinfo.push_back(test::sbcInfo("3", {{4, "mi:75"}}));
    }
    // Submits a challenge directly with no cards, skipping the challenge screen and its
    // objectives. The row is read from info20.db, so the catalogue must already be written. A
    // failed ASSERT here ends only this helper, not the test that called it.
    void solve(const std::string& id) {
        data::dbAccess db(s.dir);
        db.OpenDB("info20.db");
        data::SbcRecord row = db.getChoosenSbcSelection(id);
        db.CloseDB();
        ASSERT_TRUE(submitChallenge(db, row, {}).ok);
    }
};

// Walks down category, group and challenge, checking the texts at each level. The chosen id
// travels to the next scene in the choosenSbc preference, which is checked last.
TEST_F(Catalogue, OpensTheLevelsAndAPickedChallenge) {
    s.write();
    open();
    EXPECT_EQ(d().text("Categories/Buttons/1/Count"), "0/2 solved");
    EXPECT_EQ(d().text("Categories/Buttons/3/Count"), "1 available");
    // No group belongs to category 2, so the tap raises an alert and the categories stay up.
    d().tap("Categories/Buttons/2");
    d().advance(0.5);
    EXPECT_EQ(d().alerts().back(), alert("noSbc"));
    EXPECT_TRUE(d().visible("Categories"));

    d().tap("Categories/Buttons/1");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("Categories"));
    EXPECT_EQ(d().text("Groups/List/Content/1/Count"), "0/2 solved");
    EXPECT_EQ(d().text("Groups/List/Content/5/Count"), "0/0 solved"); // never complete
    // Text read through the driver comes without its markup: the colour tags vanish and the sprite
    // tag leaves only the space before it, hence the trailing blank after 100.
    EXPECT_EQ(d().text("Groups/List/Content/1/Reward"), "REWARDS: 100 ");
    d().tap("Groups/List/Content/1");
    d().advance(0.5);
    EXPECT_EQ(d().text("Selections/List/Content/2/Title"), "Gold");
    EXPECT_EQ(d().text("Selections/List/Content/3/Picture/Frame/Text"), "75");
    EXPECT_EQ(d().text("Selections/List/Content/2/Reward"), "REWARDS: 500 , 1x " + Texts::global().get("pack3_Name"));
    d().tap("Selections/List/Content/3");
    d().advance(0.3);
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
    EXPECT_EQ(data::prefs::choosenSbc.get(), "3");
}

TEST_F(Catalogue, ReturningReopensTheGroupAndASolvedChallengeStaysShut) {
    s.write();
    solve("2");
    // Leaving a challenge stores its id here. The catalogue finds challenge 3 in group 1 and opens
    // that group's challenges at once.
    data::prefs::sbcOverride.set("3");
    open();
    // The id is used up on opening; if it stayed, every later visit would jump to this group
    // instead of starting at the categories.
    EXPECT_EQ(data::prefs::sbcOverride.get(), "");
    EXPECT_TRUE(d().visible("Selections"));
    EXPECT_TRUE(d().visible("Selections/List/Content/2/Solved"));
    EXPECT_FALSE(d().visible("Selections/List/Content/3/Solved"));
    d().tap("Selections/List/Content/2");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), alert("sbcSolvedError"));
    // Back through the levels, then home.
    d().back();
    // Each back key climbs one level, from challenges to groups to categories to the start scene,
    // and needs time to pass before the next level can be checked.
    d().advance(0.6);
    EXPECT_TRUE(d().visible("Groups"));
    EXPECT_EQ(d().text("Groups/List/Content/1/Count"), "1/2 solved");
    d().back();
    d().advance(0.6);
    EXPECT_TRUE(d().visible("Categories"));
    d().back();
    d().advance(0.3);
    EXPECT_EQ(d().engine().scenes().currentName(), "StartScene");
}

TEST_F(Catalogue, TheLastChallengeOfAGroupPaysTheGroupOnceWhenThePanelCloses) {
    s.write();
    solve("2");
    solve("3");
    data::prefs::sbcOverride.set("3");
    open();
    EXPECT_TRUE(d().visible("Groups")); // not the challenges of a finished group
    EXPECT_TRUE(d().visible("CanvasPanels/SbcDonePanel"));
    EXPECT_NE(d().text("CanvasPanels/SbcDonePanel/Body/Message").find("Basics"), std::string::npos);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM savedSBC WHERE id = '1'"), "0");
    const std::string before = s.one("SELECT balance FROM club");
    d().tap("CanvasPanels/SbcDonePanel/Body/Button");
    d().advance(0.6);
    EXPECT_EQ(s.one("SELECT Category FROM savedSBC WHERE id = '1'"), "1");
    EXPECT_EQ(std::stoll(s.one("SELECT balance FROM club")), std::stoll(before) + 100);
    d().tap("Groups/List/Content/1");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), alert("sbcSolvedError"));
    // Opened again, the group is done and pays nothing more.
    open();
    d().tap("Categories/Buttons/1");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("CanvasPanels/SbcDonePanel"));
    // Both challenges of the category are solved (its other group has none).
    EXPECT_EQ(d().text("Categories/Buttons/1/Count"), "2/2 solved");
}

// Solving challenge 60 leaves no saved row, so its group still counts as available, the challenge
// has no solved mark, and tapping it opens the challenge scene instead of an alert.
TEST_F(Catalogue, TheUpgradeCategoryCountsWhatIsAvailable) {
    s.write();
    solve("60"); // repeatable: never recorded
    open();
    d().tap("Categories/Buttons/3");
    d().advance(0.5);
    EXPECT_EQ(d().text("Groups/List/Content/21/Count"), "1 available");
    d().tap("Groups/List/Content/21");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("Selections/List/Content/60/Solved"));
    d().tap("Selections/List/Content/60");
    d().advance(0.3);
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
}

} // namespace
} // namespace tavrin
