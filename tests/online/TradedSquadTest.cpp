// A saved squad after one of its cards was traded away over a real room
// server: the saved squads list shows it incomplete with the overall of the
// cards still held, the match set-up no longer offers it, and a match asked
// for it directly does not kick off.
#include <utility>

#include <gtest/gtest.h>

#include "ClubFolder.h"
#include "TradingClub.h"
#include "OnlineScreenFixture.h"
#include "TestServer.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "matches/MatchesSetup.h"
#include "online/PlayerNetworkingTrading.h"
#include "online/TradeSession.h"
#include "cards/cardLoader.h"
#include "platform/room/RoomClient.h"
#include "platform/services/Texts.h"

#include <filesystem>
#include <random>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct OtherClub : test::TradingClub {
    explicit OtherClub(const std::string& url) : TradingClub(url, "tavrin-traded-other-") {}
};

struct TradedSquad : test::OnlineScreen<OtherClub> {
    TradedSquad() : OnlineScreen("traded-squad", 5000) {
        matches::registerControllers();
        std::vector<std::string> keys;
        for (int i = 1; i <= 11; ++i) {
            keys.push_back(std::to_string(i) + ":gr");
            test::addCards(dir, keys.back());
        }
        data::dbAccess db(dir);
        db.OpenDB(data::savedDb);
        EXPECT_EQ(db.InsertIntoSquadSave("Traded XI", "4-4-2", keys, "70", "90"), 1);
        db.CloseDB();
    }
    PlayerNetworkingTrading& trade() { return driver->root().get("Trade").require<PlayerNetworkingTrading>(); }
};

TEST(TradedSquad, ACardTradedAwayLeavesItsSquadIncompleteEverywhere) {
    TradedSquad f;
    Driver& d = *f.driver;
    d.scene("SquadLoad");
    d.advance(0.5);
    EXPECT_EQ(d.text("List/Content/\"Traded XI\"/Overall/Number"), "160");
    EXPECT_EQ(d.text("List/Content/\"Traded XI\"/Formation"), "4-4-2");

    // One of its cards for the other club's 7:gc.
    d.scene("Trading");
    ASSERT_TRUE(f.run([&] { return room::RoomClient::global().inRoom(); }, 10));
    f.other = std::make_unique<OtherClub>(f.server.url());
    ASSERT_TRUE(f.run([&] { return f.trade().tradingActive && f.other->client.memberCount() == 2; }, 10));
    f.run([] { return false; }, 0.5);
    d.tap("Trade/MyTrade/Slot0/Add");
    d.advance(1.0);
    // The chooser's first card: every card of the club is in the squad.
    View& content = d.view("Chooser/Window/List/Content");
    ASSERT_GT(content.childCount(), 1);
    const std::string key = data::playerKey(*content.child(1)->get<cardLoader>("Card").currentPlayer);
    const std::string offered = "Chooser/Window/List/Content/" + content.child(1)->name() + "/Card";
    d.tap(offered);
    d.advance(0.5);
    online::TradeOffer theirs;
    theirs.players[0] = "7:gc";
    f.other->session->setOffer(theirs);
    ASSERT_TRUE(f.run([&] { return d.exists("Trade/TheirTrade/Slot0/7:gc"); }, 5));
    f.other->session->rate(0, online::Verdict::Approved);
    d.tap("Trade/TheirTrade/Slot0/7:gc");
    d.advance(0.5);
    d.tap("CanvasPanels/RatePanel/Body/Approve");
    d.advance(0.5);
    d.tap("Trade/BottomMenu/Confirm");
    ASSERT_TRUE(f.run([&] { return f.other->session->theirs().ready; }, 5));
    ASSERT_TRUE(f.other->session->confirm());
    ASSERT_TRUE(f.run([&] { return f.trade().exchangesShown() == 1; }, 10));
    ASSERT_EQ(test::copiesOf(f.dir, key), 0);

    // The list: incomplete, with the overall of the ten still held.
    d.scene("SquadLoad");
    d.advance(0.5);
    const std::string number = d.text("List/Content/\"Traded XI\"/Overall/Number");
    EXPECT_NE(number, "160");
    EXPECT_LT(std::stoi(number), 160);
    EXPECT_EQ(d.text("List/Content/\"Traded XI\"/Formation"),
              Texts::global().format("squad incomplete", "4-4-2", "10"));

    // The set-up offers no squad: it asks for a full one.
    d.scene("SetupMatch");
    d.advance(1.0);
    EXPECT_TRUE(d.visible("CanvasPanels/EmptyPanel"));
    EXPECT_EQ(d.text("CanvasPanels/EmptyPanel/Body/Text"), Texts::global().get("one full squad"));

    // Asked for directly, the match does not kick off.
    data::prefs::yourSquad.set("Traded XI");
    data::prefs::preloadSquad.set("Harbor Reserves");
    d.scene("PlayMatch");
    d.advance(3.0);
    ASSERT_FALSE(d.alerts().empty()) << "the match kicked off";
    EXPECT_EQ(d.alerts().back(), "Alert | " + Texts::global().format("squad gone from club", "Traded XI", "1"));
    EXPECT_TRUE(d.visible("CanvasPanels/EmptyPanel"));
}

} // namespace
} // namespace tavrin
