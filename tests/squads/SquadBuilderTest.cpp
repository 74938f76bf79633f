// The squad builder and the saved squads screen through the headless
// driver on a small club: filling, replacing, swapping, moving and removing
// cards, changing the formation, saving (names, replacing, a failing store)
// and reloading, Best XI, the back key, and the saved squads list with its
// colours, pages and deletions.
#include "SquadsFixture.h"

#include "cards/cardLoader.h"
#include "platform/core/Journal.h"
#include "platform/layout/Controller.h"
#include "platform/services/GameServices.h"
#include "platform/view/Controls.h"
#include "platform/view/Picture.h"
#include "shell/lineObjectHolder.h"
#include "squads/cardChemistry.h"
#include "squads/playerChooserScript.h"
#include "squads/squadCreateScript.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::SquadsFixture;

// Each test builds the club, opens the builder scene and works it as a player would, by tapping
// view paths. Results are read from three places that must agree: the views, the builder's
// currentPlayers and, for saving, the database. Questions, toasts and log lines are read from the
// journal, where they add up over a test.
class BuilderTest : public ::testing::Test {
protected:
    SquadsFixture s;
    Driver& d() { return *s.driver; }

    // A club for a 4-4-2: two keepers, defenders, midfielders and strikers
    // of two clubs and nations.
    void club() {
        // Cards without the last three values share the fixture's default nation, club and league,
        // which is what gives them strong links. Ratings differ within most positions, so the
        // order in the chooser is known: strikers come as 12, 13, 14.
        s.card("1", "gr", "Keeper One", 80, "GK");
        s.card("2", "gr", "Keeper Two", 70, "GK", "27", "103", "31");
        s.card("3", "gr", "Back One", 81, "CB");
        s.card("4", "gr", "Back Two", 79, "CB");
        s.card("5", "gr", "Back Three", 75, "CB", "27", "103", "31");
        s.card("6", "gr", "Left Back", 77, "LB");
        s.card("7", "gr", "Right Back", 77, "RB");
        s.card("8", "gr", "Mid One", 82, "CM");
        s.card("9", "gr", "Mid Two", 78, "CM");
        s.card("10", "gr", "Left Mid", 76, "LM");
        s.card("11", "gr", "Right Mid", 76, "RM");
        s.card("12", "gr", "Striker One", 85, "ST");
        s.card("13", "gr", "Striker Two", 83, "ST");
        s.card("14", "gr", "Striker Three", 72, "ST", "27", "103", "31");
        s.write();
    }
    // Loads the scene from the start, so calling it again in a test drops the builder's state.
    // What should carry over has to come from the database or the preferences.
    void open(const std::string& scene = "SquadCreate") {
        d().scene(scene);
        d().advance(0.5);
    }
    // Looked up on each call, because open() and the back key change the scene and a kept
    // reference would point into the old one.
    squadCreateScript& builder() {
        return d().view("Screen").require<squadCreateScript>();
    }
    // The key of the card in slot n (1..11), "" when empty.
    std::string slot(int n) {
        View& v = d().view("Pitch/Squad/" + std::to_string(n));
        // The slot's own views come first, and a placed card is child 2, named by its player key.
        return v.child(2) ? v.child(2)->name() : "";
    }
    // Presses an empty slot and takes the list's card at `index`.
    void fill(int n, int index = 0) {
        d().tap("Pitch/Squad/" + std::to_string(n) + "/Slot");
        d().advance(1.0);
        d().tap("Chooser/Window/List/Content/" + std::to_string(index) + "/Card");
        d().advance(1.0);
    }
    void tapCard(int n) {
        // "#2" addresses the card by its place among the children, because its name changes with
        // the player in the slot.
        d().tap("Pitch/Squad/" + std::to_string(n) + "/#2");
        d().advance(0.1);
    }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        View& content = d().view("Chooser/Window/List/Content");
        // Skips child 0, which is not a card but the list's loader.
        for (int i = 1; i < content.childCount(); ++i)
            out.push_back(data::playerKey(*content.child(i)->get<cardLoader>("Card").currentPlayer));
        return out;
    }
    // An empty slot can be pressed to choose a player, while a filled one must not react under its
    // card. Both the view and the button have to be on for a press to work.
    bool slotButtonEnabled(int n) {
        View& b = d().view("Pitch/Squad/" + std::to_string(n) + "/Slot");
        return b.activeSelf() && b.require<Button>().interactable();
    }
};

TEST_F(BuilderTest, OpensEmptyInTheLayoutsFormation) {
    club();
    open();
    EXPECT_EQ(d().text("Header/Formation/Name"), "4-4-2");
    EXPECT_EQ(d().view("Pitch/Squad").childCount(), 11);
    EXPECT_EQ(d().text("Pitch/Squad/1/Position"), "GK");
    EXPECT_EQ(d().text("Pitch/Squad/11/Position"), "ST");
    EXPECT_EQ(d().view("Pitch/Lines").childCount(), 17);
    // Line names count positions from 0 and slots count from 1, so line-9:10 joins slots 10 and
    // 11, the two strikers.
    auto& line = d().view("Pitch/Lines/line-9:10").require<lineObjectHolder>();
    EXPECT_EQ(line.obj1.get(), &d().view("Pitch/Squad/10"));
    // With no cards at its ends the line has strength -1, which keeps it apart from a link between
    // two placed cards.
    EXPECT_EQ(line.linkStrength, -1);
    EXPECT_EQ(d().text("Header/Rating/Number"), "0");
    EXPECT_EQ(d().text("Header/Chemistry/Number"), "0");
    for (int n = 1; n <= 11; ++n)
        EXPECT_TRUE(slotButtonEnabled(n)) << n;
    EXPECT_TRUE(d().visible("BottomMenu/Formation"));
    EXPECT_TRUE(d().visible("BottomMenu/BestXI"));
    // Replace and Remove act on a selected card, so they stay hidden until there is one, and then
    // take the place of Best XI.
    EXPECT_FALSE(d().visible("BottomMenu/Replace"));
    EXPECT_FALSE(d().visible("BottomMenu/Remove"));
}

TEST_F(BuilderTest, FillSwapMoveAndRemoveKeepTheSquadAndTheLinesInStep) {
    club();
    open();
    fill(10); // ST: the chooser opened on strikers
    EXPECT_EQ(slot(10), "12:gr");
    EXPECT_FALSE(slotButtonEnabled(10));
    fill(11);
    EXPECT_EQ(slot(11), "13:gr") << "the first striker is in the squad, so the list starts with the next";
    auto& line = d().view("Pitch/Lines/line-9:10").require<lineObjectHolder>();
    // The line found its strength again after the second fill without being rebuilt by the test:
    // it went from -1 to 3 once both ends had cards, and its colour followed.
    EXPECT_EQ(line.linkStrength, 3) << "same club and nation";
    EXPECT_EQ(d().view("Pitch/Lines/line-9:10").require<Picture>().color(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(d().view("Pitch/Squad/10/#2").require<cardChemistry>().linkChem, 10);
    EXPECT_EQ(d().text("Header/Chemistry/Number"), "20");
    EXPECT_EQ(builder().currentPlayers.size(), 2u);

    // Select, then tap another card: the two swap.
    tapCard(10);
    EXPECT_TRUE(d().visible("BottomMenu/Replace"));
    EXPECT_FALSE(d().visible("BottomMenu/BestXI"));
    // With slot 10 selected, this tap completes the swap and ends the selection, so the menu
    // returns to its first state.
    tapCard(11);
    EXPECT_EQ(slot(10), "13:gr");
    EXPECT_EQ(slot(11), "12:gr");
    EXPECT_FALSE(d().visible("BottomMenu/Replace"));

    // Tapping a card twice leaves everything in place.
    tapCard(10);
    // The second tap on the same card drops the selection. Were it taken as a swap target, the
    // card would be swapped with itself.
    tapCard(10);
    EXPECT_EQ(slot(10), "13:gr");
    EXPECT_TRUE(d().visible("BottomMenu/BestXI"));

    // Select, then press an empty slot: the card moves there.
    tapCard(10);
    // The same press that opens the chooser when nothing is selected now moves the selected card,
    // which is why the chooser is checked to be closed below.
    d().tap("Pitch/Squad/7/Slot");
    d().advance(0.2);
    EXPECT_EQ(slot(10), "");
    EXPECT_EQ(slot(7), "13:gr");
    // The move has to update both slots: the one left behind can be pressed again and the new one
    // cannot.
    EXPECT_TRUE(slotButtonEnabled(10));
    EXPECT_FALSE(slotButtonEnabled(7));
    EXPECT_EQ(d().view("Pitch/Squad/7/#2").require<cardChemistry>().positionChem, 0) << "a striker in a CM slot";
    EXPECT_FALSE(builder().chooser().isOpen());

    // Remove: the slot is free and the player can be chosen again.
    tapCard(7);
    d().tap("BottomMenu/Remove");
    d().advance(0.2);
    EXPECT_EQ(slot(7), "");
    EXPECT_TRUE(slotButtonEnabled(7));
    EXPECT_EQ(builder().currentPlayers.size(), 1u);
    d().tap("Pitch/Squad/10/Slot");
    d().advance(1.0);
    // Card 12 is still in slot 11 and stays out of the list. Card 13 is back, which shows that
    // removing it also took it out of the players the chooser leaves out.
    EXPECT_EQ(listed(), (std::vector<std::string>{"13:gr", "14:gr"}));
}

TEST_F(BuilderTest, ReplacingOpensTheChooserOnTheSlotsPosition) {
    club();
    open();
    fill(3); // CB
    EXPECT_EQ(slot(3), "3:gr");
    tapCard(3);
    d().tap("BottomMenu/Replace");
    d().advance(1.0);
    EXPECT_EQ(d().view("Chooser/Window/Filters/Position/Picture").require<Picture>().spriteName(), "CB");
    // Card 3 is still in the slot while the chooser is open, so it is left out like any other
    // player of the squad, and index 1 below means 5:gr.
    EXPECT_EQ(listed(), (std::vector<std::string>{"4:gr", "5:gr"}));
    d().tap("Chooser/Window/List/Content/1/Card");
    d().advance(1.0);
    EXPECT_EQ(slot(3), "5:gr");
    // Still one player: the old card has to leave currentPlayers when the new one takes its slot,
    // or it would stay out of later lists.
    EXPECT_EQ(builder().currentPlayers.size(), 1u);
    EXPECT_TRUE(builder().currentPlayers.contains("5:gr"));
}

TEST_F(BuilderTest, ChangingTheFormationKeepsThePlayersAndAsksBeforeDroppingOne) {
    club();
    open();
    fill(1);  // Keeper One
    fill(6);  // LM: Left Mid
    fill(10); // ST: Striker One
    d().tap("Header/Formation");
    d().advance(0.5);
    d().tap("CanvasPanels/FormationPanel/Window/List/Content/4-4-2");
    d().advance(0.5);
    EXPECT_EQ(slot(10), "12:gr") << "the same formation changes nothing";

    // 4-3-3 keeps the keeper and the striker in their slots and finds the
    // left midfielder a place on the left wing: nothing to ask.
    d().tap("BottomMenu/Formation");
    d().advance(0.5);
    d().tap("CanvasPanels/FormationPanel/Window/List/Content/4-3-3");
    d().advance(0.5);
    // A question comes only when a player would lose his place. Here the three players all find
    // one, so the change is made at once.
    EXPECT_TRUE(journal::texts("question").empty());
    EXPECT_EQ(d().text("Header/Formation/Name"), "4-3-3");
    EXPECT_EQ(d().text("Pitch/Squad/9/Position"), "LW");
    EXPECT_EQ(slot(1), "1:gr");
    // The card moves from slot 6 to slot 9: the new formation places it by a position that fits,
    // not by slot number.
    EXPECT_EQ(slot(9), "10:gr");
    EXPECT_EQ(slot(10), "12:gr");
    EXPECT_EQ(builder().currentPlayers.size(), 3u);

    // Back to 4-4-2 with a second striker there, then 4-3-3 again: it has
    // one striker slot and no other place a striker fits, so it asks.
    d().tap("BottomMenu/Formation");
    d().advance(0.5);
    d().tap("CanvasPanels/FormationPanel/Window/List/Content/4-4-2");
    d().advance(0.5);
    EXPECT_EQ(slot(6), "10:gr") << "the winger goes back to the left of midfield";
    // Four players are now on the pitch, two of them strikers, which is one more than 4-3-3 can
    // place.
    fill(11); // Striker Two
    d().tap("BottomMenu/Formation");
    d().advance(0.5);
    d().tap("CanvasPanels/FormationPanel/Window/List/Content/4-3-3");
    d().advance(0.5);
    ASSERT_EQ(journal::texts("question").size(), 1u);
    // The question names the player who would be dropped, together with his position.
    EXPECT_NE(journal::texts("question")[0].find("Striker Two (ST)"), std::string::npos) << journal::texts("question")[0];
    d().tap("CanvasPanels/QuestionPanel/Keep");
    d().advance(0.5);
    EXPECT_EQ(d().text("Header/Formation/Name"), "4-4-2") << "KEEP changes nothing";
    EXPECT_EQ(slot(11), "13:gr");

    // KEEP threw the pending change away, so the formation has to be picked again to reach the
    // question a second time.
    d().tap("BottomMenu/Formation");
    d().advance(0.5);
    d().tap("CanvasPanels/FormationPanel/Window/List/Content/4-3-3");
    d().advance(0.5);
    d().tap("CanvasPanels/QuestionPanel/Go");
    d().advance(0.5);
    EXPECT_EQ(d().text("Header/Formation/Name"), "4-3-3");
    // The striker already in slot 10 keeps it, so it is the one from slot 11 who goes. Four
    // players become three.
    EXPECT_EQ(slot(10), "12:gr");
    EXPECT_EQ(builder().currentPlayers.size(), 3u);
    EXPECT_EQ(builder().currentPlayers.find("13:gr"), nullptr) << "the striker who had no place left the pitch";
}

TEST_F(BuilderTest, SavingNamesAndReloading) {
    club();
    open();
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), "Alert | Your squad is empty. Add some players first.");
    // An empty squad is turned away before the panel opens, so no name is asked for.
    EXPECT_FALSE(d().visible("CanvasPanels/SaveSquadPanel/Body"));

    fill(1);
    fill(3);
    fill(10);
    // Kept as shown now, to compare with the stored total and with the badges after reloading.
    const std::string rating = d().text("Header/Rating/Number");
    const std::string chemistry = d().text("Header/Chemistry/Number");
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    // A name of nothing but spaces counts as missing. The panel stays open so that another can be
    // typed.
    d().type("CanvasPanels/SaveSquadPanel/Body/Name", "   ");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), "Alert | Enter squad name...");
    EXPECT_TRUE(d().visible("CanvasPanels/SaveSquadPanel/Body"));
    // The leading space is deliberate: it is kept in the toast, in the database and in the name
    // field, so the name is not trimmed on the way.
    d().type("CanvasPanels/SaveSquadPanel/Body/Name", " Owls");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("CanvasPanels/SaveSquadPanel/Body"));
    // The builder stays open, so a toast says the squad was kept.
    ASSERT_FALSE(journal::texts("toast").empty());
    EXPECT_EQ(journal::texts("toast").back(), "Saved as <color=#FFDB57> Owls</color>");
    EXPECT_TRUE(GameServices::global().achievementUnlocked("Create Squad"));
    // Opened again on this new squad, the name field starts empty: what
    // was typed before is not left there for the next name to join.
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    EXPECT_EQ(d().text("CanvasPanels/SaveSquadPanel/Body/Name/Text"), "");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Close");
    d().advance(0.3);

    auto rows = s.sql("SELECT * FROM savedSquads");
    ASSERT_EQ(rows.size(), 1u);
    // Column 0 is the name, 1 the formation, 2 to 12 the slots and 13 the total. A slot's column
    // is its number plus one, so slot 10 is found in column 11.
    EXPECT_EQ(data::text(rows[0], 0), " Owls");
    EXPECT_EQ(data::text(rows[0], 1), "4-4-2");
    EXPECT_EQ(data::text(rows[0], 2), "1:gr");
    EXPECT_EQ(data::text(rows[0], 3), "");
    EXPECT_EQ(data::text(rows[0], 4), "3:gr");
    EXPECT_EQ(data::text(rows[0], 11), "12:gr");
    // Rating and chemistry are stored as one sum, not as two numbers.
    EXPECT_EQ(data::text(rows[0], 13), std::to_string(std::stoi(rating) + std::stoi(chemistry)));

    // Reopened for editing: the same slots, the name ready, the request used up.
    data::prefs::loadSquad.set(" Owls");
    open();
    EXPECT_EQ(data::prefs::loadSquad.get(), "");
    EXPECT_TRUE(builder().editing);
    EXPECT_EQ(slot(1), "1:gr");
    EXPECT_EQ(slot(2), "");
    EXPECT_EQ(slot(3), "3:gr");
    EXPECT_EQ(slot(10), "12:gr");
    EXPECT_FALSE(slotButtonEnabled(3));
    EXPECT_TRUE(slotButtonEnabled(2));
    EXPECT_EQ(d().text("Header/Rating/Number"), rating);
    EXPECT_EQ(d().text("CanvasPanels/SaveSquadPanel/Body/Name/Text"), " Owls");

    // Saving again under the same name replaces it; under a new name keeps both.
    fill(11);
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    // Nothing is typed here, so the save uses the name the field already held and replaces that
    // row.
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.5);
    ASSERT_EQ(s.sql("SELECT player10 FROM savedSquads").size(), 1u);
    // The player columns count from 0, so player10 is slot 11, the one just filled.
    EXPECT_EQ(data::text(s.sql("SELECT player10 FROM savedSquads")[0], 0), "13:gr");
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    d().type("CanvasPanels/SaveSquadPanel/Body/Name", "Second");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.5);
    EXPECT_EQ(s.sql("SELECT * FROM savedSquads").size(), 2u);
    // The edited squad's own name again, not the one typed last.
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    // The field goes back to the name the squad was opened under, although "Second" was the last
    // one saved.
    EXPECT_EQ(d().text("CanvasPanels/SaveSquadPanel/Body/Name/Text"), " Owls");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Close");
    d().advance(0.3);

    // Back from an edited squad leads to the saved squads.
    d().back();
    d().advance(0.1);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadLoad");

    // A new squad from the menu after an edit starts empty.
    open();
    EXPECT_EQ(slot(1), "");
    EXPECT_FALSE(builder().editing);
}

TEST_F(BuilderTest, ASavedCardThatLeftTheClubLeavesItsSlotEmpty) {
    club();
    data::dbAccess db(s.dir);
    db.OpenDB("saved20.db");
    // Eleven keys, one per slot counted from 0: keys[4] is slot 5 and keys[9] is slot 10. Entries
    // left out stand for empty slots.
    std::vector<std::string> keys(11);
    keys[0] = "1:gr";
    keys[4] = "99:gr"; // sold since
    keys[9] = "12:gr";
    ASSERT_EQ(db.InsertIntoSquadSave("Old", "4-4-2", keys, "30", "6"), 1);
    db.CloseDB();
    // Clears what was logged so far, so the line searched for below has to come from loading the
    // squad.
    journal::clear();
    data::prefs::loadSquad.set("Old");
    open();
    EXPECT_EQ(slot(1), "1:gr");
    EXPECT_EQ(slot(5), "");
    EXPECT_TRUE(slotButtonEnabled(5));
    EXPECT_EQ(slot(10), "12:gr");
    // The lost card is not counted either: two of the three saved keys are on the pitch.
    EXPECT_EQ(builder().currentPlayers.size(), 2u);
    bool logged = false;
    for (const auto& line : journal::texts("log"))
        logged |= line.find("slot 5: card 99:gr is no longer in the club") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(BuilderTest, AFailingStoreKeepsTheOldSquadAndSaysSo) {
    club();
    data::dbAccess db(s.dir);
    db.OpenDB("saved20.db");
    std::vector<std::string> keys(11);
    keys[0] = "2:gr";
    // This row has to go in before the trigger exists, because the trigger refuses every later
    // insert into the table.
    ASSERT_EQ(db.InsertIntoSquadSave("Owls", "4-4-2", keys, "6", "3"), 1);
    // Makes the insert fail as a full disk would, while reading and deleting still work. ABORT
    // undoes the failing statement but not earlier ones, so a replace that deletes first must roll
    // back as a whole to keep the old row.
    db.query("CREATE TRIGGER full BEFORE INSERT ON savedSquads BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    db.CloseDB();
    open();
    fill(1);
    d().tap("BottomMenu/Save");
    d().advance(0.3);
    d().type("CanvasPanels/SaveSquadPanel/Body/Name", "Owls");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.5);
    EXPECT_EQ(d().alerts().back(), "Alert | Your squad could not be saved. Please try again.");
    // The panel stays open with the squad still on the pitch, so the player can try again.
    EXPECT_TRUE(d().visible("CanvasPanels/SaveSquadPanel/Body"));
    auto rows = s.sql("SELECT player0, overall FROM savedSquads WHERE squadName = 'Owls'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(data::text(rows[0], 0), "2:gr");
    // The old total is untouched: 6 for rating plus 3 for chemistry gives 9.
    EXPECT_EQ(data::text(rows[0], 1), "9");
}

TEST_F(BuilderTest, BestElevenFillsTheRestAndKeepsWhatWasPlaced) {
    club();
    open();
    // Index 1 skips the better striker on purpose. If Best XI were free to change placed cards, it
    // could put 12:gr here.
    fill(10, 1); // the second striker, by hand
    ASSERT_EQ(slot(10), "13:gr");
    const int before = std::stoi(d().text("Header/Rating/Number")) + std::stoi(d().text("Header/Chemistry/Number"));
    d().tap("BottomMenu/BestXI");
    d().advance(0.5);
    EXPECT_EQ(slot(10), "13:gr");
    for (int n = 1; n <= 11; ++n)
        EXPECT_NE(slot(n), "") << n;
    EXPECT_EQ(builder().currentPlayers.size(), 11u);
    EXPECT_EQ(slot(1), "1:gr");
    // The best striker was left over and takes the other striker slot.
    EXPECT_EQ(slot(11), "12:gr");
    const int after = builder().lastUpdate().overall();
    EXPECT_GT(after, before);
    // The alert speaks of the builder's own rating and chemistry, as its badges show them.
    const std::string numbers = "rating " + d().text("Header/Rating/Number") + ", chemistry " +
                                d().text("Header/Chemistry/Number") + ".";
    EXPECT_EQ(d().alerts().back(), "Alert | Best XI filled your squad with players in positions that fit: " + numbers);
    EXPECT_EQ(d().alerts().back().find("overall"), std::string::npos);
    // With no empty slot left the second press changes nothing, so the alert gives the same
    // numbers under a different message.
    d().tap("BottomMenu/BestXI");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), "Alert | Your club has no better players for the empty places: " + numbers);
}

TEST_F(BuilderTest, TheBackKeyClosesOnlyTheChooser) {
    club();
    open();
    d().tap("Pitch/Squad/1/Slot");
    d().advance(1.0);
    ASSERT_TRUE(builder().chooser().isOpen());
    d().back();
    d().advance(0.5);
    EXPECT_FALSE(builder().chooser().isOpen());
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");
    d().tap("BottomMenu/Formation");
    d().advance(0.5);
    d().back();
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate") << "the back key closes the panel";
    EXPECT_FALSE(d().visible("CanvasPanels/FormationPanel"));
    // Nothing is open and no card was placed, so this press leaves the scene without a question.
    d().back();
    d().advance(0.2);
    EXPECT_EQ(d().engine().scenes().currentName(), "StartScene");
}

TEST_F(BuilderTest, LeavingWithUnsavedChangesAsksFirst) {
    club();
    open();
    fill(10);
    d().back();
    d().advance(0.5);
    ASSERT_EQ(journal::texts("question").size(), 1u);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");
    d().back(); // the back key on the question is KEEP EDITING
    d().advance(0.5);
    EXPECT_FALSE(d().visible("CanvasPanels/QuestionPanel"));
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");
    EXPECT_EQ(slot(10), "12:gr");
    // The button in the top bar has to ask just as the back key does, which makes this the second
    // question.
    d().tap("TopBar/Back");
    d().advance(0.5);
    d().tap("CanvasPanels/QuestionPanel/Keep");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");

    // Saved, it leaves without a word; changed again, it asks again.
    d().tap("BottomMenu/Save");
    d().advance(0.5);
    d().type("CanvasPanels/SaveSquadPanel/Body/Name", "Kept");
    d().tap("CanvasPanels/SaveSquadPanel/Body/Save");
    d().advance(0.5);
    // Placing a card after the save makes the squad unsaved again, so leaving has to ask once
    // more.
    fill(11);
    d().tap("TopBar/Back");
    d().advance(0.5);
    // The journal adds up over the test: one question from the back key, one from the top bar and
    // one after the last change.
    EXPECT_EQ(journal::texts("question").size(), 3u);
    d().tap("CanvasPanels/QuestionPanel/Go");
    d().advance(0.5);
    // This squad was begun new, so leaving goes to the start scene even though it has been saved.
    // A squad opened for editing goes back to the saved list.
    EXPECT_EQ(d().engine().scenes().currentName(), "StartScene");
}

class SavedSquadsTest : public BuilderTest {
protected:
    // Writes straight to the database without the builder, so a test can choose the total: the
    // store adds rating and chemistry. Call it before opening the list, which reads the rows as
    // the scene loads.
    void save(const std::string& name, int rating, int chemistry) {
        data::dbAccess db(s.dir);
        db.OpenDB("saved20.db");
        std::vector<std::string> keys(11);
        keys[0] = "1:gr";
        ASSERT_EQ(db.InsertIntoSquadSave(name, "4-4-2", keys, std::to_string(rating), std::to_string(chemistry)), 1);
        db.CloseDB();
    }
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        View& content = d().view("List/Content");
        // As in the chooser, child 0 is not an entry. The entries are named after their squads.
        for (int i = 1; i < content.childCount(); ++i)
            out.push_back(content.child(i)->name());
        return out;
    }
    std::string colourOf(const std::string& name) {
        Color c = d().view("List/Content/" + name + "/Overall/Fill").require<Picture>().color();
        // Green is read before red, since an orange with a full red channel would otherwise be
        // taken for red. An unknown colour gives "?", which fails the comparison.
        return c.g8() == 128 ? "green" : c.g8() == 165 ? "orange" : c.r8() == 255 ? "red" : "?";
    }
};

TEST_F(SavedSquadsTest, StrongestFirstWithTheirColours) {
    club();
    // The totals sit on both sides of each limit: 149 is still red, 150 to 174 is orange and 175
    // is green. They are saved weakest first, so the list has to sort them.
    save("Red", 99, 50);       // 149
    save("Orange", 100, 50);   // 150
    save("Orange2", 99, 75);   // 174
    save("Green", 99, 76);     // 175
    open("SquadLoad");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Green", "Orange2", "Orange", "Red"}));
    EXPECT_EQ(colourOf("Green"), "green");
    EXPECT_EQ(colourOf("Orange2"), "orange");
    EXPECT_EQ(colourOf("Orange"), "orange");
    EXPECT_EQ(colourOf("Red"), "red");
    EXPECT_EQ(d().text("List/Content/Green/Overall/Number"), "175");
    EXPECT_EQ(d().text("List/Content/Green/Formation"), "4-4-2");
    EXPECT_FALSE(d().visible("Empty"));
}

TEST_F(SavedSquadsTest, PagesOfTen) {
    club();
    for (int i = 0; i < 12; ++i)
        save("Squad " + std::to_string(i), 50 + i, 10);
    open("SquadLoad");
    auto first = shown();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front(), "Squad 11");
    d().drag("List", 0.f, 2400.f);
    d().advance(1.5);
    auto all = shown();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.back(), "Squad 0");
}

TEST_F(SavedSquadsTest, OpeningEditsInTheBuilderAndBackReturns) {
    club();
    save("Owls", 80, 20);
    save("Hawks", 70, 20);
    open("SquadLoad");
    d().tap("List/Content/Owls");
    d().advance(0.4);
    EXPECT_EQ(d().text("CanvasPanels/ShowOrDeletePanel/Body/Question"), "What would you like to do with\n Owls?");
    d().tap("CanvasPanels/ShowOrDeletePanel/Body/Close");
    d().advance(0.4);
    // The dialog binds its buttons anew: this one acts on Hawks only.
    d().tap("List/Content/Hawks");
    d().advance(0.4);
    d().tap("CanvasPanels/ShowOrDeletePanel/Body/Show");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");
    EXPECT_EQ(d().text("CanvasPanels/SaveSquadPanel/Body/Name/Text"), "Hawks");
    EXPECT_EQ(slot(1), "1:gr");
    d().tap("TopBar/Back");
    // Nothing was changed in the builder, so it goes back to the saved list without a question.
    d().advance(0.2);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadLoad");
}

// Delete asks once more, as saved packs do: KEEP deletes nothing; DELETE
// removes the squad and shows the rest, and the last one goes home.
TEST_F(SavedSquadsTest, DeletingAsksFirstThenShowsTheRestAndTheLastGoesHome) {
    club();
    save("Owls", 80, 20);
    save("Hawks", 70, 20);
    open("SquadLoad");
    // Goes as far as the second dialog and leaves the answer to the caller. The first dialog must
    // be gone by then, so that the two are not shown together.
    auto askToDelete = [&](const std::string& name) {
        d().tap("List/Content/" + name);
        d().advance(0.4);
        d().tap("CanvasPanels/ShowOrDeletePanel/Body/Delete");
        d().advance(0.5);
        EXPECT_FALSE(d().visible("CanvasPanels/ShowOrDeletePanel"));
        ASSERT_TRUE(d().visible("CanvasPanels/DeleteConfirmPanel/Body/Question")) << name;
        EXPECT_EQ(d().text("CanvasPanels/DeleteConfirmPanel/Body/Question"),
                  "Delete " + name + "?\nIts players stay in your club.");
    };
    askToDelete("Owls");
    d().tap("CanvasPanels/DeleteConfirmPanel/Keep");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("CanvasPanels/DeleteConfirmPanel"));
    EXPECT_EQ(s.sql("SELECT * FROM savedSquads").size(), 2u);
    EXPECT_TRUE(journal::texts("toast").empty());

    askToDelete("Owls");
    d().tap("CanvasPanels/DeleteConfirmPanel/Delete");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadLoad");
    // The list is refreshed in place while squads remain. Once the last one is deleted, there is
    // nothing to show and the scene changes instead.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Hawks"}));
    ASSERT_FALSE(journal::texts("toast").empty());
    EXPECT_EQ(journal::texts("toast").back(), "Deleted <color=#FFDB57>Owls</color>");
    askToDelete("Hawks");
    d().tap("CanvasPanels/DeleteConfirmPanel/Delete");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "StartScene");
    EXPECT_TRUE(s.sql("SELECT * FROM savedSquads").empty());
}

TEST_F(SavedSquadsTest, NoSavedSquadSaysSoAndOffersTheBuilder) {
    club();
    open("SquadLoad");
    EXPECT_TRUE(d().visible("Empty"));
    // The message takes the place of the list, and its button leads to the builder.
    EXPECT_FALSE(d().visible("List"));
    d().tap("Empty/Create");
    d().advance(0.2);
    EXPECT_EQ(d().engine().scenes().currentName(), "SquadCreate");
}

} // namespace
} // namespace tavrin
