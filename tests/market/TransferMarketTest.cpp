// The transfer market played through the headless driver on the small
// catalogue: the buy list and its filters, buying (the balance tested when
// the panel opens and again at the confirm, one purchase per confirm), the
// sell page (single sales, sell-all with its per-card rounding, inactive
// cards, the two messages), paging, page changes, and club writes that fail
// or silently change nothing.
#include "MarketFixture.h"

#include "ClubCheck.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"

#include "data/Sqlite.h"
#include "platform/core/Journal.h"
#include "market/MarketTrade.h"
#include "market/transferMarketBuyScript.h"
#include "market/transferMarketSellScript.h"
#include "platform/view/Controls.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::test {
namespace {

// Plays the transfer market with taps and frames, then checks the screen, the alerts and the
// club's rows against each other. Construction writes the catalogue and an empty club. A test that
// changes cards must call write again before it sets the balance or adds copies, because writing
// starts the club afresh. Then open brings up the buy page and openSellPage the selling one. The
// last tests call the trade functions directly, without the scene.
struct Market : MarketFixture {
    Market() { write(); }

    // Gives a test the page's own script, for calls a tap cannot time, such as a second confirm
    // before the next frame.
    transferMarketBuyScript& buy() {
        return driver->view("Market/Pages/Buy").require<transferMarketBuyScript>();
    }
    transferMarketSellScript& sell() {
        return driver->view("Market/Pages/Sell").require<transferMarketSellScript>();
    }
    // Returns the key of the filter's current picture, or an empty text if it has none. The
    // picture changes with the filter's value, so this reads the filter as the player sees it.
    std::string picture(const std::string& page, const std::string& filter) {
        const PictureRef& sprite =
            driver->view("Market/Pages/" + page + "/Filters/" + filter + "/Icon")
                .require<Picture>()
                .sprite();
        return sprite ? sprite->key() : "";
    }
    // Pulls a list past its end and lets the next page arrive.
    void pull(const std::string& listPath) {
        // The end is the offset at which the last entry meets the bottom of the list, content
        // height less list height. Starting 200 short of it, a drag of 900 is sure to pass the
        // end, which is what asks for the next page. The frame between lets the new position take
        // effect before the drag.
        View& list = driver->view(listPath);
        View& content = driver->view(listPath + "/Content");
        float end = content.size().y - list.size().y;
        content.setAnchoredPosition({0.f, end - 200.f});
        driver->frame();
        driver->drag(listPath, 0.f, 900.f);
        driver->advance(1.5);
    }
};

TEST(TransferMarket, BuyListIsBestFirstAndTheCoinsFilterKeepsWhatTheBalanceCovers) {
    Market m;
    // Two cards at the top of the list, one coin either side of the balance.
    data::fixture::Card exact{"20", "gc", "Exactly Enough", 80, "CM", "14", "1", "13", 1500};
    exact.classworth = "8";
    // Copied after the class worth is set, so both cards share it and stand above the rest of the
    // catalogue. Between the two the rating decides, 81 before 80.
    data::fixture::Card dear = exact;
    dear.id = "21";
    dear.rating = 81;
    dear.name = "One Coin Short";
    dear.value = 1501;
    m.catalogue.cards.push_back(exact);
    m.catalogue.cards.push_back(dear);
    // The constructor wrote the catalogue without these two cards. This second write also empties
    // the club, so the balance has to be set after it.
    m.write();
    m.setBalance(1500);
    m.open();

    auto all = m.listed(kBuyList);
    ASSERT_EQ(all.size(), 12u) << "a page of twelve";
    EXPECT_EQ(all[0], "21:gc");
    EXPECT_EQ(all[1], "20:gc");
    EXPECT_EQ(all[2], "4:ic") << "then by class worth, rating first within it";
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const std::string& k) {
        return k.size() > 3 && k.substr(k.size() - 3) == ":ts";
    })) << "a quality off the market is never listed";
    // The label ends in a sprite tag for the coin. The driver's text leaves the tag out but keeps
    // the space before it.
    EXPECT_EQ(m.driver->text(std::string(kBuyList) + "/20:gc/Price"), "1,500 ");
    EXPECT_EQ(m.driver->text(std::string(kBuyList) + "/20:gc/Name"), "Exactly Enough");

    m.driver->tap("Market/Pages/Buy/Filters/Coins");
    m.driver->advance(0.6);
    EXPECT_EQ(m.picture("Buy", "Coins"), "UI/tavrinCoin");
    auto affordable = m.listed(kBuyList);
    ASSERT_FALSE(affordable.empty());
    EXPECT_EQ(affordable[0], "20:gc") << "1,500 is listed with 1,500 coins";
    EXPECT_EQ(std::count(affordable.begin(), affordable.end(), "21:gc"), 0) << "1,501 is not";
    for (const auto& key : affordable) {
        // The players file has one table per quality, so a key splits into table and row: 20:gc is
        // ID 20 in table gc.
        auto colon = key.find(':');
        auto v = m.sql("players20.db", "SELECT VALUE FROM " + key.substr(colon + 1) +
                                           " WHERE ID = " + key.substr(0, colon));
        EXPECT_LE(std::stoll(data::text(v[0], 0)), 1500) << key;
    }

    m.driver->tap("Market/Pages/Buy/Filters/Coins");
    m.driver->advance(0.6);
    EXPECT_EQ(m.picture("Buy", "Coins"), "UI/defaultCoin");
    EXPECT_EQ(m.listed(kBuyList)[0], "21:gc");
}

TEST(TransferMarket, BuyingPaysAndAddsACopyInOneGoAndTheAlertNamesTheCard) {
    Market m;
    m.setBalance(100000);
    // One copy is held beforehand so that the two purchases take different paths: 1:gi needs a new
    // row, 2:gi only a higher count.
    m.own("2:gi", 1);
    m.open();

    m.tapEntryAndConfirm(kBuyList, "1:gi"); // 21,000, new to the club
    EXPECT_EQ(m.lastAlert(), "Alert | Gi Player 1 added to your club");
    EXPECT_EQ(m.copies("1:gi"), "1");
    EXPECT_EQ(m.balance(), 79000);
    EXPECT_EQ(m.driver->text("TopBar/Coins"), "79,000 ");

    m.tapEntryAndConfirm(kBuyList, "2:gi"); // 22,000, held already
    EXPECT_EQ(m.lastAlert(), "Alert | Gi Player 2 added to your club");
    EXPECT_EQ(m.copies("2:gi"), "2");
    EXPECT_EQ(m.balance(), 57000);

    // Selecting by reason leaves out the row for the start balance. Amounts are signed and each
    // row keeps the balance after it: 79,000 - 22,000 = 57,000.
    auto ledger = m.sql("saved20.db", "SELECT reason, amount, balanceAfter, paidFor FROM ledger "
                                      "WHERE reason = 'player bought' ORDER BY id");
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(data::text(ledger[1], 1), "-22000");
    EXPECT_EQ(data::text(ledger[1], 2), "57000");
    EXPECT_EQ(data::text(ledger[1], 3), "card 2:gi");
    // The list is rebuilt after a purchase: the one page loaded so far.
    EXPECT_EQ(m.listed(kBuyList).size(), 12u);
}

TEST(TransferMarket, TheBalanceIsTestedWhenThePanelOpensAndAgainAtTheConfirm) {
    Market m;
    // One coin short of the price. The refusal comes at the tap on the entry, before a panel
    // opens.
    m.setBalance(20999);
    m.open();
    m.tapEntry(kBuyList, "1:gi"); // 21,000
    m.driver->advance(0.3);
    EXPECT_EQ(m.lastAlert(), "Alert | You don't have enough coins for that.");
    EXPECT_FALSE(m.driver->visible(kPanel));

    // Changes the club file without telling the page, so the next tap only succeeds if the balance
    // is read again.
    m.setBalance(21000);
    m.tapEntry(kBuyList, "1:gi");
    m.driver->advance(0.3);
    ASSERT_TRUE(m.driver->visible(kPanel));
    EXPECT_EQ(m.driver->text(std::string(kConfirm) + "/Label"), "BUY    21,000 ");
    // The coins are spent elsewhere while the panel is open.
    m.setBalance(500);
    m.driver->tap(kConfirm);
    m.driver->advance(0.5);
    EXPECT_EQ(m.lastAlert(), "Alert | You don't have enough coins for that.");
    EXPECT_EQ(m.copies("1:gi"), "none");
    EXPECT_EQ(m.balance(), 500);
}

TEST(TransferMarket, ADoubleTapOnConfirmBuysOnce) {
    Market m;
    m.setBalance(100000);
    m.open();
    m.tapEntry(kBuyList, "1:gi");
    m.driver->advance(0.3);
    m.driver->tap(kConfirm);
    // Called before any time passes, while the first confirm is still being dealt with. A page
    // that took both would hold two copies and 58,000 coins.
    m.buy().playerBought(data::fixture::record(m.catalogue.cards[52])); // a second confirm at once
    m.driver->advance(0.5);
    EXPECT_EQ(m.copies("1:gi"), "1");
    EXPECT_EQ(m.balance(), 79000);
    EXPECT_EQ(m.ledgerRows(), 2) << "the start balance and one purchase";
    // Usable again for the next purchase.
    m.tapEntryAndConfirm(kBuyList, "1:gi");
    // Shows that whatever blocks the second confirm is lifted after the purchase; a block left in
    // place would stop the count at 1.
    EXPECT_EQ(m.copies("1:gi"), "2");
}

TEST(TransferMarket, ADoubleTapOnConfirmSellsOnce) {
    Market m;
    m.setBalance(0);
    m.own("5:gc", 4); // 2,500: 500 a copy
    m.open();
    m.openSellPage();
    m.tapEntry(kSellList, "5:gc");
    m.driver->advance(0.3);
    m.driver->tap(kConfirm);
    data::PlayerRecord card = data::fixture::record(m.catalogue.cards[44]);
    // A second sale would leave 2 copies and pay 1,000, so the count and the balance both show
    // whether it was dropped.
    m.sell().playerSold(card); // a second confirm at once
    m.driver->advance(0.5);
    EXPECT_EQ(m.copies("5:gc"), "3");
    EXPECT_EQ(m.balance(), 500);
}

TEST(TransferMarket, AClubWriteThatFailsOrChangesNothingCostsNothing) {
    // A trigger stands in for a club that refuses the card: an error, or a
    // write that quietly does nothing (no error, no row changed).
    struct Case {
        const char* what;
        // ABORT makes the statement fail with an error. IGNORE skips the row and reports success,
        // so only the number of changed rows reveals that nothing was stored.
        const char* trigger;
        const char* key; // 1:gi is new to the club, 2:gi held once
        const char* copiesAfter;
    } cases[] = {
        {"refused insert",
         "CREATE TRIGGER t BEFORE INSERT ON savedPlayers BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         "1:gi", "none"},
        {"ignored insert",
         "CREATE TRIGGER t BEFORE INSERT ON savedPlayers BEGIN SELECT RAISE(IGNORE); END", "1:gi",
         "none"},
        {"ignored count up",
         "CREATE TRIGGER t BEFORE UPDATE ON savedPlayers BEGIN SELECT RAISE(IGNORE); END", "2:gi",
         "1"},
    };
    for (const auto& c : cases) {
        Market m;
        m.setBalance(100000);
        m.own("2:gi", 1);
        // Installed after the club has been given its card, because that setup writes to the same
        // table the trigger guards.
        m.sql("saved20.db", c.trigger);
        m.open();
        m.tapEntryAndConfirm(kBuyList, c.key);
        EXPECT_EQ(m.balance(), 100000) << c.what;
        // Only the start balance is there. The payment must vanish together with the card that was
        // not stored, or the player would pay for nothing.
        EXPECT_EQ(m.ledgerRows(), 1) << c.what;
        EXPECT_EQ(m.copies(c.key), c.copiesAfter) << c.what;
        EXPECT_EQ(m.lastAlert(), "Alert | Your club could not be saved just now, so nothing was "
                                 "changed. Please try again.")
            << c.what;
        // Looks through every alert and not just the last, since a success message followed by the
        // failure would be wrong too.
        for (const auto& a : m.alerts())
            EXPECT_EQ(a.find("added to your club"), std::string::npos) << c.what << ": " << a;
        EXPECT_EQ(m.driver->text("TopBar/Coins"), "100,000 ") << c.what;
    }
}

TEST(TransferMarket, ASaleWhoseCopyIsNotTakenAwayPaysNothing) {
    struct Case {
        const char* what;
        const char* trigger;
    } cases[] = {
        {"refused", "CREATE TRIGGER t BEFORE UPDATE ON savedPlayers BEGIN SELECT RAISE(ABORT, 'locked'); END"},
        {"ignored", "CREATE TRIGGER t BEFORE UPDATE ON savedPlayers BEGIN SELECT RAISE(IGNORE); END"},
    };
    for (const auto& c : cases) {
        Market m;
        m.setBalance(0);
        m.own("5:gc", 3);
        m.open();
        m.openSellPage();
        // The copies are put into the club first, as the trigger would hold back a later count
        // change as well. From here on a sale finds the card but cannot lower its count.
        m.sql("saved20.db", c.trigger);
        // Taken just before the sale, so the comparison does not depend on how many rows the setup
        // left.
        auto rows = m.ledgerRows();
        m.tapEntryAndConfirm(kSellList, "5:gc");
        EXPECT_EQ(m.balance(), 0) << c.what;
        EXPECT_EQ(m.copies("5:gc"), "3") << c.what;
        EXPECT_EQ(m.ledgerRows(), rows) << c.what;
        EXPECT_EQ(m.lastAlert(), "Alert | Your club could not be saved just now, so nothing was "
                                 "changed. Please try again.")
            << c.what;
    }
}

TEST(TransferMarket, SellingOneCopyPaysAFifthRoundedUpAndKeepsTheLastCopy) {
    Market m;
    m.setBalance(0);
    // gc values are 500 x id: 1,000 (2:gc), 2,500 (5:gc), 4,500 (9:gc);
    // gr values are 1,000 + 100 x id: 1,100 (1:gr).
    m.catalogue.cards[41].value = 1000; // 2:gc
    // A fifth rounded up to a hundred: 1,000 gives 200 exactly, 1,001 gives 200.2 and so 300, and
    // 250 gives 50 and so 100. The 40 gr cards come first in the catalogue, which puts gc n at
    // index 39 + n.
    m.catalogue.cards[44].value = 1001; // 5:gc
    m.catalogue.cards[48].value = 250;  // 9:gc
    // Must come before the copies are added, as it writes an empty club.
    m.write();
    m.own("2:gc", 2);
    m.own("5:gc", 3);
    m.own("9:gc", 2);
    m.own("1:gr", 1);  // a single copy: never listed
    m.own("40:gr", 4); // inactive: never listed
    m.open();
    m.openSellPage();
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"9:gc", "5:gc", "2:gc"}))
        << "gc rated 84, 80, 77: best first";
    EXPECT_EQ(m.driver->text(std::string(kSellList) + "/2:gc/Price"), "200 ");
    EXPECT_EQ(m.driver->text(std::string(kSellList) + "/5:gc/Price"), "300 ");
    EXPECT_EQ(m.driver->text(std::string(kSellList) + "/9:gc/Price"), "100 ");
    EXPECT_EQ(m.driver->text(std::string(kSellList) + "/5:gc/Card/Count"), "3");

    m.tapEntryAndConfirm(kSellList, "2:gc");
    EXPECT_EQ(m.balance(), 200);
    EXPECT_EQ(m.copies("2:gc"), "1");
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"9:gc", "5:gc"}))
        << "one copy left: off the list";
    EXPECT_EQ(m.driver->text("TopBar/Coins"), "200 ");
    // The newest ledger row is the sale just made. It names the card and the number of copies,
    // here x1.
    auto row = m.sql("saved20.db", "SELECT amount, paidFor FROM ledger ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(data::text(row[0], 0), "200");
    EXPECT_EQ(data::text(row[0], 1), "card 2:gc x1");

    // The listed record is out of date (the copy went elsewhere): nothing
    // is sold, the last copy stays.
    m.tapEntry(kSellList, "9:gc");
    m.driver->advance(0.3);
    // The open panel still holds a record with 2 copies. The sale has to go by the count in the
    // club at the moment of selling, or this would give away the last copy.
    m.sql("saved20.db", "UPDATE savedPlayers SET COUNT = 1 WHERE ID = 9 AND CLASSID = 'gc'");
    m.driver->tap(kConfirm);
    m.driver->advance(0.5);
    EXPECT_EQ(m.copies("9:gc"), "1");
    EXPECT_EQ(m.balance(), 200);
    EXPECT_EQ(m.copies("40:gr"), "4");
    EXPECT_EQ(m.copies("1:gr"), "1");
}

// The sale that takes the last spare copy is news, not a problem: a toast
// says what was sold and the empty list shows its hint, with no alert.
TEST(TransferMarket, ASaleThatEmptiesTheListSaysWhatWasSoldWithoutAnAlert) {
    Market m;
    m.setBalance(0);
    m.catalogue.cards[41].value = 1000; // 2:gc
    m.write();
    m.own("2:gc", 2);
    m.open();
    m.openSellPage();
    // The whole list of alerts is kept and compared afterwards, so an alert of any wording makes
    // the test fail.
    const auto alerts = m.alerts();
    m.tapEntryAndConfirm(kSellList, "2:gc");
    EXPECT_EQ(m.balance(), 200);
    EXPECT_EQ(m.alerts(), alerts) << "no alert after the sale";
    const auto toasts = journal::texts("toast");
    ASSERT_FALSE(toasts.empty());
    // Toasts are read from the journal, which keeps the raw text, so the sprite tag is still
    // there, unlike in labels read through the driver.
    EXPECT_EQ(toasts.back(), "Lenn Varga sold: +200 <sprite=0>");
    EXPECT_TRUE(m.listed(kSellList).empty());
    EXPECT_TRUE(m.driver->visible("Market/Pages/Sell/ListArea/Empty"));
}

TEST(TransferMarket, SellAllRoundsPerCardHonoursTheFiltersAndSaysAllSoldOnce) {
    Market m;
    m.setBalance(0);
    m.catalogue.cards[44].value = 1050; // 5:gc
    m.write();
    m.own("5:gc", 3);  // 1,050 x 3: 500 at once (600 one by one)
    m.own("3:gr", 2);  // 1,300: 300
    m.own("40:gr", 5); // inactive
    m.open();
    m.openSellPage();
    // The two spare copies of 5:gc are worth 2,100, a fifth is 420, rounded up to 500. The one
    // spare 3:gr gives 260, rounded up to 300. The inactive card adds nothing, so the total is
    // 800.
    EXPECT_EQ(m.driver->text("Market/Pages/Sell/SellAll/Label"), "SELL ALL: 800 ");

    // Only the Gold cards.
    m.chooseFilter("Sell", "Quality", "gc");
    EXPECT_EQ(m.picture("Sell", "Quality"), "Cards/gcSmall");
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"5:gc"}));
    EXPECT_EQ(m.driver->text("Market/Pages/Sell/SellAll/Label"), "SELL ALL: 500 ");
    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    m.driver->advance(0.6);
    EXPECT_EQ(m.balance(), 500);
    EXPECT_EQ(m.copies("5:gc"), "1");
    EXPECT_EQ(m.copies("3:gr"), "2") << "other qualities keep their copies";
    EXPECT_EQ(m.copies("40:gr"), "5");
    EXPECT_EQ(m.lastAlert(), "Alert | All duplicates sold!");
    EXPECT_TRUE(m.listed(kSellList).empty());
    EXPECT_FALSE(m.driver->view("Market/Pages/Sell/SellAll").activeSelf())
        << "nothing left to sell under the filter";
    EXPECT_TRUE(m.driver->visible("Market/Pages/Sell/ListArea/Empty"));

    // Clearing the filter finds the gold rare again; after it is sold the
    // next empty list is plain "no duplicates".
    m.driver->tap("Market/Pages/Sell/Filters/Quality");
    m.driver->advance(0.6);
    // 5:gc is down to one copy and 40:gr is inactive, so 3:gr is the one card left to sell.
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"3:gr"}));
    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    m.driver->advance(0.6);
    EXPECT_EQ(m.balance(), 800);
    // Counted before the page is left and entered again, so exactly one new alert can be asked for
    // on the return.
    auto before = m.alerts().size();
    m.driver->tap("Tabs/Buy");
    m.driver->advance(0.6);
    m.openSellPage();
    auto alerts = m.alerts();
    ASSERT_EQ(alerts.size(), before + 1);
    EXPECT_EQ(alerts.back(),
              "Alert | No duplicates found. Open more packs to find players you can sell.");
    // Two sell-alls were made, and coming back to an empty page must not repeat the message a
    // third time.
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Alert | All duplicates sold!"), 2)
        << "once per sell-all";
}

// Sell-all asks first with the amount: keeping sells nothing, and a
// confirm tapped twice while the question closes sells once.
TEST(TransferMarket, SellAllAsksFirstAndSellsOnce) {
    Market m;
    m.setBalance(0);
    m.own("5:gc", 3);
    m.own("3:gr", 2);
    m.open();
    m.openSellPage();
    // Skips the ten characters of "SELL ALL: ". Here 2 x 2,500 gives 1,000 and 1,300 gives 300, so
    // the rest is "1,300 " with the space left by the sprite, and the question shows the same
    // text.
    const std::string amount = m.driver->text("Market/Pages/Sell/SellAll/Label").substr(10); // "SELL ALL: "
    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    ASSERT_TRUE(m.driver->visible("CanvasPanels/SellAllPanel/Body/Confirm"));
    EXPECT_EQ(m.driver->text("CanvasPanels/SellAllPanel/Body/Text"),
              "Sell every spare copy shown here for " + amount + "? One copy of each card stays in your club.");
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Keep");
    m.driver->advance(0.6);
    EXPECT_FALSE(m.driver->visible("CanvasPanels/SellAllPanel"));
    // The question alone must not touch the club: balance and copies are as before once the player
    // chooses to keep them.
    EXPECT_EQ(m.balance(), 0);
    EXPECT_EQ(m.copies("5:gc"), "3");

    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    // A single frame, so the second tap arrives while the panel is still closing. If the button is
    // already gone there is nothing left to tap, hence the condition.
    m.driver->frame();
    if (m.driver->visible("CanvasPanels/SellAllPanel/Body/Confirm"))
        m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    m.driver->advance(0.8);
    EXPECT_EQ(m.copies("5:gc"), "1");
    EXPECT_EQ(m.copies("3:gr"), "1");
    const std::int64_t paid = m.balance();
    EXPECT_GT(paid, 0);
    EXPECT_EQ(m.lastAlert(), "Alert | All duplicates sold!");
    // One row stands for the whole sell-all although two cards were sold. A confirm carried out
    // twice could show here as a second row.
    auto rows = m.sql("saved20.db", "SELECT COUNT(*) FROM ledger WHERE reason = 'players sold'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(data::text(rows[0], 0), "1") << "one sale for one sell-all";
}

TEST(TransferMarket, ASellAllThatLeavesCopiesBehindPaysNothing) {
    Market m;
    m.setBalance(0);
    m.own("5:gc", 3);
    m.own("3:gr", 2);
    m.open();
    m.openSellPage();
    // The club quietly keeps one card's copies.
    m.sql("saved20.db", "CREATE TRIGGER t BEFORE UPDATE ON savedPlayers WHEN OLD.CLASSID = 'gr' "
                        "BEGIN SELECT RAISE(IGNORE); END");
    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    m.driver->advance(0.6);
    EXPECT_EQ(m.balance(), 0);
    // The trigger blocks only the gr card, so the gc update could go through by itself. That it is
    // back at 3 shows the cards are sold all together or not at all.
    EXPECT_EQ(m.copies("5:gc"), "3");
    EXPECT_EQ(m.copies("3:gr"), "2");
    EXPECT_EQ(m.lastAlert(), "Alert | Your club could not be saved just now, so nothing was "
                             "changed. Please try again.");
    // The page is usable again.
    EXPECT_TRUE(m.driver->view("Market/Pages/Sell/SellAll").require<Button>().interactable());
}

TEST(TransferMarket, ASaleConfirmedWhileTheListFillsIsDroppedAndConfirmWorksAgain) {
    Market m;
    m.setBalance(0);
    // Twelve cards with a spare copy each make the list long enough to need several frames to
    // fill, which the timing below relies on.
    for (int id = 1; id <= 12; ++id)
        m.own(std::to_string(id) + ":gr", 2);
    m.open();
    m.openSellPage();
    m.tapEntry(kSellList, "12:gr");
    m.driver->advance(0.3);
    m.driver->tap(kConfirm); // the panel closes over 0.2 s
    for (int i = 0; i < 6; ++i)
        m.driver->frame();
    // Starts a new filling between the confirm and the end of the panel's closing. The sale
    // belongs to the list that was just thrown away, so it has to be dropped.
    m.sell().ShowFilteredSellPlayers(0); // the list is rebuilt under the closing panel
    for (int i = 0; i < 7; ++i)
        m.driver->frame();
    // The thirteen frames since the tap must be enough for the panel to close, while the seven
    // since the rebuild must be too few to fill the list. Unless both hold, the checks below would
    // not test this overlap.
    ASSERT_FALSE(m.driver->visible(kPanel)) << "the panel has closed";
    ASSERT_TRUE(m.sell().filling()) << "while the list still fills";
    EXPECT_EQ(m.balance(), 0);
    EXPECT_EQ(m.copies("12:gr"), "2");
    // A dropped sale must also give the button back, or the next card could not be sold.
    EXPECT_TRUE(m.driver->view(kConfirm).require<Button>().interactable());
    m.driver->advance(0.5);
    m.tapEntryAndConfirm(kSellList, "12:gr");
    EXPECT_EQ(m.copies("12:gr"), "1");
    EXPECT_GT(m.balance(), 0);
}

TEST(TransferMarket, LeagueResetClearsTheClubAndClubsComeOnlyFromTheLeague) {
    Market m;
    m.open();
    // A club can only be chosen within a league, so without one the tap brings an alert and no
    // chooser.
    m.driver->tap("Market/Pages/Buy/Filters/Club");
    m.driver->advance(0.3);
    EXPECT_EQ(m.lastAlert(), "Alert | Choose a league first.");
    EXPECT_FALSE(m.driver->visible("CanvasPanels/ChoicePanel"));

    m.chooseFilter("Buy", "League", "31");
    EXPECT_EQ(m.picture("Buy", "League"), "Leagues/31");
    m.driver->tap("Market/Pages/Buy/Filters/Club");
    m.driver->advance(0.3);
    EXPECT_EQ(m.listed(kChoices), (std::vector<std::string>{"3"})) << "Liga Sur has Real Costa only";
    m.driver->tap(std::string(kChoices) + "/3");
    m.driver->advance(0.6);
    EXPECT_EQ(m.buy().filters().bar().value(market::Filter::Club), "3");
    for (const auto& key : m.listed(kBuyList)) {
        auto colon = key.find(':');
        // Asks the catalogue for each listed card's club, so the list is checked against the data
        // and not against the filter's own display.
        auto club = m.sql("players20.db", "SELECT CLUB, LEAGUE FROM " + key.substr(colon + 1) +
                                              " WHERE ID = " + key.substr(0, colon));
        EXPECT_EQ(data::text(club[0], 0), "3") << key;
    }

    // A tap on a filter that is set clears it instead of opening the chooser. The club goes with
    // its league, as it could not belong to the next one.
    m.driver->tap("Market/Pages/Buy/Filters/League"); // set: clears league and club
    m.driver->advance(0.6);
    EXPECT_EQ(m.picture("Buy", "League"), "UI/defaultLeague");
    EXPECT_EQ(m.picture("Buy", "Club"), "UI/defaultClub");
    m.chooseFilter("Buy", "League", "13");
    m.driver->tap("Market/Pages/Buy/Filters/Club");
    m.driver->advance(0.3);
    EXPECT_EQ(m.listed(kChoices), (std::vector<std::string>{"1", "2"}));
}

TEST(TransferMarket, FiltersWithNoMatchSaySoAndShowTheEmptyHint) {
    Market m;
    m.open();
    m.chooseFilter("Buy", "Nation", "52"); // Castavia
    m.chooseFilter("Buy", "Position", "LB"); // no Castavian left back
    // Each of the two filters has been applied to the same list, and together they match nobody.
    EXPECT_TRUE(m.listed(kBuyList).empty());
    EXPECT_EQ(m.lastAlert(), "Alert | No players found for these filters.");
    EXPECT_TRUE(m.driver->visible("Market/Pages/Buy/ListArea/Empty"));
    // Dropping one of the two is enough to bring cards back, so the nation filter must still work
    // alone and the hint must go away.
    m.driver->tap("Market/Pages/Buy/Filters/Position");
    m.driver->advance(0.6);
    EXPECT_FALSE(m.listed(kBuyList).empty());
    EXPECT_FALSE(m.driver->visible("Market/Pages/Buy/ListArea/Empty"));
}

TEST(TransferMarket, PullingPastTheEndAppendsTheNextTwelve) {
    Market m;
    m.open();
    auto first = m.listed(kBuyList);
    ASSERT_EQ(first.size(), 12u);
    // Works out the expected page straight from the query, with each filter at its default name,
    // which means not set. The 12 skips the cards already shown. The qualities on sale are read
    // from the info file first, since the query needs them to know which cards to search.
    data::dbAccess db(m.dir);
    db.OpenDB("info20.db");
    auto qualities = db.selectAllTransferQualities();
    db.OpenDB("players20.db");
    auto expected = db.selectBuyPlayersFilter(qualities, "defaultNation", "defaultLeague",
                                              "defaultClub", "defaultCard", "defaultPosition",
                                              "defaultCoin", 12, 0);
    db.CloseDB();
    m.pull("Market/Pages/Buy/ListArea/List");
    auto both = m.listed(kBuyList);
    ASSERT_EQ(both.size(), 24u);
    for (std::size_t i = 0; i < 12; ++i) {
        // The first twelve must be the same entries in the same order: the new page is added below
        // them and does not replace them.
        EXPECT_EQ(both[i], first[i]);
        EXPECT_EQ(both[12 + i], data::playerKey(expected[i]));
    }
}

// A trade rebuilds the list, but the player stays where they were: every
// page loaded so far is back and the list is scrolled as before.
TEST(TransferMarket, ATradeKeepsTheListsPagesAndPlace) {
    Market m;
    m.setBalance(10000000);
    // Sixteen cards are more than one page of twelve, so the sell list has a second page. With 4
    // copies each, a card sold twice still has 2 and stays listed.
    for (int id = 1; id <= 16; ++id) m.own(std::to_string(id) + ":gr", 4);
    m.open();
    struct Case {
        const char* page;
        const char* list;
    };
    for (const Case& c : {Case{"Buy", kBuyList}, Case{"Sell", kSellList}}) {
        if (std::string(c.page) == "Sell") m.openSellPage();
        const std::string area = std::string("Market/Pages/") + c.page + "/ListArea/List";
        m.pull(area);
        auto before = m.listed(c.list);
        ASSERT_GT(before.size(), 12u) << c.page;
        // Index 13 lies on the second page, so the entry is missing after the trade if only the
        // first page is loaded again.
        const std::string key = before[13];
        m.tapEntryAndConfirm(c.list, key);
        View& content = m.driver->view(c.list);
        // Measured after the first trade, because tapping an entry scrolls to it. The second tap
        // goes to the same entry and so to the same offset, and a difference afterwards can only
        // come from the rebuild.
        const float place = content.anchoredPosition().y;
        // At offset 0 a list that jumped to the top would look unchanged, so the test insists on
        // being further down.
        ASSERT_GT(place, 0.f);
        m.tapEntryAndConfirm(c.list, key); // the same entry again
        EXPECT_EQ(m.listed(c.list), before) << c.page << ": both pages are back, in order";
        EXPECT_FLOAT_EQ(content.anchoredPosition().y, place) << c.page << ": the list did not jump";
        if (std::string(c.page) == "Sell") {
            EXPECT_EQ(m.copies(key), "2") << "two copies sold";
        }
    }
}

// A switch of page takes the filters along; the coins filter is the buy
// page's alone.
TEST(TransferMarket, TheFiltersGoWithTheTabSwitch) {
    Market m;
    m.setBalance(10000000);
    m.own("5:gc", 2);
    m.own("3:gr", 2);
    m.open();
    m.chooseFilter("Buy", "Quality", "gc");
    m.driver->tap("Market/Pages/Buy/Filters/Coins");
    m.driver->advance(0.6);
    m.openSellPage();
    EXPECT_EQ(m.picture("Sell", "Quality"), "Cards/gcSmall");
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"5:gc"}));
    // Chosen on the sell page, so the way back to the buy page is tested too: quality and position
    // must both arrive there.
    m.chooseFilter("Sell", "Position", "CM");
    m.driver->tap("Tabs/Buy");
    m.driver->advance(1.0);
    EXPECT_EQ(m.picture("Buy", "Quality"), "Cards/gcSmall");
    EXPECT_EQ(m.picture("Buy", "Position"), "Positions/CM");
    // The sell page has no say over this filter, so it has to come through the round trip still
    // switched on.
    EXPECT_EQ(m.picture("Buy", "Coins"), "UI/tavrinCoin");
    for (const auto& key : m.listed(kBuyList)) EXPECT_NE(key.find(":gc"), std::string::npos) << key;
}

TEST(TransferMarket, LeavingAPageStopsItsFillingAndSwitchingPagesSwapsTheLists) {
    Market m;
    m.own("5:gc", 2);
    // Does not use open, which would advance 0.6 s and let the list fill. After two frames it
    // holds some of its twelve entries but not all.
    m.driver->scene("TransferMarket");
    m.driver->frame();
    m.driver->frame();
    auto early = m.listed(kBuyList).size();
    ASSERT_GT(early, 0u);
    ASSERT_LT(early, 12u);
    // Moves the pages themselves without touching a tab, as a swipe does, so the tabs have to
    // follow the page.
    m.driver->view("Market").require<PagedScrollView>().goToPage(1);
    m.driver->frame();
    m.driver->frame();
    // Leaves room for one more entry in the two frames after the change. A list that kept on
    // filling would soon exceed that.
    EXPECT_LE(m.listed(kBuyList).size(), early + 1) << "the buy list stopped filling";
    m.driver->advance(1.0);
    EXPECT_TRUE(m.listed(kBuyList).empty()) << "the buy list is cleared on the sell page";
    EXPECT_EQ(m.listed(kSellList), (std::vector<std::string>{"5:gc"}));
    EXPECT_TRUE(m.driver->view("Tabs/Sell").require<Toggle>().isOn()) << "the tabs follow a swipe";

    m.driver->tap("Tabs/Buy");
    m.driver->advance(1.0);
    EXPECT_TRUE(m.listed(kSellList).empty());
    EXPECT_EQ(m.listed(kBuyList).size(), 12u);
}

TEST(TransferMarket, EveryTradeIsAccountedForInTheClubLogAndTheLedger) {
    Market m;
    {
        data::Connection saved(m.dir / data::savedDb);
        // The inner block closes this connection before the scene opens the club.
        data::startClub(saved, 100000);
    }
    m.open();
    for (int i = 0; i < 3; ++i)
        m.tapEntryAndConfirm(kBuyList, "1:gi");
    m.openSellPage();
    m.tapEntryAndConfirm(kSellList, "1:gi");
    m.driver->tap("Market/Pages/Sell/SellAll");
    m.driver->advance(0.4);
    m.driver->tap("CanvasPanels/SellAllPanel/Body/Confirm");
    m.driver->advance(0.6);
    // Three bought, one sold singly, and one spare left for the sell-all, which again keeps the
    // last copy.
    EXPECT_EQ(m.copies("1:gi"), "1");
    // 21,000 sells for 4,200, a fifth that needs no rounding: 100,000 - 63,000 + 8,400 = 45,400.
    EXPECT_EQ(m.balance(), 100000 - 3 * 21000 + 2 * 4200);
    crash::CheckReport r = crash::checkClubFolder(m.dir);
    // The message is only evaluated when the check fails, so front is not called on an empty list
    // of problems.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    auto log = m.sql("saved20.db", "SELECT reason, cards FROM clubLog ORDER BY id");
    // Three purchases, one sale and one sell-all. Index 3 is therefore the single sale and index 4
    // the sell-all, which took one card.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(data::text(log[3], 0), "market sold");
    EXPECT_EQ(data::text(log[4], 1), "-1");
}

TEST(TransferMarket, TheBackKeyLeavesUnlessAPanelIsOpen) {
    Market m;
    m.setBalance(100000);
    m.open();
    m.tapEntry(kBuyList, "1:gi");
    m.driver->advance(0.3);
    m.driver->back();
    m.driver->advance(0.1);
    // With the panel open the back key must not leave the scene, and only after the panel is
    // closed does it lead to the start scene.
    EXPECT_EQ(m.driver->engine().scenes().currentName(), "TransferMarket");
    m.driver->tap("CanvasPanels/PlayerPanel/Body/Close");
    m.driver->advance(0.4);
    m.driver->back();
    m.driver->advance(0.1);
    EXPECT_EQ(m.driver->engine().scenes().currentName(), "StartScene");
    EXPECT_EQ(m.copies("1:gi"), "none");
}

} // namespace
} // namespace tavrin::test

namespace tavrin::test {
namespace {

// The sell-all price read as the club stores it: whole numbers as integers
// or as their text, a card without a value not for sale, anything else an
// error rather than a price.
TEST(TransferMarket, SellAllPriceReadsTheClubsNumbersAndRefusesOthers) {
    // The base is 500 for 5:gc plus 300 for 3:gr, and the inactive card adds nothing. Without a
    // value 3:gr drops out and 500 remain. Text that is no whole number makes the entire price
    // fail, rather than leaving out that card. The changes select by ID alone, which is enough
    // because 3:gr is the only card with ID 3 in this club.
    const struct {
        const char* name;
        const char* change; // on the row of 3:gr (1,300 x 2: 300)
        std::int64_t price; // -1: refused
    } cases[] = {
        {"stored as integers", "", 800},
        {"the value as text", "UPDATE savedPlayers SET VALUE = '1300' WHERE ID = 3", 800},
        {"no value", "UPDATE savedPlayers SET VALUE = NULL WHERE ID = 3", 500},
        {"a value that is no number", "UPDATE savedPlayers SET VALUE = '13x' WHERE ID = 3", -1},
        {"a count that is no number", "UPDATE savedPlayers SET COUNT = '2.5' WHERE ID = 3", -1},
    };
    for (const auto& c : cases) {
        Market m;
        m.catalogue.cards[44].value = 1050;
        m.write();
        m.own("5:gc", 3);
        m.own("3:gr", 2);
        m.own("40:gr", 5); // inactive
        if (*c.change)
            m.sql("saved20.db", c.change);
        // Opened after the row has been changed. The empty filters passed to the price mean the
        // whole club.
        data::Connection club(m.dir / "saved20.db");
        if (c.price < 0) {
            EXPECT_THROW(market::clubSellAllPrice(club, {}), data::DbError) << c.name;
        } else {
            EXPECT_EQ(market::clubSellAllPrice(club, {}), c.price) << c.name;
        }
    }
}

// A card worth nothing still sells (its last copy stays), for 0 coins, and
// its sale leaves a ledger row like any other, so the club's accounts of
// sales and payments stay one to one.
TEST(TransferMarket, ASaleOfACardWorthNothingIsPaidWithAZeroLedgerRow) {
    // Both ways of selling are run on the same club, as they write different reasons to the
    // ledger, "player sold" and "players sold".
    const struct {
        const char* name;
        bool all;
    } cases[] = {{"one copy", false}, {"sell all", true}};
    for (const auto& c : cases) {
        Market m;
        m.catalogue.cards[44].value = 0; // 5:gc
        m.write();
        {
            data::Connection saved(m.dir / data::savedDb);
            data::startClub(saved, 1000);
        }
        m.own("5:gc", 3);
        {
            data::Connection saved(m.dir / data::savedDb);
            data::Transaction tx(saved);
            // The three copies were put into the club without a trade. This entry accounts for
            // them with 0 coins and 3 cards, so the folder check at the end finds cards and log in
            // agreement. Without the commit the entry would be rolled back.
            data::logClubChange(saved, "carried over", "", 0, 3);
            tx.commit();
        }
        data::dbAccess db(m.dir);
        db.OpenDB("saved20.db");
        data::PlayerRecord card = db.selectSingleSavedPlayer("5:gc").value();
        db.CloseDB();
        // The outcome must be Done and not a refusal: 0 coins is a valid payment. One copy sold
        // leaves 2 of 3, sell-all leaves 1.
        market::TradeResult r = c.all ? market::sellAll(db, {}) : market::sellCopy(db, card);
        EXPECT_EQ(r.outcome, market::TradeResult::Outcome::Done) << c.name << ": " << r.error;
        EXPECT_EQ(r.coins, 0) << c.name;
        EXPECT_EQ(m.balance(), 1000) << c.name;
        EXPECT_EQ(m.copies("5:gc"), c.all ? "1" : "2") << c.name;
        auto row = m.sql("saved20.db", "SELECT reason, amount FROM ledger ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(data::text(row[0], 0), c.all ? "players sold" : "player sold") << c.name;
        // The row must exist even though no coins moved, or the sale in the club log would have no
        // payment to match it.
        EXPECT_EQ(data::text(row[0], 1), "0") << c.name;
        crash::CheckReport check = crash::checkClubFolder(m.dir);
        EXPECT_TRUE(check.problems.empty()) << c.name << ": " << check.problems.front();
    }
}

} // namespace
} // namespace tavrin::test
