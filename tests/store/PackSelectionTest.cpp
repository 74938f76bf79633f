// The pack store played through the headless driver on a small catalogue:
// lists, the buy dialog and payment, the limited free pack and its advert,
// owned packs, the social offer and the back key.
#include "StoreFixture.h"

#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "packs/OpenAgain.h"
#include "packs/OpenAll.h"
#include "store/packScroll.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

namespace prefs = data::prefs;

constexpr const char* kOwn = "Lists/MyPacks/Content";
constexpr const char* kStore = "Lists/Store/Content";
constexpr const char* kPromo = "Lists/Promo/Content";
constexpr const char* kBuy = "CanvasPanels/BuyPanel/Body";

struct Store : StoreFixture {
    using StoreFixture::StoreFixture;
    void open() {
        driver->scene("PackSelection");
        driver->advance(0.3);
    }
    void openTab(const char* tab) {
        driver->tap(std::string("Tabs/") + tab);
        driver->advance(0.1);
    }
    std::string count() { return driver->text(std::string(kBuy) + "/Count"); }
    std::string total() { return driver->text(std::string(kBuy) + "/Confirm/Price"); }
    std::string hint() { return driver->text(std::string(kBuy) + "/Hint"); }
    void step(const char* control) {
        driver->tap(std::string(kBuy) + "/Controls/" + control);
        driver->frame();
    }
};

TEST(PackSelection, ListsShowTodaysPacksInTheirTabs) {
    Store s;            // Tuesday: weekday 3
    s.ownPack("60", 2); // a Sunday pack, owned: listed whatever the day
    s.ownPack("3", 0);  // an empty row: hidden
    s.open();
    // Two packs wait: the way to open them at once heads the list.
    EXPECT_EQ(s.childNames(kOwn), (std::vector<std::string>{"OpenAll", "60", "1", "70"}));
    EXPECT_EQ(s.childNames(kStore), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(s.childNames(kPromo), (std::vector<std::string>{"62"}));
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/60/Count"), "2");
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/70/Count"), "3");
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/70/Price"), "FREE ");
    // A pack the club holds was paid for or won: it is not called free.
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/60/Price"), "OWNED");
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/1/Price"), "FREE");
    EXPECT_FALSE(s.driver->view(std::string(kStore) + "/2/Count").activeSelf());
    EXPECT_EQ(s.driver->text(std::string(kStore) + "/3/Price"), "10,000 ");
    EXPECT_EQ(s.driver->text(std::string(kStore) + "/3/Name"), "Rare Pack");

    // The store list is behind its tab until it is chosen.
    EXPECT_FALSE(s.driver->visible(std::string(kStore) + "/2"));
    s.openTab("Store");
    EXPECT_TRUE(s.driver->visible(std::string(kStore) + "/2"));
    EXPECT_FALSE(s.driver->visible(std::string(kOwn) + "/1"));
    EXPECT_EQ(s.driver->text("Tabs/Store/Label"), "STORE");
    EXPECT_TRUE(s.driver->view("Tabs/Store/Label").require<Label>().bold());
    EXPECT_FALSE(s.driver->view("Tabs/MyPacks/Label").require<Label>().bold());
}

// A few own packs leave room: the hint under them leads to the store's
// tabs; a longer list has no room for it.
TEST(PackSelection, FewOwnPacksShowTheWayToTheStore) {
    Store s;
    s.open(); // the two free packs only
    ASSERT_TRUE(s.driver->visible("Lists/MyPacks/Hint/Store"));
    s.driver->tap("Lists/MyPacks/Hint/Promo");
    s.driver->frame();
    EXPECT_TRUE(s.driver->visible(std::string(kPromo) + "/62"));
    EXPECT_TRUE(s.driver->view("Tabs/Promo").require<Toggle>().isOn());
    s.openTab("MyPacks");
    s.driver->tap("Lists/MyPacks/Hint/Store");
    s.driver->frame();
    EXPECT_TRUE(s.driver->visible(std::string(kStore) + "/2"));

    Store many;
    many.ownPack("60", 2);
    many.open();
    EXPECT_FALSE(many.driver->visible("Lists/MyPacks/Hint"));
}

TEST(PackSelection, RefillingTheListsReplacesEveryRow) {
    Store s;
    s.open();
    auto& scroll = s.driver->root().get("Store").require<packScroll>();
    scroll.FillScrollArea(); // as after a purchase: the old rows must all go
    s.driver->frame();
    EXPECT_EQ(s.childNames(kOwn), (std::vector<std::string>{"1", "70"}));
    EXPECT_EQ(s.childNames(kStore), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(s.childNames(kPromo), (std::vector<std::string>{"62"}));
}

TEST(PackSelection, BuyDialogStepsWithinTheBalanceThenPaysAndOpensTheFirstPack) {
    Store s;
    s.setBalance(7400);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2"); // 2,500 a pack
    s.driver->advance(0.3);
    ASSERT_TRUE(s.driver->visible(kBuy));
    EXPECT_EQ(s.count(), "1");
    EXPECT_EQ(s.total(), "2,500 ");
    s.step("Plus");
    EXPECT_EQ(s.count(), "2");
    EXPECT_EQ(s.hint(), "HOW MANY PACKS?");
    s.step("Plus"); // 7,500 is more than 7,400
    EXPECT_EQ(s.count(), "2");
    EXPECT_EQ(s.total(), "5,000 ");
    EXPECT_EQ(s.hint(), "Not enough coins for 3 packs (7,500 )") << "a refused step says why";
    s.step("PlusTen");
    EXPECT_EQ(s.hint(), "Not enough coins for 12 packs (30,000 )");
    s.step("MinusTen"); // below 1
    EXPECT_EQ(s.count(), "2");
    EXPECT_EQ(s.hint(), "At least one pack");
    s.step("Minus");
    EXPECT_EQ(s.count(), "1");
    EXPECT_EQ(s.hint(), "HOW MANY PACKS?") << "an accepted step asks again";
    s.step("Plus");

    s.driver->tap(std::string(kBuy) + "/Confirm");
    // Coins, packs and the ledger row together, at the tap.
    EXPECT_EQ(s.balance(), 2400);
    EXPECT_EQ(s.ownedCount("2"), "2");
    auto row = s.sql("saved20.db", "SELECT reason, amount, balanceAfter, paidFor FROM ledger "
                                   "ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (data::Record{"pack bought", "-5000", "2400", "pack 2 x2"}));
    s.driver->advance(0.5);
    EXPECT_EQ(prefs::clickedPack.get(), "2");
    EXPECT_EQ(s.lastScene(), "PackOpening");
}

// The game closed right after the confirm tap, before the dialog's close:
// the coins paid have their packs.
TEST(PackSelection, APurchaseCutShortAfterTheConfirmIsWhole) {
    Store s;
    s.setBalance(7400);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    s.driver->tap(std::string(kBuy) + "/Confirm");
    s.driver.reset();
    EXPECT_EQ(s.balance(), 4900);
    EXPECT_EQ(s.ownedCount("2"), "1");
}

// Another program holds the club file past the wait: nothing is taken, and
// the alert says so.
TEST(PackSelection, ALockedClubChangesNothingAndSaysSo) {
    Store s;
    s.setBalance(7400);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    data::Connection::setBusyTimeoutMs(50);
    {
        data::Connection other(s.dir / "saved20.db");
        other.exec("BEGIN IMMEDIATE");
        s.driver->tap(std::string(kBuy) + "/Confirm");
        other.exec("ROLLBACK");
    }
    data::Connection::setBusyTimeoutMs(data::Connection::kDefaultBusyTimeoutMs);
    EXPECT_EQ(s.balance(), 7400);
    EXPECT_EQ(s.ownedCount("2"), "none");
    EXPECT_EQ(s.lastAlert(), "Alert | " + Texts::global().get("purchase not saved"));
    EXPECT_EQ(s.driver->text("TopBar/Coins"), "7,400 ");
    s.driver->advance(0.5);
    EXPECT_FALSE(s.driver->visible(kBuy));
    EXPECT_NE(s.lastScene(), "PackOpening");
}

TEST(PackSelection, ConfirmTappedTwicePaysOnce) {
    Store s;
    s.setBalance(7400);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    auto& scroll = s.driver->root().get("Store").require<packScroll>();
    scroll.buyPack();
    scroll.buyPack();
    s.driver->advance(0.5);
    EXPECT_EQ(s.balance(), 4900);
    EXPECT_EQ(s.ownedCount("2"), "1");
}

TEST(PackSelection, CountStopsAt99) {
    Store s;
    s.setBalance(100000000);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    for (int i = 0; i < 9; ++i)
        s.step("PlusTen");
    EXPECT_EQ(s.count(), "91");
    s.step("PlusTen"); // 101: refused
    EXPECT_EQ(s.count(), "91");
    EXPECT_EQ(s.hint(), "99 packs at most");
    for (int i = 0; i < 8; ++i)
        s.step("Plus");
    EXPECT_EQ(s.count(), "99");
    s.step("Plus");
    EXPECT_EQ(s.count(), "99");
    EXPECT_EQ(s.total(), "247,500 ");
}

TEST(PackSelection, NotEnoughCoinsForOnePackKeepsTheDialogClosed) {
    Store s;
    s.setBalance(2499);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    EXPECT_EQ(s.lastAlert(), "Alert | You don't have enough coins for that.");
    EXPECT_FALSE(s.driver->visible(kBuy));
    EXPECT_EQ(s.balance(), 2499);
}

TEST(PackSelection, OwnedAndFreePacksOpenWithoutPayment) {
    for (const char* id : {"3", "1"}) { // an owned coin pack, the unlimited free pack
        Store s;
        s.setBalance(50);
        s.ownPack("3", 1);
        s.open();
        s.driver->tap(std::string(kOwn) + "/" + id);
        s.driver->frame();
        EXPECT_EQ(prefs::clickedPack.get(), id);
        EXPECT_EQ(s.lastScene(), "PackOpening") << id;
        EXPECT_EQ(s.balance(), 50);
        EXPECT_TRUE(s.alerts().empty());
    }
}

TEST(PackSelection, LimitedPackPlaysTheAdvertThenOpensPack70) {
    // The listed limited pack and an owned "-1" pack take the same path.
    for (bool owned : {false, true}) {
        Store s;
        if (owned)
            s.ownPack("70", 1);
        s.adverts().setReady(AdvertKind::Rewarded, true);
        s.open();
        std::string button = std::string(kOwn) + "/" + (owned ? "#0" : "70");
        s.driver->tap(button);
        s.driver->advance(1.0);
        EXPECT_TRUE(s.driver->visible("CanvasPanels/LoadVideoPanel")) << owned;
        EXPECT_EQ(s.adverts().shownCount(AdvertKind::Rewarded), 0);
        s.driver->advance(1.2);
        EXPECT_EQ(s.adverts().shownCount(AdvertKind::Rewarded), 1) << owned;
        s.driver->advance(0.1);
        EXPECT_EQ(prefs::clickedPack.get(), "70");
        EXPECT_EQ(s.lastScene(), "PackOpening") << owned;
    }
}

TEST(PackSelection, SkippedOrMissingAdvertGrantsNothing) {
    Store s;
    s.adverts().setReady(AdvertKind::Rewarded, false);
    s.open();
    s.driver->tap(std::string(kOwn) + "/70");
    s.driver->advance(0.3);
    EXPECT_EQ(s.lastAlert(),
              "Alert | No video is available right now. Please try again in a moment.");

    s.adverts().setReady(AdvertKind::Rewarded, true);
    s.adverts().setRewardedOutcome(AdvertOutcome::Skipped);
    s.driver->tap(std::string(kOwn) + "/70");
    s.driver->advance(2.5);
    EXPECT_EQ(s.adverts().shownCount(AdvertKind::Rewarded), 1);
    EXPECT_FALSE(s.driver->visible("CanvasPanels/LoadVideoPanel"));
    EXPECT_EQ(s.lastScene(), "PackSelection");
    EXPECT_EQ(prefs::clickedPack.get(), "");
}

// Three limited packs a day: the count starts again on any new date, a week
// later on the same weekday too. A club from before the date was kept has
// only the weekday name and keeps its count on that weekday.
TEST(PackSelection, ThreeLimitedPacksADayWithTheDateReset) {
    struct Case {
        const char* what;
        const char* storedDate;
        const char* today;
        const char* badge;
        bool refused;
    };
    const Case cases[] = {
        {"the same Tuesday", "2026-12-22", "2026-12-22", "0", true},
        {"Wednesday starts again", "2026-12-22", "2026-12-23", "3", false},
        {"the next Tuesday starts again", "2026-12-22", "2026-12-29", "3", false},
        {"older club, a Tuesday", "", "2026-12-29", "0", true},
        {"older club, a Wednesday", "", "2026-12-30", "3", false},
    };
    for (const auto& c : cases) {
        Store s(c.today);
        prefs::tavrinPackOpenDay.set("Tuesday");
        prefs::tavrinPackOpenDate.set(c.storedDate);
        prefs::tavrinPackOpenNum.set(3);
        s.open();
        EXPECT_EQ(s.driver->text(std::string(kOwn) + "/70/Count"), c.badge) << c.what;
        s.driver->tap(std::string(kOwn) + "/70");
        s.driver->advance(0.1);
        EXPECT_EQ(s.lastAlert() == "Alert | Come back tomorrow", c.refused) << c.what;
    }
}

// The offer's day is a date: a year on, the same day of the year is another
// day. A club from before the date keeps its day of the year.
TEST(PackSelection, SocialOfferComesBackAYearOnButAnOlderClubKeepsItsDay) {
    struct Case {
        const char* what;
        const char* date;
        bool shown;
    } cases[] = {
        {"offered on 22 December last year", "2025-12-22", true},
        {"an older club offered on day 356", "", false},
    };
    for (const auto& c : cases) {
        Store s; // 22 December 2026, day 356
        prefs::timesPlayed.set(1);
        prefs::socialPromoDay.set(356);
        if (*c.date)
            prefs::socialPromoDate.set(c.date);
        s.open();
        EXPECT_EQ(s.driver->visible("CanvasPanels/SocialFollowPanel"), c.shown) << c.what;
    }
}

// "To the store" after the last pack of a kind: the store shows the tab
// selling that pack and no offer pops up; the next visit brings the offer.
TEST(PackSelection, ArrivingFromTheLastPackShowsItsTabWithoutTheOffer) {
    const std::pair<const char*, const char*> cases[] = {
        {"3", "Store"}, {"62", "Promo"}, {"70", "MyPacks"}, {"21", "MyPacks"}, // 21: a reward pack, sold nowhere
    };
    for (auto [pack, tab] : cases) {
        Store s;
        prefs::timesPlayed.set(1); // the offer is due
        packs::storeArrival.set(pack);
        s.open();
        EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel")) << pack;
        EXPECT_TRUE(s.driver->view(std::string("Tabs/") + tab).require<Toggle>().isOn()) << pack;
        EXPECT_EQ(packs::storeArrival.get(), "");
        s.driver->scene("PackSelection");
        s.driver->advance(0.3);
        EXPECT_TRUE(s.driver->visible("CanvasPanels/SocialFollowPanel")) << pack;
        EXPECT_TRUE(s.driver->view("Tabs/MyPacks").require<Toggle>().isOn()) << pack;
    }
}

TEST(PackSelection, SocialOfferAfterTheFirstPackOnceADayUntilUsed) {
    Store s;
    s.catalogue.packs.push_back(packRow("21", "60000"));
    s.writeCatalogue();
    s.open(); // fresh install: timesPlayed 0
    EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel"));

    prefs::timesPlayed.set(1);
    s.setBalance(100);
    s.driver->scene("PackSelection");
    s.driver->advance(0.3);
    ASSERT_TRUE(s.driver->visible("CanvasPanels/SocialFollowPanel"));
    EXPECT_EQ(s.childNames("CanvasPanels/SocialFollowPanel/Body/Rewards"),
              (std::vector<std::string>{"pa#3:1", "pa#21:1", "co#15000"}));
    EXPECT_EQ(prefs::socialPromoDate.get(), "2026-12-22");
    EXPECT_EQ(prefs::socialPromoDay.get(), 356); // still written for older versions

    s.driver->scene("PackSelection"); // the same day: not again
    s.driver->advance(0.3);
    EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel"));

    s.driver->setToday(*Date::parse("2026-12-23"));
    s.driver->scene("PackSelection");
    s.driver->advance(0.3);
    ASSERT_TRUE(s.driver->visible("CanvasPanels/SocialFollowPanel"));
    s.driver->tap("CanvasPanels/SocialFollowPanel/Body/Instagram");
    EXPECT_TRUE(prefs::socialPromoDone.get());
    EXPECT_EQ(s.browser->opened(), std::vector<std::string>{"https://www.instagram.com/"});
    EXPECT_EQ(s.balance(), 15100); // granted at the tap, with its mark
    s.driver->advance(0.5);
    EXPECT_EQ(s.ownedCount("3"), "1");
    EXPECT_EQ(s.ownedCount("21"), "1");
    EXPECT_EQ(s.lastScene(), "PackSelection");
    EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel"));

    s.driver->setToday(*Date::parse("2026-12-24"));
    s.driver->scene("PackSelection");
    s.driver->advance(0.3);
    EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel"));

    // A game killed after the grant, before the done flag was written: the
    // club's mark keeps the offer away, so it never pays twice.
    prefs::socialPromoDone.set(false);
    s.driver->setToday(*Date::parse("2026-12-25"));
    s.driver->scene("PackSelection");
    s.driver->advance(0.3);
    EXPECT_FALSE(s.driver->visible("CanvasPanels/SocialFollowPanel"));
    EXPECT_TRUE(prefs::socialPromoDone.get());
    EXPECT_EQ(s.balance(), 15100);
}

TEST(PackSelection, BackKeyIsIgnoredWhileAPanelIsShown) {
    Store s;
    s.setBalance(10000);
    s.open();
    s.openTab("Store");
    s.driver->tap(std::string(kStore) + "/2");
    s.driver->advance(0.3);
    s.driver->back();
    s.driver->advance(0.1);
    EXPECT_EQ(s.lastScene(), "PackSelection");
    s.driver->tap(std::string(kBuy) + "/Controls/Close");
    s.driver->advance(0.5);
    s.driver->back();
    s.driver->advance(0.1);
    EXPECT_EQ(s.lastScene(), "StartScene");
}

} // namespace
} // namespace tavrin::test

namespace tavrin::test {
namespace {

// Open all: one pack waiting is opened as before; two or more bring the
// open-all row, whose panel ticks every kind, and a kind left out is not
// handed over.
TEST(PackSelection, OpenAllTicksTheKindsAndHandsThemOver) {
    Store one;
    one.ownPack("60", 1);
    one.open();
    EXPECT_EQ(one.childNames(kOwn).front(), "60") << "no open-all for a single pack";

    Store s;
    s.standIns({"PackOpenAll"});
    s.ownPack("60", 2);
    s.ownPack("3", 3);
    s.open();
    EXPECT_EQ(s.driver->text(std::string(kOwn) + "/OpenAll/Label"), "OPEN ALL 5 PACKS");
    s.driver->tap(std::string(kOwn) + "/OpenAll");
    s.driver->advance(0.3);
    const std::string panel = "CanvasPanels/OpenAllPanel/Body";
    ASSERT_TRUE(s.driver->visible(panel));
    EXPECT_EQ(s.childNames(panel + "/List/Content"), (std::vector<std::string>{"60", "3"}));
    EXPECT_EQ(s.driver->text(panel + "/Confirm/Label"), "OPEN 5 PACKS");
    s.driver->tap(panel + "/List/Content/3");
    EXPECT_FALSE(s.driver->visible(panel + "/List/Content/3/Check"));
    EXPECT_EQ(s.driver->text(panel + "/Confirm/Label"), "OPEN 2 PACKS");
    s.driver->tap(panel + "/List/Content/60");
    EXPECT_EQ(s.driver->text(panel + "/Confirm/Label"), "TICK PACKS TO OPEN");
    EXPECT_FALSE(s.driver->view(panel + "/Confirm").require<Button>().interactable());
    s.driver->tap(panel + "/List/Content/60");
    s.driver->tap(panel + "/Confirm");
    s.driver->frame();
    EXPECT_EQ(s.lastScene(), "PackOpenAll");
    EXPECT_EQ(packs::openAllPacks.get(), "60");
}

// The open-all row and its panel speak the player's language.
TEST(PackSelection, OpenAllSpeaksThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* row;
        const char* confirm;
        const char* noneTicked;
    };
    const Case cases[] = {
        {"de", "ALLE 3 PACKS ÖFFNEN", "3 PACKS ÖFFNEN", "PACKS ZUM ÖFFNEN ANTIPPEN"},
        {"es", "ABRIR LOS 3 SOBRES", "ABRIR 3 SOBRES", "MARCA SOBRES PARA ABRIR"},
    };
    MemoryPreferences prefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(Texts::setLanguage(prefs, c.language));
        Store s;
        s.standIns({"PackOpenAll"});
        s.ownPack("60", 1);
        s.ownPack("3", 2);
        s.open();
        EXPECT_EQ(s.driver->text(std::string(kOwn) + "/OpenAll/Label"), c.row);
        s.driver->tap(std::string(kOwn) + "/OpenAll");
        s.driver->advance(0.3);
        const std::string panel = "CanvasPanels/OpenAllPanel/Body";
        EXPECT_EQ(s.driver->text(panel + "/Confirm/Label"), c.confirm);
        s.driver->tap(panel + "/List/Content/3");
        s.driver->tap(panel + "/List/Content/60");
        EXPECT_EQ(s.driver->text(panel + "/Confirm/Label"), c.noneTicked);
    }
    Texts::setLanguage(prefs, "en");
}

} // namespace
} // namespace tavrin::test
