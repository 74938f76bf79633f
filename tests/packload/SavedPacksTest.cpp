// Saved packs through the headless driver: the save dialog's name rules,
// the endless list of saved packs in pages of 10, showing a pack's cards by
// size, the zoom panel, deleting, and the way from the store to a saved pack.
#include "../store/StoreFixture.h"

#include "packload/SavedPackRules.h"
#include "packload/savePackScript.h"
#include "packs/PacksSetup.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "platform/view/Layouts.h"
#include "platform/view/ScrollView.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

TEST(SavedPackRules, BlankNamesAndCardLayoutBySize) {
    // Spaces and the empty string count as blank, a tab does not: a lone tab passes as a name, and
    // the dialog test below saves one with a tab inside.
    const std::pair<const char*, bool> names[] = {
        {"", true}, {"   ", true}, {"\t", false}, {" a ", false}, {"Best\tPack", false},
    };
    for (auto [name, blank] : names)
        EXPECT_EQ(packload::ConsistsOfWhiteSpace(name), blank) << "'" << name << "'";

    struct Case {
        int cards;
        float scale, sx, sy;
    };
    // Scale and spacing shrink as the pack grows. 11 and 12 cards expect the same values, so both
    // sizes are pinned to one layout.
    const Case layouts[] = {{6, 1.1f, 44.f, 56.f},
                            {9, 0.95f, 0.f, -8.f},
                            {11, 0.8f, -47.f, -70.f},
                            {12, 0.8f, -47.f, -70.f}};
    for (const auto& c : layouts) {
        // The row has the shape of a saved pack: the name in column 0, then the card keys from
        // column 1. The layout gets nothing but this row, so the size has to come from the filled
        // columns; with 12 cards, columns 1 to 12 are set and the last two stay unset.
        data::Record row(15);
        row[0] = "p";
        for (int i = 0; i < c.cards; ++i)
            row[1 + i] = std::to_string(i + 1) + ":gr";
        auto l = packload::savedPackLayout(row);
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.cards;
        EXPECT_FLOAT_EQ(l.spacing.x, c.sx) << c.cards;
        EXPECT_FLOAT_EQ(l.spacing.y, c.sy) << c.cards;
    }
}

// Puts the whole gr part of the catalogue into the club before a test runs, because the pack
// screen leaves out saved cards the club does not hold. Club cards and saved packs live in the
// same database file, and each helper opens and closes its own connection to it.
struct Saved : StoreFixture {
    Saved() {
        packs::registerControllers();
        // Every gr card is in the club.
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        for (const auto& c : catalogue.cards)
            if (c.quality == "gr")
                db.InsertIntoPlayerSave(data::fixture::record(c));
        db.CloseDB();
    }
    // Saves a pack of `cards` gr cards starting at `first`.
    void savePack(const std::string& name, int score, int cards = 6, int first = 1,
                  const std::string& pack = "3") {
        // Keys run on from first, so the defaults give 1:gr to 6:gr. Those ids must be in the
        // catalogue as gr cards, or the pack screen would have nothing to show for them.
        std::vector<std::string> keys;
        for (int i = 0; i < cards; ++i)
            keys.push_back(std::to_string(first + i) + ":gr");
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        // A return of 1 means the row was stored. ASSERT leaves this helper but not the calling
        // test, which would then go on without its pack.
        ASSERT_EQ(db.InsertIntoPackSave(name, keys, std::to_string(score), pack), 1);
        db.CloseDB();
    }
    std::vector<std::string> savedNames() {
        std::vector<std::string> out;
        // Ordering by rowid gives the order of saving, not the score order the list uses, so tests
        // can compare against the sequence of their own saves.
        for (auto& r : sql("saved20.db", "SELECT packName FROM savedPacks ORDER BY rowid"))
            out.push_back(*r[0]);
        return out;
    }
    // Content has one child that is not a saved pack: with a page of 10 listed, childCount is 11.
    int listed() { return driver->view("List/Content").childCount() - 1; }
    void openList() {
        driver->scene("PackLoad");
        driver->advance(0.4);
    }
    // Pulls the list past its end and lets the next page arrive.
    void pull() {
        View& list = driver->view("List");
        View& content = driver->view("List/Content");
        // The offset at which the bottom of the content meets the bottom of the list. With content
        // 2000 high and a list 1500 high it is 500, and the list is then placed at 300.
        float end = content.size().y - list.size().y;
        content.setAnchoredPosition({0.f, end - 200.f});
        driver->frame();
        // The drag of 900 is longer than the 200 left, so it runs past the end, which is what asks
        // for the next page.
        driver->drag("List", 0.f, 900.f);
        driver->advance(1.2);
    }
};

// A scene holding only the save dialog, with a pack handed over by code.
const char* kSaveScene = R"(<scene>
  <view path="Panels" anchor="stretch" size="0,0"/>
  <view path="Panels/SavePackPanel" template="Prefabs/SavePackPanel"/>
</scene>)";

// Drives the save dialog alone, without opening a pack in the store first. The dialog pointer is
// borrowed from the SaveTest scene and is good just as long as that scene stays loaded.
struct SaveDialog : Saved {
    savePackScript* dialog = nullptr;
    SaveDialog() {
        driver->engine().scenes().registerScene(
            "SaveTest", [](View& root) { layout::loadSceneText(kSaveScene, "SaveTest", root); });
        driver->scene("SaveTest");
        dialog = &driver->view("Panels/SavePackPanel").require<savePackScript>();
        std::vector<data::PlayerRecord> cards;
        // Takes the first six gr cards in catalogue order, which the stored row is later expected
        // to show as 1:gr to 6:gr.
        for (const auto& c : catalogue.cards)
            if (c.quality == "gr" && cards.size() < 6)
                cards.push_back(data::fixture::record(c));
        dialog->setOpenedPack(cards, 4321, "3");
    }
    // Types the name; a name with a tab, which a keyboard cannot type into
    // the field, is pasted in.
    void save(const std::string& name) {
        // Opened anew for each name, since a successful save closes the dialog while a refused one
        // leaves it up. The caller checks which of the two happened.
        dialog->openDialog();
        driver->advance(0.3);
        if (name.find('\t') != std::string::npos)
            driver->view("Panels/SavePackPanel/Body/Name").require<TextInput>().setText(name);
        else
            driver->type("Panels/SavePackPanel/Body/Name", name);
        driver->tap("Panels/SavePackPanel/Body/Save");
        driver->advance(0.3);
    }
};

TEST(SavePack, BlankNamesAreRefusedAndATabIsAName) {
    SaveDialog s;
    s.save("   ");
    EXPECT_EQ(s.lastAlert(), "Alert | Enter pack name...");
    EXPECT_TRUE(s.driver->visible("Panels/SavePackPanel"));
    s.save("");
    // The second alert belongs to the empty name. The count is still 2 after the name with the
    // tab, which proves that save raised no alert.
    EXPECT_EQ(s.alerts().size(), 2u);
    EXPECT_TRUE(s.savedNames().empty());

    s.save("Tab\tPack");
    EXPECT_EQ(s.alerts().size(), 2u);
    EXPECT_FALSE(s.driver->view("Panels/SavePackPanel").activeSelf());
    auto rows =
        s.sql("saved20.db",
              "SELECT packName, player0, player5, player6, score, selectedPack FROM savedPacks");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "Tab\tPack");
    EXPECT_EQ(*rows[0][1], "1:gr");
    EXPECT_EQ(*rows[0][2], "6:gr");
    // Six cards fill player0 to player5, so player6 must be null rather than an empty key.
    EXPECT_FALSE(data::has(rows[0], 3));
    EXPECT_EQ(*rows[0][4], "4321");
    EXPECT_EQ(*rows[0][5], "3");
}

TEST(SavePack, TwoNamesStoreTwoRowsAndAUsedNameIsRefused) {
    SaveDialog s;
    s.save("First");
    s.save("Second");
    s.save("First");
    EXPECT_EQ(s.lastAlert(),
              "Alert | You already saved a pack with this name. Please choose another one.");
    EXPECT_TRUE(s.driver->visible("Panels/SavePackPanel"));
    // The refused third save neither added a row nor replaced the first one.
    EXPECT_EQ(s.savedNames(), (std::vector<std::string>{"First", "Second"}));
    // rfind with position 0 tests for a prefix: it gives 0 when the line starts with ERROR: and
    // npos otherwise.
    for (const auto& line : journal::texts("log"))
        EXPECT_NE(line.rfind("ERROR:", 0), 0u) << "the refusal is the alert, not an error: " << line;
}

TEST(PackLoad, TwentyFiveSavedPacksArriveInPagesOfTen) {
    Saved s;
    // Scores rise with the number, from 1,000 for Pack 0 to 25,000 for Pack 24. The list puts the
    // highest first, so row k shows Pack 24 - k: row 15 is Pack 9 with 10,000.
    for (int i = 0; i < 25; ++i)
        s.savePack("Pack " + std::to_string(i), 1000 * (i + 1));
    s.openList();
    EXPECT_EQ(s.listed(), 10);
    EXPECT_EQ(s.driver->text("List/Content/0/Name"), "Pack 24"); // best first
    EXPECT_EQ(s.driver->text("List/Content/0/Score"), "Score: 25,000");
    s.pull();
    EXPECT_EQ(s.listed(), 20);
    s.pull();
    EXPECT_EQ(s.listed(), 25);
    // All 25 are listed by now, so one more pull must add nothing and repeat nothing.
    s.pull();
    EXPECT_EQ(s.listed(), 25);
    EXPECT_EQ(s.driver->text("List/Content/24/Name"), "Pack 0");

    // A pack of the second page shows its own cards, then deletes itself.
    View& row = s.driver->view("List/Content/15");
    EXPECT_EQ(s.driver->text("List/Content/15/Name"), "Pack 9");
    // Clicks the button itself instead of tapping the screen, so it does not matter where the
    // pulls left the list scrolled.
    row.require<Button>().click();
    s.driver->advance(0.3);
    EXPECT_EQ(s.driver->text("CanvasPanels/ShowOrDeletePanel/Body/Question"),
              "What would you like to do with \nPack 9?");
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Show");
    s.driver->advance(0.4);
    EXPECT_EQ(s.driver->text("ScoreBar/Plate/Text"), "Score: 10,000");
    EXPECT_FALSE(s.driver->visible("List"));

    s.driver->advance(0.4);
    s.driver->tap("BottomMenu/BackToList"); // the list again, from its first page
    s.driver->advance(0.4);
    EXPECT_EQ(s.lastScene(), "PackLoad");
    EXPECT_EQ(s.listed(), 10);
    // Row 15 is on the second page, and the reloaded list holds just rows 0 to 9 until it is
    // pulled once.
    s.pull();
    s.driver->view("List/Content/15").require<Button>().click();
    s.driver->advance(0.3);
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Delete");
    s.driver->advance(0.4);
    s.driver->tap("CanvasPanels/DeleteConfirmPanel/Delete");
    s.driver->advance(0.4);
    // With 24 packs left the list screen is loaded again; deleting the last pack leads to the
    // start scene instead.
    EXPECT_EQ(s.lastScene(), "PackLoad");
    auto names = s.savedNames();
    EXPECT_EQ(names.size(), 24u);
    EXPECT_EQ(std::find(names.begin(), names.end(), "Pack 9"), names.end());
}

TEST(PackLoad, ShownCardsTakeTheirLayoutBySizeAndSkipCardsNoLongerInTheClub) {
    struct Case {
        int cards;
        float scale, sx;
    };
    for (const Case c : {Case{6, 1.1f, 44.f}, Case{9, 0.95f, 0.f}, Case{11, 0.8f, -47.f}}) {
        Saved s;
        s.savePack("P", 500, c.cards);
        // Id 2 is the pack's second card, held in column 2 of its row. The saved pack keeps the
        // key, but the club no longer has the card.
        s.sql("saved20.db", "DELETE FROM savedPlayers WHERE ID = 2"); // sold since
        s.openList();
        s.driver->tap("List/Content/0");
        s.driver->advance(0.3);
        s.driver->tap("CanvasPanels/ShowOrDeletePanel/Show");
        s.driver->advance(0.4);
        View& players = s.driver->view("Players");
        std::vector<std::string> names = s.childNames("Players");
        // Shown cards are named after their column, so the gap stays visible as 1, 3, 4 and so on.
        // Scale and spacing still follow the saved size: a pack of 9 shows 8 cards at 0.95.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(c.cards - 1)) << c.cards;
        EXPECT_EQ(names[0], "1");
        EXPECT_EQ(names[1], "3"); // slot 2 (column 2) skipped
        EXPECT_FLOAT_EQ(players.child(0)->localScale().x, c.scale) << c.cards;
        EXPECT_FLOAT_EQ(players.require<FlowLayout>().spacing.x, c.sx) << c.cards;
        EXPECT_TRUE(s.driver->visible("BottomMenu/BackToList"));

        s.driver->tap("Players/#0");
        s.driver->advance(0.3);
        EXPECT_TRUE(s.driver->visible("CanvasPanels/ZoomPlayerPanel/Card")) << c.cards;
        s.driver->back(); // ignored under the zoom panel
        s.driver->frame();
        EXPECT_EQ(s.lastScene(), "PackLoad");
        // Tapping the enlarged card closes the zoom panel. Once it has gone, the same back press
        // that was ignored before leaves for the start scene.
        s.driver->tap("CanvasPanels/ZoomPlayerPanel/Card");
        s.driver->advance(0.4);
        s.driver->back();
        s.driver->frame();
        EXPECT_EQ(s.lastScene(), "StartScene");
    }
}

TEST(PackLoad, ShowTappedAgainShowsThePackOnce) {
    Saved s;
    s.savePack("P", 500, 6);
    s.openList();
    s.driver->tap("List/Content/0");
    s.driver->advance(0.3);
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Show");
    // A second tap before the panel has gone replaces the cards shown.
    s.driver->view("CanvasPanels/ShowOrDeletePanel/Show").require<Button>().click();
    s.driver->advance(0.4);
    // The exact list catches both failures: cards added twice would give twelve names, and a badly
    // cleared first showing would leave extra ones.
    EXPECT_EQ(s.childNames("Players"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

// Deleting asks first: keeping leaves the pack, the second delete removes
// it with a toast, and the only pack gone returns to the start scene.
TEST(PackLoad, DeletingAsksFirstAndTheOnlyPackReturnsToTheStartScene) {
    Saved s;
    s.savePack("Only", 100);
    s.openList();
    s.driver->tap("List/Content/0");
    s.driver->advance(0.3);
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Delete");
    s.driver->advance(0.4);
    // The confirm panel takes the place of the first one, so a repeated tap cannot land on the
    // first Delete.
    EXPECT_FALSE(s.driver->visible("CanvasPanels/ShowOrDeletePanel/Delete"));
    EXPECT_EQ(s.driver->text("CanvasPanels/DeleteConfirmPanel/Body/Question"),
              "Delete Only?\nIts cards stay in your club.");
    s.driver->back(); // ignored under an open panel
    s.driver->tap("CanvasPanels/DeleteConfirmPanel/Keep");
    s.driver->advance(0.4);
    EXPECT_EQ(s.savedNames(), std::vector<std::string>{"Only"});
    EXPECT_EQ(s.lastScene(), "PackLoad") << "nothing reloaded";

    s.driver->tap("List/Content/0");
    s.driver->advance(0.3);
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Delete");
    s.driver->advance(0.4);
    s.driver->tap("CanvasPanels/DeleteConfirmPanel/Delete");
    s.driver->advance(0.4);
    EXPECT_TRUE(s.savedNames().empty());
    EXPECT_EQ(s.lastScene(), "StartScene");
    EXPECT_EQ(journal::texts("toast").back(), "Deleted <color=#FFDB57>Only</color>");
}

// Names a player typed show as typed wherever they appear: a club name and
// a saved pack name holding markup keep their brackets and change no look.
TEST(PackLoad, NamesWithMarkupShowAsTyped) {
    Saved s;
    // Both names hold unbalanced tags, an unclosed bold and a stray closing colour, which would
    // change the text around them if they were read as markup.
    const std::string club = "<color=red>Red</color> <b>Owls";
    const std::string pack = "</color><size=200>Big";
    data::prefs::clubName.set(club);
    s.savePack(pack, 100);
    s.openList();
    EXPECT_EQ(s.driver->text("TopBar/ClubName"), club);
    EXPECT_EQ(s.driver->text("List/Content/0/Name"), pack);
    s.driver->tap("List/Content/0");
    s.driver->advance(0.3);
    EXPECT_EQ(s.driver->text("CanvasPanels/ShowOrDeletePanel/Body/Question"),
              Texts::global().get("what would you like") + " \n" + pack + "?");
    s.driver->tap("CanvasPanels/ShowOrDeletePanel/Delete");
    s.driver->advance(0.4);
    EXPECT_EQ(s.driver->text("CanvasPanels/DeleteConfirmPanel/Body/Question"),
              "Delete " + pack + "?\nIts cards stay in your club.");
    s.driver->tap("CanvasPanels/DeleteConfirmPanel/Delete");
    s.driver->advance(0.4);
    // The toast is journaled with its markup, including the colour around the name. Stripping it
    // must remove that colour yet keep the brackets that are part of the name.
    EXPECT_EQ(stripMarkup(journal::texts("toast").back()), "Deleted " + pack);
}

// No saved pack: the screen says what it is for and leads to the store.
TEST(PackLoad, WithoutSavedPacksTheEmptyStateLeadsToTheStore) {
    Saved s;
    s.openList();
    EXPECT_TRUE(s.driver->visible("EmptyState/Text"));
    s.driver->tap("EmptyState/Open");
    s.driver->frame();
    EXPECT_EQ(s.lastScene(), "PackSelection");

    // The counterpart needs a fixture of its own: a single saved pack is enough to keep the empty
    // state hidden.
    Saved t;
    t.savePack("One", 100);
    t.openList();
    EXPECT_FALSE(t.driver->visible("EmptyState/Text"));
}

} // namespace
} // namespace tavrin::test
