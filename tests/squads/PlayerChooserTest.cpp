// The player chooser and the filter panel, played through the headless
// driver on a small club: the preset position, the exclusion by name, pages
// of twelve, the five filters and their rules, the once-only tap and the
// reset on closing.
#include "SquadsFixture.h"

#include "cards/cardLoader.h"
#include "platform/layout/Controller.h"
#include "platform/view/Controls.h"
#include "platform/view/Picture.h"
#include "squads/playerChooserScript.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrin {
namespace {

using test::SquadsFixture;

// Each test fills a small club through the fixture, calls write(), and then open(), which loads
// the chooser scene and shows the panel. Tests drive the chooser with taps on view paths, let
// scene time pass with advance(), and then read back the cards and filter pictures.
class ChooserTest : public ::testing::Test {
protected:
    SquadsFixture s;
    playerChooserScript* chooser = nullptr;
    // Handed to showPanel as the players already placed. A test that wants someone left out has to
    // insert them here before it calls open().
    data::PlayerMap squad;
    // Filled by the click callback with the key of each chosen card, in order of choice, so a tap
    // that should be ignored shows up as an extra entry.
    std::vector<std::string> chosen;

    // Write the cards before calling this, because the list is loaded as soon as the panel is
    // shown. The callback is attached once per scene and still works after reopen(), which uses
    // the same chooser again.
    void open(const std::string& position = "ALL") {
        s.sceneOf("ChooserTest", R"(<view path="Chooser" template="Prefabs/PlayerChooser"/>)");
        chooser = dynamic_cast<playerChooserScript*>(findController(s.driver->root(), "playerChooserScript"));
        ASSERT_NE(chooser, nullptr);
        chooser->onPlayerClickFunction = [this](View& card) {
            chosen.push_back(data::playerKey(*card.require<cardLoader>().currentPlayer));
        };
        reopen(position);
    }
    // Shows the panel again on the same chooser without reloading the scene, so a test can see
    // what is carried over from one opening to the next. The wait matters: listed() reads the
    // views directly and would miss cards not yet added.
    void reopen(const std::string& position) {
        chooser->showPanel(&s.driver->root(), squad, position, 0.1);
        s.driver->advance(1.0); // the fade, then one card a frame
    }

    // Keys of the listed cards, in list order.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        View& content = chooser->listContent();
        // Child 0 is the loader, so cards start at child 1. Their names count from 0, so the card
        // tapped as "Content/0/Card" is child(1) here.
        for (int i = 1; i < content.childCount(); ++i)
            out.push_back(data::playerKey(*content.child(i)->get<cardLoader>("Card").currentPlayer));
        return out;
    }
    // A filter's state is read from its button's picture: the chosen value when set, or a default
    // sprite such as "defaultPosition" when clear.
    std::string filterPicture(const std::string& filter) {
        return s.driver->view("Chooser/Window/Filters/" + filter + "/Picture").require<Picture>().spriteName();
    }
    // Drags the list far enough to ask for the next page, then waits for its cards to be added.
    void pull() {
        s.driver->drag("Chooser/Window/List", 0.f, 2400.f);
        s.driver->advance(1.5);
    }
};

TEST_F(ChooserTest, PresetPositionListsThatPositionUntilCleared) {
    // Strikers get ratings 71 to 74 and keepers 75 to 77, so a preset that failed to filter would
    // put keepers at the top of the list.
    for (int i = 1; i <= 4; ++i)
        s.card(std::to_string(i), "gr", "Striker " + std::to_string(i), 70 + i, "ST");
    for (int i = 5; i <= 7; ++i)
        s.card(std::to_string(i), "gr", "Keeper " + std::to_string(i), 70 + i, "GK");
    s.write();
    open("ST");
    EXPECT_EQ(filterPicture("Position"), "ST");
    EXPECT_EQ(listed(), (std::vector<std::string>{"4:gr", "3:gr", "2:gr", "1:gr"})) << "best rating first";

    // Tapping a filter that is set clears it at once instead of opening the panel of choices, so
    // the four strikers become all seven cards.
    s.driver->tap("Chooser/Window/Filters/Position");
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("Position"), "defaultPosition");
    EXPECT_EQ(listed().size(), 7u);

    // From online trading: "ALL" presets nothing.
    chooser->closePanel(0);
    // Lets the closing finish before the same chooser is shown again.
    s.driver->advance(0.5);
    reopen("ALL");
    EXPECT_EQ(filterPicture("Position"), "defaultPosition");
    EXPECT_EQ(listed().size(), 7u);
}

TEST_F(ChooserTest, NamesInTheSquadAreLeftOutWhateverTheirQualityAndOnlyThoseNames) {
    s.card("1", "gr", "Lenn Varga", 80, "ST");
    // Differs from card 1 in case, quality, nation, club and league, so the name is all that can
    // leave it out.
    s.card("2", "gc", "lenn varga", 75, "CB", "27", "103", "31");
    s.card("3", "gr", "A_B", 78, "CM");
    // As an SQL LIKE pattern "A_B" would match "AxB", and "50% Pace" would match "50 Pace". Both
    // lookalikes must stay in the list, which shows that names are compared as plain text.
    s.card("4", "gr", "AxB", 77, "CM");
    s.card("5", "gr", "50% Pace", 76, "CM");
    s.card("6", "gr", "50 Pace", 74, "CM");
    s.write();
    // The key 9:gi belongs to no card in this club. It still leaves out cards 1 and 2, because the
    // match goes by name and not by key.
    squad.insert("9:gi", data::decodePlayer({"9", "gi", "Lenn Varga", "88", "RW"}));
    squad.insert("3:gr", data::decodePlayer({"3", "gr", "A_B", "78", "CM"}));
    squad.insert("5:gr", data::decodePlayer({"5", "gr", "50% Pace", "76", "CM"}));
    open("ALL");
    EXPECT_EQ(listed(), (std::vector<std::string>{"4:gr", "6:gr"}))
        << "the same name in another case is the same player; _ and % are only characters";
}

TEST_F(ChooserTest, PagesOfTwelveAndAnEmptyPageSaysSo) {
    // Ratings run from 61 to 73, best first, so the first page ends with card 2 and card 1 alone
    // is left for the second.
    for (int i = 1; i <= 13; ++i)
        s.card(std::to_string(i), "gr", "Player " + std::to_string(i), 60 + i, "CM");
    s.write();
    open("CM");
    EXPECT_EQ(listed().size(), 12u);
    EXPECT_TRUE(s.driver->alerts().empty());
    pull();
    auto all = listed();
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all.back(), "1:gr");
    // A set drops duplicates, so 13 distinct keys mean the second page did not repeat a card from
    // the first.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 13u);
    // This pull asks for a page past the last card. It adds nothing, keeps the 13 cards and raises
    // the alert.
    pull();
    EXPECT_EQ(listed().size(), 13u);
    ASSERT_FALSE(s.driver->alerts().empty());
    EXPECT_EQ(s.driver->alerts().back(), "Alert | No players found for these filters.");    EXPECT_FALSE(s.driver->visible("Chooser/Window/Empty")) << "cards are listed, only the last page was empty";
}

// A filter nothing passes leaves a message in the list, not a blank panel;
// clearing the filter brings the cards and takes the message away.
TEST_F(ChooserTest, NoCardUnderTheFiltersSaysSoInTheList) {
    s.card("1", "gr", "Keeper", 70, "GK");
    s.write();
    open("ST");
    EXPECT_TRUE(listed().empty());
    ASSERT_TRUE(s.driver->visible("Chooser/Window/Empty"));
    EXPECT_EQ(s.driver->text("Chooser/Window/Empty"), "No players found for these filters.\nTap a filter above to clear it.");
    s.driver->tap("Chooser/Window/Filters/Position");
    s.driver->advance(1.0);
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_FALSE(s.driver->visible("Chooser/Window/Empty"));
}

TEST_F(ChooserTest, ClubNeedsALeagueAndClearingTheLeagueClearsTheClub) {
    // The last three values are nation, club and league. Two cards share league 13 but differ in
    // club, so the league filter and the club filter give different lists.
    s.card("1", "gr", "North One", 80, "ST", "14", "10", "13");
    s.card("2", "gr", "North Two", 79, "ST", "14", "100", "13");
    s.card("3", "gr", "South One", 78, "ST", "27", "103", "31");
    s.write();
    open("ALL");
    s.driver->tap("Chooser/Window/Filters/Club");
    s.driver->advance(0.5);
    ASSERT_FALSE(s.driver->alerts().empty());
    EXPECT_EQ(s.driver->alerts().back(), "Alert | Choose a league first.");
    // Without a league the tap ends at the alert, and the panel of choices stays closed.
    EXPECT_FALSE(s.driver->visible("Chooser/FilterPanel/Window"));

    s.driver->tap("Chooser/Window/Filters/League");
    s.driver->advance(0.5);
    EXPECT_EQ(s.driver->text("Chooser/FilterPanel/Window/Header/Title"), "Choose league");
    // The choices are named by their ids, so this picks league 13.
    s.driver->tap("Chooser/FilterPanel/Window/List/Content/13");
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("League"), "13");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1:gr", "2:gr"}));

    s.driver->tap("Chooser/Window/Filters/Club");
    s.driver->advance(0.5);
    View& clubs = s.driver->view("Chooser/FilterPanel/Window/List/Content");
    std::vector<std::string> names;
    // This list has no loader in front, so counting starts at 0, unlike in the card list.
    for (int i = 0; i < clubs.childCount(); ++i)
        names.push_back(clubs.child(i)->name());
    // No card here belongs to club 106, yet it is offered: the choices come from the league's
    // clubs and not from the cards owned.
    EXPECT_EQ(names, (std::vector<std::string>{"10", "100", "106"})) << "the league's clubs in table order";
    EXPECT_EQ(s.driver->text("Chooser/FilterPanel/Window/List/Content/100/Label"), "Mill Town");
    s.driver->tap("Chooser/FilterPanel/Window/List/Content/100");
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("Club"), "100");
    EXPECT_EQ(listed(), (std::vector<std::string>{"2:gr"}));

    s.driver->tap("Chooser/Window/Filters/League"); // set: clears league and club
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("League"), "defaultLeague");
    EXPECT_EQ(filterPicture("Club"), "defaultClub");
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(ChooserTest, NationAndQualityFilters) {
    s.card("1", "gr", "Gold Norland", 80, "ST", "14");
    s.card("2", "gc", "Plain Norland", 79, "ST", "14");
    s.card("3", "gr", "Gold Sudria", 78, "ST", "27");
    s.write();
    open("ALL");
    s.driver->tap("Chooser/Window/Filters/Quality");
    s.driver->advance(0.5);
    s.driver->tap("Chooser/FilterPanel/Window/List/Content/gr");
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("Quality"), "grSmall");
    // The filter holds the sprite name "grSmall", not the bare quality "gr" that names the choice.
    // Code that reads filters() has to expect that form.
    EXPECT_EQ(chooser->filters().quality, "grSmall");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1:gr", "3:gr"}));

    s.driver->tap("Chooser/Window/Filters/Nation");
    s.driver->advance(0.5);
    s.driver->tap("Chooser/FilterPanel/Window/List/Content/27");
    s.driver->advance(1.0);
    EXPECT_EQ(filterPicture("Nation"), "27");
    // Filters add up: cards 1 and 3 pass the quality, and of those only card 3 has nation 27.
    EXPECT_EQ(listed(), (std::vector<std::string>{"3:gr"}));

    s.driver->tap("Chooser/Window/Filters/Quality"); // clears the quality
    s.driver->advance(1.0);
    // The list stays the same although the quality is cleared, because the nation filter still
    // holds and card 3 is the only one of nation 27.
    EXPECT_EQ(listed(), (std::vector<std::string>{"3:gr"}));
    s.driver->tap("Chooser/Window/Filters/Nation");
    s.driver->advance(1.0);
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(ChooserTest, OneTapChoosesThenTheChooserClosesAndOpensAfresh) {
    for (int i = 1; i <= 3; ++i)
        s.card(std::to_string(i), "gr", "Mid " + std::to_string(i), 70 + i, "CM");
    s.write();
    open("CM");
    // Names count from 0 with the best rating first, so "1" is the second card, 2:gr.
    s.driver->tap("Chooser/Window/List/Content/1/Card");
    // A second tap before the chooser is gone is ignored.
    EXPECT_THROW(s.driver->tap("Chooser/Window/List/Content/0/Card"), DriverError);
    // The driver refuses the tap while the chooser closes, so this clicks the button directly to
    // reach the chooser's own guard. It is card 3:gr, which must not be added to chosen.
    chooser->listContent().child(1)->get<Button>("Card").click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"2:gr"}));
    s.driver->advance(1.0);
    EXPECT_FALSE(chooser->isOpen());
    EXPECT_FALSE(s.driver->view("Chooser").activeSelf());
    EXPECT_EQ(chooser->listContent().childCount(), 1) << "only the loader is left";

    reopen("");
    // All three cards are CM, so the count below would be the same with the old preset still on.
    // The picture is what shows that the position was reset.
    EXPECT_EQ(filterPicture("Position"), "defaultPosition");
    EXPECT_EQ(filterPicture("Quality"), "defaultCard");
    EXPECT_EQ(listed().size(), 3u);
    // The once-only guard has to be lifted on opening, or this choice would be ignored and 2:gr
    // would still be the last entry.
    s.driver->tap("Chooser/Window/List/Content/0/Card");
    EXPECT_EQ(chosen.back(), "3:gr");
}

TEST_F(ChooserTest, BackClosesTheFilterPanelFirstThenTheChooser) {
    s.card("1", "gr", "Only", 70, "CM");
    s.write();
    open("ALL");
    s.driver->tap("Chooser/Window/Filters/Position");
    s.driver->advance(0.5);
    EXPECT_TRUE(s.driver->visible("Chooser/FilterPanel/Window"));
    EXPECT_TRUE(chooser->back());
    s.driver->advance(0.5);
    EXPECT_FALSE(s.driver->visible("Chooser/FilterPanel/Window"));
    EXPECT_TRUE(chooser->isOpen());
    EXPECT_TRUE(chooser->back());
    s.driver->advance(0.5);
    EXPECT_FALSE(chooser->isOpen());
    // back() returns true when it closed something and false when nothing was open, so the caller
    // can tell whether the key press was used.
    EXPECT_FALSE(chooser->back());
}

} // namespace
} // namespace tavrin
