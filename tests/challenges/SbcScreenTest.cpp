// The challenge screen through the headless driver on a small club: filling
// slots through the duplicates-only chooser, presets and locked slots,
// objectives after every change, submitting to the reward, repeatable
// challenges, a payment that fails, the back key, and "Find a solution".
#include "ChallengesFixture.h"

#include "cards/cardLoader.h"
#include "challenges/sbcScript.h"
#include "platform/core/Log.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"

#include "platform/core/Journal.h"
#include "squads/SquadRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin {
namespace {

using test::ChallengesFixture;

// Drives the challenge screen with a handful of cards, some of which break a rule of the chooser.
// SetUp only fills the fixture's lists in memory, so a test can still change cards, copies or
// objectives until s.write() puts them on disk; s.open(id) then stores the chosen id and loads the
// scene. From there the helpers tap views and advance the clock so that panels can open and close,
// and the results are read back from view text, alerts, preferences and the saved database.
class SbcScreen : public ::testing::Test {
protected:
    ChallengesFixture s;
    Driver& d() { return *s.driver; }

    void SetUp() override {
        s.card("1", "gr", "Keeper One", 80, "GK", 1);
        s.card("1", "gc", "Keeper One", 70, "GK", 3); // the preset's name: never offered
        s.card("3", "gc", "Back Gold", 75, "CB", 2);
        s.card("4", "gc", "Back Single", 79, "CB", 1); // one copy: never offered
        s.card("5", "gr", "Back Silver", 70, "CB", 2);
        s.card("6", "gr", "Striker", 77, "ST", 2, "27", "103", "31");
    }
    sbcScript& screen() { return d().view("Screen").require<sbcScript>(); }
    // Solved objectives over all objectives, not players: with one of two wanted players placed it
    // still reads "0/2".
    std::string count() { return d().text("BottomMenu/Objectives/Count"); }
    bool submitEnabled() { return d().view("BottomMenu/Submit").require<Button>().interactable(); }
    // Slots are numbered from 1 here, while the presets in sbcinfo count from 0, so preset
    // "0.1:gr" shows up in slot(1). A placed card is the slot's third child and is named by its
    // key; without one the result is empty.
    std::string slot(int n) {
        View& v = d().view("Pitch/Squad/" + std::to_string(n));
        return v.child(2) ? v.child(2)->name() : "";
    }
    // Reads the keys in display order. Child 0 of the list is passed over, as only the later
    // children are read as offered cards.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        View& content = d().view("Chooser/Window/List/Content");
        for (int i = 1; i < content.childCount(); ++i)
            out.push_back(data::playerKey(*content.child(i)->get<cardLoader>("Card").currentPlayer));
        return out;
    }
    // Taps the listed card of that key.
    void pick(const std::string& key) {
        // Has to return right after the tap, because choosing a card closes the chooser and the
        // list being walked may change with it. FAIL() ends only this helper, so the calling test
        // runs on and may report follow-up failures.
        View& content = d().view("Chooser/Window/List/Content");
        for (int i = 1; i < content.childCount(); ++i)
            if (data::playerKey(*content.child(i)->get<cardLoader>("Card").currentPlayer) == key) {
                d().tap("Chooser/Window/List/Content/" + content.child(i)->name() + "/Card");
                d().advance(1.0);
                return;
            }
        FAIL() << key << " is not listed";
    }
    // Works only on an open, empty slot and a card the chooser offers there; the second of waiting
    // lets the chooser open before its list is read.
    void fill(int n, const std::string& key) {
        d().tap("Pitch/Squad/" + std::to_string(n) + "/Slot");
        d().advance(1.0);
        pick(key);
    }
    std::string alert(const std::string& key) { return "Alert | " + Texts::global().get(key); }
    // Goes the whole way: Submit, the confirming question, then the button of the done panel. The
    // last tap matters, since nothing is paid or recorded until that panel closes.
    void submit() {
        d().tap("BottomMenu/Submit");
        d().advance(0.5);
        d().tap("CanvasPanels/QuestionPanel/Go"); // hand them in
        d().advance(0.5);
        d().tap("CanvasPanels/SbcDonePanel/Body/Button");
        d().advance(1.0);
    }
};

TEST_F(SbcScreen, SolvesFromTheFirstSlotToTheReward) {
    s.write();
    s.open("2");
    EXPECT_EQ(d().text("Header/Title"), "Gold");
    EXPECT_EQ(slot(1), "1:gr"); // the preset keeper
    EXPECT_EQ(count(), "0/2");  // one player of two, no gold rare yet
    EXPECT_FALSE(submitEnabled());

    d().tap("Pitch/Squad/3/Slot");
    d().advance(1.0);
    // Duplicates only, none named like a card on the pitch, of the slot's position.
    auto offered = listed();
    // Sorted because only the set of offers matters here, not their order. Slot 3 is a CB slot:
    // 4:gc drops out with its single copy, 6:gr as a striker, and 1:gc because it shares the
    // preset keeper's name.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"3:gc", "5:gr"}));
    pick("3:gc");
    EXPECT_FALSE(d().visible("Chooser/Window"));
    EXPECT_EQ(slot(3), "3:gc");
    // The one card settles both objectives: with the keeper it makes two players, and it is the
    // gold rare that was missing.
    EXPECT_EQ(count(), "2/2");
    EXPECT_TRUE(submitEnabled());

    d().tap("BottomMenu/Objectives");
    d().advance(0.5);
    EXPECT_EQ(d().text("CanvasPanels/ObjectivesPanel/Window/List/Content/playerNumObjective/#1"), "Currently: 2");
    EXPECT_EQ(d().text("CanvasPanels/ObjectivesPanel/Window/List/Content/playerQualityObjective0/#2"), "Min: 1");
    d().tap("CanvasPanels/ObjectivesPanel/Window/Close");
    d().advance(0.5);

    // Submit asks first; keeping the players hands nothing in.
    d().tap("BottomMenu/Submit");
    d().advance(0.5);
    // An assertion rather than an expectation, because the next check reads element 0.
    ASSERT_EQ(journal::texts("question").size(), 1u);
    // The question names 1 card although two stand on the pitch: the preset keeper is not handed
    // in.
    EXPECT_EQ(journal::texts("question")[0],
              Texts::global().get("sbc hand in title") + " | " + Texts::global().format("sbc hand in", "1"));
    d().tap("CanvasPanels/QuestionPanel/Keep");
    d().advance(0.5);
    EXPECT_FALSE(d().visible("CanvasPanels/SbcDonePanel"));
    EXPECT_EQ(s.copies("3:gc"), "2");
    d().tap("BottomMenu/Submit");
    d().advance(0.5);
    d().tap("CanvasPanels/QuestionPanel/Go");
    d().advance(0.5);
    EXPECT_NE(d().text("CanvasPanels/SbcDonePanel/Body/Message").find("Gold"), std::string::npos);
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM savedSBC"), "0"); // nothing before the panel closes
    d().tap("CanvasPanels/SbcDonePanel/Body/Button");
    d().advance(1.0);
    // The record holds the challenge id and its group, here challenge 2 of group 1.
    EXPECT_EQ(s.one("SELECT id || '/' || SubCategory FROM savedSBC"), "2/1");
    // The reward "co#500/pa#3:1" adds 500 to the starting 1,000 coins and puts one pack 3 into the
    // club.
    EXPECT_EQ(s.one("SELECT balance FROM club"), "1500");
    EXPECT_EQ(s.one("SELECT COUNT FROM savedMyPacks WHERE ID = 3"), "1");
    EXPECT_EQ(s.copies("3:gc"), "1");
    EXPECT_EQ(s.copies("1:gr"), "1"); // the preset stays in the club
    EXPECT_EQ(d().engine().scenes().currentName(), "SbcSelection");
    // Leaves the challenge id for the catalogue, which uses it to reopen at the group the player
    // came from.
    EXPECT_EQ(data::prefs::sbcOverride.get(), "2");
    // Achievements can be checked only where a game service is signed in; elsewhere this part is
    // skipped.
    if (GameServices::global().signedIn()) {
        EXPECT_TRUE(GameServices::global().achievementUnlocked("Solve SBC"));
    }
}

TEST_F(SbcScreen, PresetAndLockedSlotsOnlyExplainThemselves) {
    s.write();
    s.open("2");
    // Child 2 is the preset card itself, so this taps the player and not the slot beneath it.
    d().tap("Pitch/Squad/1/#2");
    d().advance(0.2);
    EXPECT_EQ(d().alerts().back(), alert("playerClickDisabled"));
    d().tap("Pitch/Squad/2/Slot");
    d().advance(0.2);
    EXPECT_EQ(d().alerts().back(), alert("lockedText"));
    EXPECT_FALSE(d().visible("Chooser/Window"));
    EXPECT_EQ(slot(2), "");
}

TEST_F(SbcScreen, APresetTheClubLacksLeavesItsSlotEmptyAndLocked) {
    // Relies on SetUp adding 1:gr first. Only the ownership goes; the card stays in the catalogue
    // and the challenge still asks for it.
    s.owned.erase(s.owned.begin()); // no 1:gr
    s.write();
    log::clearJournal();
    s.open("2");
    EXPECT_EQ(slot(1), "");
    EXPECT_TRUE(log::journalContains("preset player 1:gr is not in the club"));
    d().tap("Pitch/Squad/1/Slot");
    d().advance(0.2);
    EXPECT_EQ(d().alerts().back(), alert("lockedText"));
    EXPECT_EQ(count(), "0/2");
}

TEST_F(SbcScreen, AnUnknownCodeIsNeverMetAndCannotBeSubmitted) {
    // Replaces the whole row, so the presets and the lock go too and a single objective remains.
    // One player is placed below, matching the number in the code, to show that an unknown
    // comparison is not met by chance.
    s.catalogue.sbcinfo = {test::sbcInfo("2", {{2, "eq:1"}})};
    s.write();
    log::clearJournal();
    s.open("2");
    fill(3, "3:gc");
    EXPECT_EQ(count(), "0/1");
    EXPECT_FALSE(submitEnabled());
    EXPECT_TRUE(log::journalContains("WRONG objective targer"));
    d().tap("BottomMenu/Objectives");
    d().advance(0.5);
    EXPECT_EQ(d().text("CanvasPanels/ObjectivesPanel/Window/List/Content/playerNumObjective/#2"), "");
}

TEST_F(SbcScreen, RepeatableChallengesPayEveryTimeAndStayOpen) {
    // Three copies are the least that lasts two rounds: the first leaves two, which the chooser
    // still offers, while starting with two would leave a last copy it holds back. The binding is
    // a reference so that the change reaches the owned list before write().
    for (auto& [key, copies] : s.owned)
        if (key == "3:gc" || key == "6:gr")
            copies = 3;
    s.write();
    for (int round = 0; round < 2; ++round) {
        s.open("60");
        fill(3, "3:gc");
        fill(10, "6:gr");
        ASSERT_EQ(count(), "1/1") << round;
        submit();
        ASSERT_EQ(d().engine().scenes().currentName(), "SbcSelection") << round;
    }
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM savedSBC"), "0");
    // Two rounds at 50 coins each on top of 1,000.
    EXPECT_EQ(s.one("SELECT balance FROM club"), "1100");
    EXPECT_EQ(s.copies("3:gc"), "1"); // three copies, used twice
    EXPECT_EQ(s.copies("6:gr"), "1");
}

TEST_F(SbcScreen, AFailedPaymentChangesNothingAndSaysSo) {
    s.write();
    s.open("2");
    fill(3, "3:gc");
    {
        // The trigger makes the insert of the solved record fail, so coins and cards have to be
        // undone with it. It is added after the slot is filled, and the block closes this
        // connection before the submit begins.
        data::Connection saved(s.dir / "saved20.db");
        saved.exec("CREATE TRIGGER noSbc BEFORE INSERT ON savedSBC BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    submit();
    EXPECT_EQ(d().alerts().back(), alert("sbcSubmitFailed"));
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
    EXPECT_EQ(s.one("SELECT balance FROM club"), "1000");
    EXPECT_EQ(s.copies("3:gc"), "2");
    EXPECT_EQ(slot(3), "3:gc");
}

TEST_F(SbcScreen, TheBackKeyClosesTheChooserFirst) {
    s.write();
    s.open("2");
    d().tap("Pitch/Squad/3/Slot");
    d().advance(1.0);
    ASSERT_TRUE(d().visible("Chooser/Window"));
    d().back();
    d().advance(0.6);
    EXPECT_FALSE(d().visible("Chooser/Window"));
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
    // Nothing but the preset is on the pitch, so this press leaves without a question; a preset
    // does not count as a placed player.
    d().back();
    d().advance(0.3);
    EXPECT_EQ(d().engine().scenes().currentName(), "SbcSelection");
    EXPECT_EQ(data::prefs::sbcOverride.get(), "2");
    EXPECT_EQ(s.one("SELECT COUNT(*) FROM savedSBC"), "0");
}

TEST_F(SbcScreen, LeavingWithPlayersPlacedAsksFirst) {
    s.write();
    s.open("2");
    fill(3, "3:gc");
    d().back();
    d().advance(0.5);
    ASSERT_EQ(journal::texts("question").size(), 1u);
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
    d().tap("CanvasPanels/QuestionPanel/Keep");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "Sbc");
    EXPECT_EQ(slot(3), "3:gc");
    // The button in the top bar must ask just as the back key did.
    d().tap("TopBar/Back");
    d().advance(0.5);
    d().tap("CanvasPanels/QuestionPanel/Go");
    d().advance(0.5);
    EXPECT_EQ(d().engine().scenes().currentName(), "SbcSelection");
    // Placing a card uses no copy; that happens only on a paid submit.
    EXPECT_EQ(s.copies("3:gc"), "2");
}

TEST_F(SbcScreen, FindASolutionPutsPlayersWhereTheirPositionsFit) {
    s.write();
    s.open("60"); // exactly two players, no presets
    d().tap("BottomMenu/Find");
    d().advance(0.3);
    ASSERT_EQ(d().alerts().back(), alert("sbcSolutionFound"));
    int placed = 0;
    // Every slot is visited, as the finder may choose any of them. Challenge 60 has no presets, so
    // each card found was put there by the finder.
    for (int n = 1; n <= 11; ++n) {
        View& v = d().view("Pitch/Squad/" + std::to_string(n));
        if (!v.child(2))
            continue;
        ++placed;
        const std::string position = v.child(2)->require<cardLoader>().currentPlayer->position;
        EXPECT_GT(squads::positionFit(position, d().text("Pitch/Squad/" + std::to_string(n) + "/Position")), 0)
            << "a " << position << " in the " << d().text("Pitch/Squad/" + std::to_string(n) + "/Position") << " slot";
    }
    EXPECT_EQ(placed, 2);
}

TEST_F(SbcScreen, FindASolutionFillsTheOpenSlotsOrNamesWhatIsMissing) {
    s.write();
    s.open("2");
    d().tap("BottomMenu/Find");
    d().advance(0.3);
    EXPECT_EQ(d().alerts().back(), alert("sbcSolutionFound"));
    EXPECT_EQ(count(), "2/2");
    EXPECT_TRUE(submitEnabled());
    EXPECT_EQ(slot(1), "1:gr");
    EXPECT_EQ(slot(2), ""); // locked
    for (int n = 1; n <= 11; ++n)
        EXPECT_NE(slot(n), "4:gc") << "the club's last copy of a player is never handed in";

    // Four gold rares wanted: the club has three, one of them its last copy.
    s.catalogue.sbcinfo = {test::sbcInfo("2", {{3, "mi:4.gc"}})};
    // Rewrites only the catalogue file, leaving the saved club as it is; the scene has to be
    // opened again to read the new row.
    s.catalogue.writeFile(s.dir, "info20.db");
    s.open("2");
    d().tap("BottomMenu/Find");
    d().advance(0.3);
    // Of 1:gc, 3:gc and 4:gc the last cannot be spared, so two of the four wanted are there and
    // two are missing.
    EXPECT_NE(d().alerts().back().find("needs 2 more players"), std::string::npos) << d().alerts().back();
    EXPECT_EQ(count(), "0/1");
}

TEST_F(SbcScreen, OpensWithoutAChallengeShowingTheWayToTheCatalogue) {
    s.write();
    s.open("");
    // Without a challenge the bottom menu is hidden, so neither Submit nor Find can be reached.
    EXPECT_TRUE(d().visible("Empty"));
    EXPECT_FALSE(d().visible("BottomMenu"));
    d().tap("Empty/Button");
    d().advance(0.3);
    EXPECT_EQ(d().engine().scenes().currentName(), "SbcSelection");
}

} // namespace
} // namespace tavrin
