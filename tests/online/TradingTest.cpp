// The trading screen through the headless driver on the small catalogue
// with no room server answering: the waiting panel says the server cannot
// be reached and leads back; the coin dialog never goes below 0, above the
// balance it opened with or above 500,000; confirming writes the amount
// into the offer; readiness and the overlay follow the offer.
#include "cards/CardsSetup.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/OnlineSetup.h"
#include "online/PlayerNetworkingTrading.h"
#include "online/RoomManagerTrading.h"
#include "online/TradingPanels.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/Engine.h"
#include "platform/room/RoomClient.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <random>

namespace tavrin {
namespace {

// The refused connection is a real socket: it is given real time as well as
// frames, since on a loaded machine its answer can come after ten simulated
// seconds of frames have already run.
bool unavailableWithin(Driver& d, double realSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    auto& matchmaking = d.root().get("Matchmaking").require<RoomManagerTrading>();
    while (!matchmaking.isUnavailable()) {
        if (std::chrono::steady_clock::now() > end) return false;
        d.advance(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct TradingFixture {
    std::filesystem::path dir;
    std::unique_ptr<Driver> driver;
    bool backLoaded = false;

    explicit TradingFixture(std::int64_t coins) {
        dir = std::filesystem::temp_directory_path() / ("tavrin-trading-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        online::registerControllers();
        squads::registerControllers();
        Audio::install(std::make_shared<SilentAudio>());
        // No room server answers: a server someone runs on the usual port must not meet the test.
        Settings::global().set("roomServer", "ws://127.0.0.1:9");
        DriverOptions o;
        o.dataDir = dir;
        driver = std::make_unique<Driver>(o);
        driver->engine().scenes().registerScene("StartScene", [this](View&) { backLoaded = true; });
        driver->engine().addFrameHook([](double) { room::RoomClient::pollGlobal(); });
        data::fixture::Catalogue::standard().write(dir);
        if (coins > 0) data::coinManager().addCoins(coins, "test coins");
        data::dbAccess db(dir);
        db.OpenDB(data::playersDb);
        const data::PlayerRecord card = db.selectSinglePlayer("1:gr").value();
        db.CloseDB();
        db.OpenDB(data::savedDb);
        db.InsertIntoPlayerSave(card);
        db.CloseDB();
    }
    ~TradingFixture() {
        driver.reset();
        room::RoomClient::global().disconnect();
        Settings::global().clear();
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    PlayerNetworkingTrading& trade() { return driver->root().get("Trade").require<PlayerNetworkingTrading>(); }
    TradeCoinSetterController& coins() {
        return driver->root().get("CanvasPanels/CoinPanel").require<TradeCoinSetterController>();
    }
    // The screen as it is once the other club has come (the call itself is
    // tested against a real server).
    void open() {
        driver->scene("Trading");
        // The refused connection first, so it cannot end the trade opened below.
        ASSERT_TRUE(unavailableWithin(*driver, 10));
        trade().allPlayersConnected(2);
        driver->advance(1.0);
    }
    bool usable(const std::string& path) {
        auto* b = driver->view(path).component<Button>();
        return b && b->interactable();
    }
};

TEST(Trading, WithoutAServerTheWaitingPanelSaysSoAndLeadsBack) {
    TradingFixture f(1000);
    Driver& d = *f.driver;
    d.scene("Trading");
    ASSERT_TRUE(unavailableWithin(d, 10));
    const std::string status = d.text("CanvasPanels/WaitingPanel/Body/Status");
    EXPECT_TRUE(status == Texts::global().get("trade no server") || status == Texts::global().get("trade offline")) << status;
    EXPECT_FALSE(d.visible("CanvasPanels/WaitingPanel/Body/Spinner"));
    EXPECT_FALSE(f.trade().tradingActive);
    // The offers behind the panel take no taps.
    f.trade().setPlayer(0);
    f.trade().openCoinSetter();
    EXPECT_FALSE(d.visible("CanvasPanels/CoinPanel"));
    d.tap("CanvasPanels/WaitingPanel/Body/Back");
    d.frame();
    EXPECT_TRUE(f.backLoaded);
}

// The dialog's bound is min(500,000, balance) when it opened; each step is
// usable exactly when it stays within it.
TEST(Trading, TheCoinDialogStaysWithinTheBalanceAndFiveHundredThousand) {
    struct Case {
        std::int64_t balance;
        std::int64_t max;
        std::vector<std::pair<std::string, bool>> usableAtZero; // step button, usable
    };
    const std::vector<Case> cases = {
        {300, 300, {{"m100", false}, {"p100", true}, {"p1000", false}, {"p10000", false}}},
        {0, 0, {{"m100", false}, {"p100", false}, {"p1000", false}}},
        {20000, 20000, {{"p100", true}, {"p1000", true}, {"p10000", true}, {"m10000", false}}},
        {900000, 500000, {{"p10000", true}, {"m100", false}}},
    };
    for (const auto& c : cases) {
        TradingFixture f(c.balance);
        Driver& d = *f.driver;
        f.open();
        d.tap("Trade/MyTrade/Coins");
        d.advance(0.5);
        ASSERT_TRUE(d.visible("CanvasPanels/CoinPanel/Body")) << c.balance;
        EXPECT_EQ(f.coins().maxAvailableCoins, c.max) << c.balance;
        for (const auto& [step, ok] : c.usableAtZero)
            EXPECT_EQ(f.usable("CanvasPanels/CoinPanel/Body/Steps/" + step), ok) << c.balance << " " << step;
        EXPECT_FALSE(f.usable("CanvasPanels/CoinPanel/Body/Confirm")) << "nothing changed yet";
        // The steps never pass the bound, however often they are pressed.
        for (int i = 0; i < 60; ++i) f.coins().changeCurrentTradeCoins(10000);
        for (int i = 0; i < 10; ++i) f.coins().changeCurrentTradeCoins(100);
        EXPECT_LE(f.coins().currentTradeCoins, c.max) << c.balance;
        EXPECT_GE(f.coins().currentTradeCoins, c.max - 99) << c.balance;
        d.tap("CanvasPanels/CoinPanel/Body/None");
        EXPECT_EQ(f.coins().currentTradeCoins, 0) << c.balance;
        EXPECT_EQ(f.usable("CanvasPanels/CoinPanel/Body/SetMax"), c.max > 0) << c.balance;
        if (c.max > 0) d.tap("CanvasPanels/CoinPanel/Body/SetMax");
        EXPECT_EQ(f.coins().currentTradeCoins, c.max) << c.balance;
        EXPECT_EQ(d.text("CanvasPanels/CoinPanel/Body/SetMax/Label"),
                  Texts::global().get("trade set to") + " " + online::tradeAmountText(c.max) + " ");
        EXPECT_EQ(f.usable("CanvasPanels/CoinPanel/Body/Steps/p100"), false) << c.balance;
        // A preset outside the bound is brought back into it.
        f.coins().setCurrentTradeCoins("750000");
        EXPECT_EQ(f.coins().currentTradeCoins, c.max) << c.balance;
        f.coins().setCurrentTradeCoins("-5");
        EXPECT_EQ(f.coins().currentTradeCoins, 0) << c.balance;
        if (c.max == 0) continue;
        f.coins().setCurrentTradeCoins("max");
        d.tap("CanvasPanels/CoinPanel/Body/Confirm");
        d.advance(0.5);
        EXPECT_FALSE(d.visible("CanvasPanels/CoinPanel"));
        EXPECT_EQ(f.trade().session()->mine().coins, c.max) << c.balance;
        EXPECT_EQ(d.text("Trade/MyTrade/Coins/Amount"), online::tradeAmountText(c.max) + " ");
    }
}

// Ready covers this side's offer; the other side changing its offer ends it
// on the screen (overlay gone, the ready button back); an update of the
// other side that does not read is dropped whole and shows nothing of it.
TEST(Trading, AnOfferChangeEndsReadinessOnTheScreen) {
    TradingFixture f(5000);
    Driver& d = *f.driver;
    f.open();
    // Nothing offered on either side: not ready, with the reason.
    d.tap("Trade/BottomMenu/Confirm");
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().get("trade nothing offered"));
    d.advance(0.5);

    // A card from the club through the chooser.
    d.tap("Trade/MyTrade/Slot1/Add");
    d.advance(1.0);
    View& content = d.view("Chooser/Window/List/Content");
    ASSERT_GT(content.childCount(), 1);
    d.tap("Chooser/Window/List/Content/" + content.child(1)->name() + "/Card");
    d.advance(1.0);
    EXPECT_EQ(f.trade().session()->mine().players[1], "1:gr");
    EXPECT_FALSE(d.visible("Trade/MyTrade/Slot1/Add"));
    EXPECT_TRUE(d.visible("Trade/MyTrade/Slot1/1:gr"));

    d.tap("Trade/BottomMenu/Confirm");
    d.advance(1.0);
    EXPECT_TRUE(f.trade().session()->mine().ready);
    EXPECT_TRUE(d.visible("Trade/Ready/Mine"));
    EXPECT_TRUE(d.visible("Trade/BottomMenu/Cancel"));
    EXPECT_FALSE(d.visible("Trade/BottomMenu/Confirm"));
    EXPECT_THROW(d.tap("Trade/MyTrade/Coins"), DriverError) << "the overlay covers the offer";

    // The other club offers a card: this side is no longer ready.
    room::Member other;
    other.actor = 2;
    other.props = {{"choosenPlayers", {"7:gc", "x", "x", "250", "0"}}, {"playerRates", {"x", "a", "x"}}};
    f.trade().session()->onMemberPropertiesUpdated(other, {});
    d.advance(1.0);
    EXPECT_FALSE(f.trade().session()->mine().ready);
    EXPECT_FALSE(d.visible("Trade/Ready/Mine"));
    EXPECT_TRUE(d.visible("Trade/BottomMenu/Confirm"));
    EXPECT_FALSE(d.visible("Trade/BottomMenu/Cancel"));
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot0/7:gc"));
    EXPECT_FALSE(d.visible("Trade/TheirTrade/Slot0/Empty"));
    EXPECT_EQ(d.text("Trade/TheirTrade/Coins/Amount"), "250 ");
    EXPECT_TRUE(d.visible("Trade/MyTrade/Slot1/Verdict")) << "their approval of my card";

    // A verdict on their card, then they replace it: the verdict goes with it.
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    d.advance(0.5);
    EXPECT_EQ(f.trade().session()->myRates()[0], online::Verdict::Approved);
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot0/Verdict"));
    other.props["choosenPlayers"] = {"3:gr", "x", "x", "250", "1"};
    f.trade().session()->onMemberPropertiesUpdated(other, {});
    d.advance(1.0);
    EXPECT_EQ(f.trade().session()->myRates()[0], online::Verdict::None);
    EXPECT_FALSE(d.visible("Trade/TheirTrade/Slot0/Verdict"));
    EXPECT_TRUE(d.visible("Trade/Ready/Theirs")) << "they are ready";
    // Their readiness does not keep this side from judging their card.
    d.tap("Trade/TheirTrade/Slot0/3:gr");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Deny");
    d.advance(0.5);
    EXPECT_EQ(f.trade().session()->myRates()[0], online::Verdict::Denied);
    EXPECT_EQ(room::RoomClient::global().localProperties()["playerRates"][0], "d");

    // Refused whole: a key in the coin slot; the screen keeps the last good offer.
    other.props["choosenPlayers"] = {"x", "x", "x", "9:gr", "0"};
    f.trade().session()->onMemberPropertiesUpdated(other, {});
    d.advance(0.5);
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot0/3:gr"));
    EXPECT_EQ(d.text("Trade/TheirTrade/Coins/Amount"), "250 ");

    // A well-formed key the catalogue does not know shows an empty slot.
    other.props["choosenPlayers"] = {"99999:gr", "x", "x", "0", "0"};
    f.trade().session()->onMemberPropertiesUpdated(other, {});
    d.advance(0.5);
    EXPECT_FALSE(d.exists("Trade/TheirTrade/Slot0/99999:gr") && d.visible("Trade/TheirTrade/Slot0/99999:gr"));
    EXPECT_TRUE(d.visible("Trade/TheirTrade/Slot0/Empty"));

    // Removing my card: the slot's add button is back and the offer says "x".
    d.tap("Trade/MyTrade/Slot1/1:gr");
    d.advance(1.0);
    EXPECT_EQ(f.trade().session()->mine().players[1], "");
    EXPECT_TRUE(d.visible("Trade/MyTrade/Slot1/Add"));
    EXPECT_FALSE(d.exists("Trade/MyTrade/Slot1/1:gr"));
    EXPECT_EQ(room::RoomClient::global().localProperties()["choosenPlayers"][1], "x");
}

} // namespace
} // namespace tavrin
