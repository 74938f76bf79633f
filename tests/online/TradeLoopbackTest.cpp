// Two trading clients, each with a club of its own, against a real room
// server on loopback: the full trade carried out on both clubs with cards
// and coins conserved; an edit after ready, a cancel, a leave before the
// commit and a forged commit from a client change no club; a side that no
// longer holds its offer cannot confirm. A side that lost the commit (its
// game gone before reading it) carries it out once when it comes back, and
// a pending trade with no commit, or one the server cannot speak for, is
// settled or kept as the server's answer says.
#include <utility>

#include <gtest/gtest.h>

#include "ClubFolder.h"

#include "TestServer.h"
#include "data/ClubLedger.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/PendingTrade.h"
#include "online/TradeRecovery.h"
#include "online/TradeSession.h"
#include "platform/core/Log.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tavrin::online {
namespace {

namespace fs = std::filesystem;

// One club of the trade: a data folder of its own, a room client and a TradeSession working on
// both. The constructor only starts connecting; the rest happens as the client is polled, each
// callback asking for the next step (master, lobby, room) until joined is set.
struct Side : room::RoomListener {
    fs::path dir;
    room::RoomClient client;
    Lifetime lifetime;
    std::unique_ptr<TradeSession> session;
    bool joined = false;
    bool keepDir = false; // the club outlives its game (a kill, then a new start)
    std::vector<std::string> calls;

    // Order matters: the folder must hold a catalogue and a club before the session is made on it,
    // and the listener is added before connect so that the first callback is not missed.
    Side(const std::string& nick, std::int64_t coins, const std::string& url) {
        log::setEcho(false);
        // The random suffix keeps clubs of the same nick in different tests or runs from sharing a
        // folder.
        dir = fs::temp_directory_path() / ("tavrin-trade-" + nick + std::to_string(std::random_device{}()));
        data::fixture::Catalogue::standard().write(dir);
        {
            // The inner scope closes this connection before the session starts to use the same
            // folder.
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, coins);
        }
        client.setNickname(nick);
        client.setGameVersion("46");
        client.addListener(this, lifetime.ref());
        session = std::make_unique<TradeSession>(client, dir);
        room::ConnectSettings s;
        s.serverUrl = url;
        s.appKey = roomtest::kTestAppKey;
        client.connect(s);
    }
    // The session goes first because it was built on the client, then the connection, and the
    // folder last, when neither uses it. The error_code overload keeps a failed removal from
    // throwing out of a destructor.
    ~Side() override {
        session.reset();
        client.disconnect();
        std::error_code ec;
        if (!keepDir) fs::remove_all(dir, ec);
    }
    void onConnectedToMaster() override { client.joinLobby("tradingLobby"); }
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        // Two places, so the pair fills the room and memberCount() == 2 means that both are in.
        o.maxMembers = 2;
        client.joinOrCreateRoom("room", o);
    }
    void onJoinedRoom() override { joined = true; }
    void onRemoteCall(const std::string& name, const nlohmann::json&, const room::Member&) override {
        calls.push_back(name);
    }
    void add(const std::string& key, int n = 1) { test::addCards(dir, key, n); }
    std::int64_t copies(const std::string& key) { return test::copiesOf(dir, key); }
    std::int64_t cards() { return test::cardsIn(dir); }
    std::int64_t coins() { return test::coinsOf(dir); }
};

// A server and two clubs already in one room. The server is declared first and so destroyed last,
// after both clients are gone. The expected values in the tests count from here: A has 5000 coins,
// one 1:gr and two 2:gr; B has 3000 coins and one 7:gc.
struct Pair {
    roomtest::TestServer server;
    std::unique_ptr<Side> a, b;
    explicit Pair(roomd::ServerOptions options = {}) : server(options) {
        a = std::make_unique<Side>("ana", 5000, server.url());
        b = std::make_unique<Side>("bo", 3000, server.url());
        a->add("1:gr");
        a->add("2:gr", 2);
        b->add("7:gc");
        // The side that enters first is joined while still alone, so both flags and both member
        // counts are awaited.
        EXPECT_TRUE(pump([&] { return a->joined && b->joined && a->client.memberCount() == 2 && b->client.memberCount() == 2; }));
    }
    // Polls both clients on the test's own thread every 2 ms until done() holds or the time is up.
    // A null side is skipped, as after killB. The last done() call counts a condition that came
    // true on the final poll or during the final sleep.
    bool pump(const std::function<bool()>& done, double seconds = 5) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (a) a->client.poll();
            if (b) b->client.poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Lets every message in flight arrive.
    void settle() { pump([] { return false; }, 0.3); }
    // Only A hears the server; B's messages wait unread.
    bool pumpA(const std::function<bool()>& done, double seconds = 5) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            a->client.poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // B's game is killed with whatever the server sent still unread; its club stays.
    fs::path killB() {
        // The path is copied out before reset() destroys the Side holding it, and keepDir is set
        // before that so the destructor leaves the folder. From then on the caller has to remove
        // it, which KeptClub does.
        const fs::path dir = b->dir;
        b->keepDir = true;
        b.reset();
        return dir;
    }
    // Both offers published and seen, every card approved, both ready.
    void agree(const TradeOffer& fromA, const TradeOffer& fromB) {
        // No confirm is sent here: when this returns the offers and verdicts are in place but
        // neither side is ready, so each test chooses who confirms and when.
        a->session->setOffer(fromA);
        b->session->setOffer(fromB);
        // The offers must have landed before the verdicts are given, since a verdict belongs to
        // the card in its slot and is cleared when that slot changes.
        ASSERT_TRUE(pump([&] { return a->session->theirs().players == fromB.players && b->session->theirs().players == fromA.players &&
                                      a->session->theirs().coins == fromB.coins && b->session->theirs().coins == fromA.coins; }));
        for (int i = 0; i < kTradeSlots; ++i) {
            a->session->rate(i, Verdict::Approved);
            b->session->rate(i, Verdict::Approved);
        }
        // The two copies of each verdict list are compared with each other, not with Approved, so
        // the wait does not depend on what rating an empty slot leaves there.
        ASSERT_TRUE(pump([&] { return a->session->theirRates() == b->session->myRates() && b->session->theirRates() == a->session->myRates(); }));
    }
};

// A gives one of its two 2:gr, so a correct trade leaves it one copy; the 1:gr is its last and has
// to go to zero.
const TradeOffer kFromA{{"1:gr", "", "2:gr"}, 1200, false};
const TradeOffer kFromB{{"", "7:gc", ""}, 300, false};

TEST(TradeLoopback, TheFullTradeIsCarriedOutOnBothClubsOnce) {
    Pair p;
    // Totals over both clubs, taken before anything moves, to be compared with the same sums at
    // the end.
    const std::int64_t cards = p.a->cards() + p.b->cards(), coins = p.a->coins() + p.b->coins();
    p.agree(kFromA, kFromB);
    ASSERT_TRUE(p.a->session->confirm());
    ASSERT_TRUE(p.b->session->confirm());
    ASSERT_TRUE(p.pump([&] { return p.a->session->exchanges() == 1 && p.b->session->exchanges() == 1; }));
    // Gives a repeated commit time to arrive, so that the count of 1 below means once and not
    // merely once so far.
    p.settle();
    // A ends with 4100 coins and B with 3900, which is again the 8000 they started with.
    EXPECT_EQ(p.a->coins(), 5000 - 1200 + 300);
    EXPECT_EQ(p.b->coins(), 3000 - 300 + 1200);
    EXPECT_EQ(p.a->copies("1:gr"), 0);
    EXPECT_EQ(p.a->copies("2:gr"), 1);
    EXPECT_EQ(p.a->copies("7:gc"), 1);
    EXPECT_EQ(p.b->copies("1:gr"), 1);
    EXPECT_EQ(p.b->copies("2:gr"), 1);
    EXPECT_EQ(p.b->copies("7:gc"), 0);
    EXPECT_EQ(p.a->cards() + p.b->cards(), cards);
    EXPECT_EQ(p.a->coins() + p.b->coins(), coins);
    EXPECT_EQ(p.a->session->exchanges(), 1) << "applied once";
    EXPECT_EQ(p.a->session->mine(), TradeOffer{}) << "the offers start again empty";
}

TEST(TradeLoopback, NoClubChangesWithoutACommitOfWhatBothConfirmed) {
    // Each case gets a fresh Pair on which both sides have approved but neither has confirmed; its
    // steps then try to reach a trade without a valid double confirm. The label is printed when an
    // expectation fails.
    struct Case {
        const char* what;
        std::function<void(Pair&)> steps;
    };
    const std::vector<Case> cases = {
        {"an edit after ready", [](Pair& p) {
             ASSERT_TRUE(p.a->session->confirm());
             p.settle();
             TradeOffer more = kFromB;
             more.coins = 400;
             p.b->session->setOffer(more); // A is no longer ready
             // B's edit takes A's readiness away on A's own side once it arrives. Waiting for that
             // makes B's confirm below meet a partner who is not ready.
             ASSERT_TRUE(p.pump([&] { return !p.a->session->mine().ready; }));
             p.b->session->confirm();
         }},
        {"a cancel", [](Pair& p) {
             ASSERT_TRUE(p.a->session->confirm());
             p.settle();
             // Nothing is polled between these two calls, so B confirms while it still believes A
             // ready. The late news of the cancel must be enough to stop the trade.
             p.a->session->unconfirm();
             p.b->session->confirm();
         }},
        {"a leave before the commit", [](Pair& p) {
             ASSERT_TRUE(p.a->session->confirm());
             p.settle();
             p.b->client.disconnect();
             p.pump([&] { return p.a->client.memberCount() == 1; });
         }},
        {"a forged commit from a client", [](Pair& p) {
             // Neither side has confirmed in this case, so an exchange could come only from this
             // call, which carries a made-up id and an empty list.
             p.b->client.call("tradeCommit", nlohmann::json::array({"trade-x", nlohmann::json::array()}));
         }},
    };
    for (const auto& c : cases) {
        Pair p;
        p.agree(kFromA, kFromB);
        c.steps(p);
        p.settle();
        // The coins and cards are read from the clubs as well, so a change that the sessions did
        // not count would also show.
        EXPECT_EQ(p.a->session->exchanges() + p.b->session->exchanges(), 0) << c.what;
        EXPECT_EQ(p.a->coins(), 5000) << c.what;
        EXPECT_EQ(p.b->coins(), 3000) << c.what;
        EXPECT_EQ(p.a->copies("1:gr"), 1) << c.what;
        EXPECT_EQ(p.b->copies("7:gc"), 1) << c.what;
    }
}

TEST(TradeLoopback, AnEditAfterReadyTakesBackTheApprovalAndIsTradedAsEditedOnceApprovedAgain) {
    Pair p;
    p.agree(kFromA, kFromB);
    ASSERT_TRUE(p.a->session->confirm());
    p.settle();
    TradeOffer more = kFromB;
    more.coins = 400;
    p.b->session->setOffer(more);
    ASSERT_TRUE(p.pump([&] { return p.a->session->theirs().coins == 400 && !p.a->session->mine().ready; }));
    EXPECT_EQ(p.a->session->myRates()[1], Verdict::None) << "the approval was given to the offer before the change";
    EXPECT_EQ(p.a->session->approvalsWithdrawn(), 1);
    ASSERT_TRUE(p.pump([&] { return p.b->session->theirRates()[1] == Verdict::None; })) << "the other side sees it go";
    // Ready on both sides is no trade while the changed offer is not approved.
    ASSERT_TRUE(p.b->session->confirm());
    ASSERT_TRUE(p.a->session->confirm());
    p.settle();
    EXPECT_EQ(p.a->session->exchanges() + p.b->session->exchanges(), 0);
    p.a->session->unconfirm();
    p.a->session->rate(1, Verdict::Approved);
    ASSERT_TRUE(p.a->session->confirm());
    ASSERT_TRUE(p.pump([&] { return p.a->session->exchanges() == 1 && p.b->session->exchanges() == 1; }));
    EXPECT_EQ(p.a->coins(), 5000 - 1200 + 400);
    EXPECT_EQ(p.b->coins(), 3000 - 400 + 1200);
}

TEST(TradeLoopback, AnApprovalGivenWhileReadyCompletesTheTrade) {
    Pair p;
    p.agree(kFromA, kFromB);
    // A is ready before it has approved B's card: not agreed yet.
    p.a->session->rate(1, Verdict::None);
    ASSERT_TRUE(p.pump([&] { return p.b->session->theirRates()[1] == Verdict::None; }));
    ASSERT_TRUE(p.a->session->confirm());
    ASSERT_TRUE(p.b->session->confirm());
    p.settle();
    EXPECT_EQ(p.a->session->exchanges() + p.b->session->exchanges(), 0);
    // Its approval, given while ready, is what both were waiting for.
    p.a->session->rate(1, Verdict::Approved);
    ASSERT_TRUE(p.pump([&] { return p.a->session->exchanges() == 1 && p.b->session->exchanges() == 1; }));
}

TEST(TradeLoopback, ASideThatNoLongerHoldsItsOfferCannotConfirm) {
    Pair p;
    TradeOffer tooMuch = kFromA;
    // 6000 is more than A's 5000. The offer can still be set, seen and approved; the holding is
    // checked at confirm, which says through why what is short.
    tooMuch.coins = 6000;
    p.agree(tooMuch, kFromB);
    std::string why;
    EXPECT_FALSE(p.a->session->confirm(&why));
    EXPECT_NE(why.find("coins"), std::string::npos) << why;
    // A second agreement on the same pair replaces both offers. With 0 coins asked of A, the card
    // it does not own is the one reason left to refuse.
    p.agree({{"3:gr", "", ""}, 0, false}, kFromB);
    EXPECT_FALSE(p.a->session->confirm(&why));
    EXPECT_NE(why.find("3:gr"), std::string::npos) << why;
    EXPECT_FALSE(p.a->session->mine().ready);
}

// A missing result from pendingTrades is turned into an empty list, so an empty answer here does
// not tell "no rows" from "not read".
std::vector<PendingTrade> pending(const fs::path& dir) { return pendingTrades(dir).value_or(std::vector<PendingTrade>{}); }

// Settles the club's pending trades as the trading screen does, against `configured`.
TradeRecovery::Result recover(const fs::path& dir, const std::string& configured) {
    // The version "46" passed below is the one both Sides use. start() may return false, in which
    // case nothing is polled and the recovery must already be finished. The 10 s limit leaves room
    // beyond the 3 s connection timeout.
    room::ConnectSettings s;
    s.serverUrl = configured;
    s.appKey = roomtest::kTestAppKey;
    s.timeoutMs = 3000;
    TradeRecovery recovery(dir, s, "46");
    if (recovery.start()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!recovery.finished() && std::chrono::steady_clock::now() < until) {
            recovery.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_TRUE(recovery.finished());
    return recovery.result();
}

// Removes a club folder that has no Side to do it, also when a failed ASSERT leaves the test
// early. Copying one would make two objects remove the same folder.
struct KeptClub {
    fs::path dir;
    ~KeptClub() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::int64_t clubCoins(const fs::path& dir) {
    data::Connection saved(dir / data::savedDb);
    return data::clubBalance(saved);
}
std::int64_t clubCopies(const fs::path& dir, const std::string& key) {
    data::dbAccess db(dir);
    db.OpenDB(data::savedDb);
    const auto card = db.selectSingleSavedPlayer(key);
    const std::int64_t n = card ? card->count.valueOr(0) : 0;
    db.CloseDB();
    return n;
}

TEST(TradeLoopback, ASideKilledBeforeReadingTheCommitCarriesItOutOnceWhenItComesBack) {
    Pair p;
    p.agree(kFromA, kFromB);
    ASSERT_TRUE(p.a->session->confirm());
    p.settle(); // B sees A ready, so B's confirm goes at once
    ASSERT_TRUE(p.b->session->confirm());
    // Only A is polled, so A carries out the trade while B's commit stays unread.
    ASSERT_TRUE(p.pumpA([&] { return p.a->session->exchanges() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the commit reaches B's socket, unread
    KeptClub b{p.killB()};
    EXPECT_EQ(clubCoins(b.dir), 3000) << "B never read the commit";
    EXPECT_EQ(clubCopies(b.dir, "7:gc"), 1);
    // Kept beyond the recovery, so that the same rows can be put back afterwards and asked about
    // again.
    const auto before = pending(b.dir);
    ASSERT_FALSE(before.empty()) << "B's confirm was recorded before it went";
    for (const auto& row : before) {
        // The row holds what a later start needs to ask about the trade: the server it was made on
        // and a secret of 64 characters.
        EXPECT_EQ(row.server, p.server.url());
        EXPECT_EQ(row.secret.size(), 64u);
    }

    const auto back = recover(b.dir, p.server.url());
    ASSERT_EQ(back.applied.size(), 1u);
    EXPECT_EQ(back.applied[0].outcome, ExchangeResult::Outcome::Done);
    EXPECT_FALSE(back.unreachable);
    EXPECT_TRUE(pending(b.dir).empty());
    EXPECT_EQ(clubCoins(b.dir), 3000 - 300 + 1200);
    EXPECT_EQ(clubCopies(b.dir, "7:gc"), 0);
    EXPECT_EQ(clubCopies(b.dir, "1:gr"), 1);
    EXPECT_EQ(clubCopies(b.dir, "2:gr"), 1);
    EXPECT_EQ(clubCoins(b.dir) + p.a->coins(), 5000 + 3000) << "no coin made or lost";
    EXPECT_EQ(p.a->copies("7:gc") + clubCopies(b.dir, "7:gc"), 1) << "the card is in one club only";

    // The same question again (the row as it was before the kill) moves nothing.
    {
        data::dbAccess db(b.dir);
        for (const auto& row : before) ASSERT_TRUE(recordPendingTrade(db, row));
    }
    const auto again = recover(b.dir, p.server.url());
    // A replayed row is still listed in applied, with AlreadyDone as its outcome, so the size of
    // applied is not the number of trades that moved something.
    ASSERT_EQ(again.applied.size(), before.size());
    EXPECT_EQ(again.applied[0].outcome, ExchangeResult::Outcome::AlreadyDone);
    EXPECT_TRUE(pending(b.dir).empty());
    EXPECT_EQ(clubCoins(b.dir), 3000 - 300 + 1200);
    EXPECT_EQ(clubCopies(b.dir, "1:gr"), 1);
}

TEST(TradeLoopback, AConfirmNeverCommittedIsClearedAndCanNoLongerBeCommitted) {
    Pair p;
    p.agree(kFromA, kFromB);
    ASSERT_TRUE(p.a->session->confirm());
    p.settle();
    // B confirms; A does not hear of it yet, so B's confirm stands alone.
    ASSERT_TRUE(p.b->session->confirm());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The row is written by confirm itself; neither client has been polled since.
    ASSERT_EQ(pending(p.b->dir).size(), 1u);
    // B's game is frozen (its connection still open on the server) and comes
    // back on another connection: its confirm is withdrawn and cleared.
    const auto back = recover(p.b->dir, p.server.url());
    // A cleared row ended as no trade, while an applied one had a commit. The server answered that
    // this confirm never met another.
    EXPECT_EQ(back.cleared, 1);
    EXPECT_TRUE(back.applied.empty());
    EXPECT_TRUE(pending(p.b->dir).empty());
    p.pumpA([] { return false; }, 0.5); // A hears B ready and confirms
    EXPECT_TRUE(p.a->session->mine().ready);
    EXPECT_EQ(p.a->session->exchanges(), 0) << "the withdrawn confirm cannot meet A's";
    EXPECT_EQ(p.a->coins(), 5000);
    EXPECT_EQ(p.b->coins(), 3000);
    EXPECT_EQ(p.b->copies("7:gc"), 1);
}

TEST(TradeLoopback, PendingTradesTheServerCannotSpeakForAreKept) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& url)> configured; // the settings' server
        // True when the row names the running server, false when it names the closed port.
        bool storedReachable;
        // The expected result: no server gave an answer.
        bool unreachable;
    };
    // A port nothing listens on.
    std::string closed;
    {
        // Started just to obtain an address; the server is gone at the end of the scope and its
        // address no longer answers.
        roomtest::TestServer gone;
        closed = gone.url();
    }
    const std::vector<Case> cases = {
        {"a secret the server never saw", [](const std::string& url) { return url; }, true, false},
        {"its node gone, the configured server asked instead", [](const std::string& url) { return url; }, false, false},
        {"no server at all", [&](const std::string&) { return closed; }, false, true},
    };
    for (const auto& c : cases) {
        roomtest::TestServer server;
        KeptClub club{fs::temp_directory_path() / ("tavrin-pending-" + std::to_string(std::random_device{}()))};
        data::fixture::Catalogue::standard().write(club.dir);
        {
            data::Connection saved(club.dir / data::savedDb);
            data::startClub(saved, 1000);
        }
        // A trade with a fresh secret that no server was ever told of, and not yet told to the
        // player (the last field).
        PendingTrade row{newTradeSecret(), writeOffer(kFromA), writeOffer(kFromB), c.storedReachable ? server.url() : closed, {}, false};
        data::dbAccess db(club.dir);
        ASSERT_TRUE(recordPendingTrade(db, row)) << c.what;
        const auto first = recover(club.dir, c.configured(server.url()));
        EXPECT_EQ(first.unreachable, c.unreachable) << c.what;
        // A server that answers without knowing the trade makes it newly unknown and marks it
        // told. Without an answer nothing is learned, so the count is 0 and the row stays untold.
        EXPECT_EQ(first.newlyUnknown, c.unreachable ? 0 : 1) << c.what;
        ASSERT_EQ(pending(club.dir).size(), 1u) << c.what;
        EXPECT_EQ(pending(club.dir)[0].told, !c.unreachable) << c.what;
        const auto second = recover(club.dir, c.configured(server.url()));
        // Zero in all three cases for two reasons: already told in the first two, still no answer
        // in the third.
        EXPECT_EQ(second.newlyUnknown, 0) << c.what << ": told once";
        EXPECT_EQ(pending(club.dir).size(), 1u) << c.what;
        EXPECT_EQ(clubCoins(club.dir), 1000) << c.what;
    }
}

// A pending trade older than its server keeps outcomes, which that server
// says it does not know, can never be answered for: it is settled once as
// not carried out. One still young, or asked of another server (its node out
// of reach), is kept.
TEST(TradeLoopback, APendingTradePastTheServersKeepTimeIsSettledOnceAsNotCarriedOut) {
    struct Case {
        const char* what;
        bool old;
        bool atItsServer;
        bool settled;
    };
    std::string closed;
    {
        roomtest::TestServer gone;
        closed = gone.url();
    }
    const std::vector<Case> cases = {
        {"older than the keep time, at its server", true, true, true},
        {"younger than the keep time", false, true, false},
        {"older, but its node out of reach", true, false, false},
    };
    for (const auto& c : cases) {
        roomd::ServerOptions options;
        options.limits.tradeOutcomeMs = 60000;
        roomtest::TestServer server(options);
        KeptClub club{fs::temp_directory_path() / ("tavrin-pending-" + std::to_string(std::random_device{}()))};
        data::fixture::Catalogue::standard().write(club.dir);
        {
            data::Connection saved(club.dir / data::savedDb);
            data::startClub(saved, 1000);
        }
        PendingTrade row{newTradeSecret(), writeOffer(kFromA), writeOffer(kFromB), c.atItsServer ? server.url() : closed, {}, true};
        {
            data::dbAccess db(club.dir);
            ASSERT_TRUE(recordPendingTrade(db, row)) << c.what;
        }
        if (c.old) {
            data::Connection saved(club.dir / data::savedDb);
            data::Statement s(saved, "UPDATE pendingTrade SET createdAt = datetime('now', 'localtime', '-2 minutes')");
            s.run();
        }
        const auto first = recover(club.dir, server.url());
        EXPECT_EQ(first.expired, c.settled ? 1 : 0) << c.what;
        EXPECT_EQ(pending(club.dir).size(), c.settled ? 0u : 1u) << c.what;
        EXPECT_EQ(clubCoins(club.dir), 1000) << c.what;
        const auto second = recover(club.dir, server.url());
        EXPECT_EQ(second.expired, 0) << c.what << ": settled once";
    }
}

TEST(TradeLoopback, ACommitTheServerHasForgottenIsKeptAndToldOnce) {
    // Pushed out by the bound at once: forgotten while still young, so the
    // game cannot yet take it for never made.
    roomd::ServerOptions forgetful;
    forgetful.limits.maxTradeOutcomes = 0;
    Pair p(forgetful);
    p.agree(kFromA, kFromB);
    ASSERT_TRUE(p.a->session->confirm());
    p.settle(); // B sees A ready, so B's confirm goes at once
    ASSERT_TRUE(p.b->session->confirm());
    ASSERT_TRUE(p.pumpA([&] { return p.a->session->exchanges() == 1; }));
    KeptClub b{p.killB()};
    const auto back = recover(b.dir, p.server.url());
    EXPECT_TRUE(back.applied.empty());
    EXPECT_EQ(back.newlyUnknown, static_cast<int>(pending(b.dir).size()));
    EXPECT_FALSE(pending(b.dir).empty()) << "kept: it may have gone through";
    EXPECT_EQ(clubCoins(b.dir), 3000);
    EXPECT_EQ(recover(b.dir, p.server.url()).newlyUnknown, 0);
}

TEST(TradeLoopback, ALiveSessionsPendingConfirmsGoWithItsCommitOrItsPartnersLeaving) {
    for (const bool partnerLeaves : {false, true}) {
        Pair p;
        // A pending trade of an earlier visit that the server could not speak for stays.
        const PendingTrade earlier{newTradeSecret(), writeOffer(kFromB), writeOffer(kFromA), p.server.url(), {}, true};
        {
            data::dbAccess db(p.b->dir);
            ASSERT_TRUE(recordPendingTrade(db, earlier));
        }
        p.agree(kFromA, kFromB);
        ASSERT_TRUE(p.a->session->confirm());
        p.settle();
        ASSERT_TRUE(p.b->session->confirm());
        // The earlier row and the one this confirm has just written.
        ASSERT_EQ(pending(p.b->dir).size(), 2u);
        if (partnerLeaves) {
            p.a->client.disconnect();
            ASSERT_TRUE(p.pump([&] { return p.b->client.memberCount() == 1; }));
        } else {
            ASSERT_TRUE(p.pump([&] { return p.a->session->exchanges() == 1 && p.b->session->exchanges() == 1; }));
            EXPECT_TRUE(pending(p.a->dir).empty());
        }
        p.settle();
        const auto left = pending(p.b->dir);
        ASSERT_EQ(left.size(), 1u) << partnerLeaves;
        // Compared by secret, because a count of 1 would also fit if the wrong row had been
        // removed.
        EXPECT_EQ(left[0].secret, earlier.secret) << partnerLeaves;
    }
}

TEST(TradeLoopback, ConfirmsThatCanNoLongerBeCommittedAreSettledWhileTheSideIsLive) {
    struct Case {
        const char* what;
        // Run while B's confirm is out and A has not heard of it; it makes that confirm impossible
        // to commit.
        std::function<void(Pair&)> apart;
    };
    const std::vector<Case> cases = {
        {"this side is no longer ready", [](Pair& p) { p.b->session->unconfirm(); }},
        {"the other side changed its offer", [](Pair& p) {
             TradeOffer more = kFromA;
             more.coins = 1300;
             p.a->session->setOffer(more);
         }},
    };
    for (const auto& c : cases) {
        Pair p;
        p.agree(kFromA, kFromB);
        ASSERT_TRUE(p.a->session->confirm());
        p.settle();
        ASSERT_TRUE(p.b->session->confirm()); // B's confirm goes; A does not hear it yet
        ASSERT_EQ(pending(p.b->dir).size(), 1u) << c.what;
        c.apart(p);
        // No TradeRecovery runs here: B's own session, still connected, has to clear the row as
        // the messages come in.
        ASSERT_TRUE(p.pump([&] { return pending(p.b->dir).empty(); })) << c.what;
        p.settle();
        EXPECT_EQ(p.a->session->exchanges() + p.b->session->exchanges(), 0) << c.what;
        EXPECT_EQ(p.a->coins(), 5000) << c.what;
        EXPECT_EQ(p.b->coins(), 3000) << c.what;
    }
}

// A tavrin-roomd process of its own, keeping its trade records in a file, so
// it can be killed outright (SIGKILL) and started again on the same port
// and file.
class RoomdProcess {
public:
    explicit RoomdProcess(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / "key") << roomtest::kTestAppKey << "\n";
        start();
    }
    ~RoomdProcess() { kill(); }
    RoomdProcess(const RoomdProcess&) = delete;
    RoomdProcess& operator=(const RoomdProcess&) = delete;

    void start() {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const std::string key = (folder_ / "key").string(), records = (folder_ / "trades.db").string();
        const std::string port = std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(TAVRIN_ROOMD, TAVRIN_ROOMD, "--port", port.c_str(), "--app-key-file", key.c_str(), "--trade-records",
                  records.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string banner;
        char ch = 0;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n') banner += ch;
        close(out[0]);
        ASSERT_NE(banner.rfind(':'), std::string::npos) << banner;
        port_ = static_cast<std::uint16_t>(std::stoi(banner.substr(banner.rfind(':') + 1)));
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// The server is killed between its commit reaching one side and the other
// (or before it reached either), and started again on the same port and
// records: each side that lost the commit asks, is told it was committed,
// and carries it out. Both clubs end with the trade made once.
TEST(TradeLoopback, AServerKilledAfterItsCommitStillAnswersForItWhenItStartsAgain) {
    enum class Lost { ToA, ToB, ToBoth };
    for (const Lost lost : {Lost::ToA, Lost::ToB, Lost::ToBoth}) {
        const char* what = lost == Lost::ToA ? "lost to A" : lost == Lost::ToB ? "lost to B" : "lost to both";
        KeptClub serverFolder{fs::temp_directory_path() / ("tavrin-roomd-" + std::to_string(std::random_device{}()))};
        RoomdProcess server(serverFolder.dir);
        auto a = std::make_unique<Side>("ana", 5000, server.url());
        auto b = std::make_unique<Side>("bo", 3000, server.url());
        a->add("1:gr");
        a->add("2:gr", 2);
        b->add("7:gc");
        const auto pumpSides = [&](const std::function<bool()>& done, bool pollA, bool pollB) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < until) {
                if (pollA) a->client.poll();
                if (pollB) b->client.poll();
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return done();
        };
        ASSERT_TRUE(pumpSides([&] { return a->client.memberCount() == 2 && b->client.memberCount() == 2; }, true, true)) << what;
        const std::int64_t cards = a->cards() + b->cards(), coins = a->coins() + b->coins();
        a->session->setOffer(kFromA);
        b->session->setOffer(kFromB);
        ASSERT_TRUE(pumpSides([&] { return a->session->theirs().coins == kFromB.coins && b->session->theirs().coins == kFromA.coins; },
                              true, true)) << what;
        for (int i = 0; i < kTradeSlots; ++i) {
            a->session->rate(i, Verdict::Approved);
            b->session->rate(i, Verdict::Approved);
        }
        ASSERT_TRUE(pumpSides([&] { return a->session->theirRates() == b->session->myRates() &&
                                           b->session->theirRates() == a->session->myRates(); }, true, true)) << what;
        ASSERT_TRUE(a->session->confirm()) << what;
        ASSERT_TRUE(pumpSides([&] { return b->session->theirs().ready; }, true, true)) << what;
        // A's ready went first, so B's confirm goes at once; A confirms on
        // seeing B ready (recording its pending trade), which makes the commit.
        ASSERT_TRUE(b->session->confirm()) << what;
        if (lost == Lost::ToB) {
            ASSERT_TRUE(pumpSides([&] { return a->session->exchanges() == 1; }, true, false)) << what;
        } else {
            ASSERT_TRUE(pumpSides([&] { return pending(a->dir).size() == 1; }, true, false)) << what;
            if (lost == Lost::ToA) {
                ASSERT_TRUE(pumpSides([&] { return b->session->exchanges() == 1; }, false, true)) << what;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the commit is on its way to both, unread
            }
        }
        server.kill();
        // A side that lost the commit loses its game too, with the commit unread; its club stays.
        std::vector<fs::path> lostClubs;
        for (auto* side : {&a, &b}) {
            const bool lostHere = lost == Lost::ToBoth || (lost == Lost::ToA) == (side == &a);
            if (!lostHere) continue;
            (*side)->keepDir = true;
            lostClubs.push_back((*side)->dir);
            side->reset();
        }
        std::vector<std::unique_ptr<KeptClub>> kept;
        for (const auto& dir : lostClubs) {
            kept.push_back(std::unique_ptr<KeptClub>(new KeptClub{dir}));
            ASSERT_FALSE(pending(dir).empty()) << what;
        }

        server.start();
        for (const auto& dir : lostClubs) {
            const auto back = recover(dir, server.url());
            ASSERT_EQ(back.applied.size(), 1u) << what << ": the restarted server answers for its commit";
            EXPECT_EQ(back.applied[0].outcome, ExchangeResult::Outcome::Done) << what;
            EXPECT_TRUE(pending(dir).empty()) << what;
        }
        const fs::path aDir = a ? a->dir : lostClubs.front();
        const fs::path bDir = b ? b->dir : lostClubs.back();
        EXPECT_EQ(clubCoins(aDir), 5000 - 1200 + 300) << what;
        EXPECT_EQ(clubCoins(bDir), 3000 - 300 + 1200) << what;
        EXPECT_EQ(clubCoins(aDir) + clubCoins(bDir), coins) << what << ": no coin made or lost";
        EXPECT_EQ(test::cardsIn(aDir) + test::cardsIn(bDir), cards) << what << ": no card made or lost";
        for (const char* key : {"1:gr", "2:gr", "7:gc"})
            EXPECT_EQ(clubCopies(aDir, key) + clubCopies(bDir, key), std::string(key) == "2:gr" ? 2 : 1) << what << " " << key;
        EXPECT_EQ(clubCopies(aDir, "7:gc"), 1) << what;
        EXPECT_EQ(clubCopies(bDir, "1:gr"), 1) << what;
        a.reset();
        b.reset();
    }
}

} // namespace
} // namespace tavrin::online
