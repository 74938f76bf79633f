// The trading screen against a second club over a real room server on
// loopback: they meet in "tradingLobby", the opener's call starts both; a
// card and coins offered through the screen (chooser, coin dialog), the
// other's card approved through the rate dialog, Ready on both sides: the
// trade is carried out once on both clubs and the receipt names it. The
// other club leaving mid-trade is told and changes nothing. A trade this
// club's game lost the commit of (killed before reading it) is carried out
// when the screen opens again, before any new trade; one the server cannot
// speak for is told once; with the server out of reach nothing starts.
#include <utility>

#include <gtest/gtest.h>

#include "ClubFolder.h"
#include "BareClient.h"
#include "TradingClub.h"
#include "OnlineScreenFixture.h"
#include "TestServer.h"
#include "cards/CardsSetup.h"
#include "platform/view/Label.h"
#include "cards/cardLoader.h"
#include "platform/core/Journal.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/Sqlite.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/OnlineSetup.h"
#include "online/PendingTrade.h"
#include "online/RoomManagerTrading.h"
#include "online/PlayerNetworkingTrading.h"
#include "online/TradeSession.h"
#include "online/TradingPanels.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/room/RoomClient.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Texts.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

void addCard(const fs::path& dir, const std::string& key) { test::addCards(dir, key); }
std::int64_t copies(const fs::path& dir, const std::string& key) { return test::copiesOf(dir, key); }
std::int64_t balance(const fs::path& dir) { return test::coinsOf(dir); }

// The other club, told of its room and of the calls it gets.
struct OtherClub : test::TradingClub {
    std::vector<std::string> calls;
    bool joined = false;
    explicit OtherClub(const std::string& url) : TradingClub(url, "tavrin-trading-other-") {}
    void onJoinedRoom() override { joined = true; }
    void onRemoteCall(const std::string& name, const nlohmann::json&, const room::Member& sender) override {
        calls.push_back(name + (sender.actor == client.masterActor() ? "@master" : "@other"));
    }
};

// The screen's own club: 5000 coins and a single 1:gr, in the fixture's folder.
struct TradingOnline : test::OnlineScreen<OtherClub> {
    TradingOnline() : OnlineScreen("trading-online", 5000) { addCard(dir, "1:gr"); }

    // Looked up afresh on each call, so no reference is held across a scene change. It needs the
    // Trading scene to be loaded.
    PlayerNetworkingTrading& trade() { return driver->root().get("Trade").require<PlayerNetworkingTrading>(); }
    void meet() {
        driver->scene("Trading");
        // The screen has to be in its room before the other club exists. That makes the screen the
        // opener, and so the master whose call starts both.
        ASSERT_TRUE(run([&] { return room::RoomClient::global().inRoom(); }, 10));
        other = std::make_unique<OtherClub>(server.url());
        ASSERT_TRUE(run([&] { return trade().tradingActive && other->client.memberCount() == 2; }, 10));
        // Runs for another half second so that messages still under way after the start are
        // delivered before a test begins.
        run([] { return false; }, 0.5);
    }
};

// This side offers the first card of its chooser (1:gr).
void offerFirstCard(Driver& d) {
    d.tap("Trade/MyTrade/Slot0/Add");
    d.advance(1.0);
    View& content = d.view("Chooser/Window/List/Content");
    // The card is taken from the second child, so there must be at least two; the first is not
    // tapped as a card.
    ASSERT_GT(content.childCount(), 1);
    d.tap("Chooser/Window/List/Content/" + content.child(1)->name() + "/Card");
    d.advance(0.5);
}

// This side offers 1:gr, the other club 7:gc.
void offerOneCardEach(TradingOnline& f) {
    offerFirstCard(*f.driver);
    // Only sent here: callers must wait until the offers have arrived before relying on them.
    online::TradeOffer theirs;
    theirs.players[0] = "7:gc";
    f.other->session->setOffer(theirs);
}

// One card each, the other club approving and confirming first, then this
// side approving the other's card: what is left is this side's confirm.
void agreeOnOneCardEach(TradingOnline& f) {
    Driver& d = *f.driver;
    offerOneCardEach(f);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/7:gc") && f.other->session->theirs().players[0] == "1:gr"; }, 120));
    f.other->session->rate(0, online::Verdict::Approved);
    ASSERT_TRUE(f.other->session->confirm());
    ASSERT_TRUE(f.run([&] { return f.trade().session()->theirs().ready; }, 120));
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    d.advance(0.5);
}

TEST(TradingLoopback, ACardAndCoinsForACardAndCoinsCarriedOutOnceOnBothClubs) {
    TradingOnline f;
    f.meet();
    Driver& d = *f.driver;
    // The whole list is compared, so a second start call would fail the test too.
    EXPECT_EQ(f.other->calls, std::vector<std::string>{"allPlayersConnected@master"});
    EXPECT_FALSE(d.visible("CanvasPanels/WaitingPanel"));

    // This side: 1:gr and 750 coins.
    offerFirstCard(d);
    d.tap("Trade/MyTrade/Coins");
    d.advance(0.5);
    // The amount is reached in steps: seven times 100 is 700, then 600, then 700 again, and five
    // steps of 10 make 750. The steps of 10 go to the controller directly instead of through a
    // button.
    for (int i = 0; i < 7; ++i) d.tap("CanvasPanels/CoinPanel/Body/Steps/p100");
    d.tap("CanvasPanels/CoinPanel/Body/Steps/m100");
    d.tap("CanvasPanels/CoinPanel/Body/Steps/p100");
    for (int i = 0; i < 5; ++i) f.driver->root().get("CanvasPanels/CoinPanel").require<TradeCoinSetterController>().changeCurrentTradeCoins(10);
    d.tap("CanvasPanels/CoinPanel/Body/Confirm");
    d.advance(0.5);
    EXPECT_FALSE(d.visible("CanvasPanels/CoinPanel"));
    ASSERT_TRUE(f.run([&] {
        const auto* m = f.other->session ? &f.other->session->theirs() : nullptr;
        return m && m->players[0] == "1:gr" && m->coins == 750;
    }, 5)) << "the other club sees the offer";

    // The other club: 7:gc and 300 coins; approves my card.
    online::TradeOffer theirs;
    // Slot 2 is used on purpose of telling the slots apart: the view paths and the verdict index
    // below must follow it.
    theirs.players[2] = "7:gc";
    theirs.coins = 300;
    f.other->session->setOffer(theirs);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot2/7:gc"); }, 5));
    f.other->session->rate(0, online::Verdict::Approved);
    // The mark on this side's own card appears only when the other club's approval has arrived.
    ASSERT_TRUE(f.run([&] { return d.visible("Trade/MyTrade/Slot0/Verdict"); }, 5));
    EXPECT_EQ(d.text("Trade/TheirTrade/Coins/Amount"), "300 ");

    // Tapping the other club's card opens the dialog through which it is rated.
    d.tap("Trade/TheirTrade/Slot2/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    d.advance(0.5);
    d.tap("Trade/BottomMenu/Confirm");
    // The other club's confirm should be the last thing missing, so its session must already know
    // that the screen is ready and hold both approvals.
    ASSERT_TRUE(f.run([&] { return f.other->session->theirs().ready && f.other->session->myRates()[0] == online::Verdict::Approved &&
                                   f.other->session->theirRates()[2] == online::Verdict::Approved; }, 5));
    EXPECT_EQ(f.trade().exchangesShown(), 0) << "nothing before both are ready";
    EXPECT_EQ(balance(f.dir), 5000);

    ASSERT_TRUE(f.other->session->confirm());
    ASSERT_TRUE(f.run([&] { return f.trade().exchangesShown() == 1 && f.other->session->exchanges() == 1; }, 10));
    // A full second more, in which a trade carried out twice would show in the count and the
    // balances.
    f.run([] { return false; }, 1.0);
    EXPECT_EQ(f.trade().exchangesShown(), 1) << "carried out once";
    EXPECT_TRUE(d.visible("CanvasPanels/ReceiptPanel/Body"));
    EXPECT_NE(d.text("CanvasPanels/ReceiptPanel/Body/Given").find("750"), std::string::npos);
    EXPECT_NE(d.text("CanvasPanels/ReceiptPanel/Body/Received").find("300"), std::string::npos);
    // The screen's club ends with 4550 coins and the other with 3450, together the 8000 they began
    // with.
    EXPECT_EQ(balance(f.dir), 5000 - 750 + 300);
    EXPECT_EQ(balance(f.other->dir), 3000 - 300 + 750);
    EXPECT_EQ(copies(f.dir, "1:gr"), 0);
    EXPECT_EQ(copies(f.dir, "7:gc"), 1);
    EXPECT_EQ(copies(f.other->dir, "1:gr"), 1);
    EXPECT_EQ(copies(f.other->dir, "7:gc"), 0);
    // Both screens start again from empty offers.
    d.tap("CanvasPanels/ReceiptPanel/Body/Button");
    d.advance(0.5);
    EXPECT_TRUE(d.visible("Trade/MyTrade/Slot0/Add"));
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot2/Empty"));
    EXPECT_TRUE(d.visible("Trade/BottomMenu/Confirm"));
    // Only the first five characters are compared, which leaves out whatever follows the number in
    // the label.
    EXPECT_EQ(d.text("TopBar/Coins").substr(0, 5), "4,550");
}

TEST(TradingLoopback, TheOtherClubLeavingIsToldAndChangesNoClub) {
    TradingOnline f;
    f.meet();
    Driver& d = *f.driver;
    offerOneCardEach(f);
    f.other->session->rate(0, online::Verdict::Approved);
    // The card has to be on the screen before Ready is pressed, or the offer arriving later would
    // withdraw the readiness.
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/7:gc"); }, 5));
    d.tap("Trade/BottomMenu/Confirm");
    f.run([] { return false; }, 0.5);
    f.other->client.disconnect();
    ASSERT_TRUE(f.run([&] { return !d.alerts().empty(); }, 10));
    // The expected wording is taken from the same texts as the screen's, so a rewording does not
    // break the test.
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("trade partner left"));
    EXPECT_EQ(balance(f.dir), 5000);
    EXPECT_EQ(copies(f.dir, "1:gr"), 1);
    EXPECT_EQ(copies(f.other->dir, "7:gc"), 1);
    EXPECT_EQ(f.trade().exchangesShown(), 0);
    // The alert closes as the frames go on; the result is checked on its own below.
    f.run([&] { return f.backLoaded; }, 3);
    EXPECT_TRUE(f.backLoaded) << "closing the alert leads back";
}

// As with the sessions' tests, a missing result counts as no rows.
std::size_t pendingCount(const fs::path& dir) { return online::pendingTrades(dir).value_or(std::vector<online::PendingTrade>{}).size(); }

TEST(TradingLoopback, DisconnectedWithAConfirmOutThePlayerIsToldToComeBackToFinishIt) {
    TradingOnline f;
    f.meet();
    Driver& d = *f.driver;
    agreeOnOneCardEach(f);
    // The other club hears nothing more, so this side's confirm stays out.
    std::unique_ptr<OtherClub> deaf = std::move(f.other);
    d.tap("Trade/BottomMenu/Confirm");
    ASSERT_EQ(pendingCount(f.dir), 1u);
    // The line breaks here (a server stopping would first tell this side the
    // other club left, which settles the confirm as no trade).
    d.root().get("Matchmaking").require<RoomManagerTrading>().onDisconnected(room::DisconnectCause::ConnectionLost, "cable");
    ASSERT_TRUE(f.run([&] { return !d.alerts().empty(); }, 120));
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("trade disconnected pending"));
    EXPECT_EQ(balance(f.dir), 5000);
    EXPECT_EQ(pendingCount(f.dir), 1u) << "settled on the next visit";
}

// After a trade was carried out, the line breaking is told as the club holds
// it: the trade is in it (never "nothing was exchanged"), and a second
// confirm still out is to be finished on the next visit.
TEST(TradingLoopback, ADisconnectAfterACompletedTradeSaysTheTradeIsInTheClub) {
    for (const bool secondOut : {false, true}) {
        TradingOnline f;
        f.meet();
        Driver& d = *f.driver;
        agreeOnOneCardEach(f);
        d.tap("Trade/BottomMenu/Confirm");
        ASSERT_TRUE(f.run([&] { return f.trade().exchangesShown() == 1 && f.other->session->exchanges() == 1; }, 120)) << secondOut;
        EXPECT_EQ(copies(f.dir, "7:gc"), 1);
        if (secondOut) {
            // A second trade: coins only, this side's confirm still out when the line breaks.
            d.advance(1.0);
            d.tap("CanvasPanels/ReceiptPanel/Body/Button");
            d.advance(0.5);
            f.trade().fillNewCoinAmmount(100);
            ASSERT_TRUE(f.run([&] { return f.other->session->theirs().coins == 100; }, 120));
            ASSERT_TRUE(f.other->session->confirm());
            ASSERT_TRUE(f.run([&] { return f.trade().session()->theirs().ready; }, 120));
            std::unique_ptr<OtherClub> deaf = std::move(f.other);
            d.tap("Trade/BottomMenu/Confirm");
            ASSERT_EQ(pendingCount(f.dir), 1u);
            d.root().get("Matchmaking").require<RoomManagerTrading>().onDisconnected(room::DisconnectCause::ConnectionLost, "cable");
        } else {
            d.root().get("Matchmaking").require<RoomManagerTrading>().onDisconnected(room::DisconnectCause::ConnectionLost, "cable");
        }
        ASSERT_TRUE(f.run([&] { return !d.alerts().empty(); }, 120)) << secondOut;
        const std::string told = d.alerts().back();
        EXPECT_EQ(told, "Alert | " + Texts::global().get(secondOut ? "trade disconnected after pending" : "trade disconnected after"));
        EXPECT_EQ(told.find("Nothing was exchanged"), std::string::npos) << told;
        EXPECT_EQ(told.find("as it was"), std::string::npos) << told;
        EXPECT_EQ(copies(f.dir, "7:gc"), 1) << "the club holds the trade it was told of";
    }
}

// A verdict is for the card it was given on: the other side swapping that
// card while the dialog is open closes the dialog, and an approval that
// still comes (the tap in the same moment) marks nothing.
TEST(TradingLoopback, AVerdictOnACardSwappedMeanwhileMarksNothing) {
    TradingOnline f;
    f.meet();
    Driver& d = *f.driver;
    offerOneCardEach(f);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/7:gc"); }, 120));
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    ASSERT_TRUE(d.visible("CanvasPanels/RatePanel/Body"));
    auto& rater = d.root().get("CanvasPanels/RatePanel").require<RatePlayerController>();
    online::TradeOffer swapped;
    swapped.players[0] = "2:gr";
    f.other->session->setOffer(swapped);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/2:gr"); }, 120));
    d.advance(0.5);
    EXPECT_FALSE(d.visible("CanvasPanels/RatePanel/Body")) << "the dialog on the card that went is closed";
    // A tap that raced the update: the verdict for 7:gc lands on nothing.
    rater.ratePlayerSlot = 0;
    rater.ratePlayerKey = "7:gc";
    rater.playerApproved();
    f.run([] { return false; }, 0.5);
    EXPECT_EQ(f.trade().session()->myRates()[0], online::Verdict::None);
    EXPECT_EQ(f.other->session->theirRates()[0], online::Verdict::None) << "nothing was published for the new card";
}

TEST(TradingLoopback, TheirClubIsNamedAndTheirChangeTakesBackMyApprovalWithANotice) {
    TradingOnline f;
    f.meet();
    Driver& d = *f.driver;
    EXPECT_EQ(d.text("Trade/TheirTitle"), Texts::global().format("trade offer of", "Other"));
    online::TradeOffer theirs;
    theirs.players[0] = "7:gc";
    f.other->session->setOffer(theirs);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/7:gc"); }, 120));
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    ASSERT_TRUE(f.run([&] { return f.other->session->theirRates()[0] == online::Verdict::Approved; }, 120));
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot0/Verdict"));
    const auto toasts = journal::texts("toast").size();

    // The same card, but they take their coins: the approval was not for this offer.
    theirs.coins = 300;
    f.other->session->setOffer(theirs);
    ASSERT_TRUE(f.run([&] { return f.trade().session()->theirs().coins == 300; }, 120));
    d.advance(0.2);
    EXPECT_FALSE(d.visible("Trade/TheirTrade/Slot0/Verdict")) << "the approval is gone from the screen";
    ASSERT_EQ(journal::texts("toast").size(), toasts + 1);
    EXPECT_EQ(journal::texts("toast").back(), Texts::global().get("trade approval withdrawn"));
    EXPECT_EQ(d.text("Trade/Status"), Texts::global().get("trade approval withdrawn hint"));
    EXPECT_TRUE(f.run([&] { return f.other->session->theirRates()[0] == online::Verdict::None; }, 120))
        << "their side sees it taken back";
    // Approving again ends the notice.
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    d.advance(0.5);
    EXPECT_EQ(d.text("Trade/Status"), Texts::global().get("trade hint"));
}

TEST(TradingLoopback, TheChooserMarksTheCardsOfSavedSquads) {
    TradingOnline f;
    addCard(f.dir, "2:gr");
    {
        data::Connection saved(f.dir / data::savedDb);
        saved.exec("INSERT INTO savedSquads VALUES ('Night XI', '4-4-2', '1:gr', '', '', '', '', '', '', '', '', '', '', 80)");
    }
    f.meet();
    Driver& d = *f.driver;
    d.tap("Trade/MyTrade/Slot0/Add");
    d.advance(1.0);
    View& content = d.view("Chooser/Window/List/Content");
    std::map<std::string, View*> entries;
    for (const auto& e : content.children())
        if (View* card = e->find("Card")) entries[card->require<cardLoader>().currentPlayerId] = e.get();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries["1:gr"]->find("SquadMark"));
    EXPECT_TRUE(entries["1:gr"]->find("SquadMark")->activeInHierarchy());
    EXPECT_EQ(entries["1:gr"]->find("SquadMark/Label")->require<Label>().text(), Texts::global().get("trade in squad"));
    EXPECT_EQ(entries["2:gr"]->find("SquadMark"), nullptr);
    // The mark lets the tap through; offering the card says what it costs the squad.
    d.tap("Chooser/Window/List/Content/" + entries["1:gr"]->name() + "/Card");
    d.advance(0.5);
    ASSERT_TRUE(d.exists("Trade/MyTrade/Slot0/1:gr"));
    EXPECT_EQ(journal::texts("toast").back(), Texts::global().format("trade offered squad member", "Night XI"));
}

// The club's earlier visit to the trading room: a bare client and session on
// the screen's own data folder, killed (destroyed unpolled) mid-trade.
struct EarlierVisit : room::RoomListener {
    room::RoomClient client;
    Lifetime lifetime;
    std::unique_ptr<online::TradeSession> session;
    bool joined = false;
    EarlierVisit(const fs::path& dir, const std::string& url) {
        test::connectBare(client, *this, lifetime, "Earlier", url,
                          [&] { session = std::make_unique<online::TradeSession>(client, dir); });
    }
    ~EarlierVisit() override { session.reset(); }
    void onConnectedToMaster() override { client.joinLobby("tradingLobby"); }
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        o.maxMembers = 2;
        client.joinOrCreateRoom("earlier", o);
    }
    void onJoinedRoom() override { joined = true; }
};

// The screen's club before the Trading scene is opened: a test first gives it a past, an earlier
// visit or a pending row, and then opens the scene on the same folder.
struct Returning : test::OnlineScreen<OtherClub> {
    Returning() : OnlineScreen("trading-return", 5000) { addCard(dir, "1:gr"); }
    void pendingRow(const std::string& server) {
        data::dbAccess db(dir);
        // The secret is new, so no server can know it. The offers are in their sent form, both
        // ready: 1:gr for 7:gc, without coins.
        ASSERT_TRUE(online::recordPendingTrade(db, {online::newTradeSecret(), nlohmann::json::array({"1:gr", "x", "x", "0", "1"}),
                                                    nlohmann::json::array({"7:gc", "x", "x", "0", "1"}), server, {}, false}));
    }
};

// A null client is left unpolled, which is how a test lets one side go on while messages to the
// other wait unread.
bool pumpBoth(room::RoomClient* a, room::RoomClient* b, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (a) a->poll();
        if (b) b->poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

TEST(TradingLoopback, ATradeWhoseCommitTheGameNeverReadIsCarriedOutWhenTheScreenOpensAgain) {
    Returning f;
    auto earlier = std::make_unique<EarlierVisit>(f.dir, f.server.url());
    ASSERT_TRUE(pumpBoth(&earlier->client, nullptr, [&] { return earlier->joined; }));
    f.other = std::make_unique<OtherClub>(f.server.url());
    ASSERT_TRUE(pumpBoth(&earlier->client, &f.other->client,
                         [&] { return f.other->joined && earlier->client.memberCount() == 2; }));
    online::TradeOffer mine, theirs;
    mine.players[0] = "1:gr";
    mine.coins = 100;
    theirs.players[1] = "7:gc";
    theirs.coins = 200;
    earlier->session->setOffer(mine);
    f.other->session->setOffer(theirs);
    ASSERT_TRUE(pumpBoth(&earlier->client, &f.other->client,
                         [&] { return earlier->session->theirs() == theirs && f.other->session->theirs() == mine; }));
    // The indexes follow the offers above: 7:gc lies in the other club's slot 1 and 1:gr in this
    // club's slot 0.
    earlier->session->rate(1, online::Verdict::Approved);
    f.other->session->rate(0, online::Verdict::Approved);
    ASSERT_TRUE(pumpBoth(&earlier->client, &f.other->client, [&] {
        return earlier->session->theirRates()[0] == online::Verdict::Approved &&
               f.other->session->theirRates()[1] == online::Verdict::Approved;
    }));
    ASSERT_TRUE(f.other->session->confirm());
    // The earlier visit must know the other is ready before it confirms, so that its confirm goes
    // out at once; it is not polled again after that.
    ASSERT_TRUE(pumpBoth(&earlier->client, &f.other->client, [&] { return earlier->session->theirs().ready; }));
    ASSERT_TRUE(earlier->session->confirm());
    // Polling only the other club lets it carry out its half while the commit for this one waits.
    ASSERT_TRUE(pumpBoth(nullptr, &f.other->client, [&] { return f.other->session->exchanges() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    earlier.reset(); // killed with the commit unread
    ASSERT_EQ(balance(f.dir), 5000);
    ASSERT_EQ(pendingCount(f.dir), 1u);

    Driver& d = *f.driver;
    d.scene("Trading");
    ASSERT_TRUE(f.run([&] { return !d.alerts().empty(); }, 120));
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("trade settled"));
    // The lost half is now made good: 5000 - 100 + 200 = 5100, the figure the top bar shows below.
    EXPECT_EQ(balance(f.dir), 5000 - 100 + 200);
    EXPECT_EQ(copies(f.dir, "1:gr"), 0);
    EXPECT_EQ(copies(f.dir, "7:gc"), 1);
    EXPECT_EQ(copies(f.other->dir, "1:gr"), 1);
    EXPECT_EQ(pendingCount(f.dir), 0u);
    EXPECT_EQ(d.text("TopBar/Coins").substr(0, 5), "5,100");
    EXPECT_TRUE(f.run([&] { return room::RoomClient::global().inRoom(); }, 120)) << "then it looks for a club to trade with";
}

TEST(TradingLoopback, APendingTradeTheServerCannotSpeakForIsToldOnceAndTradingGoesOn) {
    Returning f;
    // The server runs and can be asked, but the row's secret means nothing to it.
    f.pendingRow(f.server.url());
    Driver& d = *f.driver;
    d.scene("Trading");
    ASSERT_TRUE(f.run([&] { return !d.alerts().empty(); }, 120));
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("trade pending unknown"));
    EXPECT_TRUE(f.run([&] { return room::RoomClient::global().inRoom(); }, 120));
    EXPECT_EQ(pendingCount(f.dir), 1u) << "kept";
    EXPECT_EQ(balance(f.dir), 5000);

    // The second visit meets the same kept row; an unchanged number of alerts shows that it was
    // not announced again.
    const auto told = d.alerts().size();
    d.scene("StartScene");
    d.scene("Trading");
    EXPECT_TRUE(f.run([&] { return room::RoomClient::global().inRoom(); }, 120));
    EXPECT_EQ(d.alerts().size(), told) << "told once";
}

TEST(TradingLoopback, WithThePendingTradesServerOutOfReachNoNewTradeStarts) {
    Returning f;
    f.pendingRow(f.server.url());
    // Stopped after its address went into the row, so the recovery is sent to a place that no
    // longer answers.
    f.server.stop();
    Driver& d = *f.driver;
    d.scene("Trading");
    // The refused socket answers in real time; the frames go on meanwhile.
    ASSERT_TRUE(f.run([&] { return d.root().get("Matchmaking").require<RoomManagerTrading>().isUnavailable(); }, 120));
    EXPECT_EQ(d.text("CanvasPanels/WaitingPanel/Body/Status"), Texts::global().get("trade pending unreachable"));
    EXPECT_TRUE(d.visible("CanvasPanels/WaitingPanel/Body/Back"));
    EXPECT_FALSE(room::RoomClient::global().isConnected());
    // The news stands on the waiting panel with a way back, not in an alert. The row and the coins
    // stay as they were, so a later visit can ask again.
    EXPECT_TRUE(d.alerts().empty());
    EXPECT_EQ(pendingCount(f.dir), 1u);
    EXPECT_EQ(balance(f.dir), 5000);
}

} // namespace
} // namespace tavrin
