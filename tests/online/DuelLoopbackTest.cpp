// The duel screen against a second member over a real room server on
// loopback: the screen (on the headless driver) opens the room, the other
// member is a bare room client playing by the protocol. Both see the same
// five cards each round; the calls come once each, in order, from the
// master; the fee is taken once; the result scores the picks by rating;
// and when the other member leaves in round 3 the screen plays on and wins
// by "opponentdisconnected".
#include <utility>

#include <gtest/gtest.h>

#include "BareClient.h"
#include "DuelResultChecks.h"
#include "OnlineScreenFixture.h"
#include "TestServer.h"
#include "cards/CardsSetup.h"
#include "cards/cardLoader.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/DuelRules.h"
#include "online/OnlineSetup.h"
#include "online/PlayerNetworking.h"
#include "platform/core/Journal.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/room/RoomClient.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Texts.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"

#include <chrono>
#include <functional>
#include <filesystem>
#include <random>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The other player: joins the duel lobby's room and picks holder `pickIndex`
// as each round's timer starts.
struct OtherPlayer : room::RoomListener {
    // Members are destroyed in reverse order, so the lifetime declared below ends before this
    // client does; connectBare registers the listener with that lifetime's ref.
    room::RoomClient client;
    Lifetime lifetime;
    // Holder 4 is the last of the five, counted from 0. It is used when `choose` is empty, and
    // differs from holder 0, which the screen falls back to when nobody taps.
    int pickIndex = 4;
    // When set: the holder to pick among a round's five cards.
    std::function<int(const std::vector<std::string>&)> choose;
    // One key is added per round, so entry r - 1 is the pick of round r. The tests index it that
    // way.
    nlohmann::json picks = nlohmann::json::array();
    // Each entry is the call's name, its arguments as JSON if there are some, and who sent it:
    // round 1's start from the master reads `nextRoundStarted[1]@master`.
    std::vector<std::string> calls;
    bool joined = false;
    // Connecting starts here and the callbacks below carry it on: connected, then lobby, then
    // room. The tags in the nickname let a test see that the screen shows them as plain text.
    explicit OtherPlayer(const std::string& url) {
        test::connectBare(client, *this, lifetime, "<b>Rival</b>", url);
    }
    void onConnectedToMaster() override { client.joinLobby("playerChooserLobby"); }
    // meet() has the screen in its room before this client exists, so there is a room to join and
    // the screen stays its master. Two members fill it.
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        o.maxMembers = 2;
        client.joinOrCreateRoom("other", o);
    }
    void onJoinedRoom() override { joined = true; }
    // Read from the room's properties at each call, so it follows what the master published.
    // Without the property the list is empty and no pick is made.
    std::vector<std::string> pool() const {
        std::vector<std::string> out;
        for (const auto& k : client.roomProperties().value("playersForChoice", nlohmann::json::array())) out.push_back(k.get<std::string>());
        return out;
    }
    // The call is logged before it is looked at, so `calls` also holds the ones this player does
    // not answer, such as gameOver.
    void onRemoteCall(const std::string& name, const nlohmann::json& args, const room::Member& sender) override {
        // The sender is compared with the master at the moment the call arrives; the label does
        // not change if the master does later.
        calls.push_back(name + (args.empty() ? "" : args.dump()) + (sender.actor == client.masterActor() ? "@master" : "@other"));
        if (name == "nextRoundStarted" && args.is_array() && !args.empty()) {
            const auto cards = online::roundCards(pool(), args[0].get<int>());
            if (!cards.empty()) {
                // `choose` must return an index inside `cards`, since the subscript is not
                // checked.
                picks.push_back(cards[static_cast<std::size_t>(choose ? choose(cards) : pickIndex)]);
                // The whole list is sent each time, not just the new pick. The reader matches
                // picks to rounds by position, so earlier entries have to stay in place.
                client.setLocalProperties({{"choosenPlayers", picks}});
            }
        }
    }
};

// The club starts with 30000 coins, the figure the balance checks below count from.
struct DuelOnline : test::OnlineScreen<OtherPlayer> {
    DuelOnline() : OnlineScreen("duel-online", 30000, 9) {}

    // Looked up in the scene at each call, so no reference is kept from before the scene was
    // loaded. The scene must be open first.
    PlayerNetworking& duel() { return driver->root().get("Duel").require<PlayerNetworking>(); }
    // The order decides the roles: the screen is in its room before the other client is made,
    // which makes the screen the master. A paid fee shows that the duel has started on this side.
    void meet() {
        driver->scene("PlayerChooserOnline");
        ASSERT_TRUE(run([&] { return room::RoomClient::global().inRoom(); }, 10));
        other = std::make_unique<OtherPlayer>(server.url());
        ASSERT_TRUE(run([&] { return duel().feePaid(); }, 10));
    }
    // The keys come in holder order, the order roundCards deals in, so the two lists compare
    // directly and an index into this one is also a holder's number.
    std::vector<std::string> holderCards() {
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i)
            out.push_back(driver->root().get("Duel/Holder" + std::to_string(i)).child(0)->require<cardLoader>().currentPlayerId);
        return out;
    }
};

// Nobody taps a holder here, so each of the screen's picks is the one forced when the time runs
// out. The expected score is then worked out again from both pick lists and the catalogue.
TEST(DuelLoopback, AFullDuelWithTheSameCardsTheCallsOnceAndTheScores) {
    DuelOnline f;
    // No game-services name on this platform: the other side meets the club.
    data::prefs::clubName.set("<b>Night</b> Owls");
    // The club name has to be set before this, because meeting connects the screen and the
    // nickname goes to the room with it.
    f.meet();
    std::string theirViewOfMe;
    // Read through the other client, so this is the name that travelled over the server. With two
    // members, the one that is not local is the screen.
    for (const auto& m : f.other->client.members())
        if (!m.isLocal) theirViewOfMe = m.nickname;
    EXPECT_EQ(theirViewOfMe, "<b>Night</b> Owls");
    EXPECT_EQ(data::coinManager().balance(), 30000 - 20000) << "the fee once";
    for (int round = 1; round <= 5; ++round) {
        // Phase and round are checked together, since Picking alone would also be true in another
        // round.
        ASSERT_TRUE(f.run([&] { return f.duel().flow().phase() == online::DuelFlow::Phase::Picking && f.duel().flow().round() == round; }, 10))
            << "round " << round;
        // The other side works out its cards from the room's pool, the screen shows what it dealt.
        // For round 2 both must be pool entries 5 to 9.
        EXPECT_EQ(f.holderCards(), online::roundCards(f.other->pool(), round)) << "round " << round;
        // The forced pick brings the count up to the round's number, which also keeps the loop in
        // step with the screen.
        ASSERT_TRUE(f.run([&] { return static_cast<int>(f.duel().picks().size()) == round; }, 8));
    }
    ASSERT_TRUE(f.run([&] { return f.duel().resultShown(); }, 40));
    const std::vector<std::string> expected = {"allPlayersConnected@master", "nextRoundStarted[1]@master",
                                               "nextRoundStarted[2]@master", "nextRoundStarted[3]@master",
                                               "nextRoundStarted[4]@master", "nextRoundStarted[5]@master",
                                               "gameOver@master"};
    // Comparing the whole list catches a repeated, missing, reordered or wrongly sent call, not
    // just the presence of each.
    EXPECT_EQ(f.other->calls, expected);
    // The screen's picks were forced (holder 0), the other's holder 4: score by rating.
    data::dbAccess db(f.dir);
    db.OpenDB(data::playersDb);
    online::DuelScore score;
    for (int r = 0; r < 5; ++r) {
        const int mine = online::ratingOf(db.selectSinglePlayer(f.duel().picks()[r]).value().rating.text);
        const int theirs = online::ratingOf(db.selectSinglePlayer(f.other->picks[r].get<std::string>()).value().rating.text);
        // A tie gives both sides a point, so the two totals can add up to more than five.
        score.add(online::roundResult(mine, theirs));
    }
    db.CloseDB();
    EXPECT_EQ(f.duel().score().mine, score.mine);
    EXPECT_EQ(f.duel().score().theirs, score.theirs);
    EXPECT_EQ(f.driver->text("GameOver/Board/TheirName"), "<b>Rival</b>") << "the other's name as they chose it";
    EXPECT_EQ(f.driver->text("GameOver/Board/MyName"), "<b>Night</b> Owls");
}

// A card's rating in the test's catalogue.
int ratingIn(const fs::path& dir, const std::string& key) {
    // The folder is opened and closed for each lookup. A card that is not found has an empty
    // rating text, which ratingOf reads as 0.
    data::dbAccess db(dir);
    db.OpenDB(data::playersDb);
    const auto card = db.selectSinglePlayer(key);
    const int r = online::ratingOf(card ? card->rating.text : "");
    db.CloseDB();
    return r;
}

// The holder of the strongest (or weakest) of a round's cards.
int holderOf(const fs::path& dir, const std::vector<std::string>& cards, bool strongest) {
    // The comparison is strict, so among equal cards the first holder stays: ratings 70, 84, 84
    // give holder 1 as the strongest. An empty list gives 0.
    int best = 0;
    for (int i = 1; i < static_cast<int>(cards.size()); ++i) {
        const int a = ratingIn(dir, cards[static_cast<std::size_t>(i)]), b = ratingIn(dir, cards[static_cast<std::size_t>(best)]);
        if (strongest ? a > b : a < b) best = i;
    }
    return best;
}

TEST(DuelLoopback, EachRoundShowsBothPicksAndTheScoreAndTheBreakdownStaysAfterCollect) {
    DuelOnline f;
    f.meet();
    Driver& d = *f.driver;
    // Set before the first round's start arrives; from then on it replaces pickIndex. The other
    // side takes the weakest card while the screen takes the strongest, so the duel must end in a
    // win.
    f.other->choose = [&](const std::vector<std::string>& cards) { return holderOf(f.dir, cards, false); };
    // An empty key means that no card lies in the view yet, which the wait for the reveal below
    // relies on.
    auto shownKey = [&](const std::string& path) {
        View& v = d.view(path);
        return v.childCount() > 0 ? v.child(0)->require<cardLoader>().currentPlayerId : std::string();
    };
    online::DuelScore running;
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(f.run([&] { return f.duel().flow().phase() == online::DuelFlow::Phase::Picking && f.duel().flow().round() == round; }, 15))
            << "round " << round;
        EXPECT_FALSE(d.visible("RoundReveal")) << "the cards of round " << round << " are not covered";
        // The condition is never true, so this simply lets half a second pass with the round
        // running.
        f.run([] { return false; }, 0.5);
        const auto cards = f.holderCards();
        d.tap("Duel/Holder" + std::to_string(holderOf(f.dir, cards, true)));
        // Checked straight after the tap with no run between, so the pick must be recorded by the
        // tap itself and not by a later frame.
        ASSERT_EQ(static_cast<int>(f.duel().picks().size()), round);
        EXPECT_FALSE(d.visible("RoundReveal")) << "their pick stays hidden while the round runs";
        // Once the round's time is up: both picks, the round's result, the score so far.
        ASSERT_TRUE(f.run([&] { return d.visible("RoundReveal") && !shownKey("RoundReveal/Theirs").empty(); }, 10))
            << "round " << round << ": " << d.text("RoundReveal/Result");
        // The last pick belongs to this round, as the count was just checked to equal its number.
        const std::string mine = f.duel().picks().back();
        const std::string theirs = f.other->picks[static_cast<std::size_t>(round - 1)].get<std::string>();
        EXPECT_EQ(d.text("RoundReveal/Title"), "ROUND " + std::to_string(round));
        EXPECT_EQ(shownKey("RoundReveal/Mine"), mine);
        EXPECT_EQ(shownKey("RoundReveal/Theirs"), theirs);
        const auto result = online::roundResult(ratingIn(f.dir, mine), ratingIn(f.dir, theirs));
        // The test keeps its own score beside the screen's. A win followed by a tie, for example,
        // must show as "2 - 1".
        running.add(result);
        EXPECT_EQ(d.text("RoundReveal/Result"), Texts::global().get(result == online::RoundResult::Won    ? "duel round won"
                                                                    : result == online::RoundResult::Lost ? "duel round lost"
                                                                                                          : "duel round tie"));
        EXPECT_EQ(d.text("Tally/Score"), std::to_string(running.mine) + " - " + std::to_string(running.theirs)) << "round " << round;
        EXPECT_TRUE(d.visible("Tally"));
    }
    // The other side counts faster, finishes first and leaves while this side
    // still goes through its rounds.
    ASSERT_TRUE(f.run([&] { return d.visible("GameOver"); }, 20));
    f.other->client.disconnect();
    ASSERT_TRUE(f.run([&] { return f.duel().resultShown(); }, 40));
    // One more second passes after the result, so that a late change of score or layout would be
    // seen by the checks below.
    f.run([] { return false; }, 1);
    EXPECT_EQ(f.duel().score().mine, running.mine);
    EXPECT_EQ(f.duel().score().theirs, running.theirs);
    // This must hold before the tiles are counted: a win pays one coin part and five cards, hence
    // the six tiles expected next.
    ASSERT_EQ(online::outcomeOf(running), online::DuelOutcome::Won) << "the strongest card each round against the weakest";
    test::expectRewardTilesFit(d, 6);
    EXPECT_EQ(d.text("CanvasPanels/ResultPanel/Body/Score"), std::to_string(running.mine) + " - " + std::to_string(running.theirs));

    // Collect: the panel goes, the breakdown stays with both picks of every round.
    d.tap("CanvasPanels/ResultPanel/Body/Button");
    f.run([] { return false; }, 1);
    EXPECT_FALSE(d.visible("CanvasPanels/ResultPanel"));
    // Collecting closes the panel but must not leave the scene; that is left to the Done button at
    // the end.
    EXPECT_FALSE(f.backLoaded);
    for (int r = 1; r <= 5; ++r) {
        const std::string entry = "GameOver/Rounds/Round" + std::to_string(r);
        EXPECT_TRUE(d.visible(entry));
        // The views count rounds from 1 and the pick lists from 0, so Round1 shows entry 0 of
        // both.
        EXPECT_EQ(shownKey(entry + "/Mine"), f.duel().picks()[static_cast<std::size_t>(r - 1)]);
        EXPECT_EQ(shownKey(entry + "/Theirs"), f.other->picks[static_cast<std::size_t>(r - 1)].get<std::string>());
    }
    EXPECT_EQ(d.text("GameOver/Board/MyScore"), std::to_string(running.mine));
    d.tap("GameOver/Done");
    // The result of this wait is dropped because the next line checks the same flag.
    f.run([&] { return f.backLoaded; }, 2);
    EXPECT_TRUE(f.backLoaded);
}

// Round 3 is waited for in its picking phase, so the other side leaves in the middle of a running
// round. The long limit afterwards covers the rounds still to be played.
TEST(DuelLoopback, AnOpponentLeavingInRoundThreeLosesByDisconnecting) {
    DuelOnline f;
    f.meet();
    ASSERT_TRUE(f.run([&] { return f.duel().flow().round() == 3 && f.duel().flow().phase() == online::DuelFlow::Phase::Picking; }, 40));
    f.other->client.disconnect();
    ASSERT_TRUE(f.run([&] { return f.duel().resultShown(); }, 60));
    EXPECT_EQ(f.duel().picks().size(), 5u) << "rounds 4 and 5 were played alone";
    EXPECT_EQ(f.driver->text("CanvasPanels/ResultPanel/Body/Title"), Texts::global().get("opponentdisconnected"));
    EXPECT_TRUE(f.duel().rewardGranted());
    // The fee is still paid once and the win's coins are added: 30000 - 20000 + 7500 = 17500.
    EXPECT_EQ(data::coinManager().balance(), 30000 - 20000 + 7500);
}

TEST(DuelLoopback, AloneInTheRoomTheComputerIsOfferedAfterTheWait) {
    DuelOnline f;
    f.driver->scene("PlayerChooserOnline");
    ASSERT_TRUE(f.run([&] { return room::RoomClient::global().inRoom(); }, 10));
    // The offer must be hidden on entering the room, or the wait below would pass at once and
    // prove nothing about the time.
    EXPECT_FALSE(f.driver->visible("CanvasPanels/WaitingPanel/Body/Computer"));
    // The three seconds on top are slack, so the test follows the constant if the waiting time is
    // changed.
    ASSERT_TRUE(f.run([&] { return f.driver->visible("CanvasPanels/WaitingPanel/Body/Computer"); },
                      online::kComputerOfferSeconds + 3))
        << "the wait goes on counting in the room";
    EXPECT_EQ(f.driver->text("CanvasPanels/WaitingPanel/Body/Status"), Texts::global().get("duel nobody came"));
    f.driver->tap("CanvasPanels/WaitingPanel/Body/Computer");
    // The duel against the computer takes the fee too, and its payment marks the start here as it
    // does against a player.
    ASSERT_TRUE(f.run([&] { return f.duel().feePaid(); }, 5));
    EXPECT_TRUE(f.duel().link()->vsComputer());
    // Leaving the room may take some frames after the tap, so it is waited for and not checked at
    // once.
    EXPECT_TRUE(f.run([] { return !room::RoomClient::global().inRoom(); }, 5)) << "the room is left";
}

// The room's opener as a bare client: it deals the pool, starts the duel
// and each round when the test says, and picks holder 2.
struct AheadMaster : room::RoomListener {
    room::RoomClient client;
    Lifetime lifetime;
    std::vector<std::string> pool;
    nlohmann::json picks = nlohmann::json::array();
    bool joined = false;
    explicit AheadMaster(const std::string& url) {
        // The pool is filled before connecting because onJoinedLobby hands it to the room. The
        // keys run from "1:gr" to "25:gr", with no repeats, which the pool check would refuse.
        for (int i = 1; i <= online::kPoolSize; ++i) pool.push_back(std::to_string(i) + ":gr");
        test::connectBare(client, *this, lifetime, "Ahead", url);
    }
    void onConnectedToMaster() override { client.joinLobby("playerChooserLobby"); }
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        o.maxMembers = 2;
        // The pool is part of the room's creation, so the screen finds it there on joining.
        o.props = {{"playersForChoice", pool}};
        client.joinOrCreateRoom("ahead duel", o);
    }
    void onJoinedRoom() override { joined = true; }
    // Call it with rounds 1, 2, 3 and so on, each once, because the pick's position tells its
    // round. Round 4 takes pool entries 15 to 19, so holder 2 is "18:gr". The pick is sent before
    // the call that starts the round.
    void startRound(int round) {
        picks.push_back(online::roundCards(pool, round)[2]);
        client.setLocalProperties({{"choosenPlayers", picks}});
        client.call("nextRoundStarted", nlohmann::json::array({round}));
    }
};

TEST(DuelLoopback, AMasterAheadEndsTheDuelAndTheSideBehindEndsWithItOnTheSameRounds) {
    // The plain fixture is used because DuelOnline's meet() would make the screen the master, and
    // here it must be the guest.
    test::OnlineScreen<AheadMaster> f("duel-behind", 30000, 9);
    f.other = std::make_unique<AheadMaster>(f.server.url());
    // The bare client has to be in its room before the scene opens; the screen then joins that
    // room as the second member.
    ASSERT_TRUE(f.run([&] { return f.other->joined; }, 10));
    f.driver->scene("PlayerChooserOnline");
    auto duel = [&]() -> PlayerNetworking& { return f.driver->root().get("Duel").require<PlayerNetworking>(); };
    // The flow refuses allPlayersConnected with fewer than two members, so the call waits until
    // the screen is in.
    ASSERT_TRUE(f.run([&] { return f.other->client.memberCount() == 2; }, 10));
    f.other->client.call("allPlayersConnected");
    ASSERT_TRUE(f.run([&] { return duel().feePaid(); }, 10));
    using Phase = online::DuelFlow::Phase;
    for (int round = 1; round <= 4; ++round) {
        // Rounds 1 to 4 start when this side shows their banner, so both sides are in step up to
        // here.
        ASSERT_TRUE(f.run([&] { return duel().flow().round() == round && duel().flow().phase() == Phase::Banner; }, 15))
            << "round " << round;
        f.other->startRound(round);
        ASSERT_TRUE(f.run([&] { return duel().flow().round() == round && duel().flow().phase() == Phase::Picking; }, 5));
    }
    // Round 5 starts early and the master ends the duel while this side has
    // barely begun to pick (and round 4's clock still turns here).
    f.other->startRound(5);
    f.other->client.call("gameOver");
    ASSERT_TRUE(f.run([&] { return duel().resultShown(); }, 30)) << "the side behind ends with the master";
    // Five picks show that the early game over did not cut round 5 short on this side.
    EXPECT_EQ(duel().picks().size(), 5u);
    // A refused call would leave a line with this word in the journal, so both early calls must
    // have been accepted and held.
    for (const auto& line : journal::texts("log"))
        EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    // Both picks of every round scored, as the master scores them.
    data::dbAccess db(f.dir);
    db.OpenDB(data::playersDb);
    online::DuelScore score;
    for (int r = 0; r < 5; ++r) {
        const int mine = online::ratingOf(db.selectSinglePlayer(duel().picks()[r]).value().rating.text);
        const int theirs =
            online::ratingOf(db.selectSinglePlayer(f.other->picks[r].get<std::string>()).value().rating.text);
        score.add(online::roundResult(mine, theirs));
    }
    db.CloseDB();
    // The expected score comes from both full pick lists, so a pick of the master that this side
    // missed would show as a difference.
    EXPECT_EQ(duel().score().mine, score.mine);
    EXPECT_EQ(duel().score().theirs, score.theirs);
}

} // namespace
} // namespace tavrin
