// The trade referee through the hub, two members on fake peers: one commit
// naming both offers goes to both only when both confirmed agreeing
// snapshots; an offer changed after a confirm, a cancel, or a member
// leaving clears the confirmations (told as tradeReset); a client cannot
// forge a commit (a call named tradeCommit stays a call); a bad confirm is
// refused. What came of a confirm that carried a proof is told, from any
// connection, to whoever holds its secret, for a bounded time and number.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Hub.h"

using namespace tavrin::roomd;
using nlohmann::json;

namespace {

// Drives a Hub in memory, with no sockets and no waiting. Peer2 records each message the hub sends
// as parsed JSON, and TradeRoom joins two such peers to one room, a before b, with a clock that
// moves only when a test moves it. Tests hand JSON text to hub.receive and then read what the
// peers recorded, mostly by counting messages of one op. Each test builds its own TradeRoom, so no
// confirmation or kept outcome passes from one test to another.
struct Peer2 : Peer {
    // Parsing throws on text that is not JSON, so a malformed message from the hub fails the test
    // here.
    void send(const std::shared_ptr<const std::string>& text) override { sent.push_back(json::parse(*text)); }
    void close(const std::string&) override {}
    std::vector<json> sent;
    // Copies the matching messages in the order they arrived. They are never removed, so a count
    // covers the whole test so far and later checks must allow for earlier messages.
    std::vector<json> ops(const std::string& op) const {
        std::vector<json> out;
        for (const auto& m : sent)
            if (m.value("op", "") == op) out.push_back(m);
        return out;
    }
};

struct TradeRoom {
    Hub hub;
    Clock::time_point now{};
    Peer2 pa, pb;
    Connection* a = nullptr;
    Connection* b = nullptr;
    explicit TradeRoom(Limits limits = {}) : hub(limits, "k") {
        // The clock reads now through this, so a TradeRoom must stay at the address where it was
        // built.
        hub.setClock([this] { return now; });
        // The order matters: the first to join is actor 1 and the second actor 2, which the commit
        // checks rely on.
        a = join(pa, "ana");
        b = join(pb, "bo");
    }
    // A connection that only said hello, as a game coming back would open.
    Connection* greeted(Peer2& peer) {
        Connection* c = hub.open(&peer, "127.0.0.1");
        hub.receive(c, R"({"op":"hello","appKey":"k","version":"1","nickname":"back"})");
        return c;
    }
    // Asks over a fresh connection that is in no room, as a client that lost its old one would.
    // The hub holds a pointer to the local peer, so the connection is closed before the peer goes
    // away. The answer is taken as the last message the peer got.
    json ask(const std::string& secret) {
        Peer2 peer;
        Connection* c = greeted(peer);
        hub.receive(c, json{{"op", "tradeOutcome"}, {"secret", secret}}.dump());
        hub.closed(c);
        return peer.sent.back();
    }
    // Only the hash of the secret goes out with the confirm; the secret itself is first sent when
    // a test calls ask.
    void confirmWith(Connection* c, json mine, json theirs, const std::string& secret) {
        hub.receive(c, json{{"op", "tradeConfirm"}, {"mine", mine}, {"theirs", theirs},
                            {"proof", TradeOutcomes::proofOf(secret)}}.dump());
    }
    // With maxMembers 2 the room is full after two joins; a third peer gets into it only once
    // someone has left.
    Connection* join(Peer2& peer, const std::string& nick) {
        Connection* c = hub.open(&peer, "127.0.0.1");
        hub.receive(c, json{{"op", "hello"}, {"appKey", "k"}, {"version", "1"}, {"nickname", nick}}.dump());
        hub.receive(c, R"({"op":"joinLobby","lobby":"tradingLobby"})");
        hub.receive(c, R"({"op":"joinOrCreate","name":"room","maxMembers":2})");
        return c;
    }
    // Mine and theirs are seen from the sender, so two confirms agree when one side's pair is the
    // other's swapped: a sends (offerA, offerB), b sends (offerB, offerA).
    void confirm(Connection* c, json mine, json theirs) {
        hub.receive(c, json{{"op", "tradeConfirm"}, {"mine", mine}, {"theirs", theirs}}.dump());
    }
};

const json offerA = {"1:gr", "x", "x", "750", "1"};
const json offerB = {"x", "7:gc", "x", "0", "1"};

TEST(TradeReferee, OneCommitNamingBothOffersGoesToBothWhenTheyAgree) {
    TradeRoom r;
    r.confirm(r.a, offerA, offerB);
    // The first confirm alone must stay silent; without this check a commit sent too early would
    // go unnoticed.
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty());
    r.confirm(r.b, offerB, offerA);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    ASSERT_EQ(r.pb.ops("tradeCommit").size(), 1u);
    const json commit = r.pa.ops("tradeCommit")[0];
    EXPECT_EQ(commit, r.pb.ops("tradeCommit")[0]);
    EXPECT_FALSE(commit["trade"].get<std::string>().empty());
    EXPECT_LE(commit["trade"].get<std::string>().size(), 64u);
    ASSERT_EQ(commit["offers"].size(), 2u);
    EXPECT_EQ(commit["offers"][0]["actor"], 1);
    EXPECT_EQ(commit["offers"][0]["offer"], offerA);
    EXPECT_EQ(commit["offers"][1]["actor"], 2);
    EXPECT_EQ(commit["offers"][1]["offer"], offerB);
    // The confirmations are used up, and confirms both sides sent before
    // they read the commit (sent again by themselves) are of that trade:
    // they do not make it a second time.
    r.confirm(r.a, offerA, offerB);
    r.confirm(r.b, offerB, offerA);
    EXPECT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    // Once each side has changed its properties (the offers start again),
    // a later agreement is another trade with another id.
    for (Connection* c : {r.a, r.b})
        r.hub.receive(c, json{{"op", "setProps"}, {"props", {{"choosenPlayers", json::array()}}}}.dump());
    r.confirm(r.a, offerA, offerB);
    // Still one: b's repeated confirm from before the property changes must not complete the new
    // trade, so b has to confirm again.
    EXPECT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    r.confirm(r.b, offerB, offerA);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 2u);
    EXPECT_NE(r.pa.ops("tradeCommit")[1]["trade"], commit["trade"]);
}

TEST(TradeReferee, NothingIsCommittedUnlessBothConfirmTheSamePair) {
    struct Case {
        const char* what;
        std::function<void(TradeRoom&)> steps;
    };
    // Differs from offerB in one cell only, 8:gc for 7:gc, so the comparison has to cover the
    // contents and not just the shape.
    const json changedB = {"x", "8:gc", "x", "0", "1"};
    const std::vector<Case> cases = {
        {"they saw another offer of mine", [&](TradeRoom& r) {
             r.confirm(r.a, offerA, offerB);
             r.confirm(r.b, offerB, json{"1:gr", "x", "x", "700", "1"});
         }},
        {"I saw another offer of theirs", [&](TradeRoom& r) {
             r.confirm(r.a, offerA, changedB);
             r.confirm(r.b, offerB, offerA);
         }},
        {"an offer changed after a confirm", [&](TradeRoom& r) {
             r.confirm(r.a, offerA, offerB);
             // The two confirms around this line do match each other, so only the clearing of a's
             // confirmation by the property change prevents a commit.
             r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"choosenPlayers", changedB}}}}.dump());
             r.confirm(r.b, offerB, offerA);
         }},
        {"a cancel", [&](TradeRoom& r) {
             r.confirm(r.a, offerA, offerB);
             r.hub.receive(r.a, R"({"op":"tradeCancel"})");
             r.confirm(r.b, offerB, offerA);
         }},
        {"a forged commit as a call", [&](TradeRoom& r) {
             // Tries both ways a client could send it: as the name of a call and as the op itself.
             // The checks below look at the op, so a call passed on to the other member does not
             // count as a commit.
             r.hub.receive(r.b, json{{"op", "call"}, {"name", "tradeCommit"}, {"args", {offerA, offerB}}}.dump());
             r.hub.receive(r.b, json{{"op", "tradeCommit"}, {"trade", "x"}, {"offers", json::array()}}.dump());
         }},
        {"one side alone", [&](TradeRoom& r) { r.confirm(r.a, offerA, offerB); }},
    };
    for (const auto& c : cases) {
        // A new room for each case, so that a confirm left standing by one cannot complete a trade
        // in the next.
        TradeRoom r;
        c.steps(r);
        EXPECT_TRUE(r.pa.ops("tradeCommit").empty()) << c.what;
        EXPECT_TRUE(r.pb.ops("tradeCommit").empty()) << c.what;
    }
}

TEST(TradeReferee, ResetsAreToldAndALeaverEndsTheTrade) {
    TradeRoom r;
    r.confirm(r.a, offerA, offerB);
    r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"playerRates", {"a", "x", "x"}}}}}.dump());
    // Both are told, including b, whose own change caused the reset.
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 1u);
    EXPECT_EQ(r.pb.ops("tradeReset").size(), 1u);
    // A property change with nothing confirmed tells nothing.
    r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"playerRates", {"x", "x", "x"}}}}}.dump());
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 1u);
    // A confirmation has to stand again, since a leave with nothing confirmed would have nothing
    // to reset.
    r.confirm(r.a, offerA, offerB);
    r.hub.receive(r.b, R"({"op":"leave"})");
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 2u);
    // A newcomer confirming the same pair meets no confirmation left from before.
    Peer2 pc;
    Connection* c = r.join(pc, "cy");
    // This is the exact counterpart of a's last confirm, so it would commit at once if that one
    // had outlived b's leaving.
    r.confirm(c, offerB, offerA);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty());
    EXPECT_TRUE(pc.ops("tradeCommit").empty());
}

TEST(TradeReferee, BadConfirmsAreRefused) {
    TradeRoom r;
    const std::string longText(65, 'x');
    // In order: theirs is missing, mine is not an array, its items are not strings, an item has 65
    // characters, and there are 17 items.
    for (const json& bad : {json{{"op", "tradeConfirm"}, {"mine", offerA}},
                            json{{"op", "tradeConfirm"}, {"mine", "1:gr"}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", {1, 2}}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", {longText}}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", json(std::vector<std::string>(17, "x"))}, {"theirs", offerB}}}) {
        // Errors pile up over the loop, so each case is checked as one more than before.
        const auto before = r.pa.ops("error").size();
        r.hub.receive(r.a, bad.dump());
        EXPECT_EQ(r.pa.ops("error").size(), before + 1) << bad.dump();
    }
    r.confirm(r.b, offerB, offerA);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty()) << "a refused confirm leaves nothing behind";
}

const std::string secretA(64, 'a'), secretB(64, 'b');

TEST(TradeReferee, TheProofIsTheSha256OfTheSecretText) {
    // The expected values are written out because the other tests call proofOf on both sides and
    // would still pass if its result changed.
    EXPECT_EQ(TradeOutcomes::proofOf(secretA), "ffe8a749c5b6390a5b2666ae597075757d17cd074e3855e09343db0ccaecc88b");
    EXPECT_EQ(TradeOutcomes::proofOf(std::string(64, '1')),
              "3138bb9bc78df27c473ecfd1410f7bd45ebac1f59cf3ff9cfe4db77aab7aedd3");
}

TEST(TradeReferee, EachSideIsToldTheCommitItConfirmedAsOftenAsItAsks) {
    TradeRoom r;
    r.confirmWith(r.a, offerA, offerB, secretA);
    r.confirmWith(r.b, offerB, offerA, secretB);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    const json commit = r.pa.ops("tradeCommit")[0];
    EXPECT_FALSE(commit.contains("proof")) << "the commit message is as it always was";
    // The second round shows that an answer does not use up the outcome.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [secret, actor] : {std::pair{secretA, 1}, std::pair{secretB, 2}}) {
            const json told = r.ask(secret);
            EXPECT_EQ(told["op"], "tradeOutcome");
            EXPECT_EQ(told["outcome"], "committed");
            EXPECT_EQ(told["proof"], TradeOutcomes::proofOf(secret));
            EXPECT_EQ(told["trade"], commit["trade"]);
            EXPECT_EQ(told["offers"], commit["offers"]);
            // Tells the asker which of the two offers was its own, as the new connection has no
            // actor number in that room.
            EXPECT_EQ(told["you"], actor);
        }
    }
    EXPECT_EQ(r.pa.ops("tradeCommit").size(), 1u) << "asking commits nothing again";
    EXPECT_EQ(r.ask(std::string(64, 'c'))["outcome"], "unknown") << "a secret nobody confirmed with";
    // A proof has the form of a secret, 64 lowercase hex characters, so it passes the format check
    // and gets "unknown", not an error.
    EXPECT_EQ(r.ask(TradeOutcomes::proofOf(secretA))["outcome"], "unknown") << "the proof is not the secret";
}

TEST(TradeReferee, AConfirmWithoutCommitIsNoneAndAStandingOneIsWithdrawnByTheAsk) {
    TradeRoom r;
    // Cleared by an edit: no commit was sent for it.
    r.confirmWith(r.a, offerA, offerB, secretA);
    r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"playerRates", {"a", "x", "x"}}}}}.dump());
    // "none" means the hub still knows the proof and no commit came of it; "unknown" means it
    // keeps nothing under that proof.
    EXPECT_EQ(r.ask(secretA)["outcome"], "none");
    // Still standing (its connection may be alive, or not yet known dead):
    // the ask withdraws it, so the other side's matching confirm commits nothing.
    const std::string again(64, '2');
    // A new secret is needed because a proof is accepted for one confirm only.
    r.confirmWith(r.a, offerA, offerB, again);
    const auto resets = r.pa.ops("tradeReset").size();
    EXPECT_EQ(r.ask(again)["outcome"], "none");
    EXPECT_EQ(r.pa.ops("tradeReset").size(), resets + 1);
    EXPECT_EQ(r.pb.ops("tradeReset").size(), resets + 1);
    r.confirmWith(r.b, offerB, offerA, secretB);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty());
    EXPECT_EQ(r.ask(again)["outcome"], "none");
    // Replaced by the same side's later confirm.
    const std::string later(64, '3');
    // Drops b's confirm made with secretB above; otherwise a's next confirm would match it and
    // commit before it could be replaced.
    r.hub.receive(r.b, R"({"op":"tradeCancel"})");
    r.confirmWith(r.a, offerA, offerB, std::string(64, '4'));
    r.confirmWith(r.a, offerA, offerB, later);
    r.confirmWith(r.b, offerB, offerA, std::string(64, '5'));
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    EXPECT_EQ(r.ask(std::string(64, '4'))["outcome"], "none");
    EXPECT_EQ(r.ask(later)["outcome"], "committed");
}

TEST(TradeReferee, BadAsksAndProofsAreRefusedAndAProofIsUsedOnce) {
    TradeRoom r;
    Peer2 peer;
    Connection* c = r.greeted(peer);
    // A secret is a string of exactly 64 lowercase hex digits: these cases are missing, one short,
    // uppercase, outside the hex range, and a number.
    for (const json& bad : {json{{"op", "tradeOutcome"}},
                            json{{"op", "tradeOutcome"}, {"secret", std::string(63, 'a')}},
                            json{{"op", "tradeOutcome"}, {"secret", std::string(64, 'A')}},
                            json{{"op", "tradeOutcome"}, {"secret", std::string(64, 'g')}},
                            json{{"op", "tradeOutcome"}, {"secret", 7}}}) {
        r.hub.receive(c, bad.dump());
        ASSERT_EQ(peer.sent.back()["op"], "error") << bad.dump();
        EXPECT_EQ(peer.sent.back()["name"], "invalidArguments") << bad.dump();
        EXPECT_EQ(peer.sent.back()["for"], "tradeOutcome") << bad.dump();
    }
    Peer2 stranger;
    // This one never says hello, and that is reported even though its secret is well formed.
    Connection* s = r.hub.open(&stranger, "127.0.0.1");
    r.hub.receive(s, json{{"op", "tradeOutcome"}, {"secret", secretA}}.dump());
    EXPECT_EQ(stranger.sent.back()["name"], "notGreeted");

    r.hub.receive(r.a, json{{"op", "tradeConfirm"}, {"mine", offerA}, {"theirs", offerB}, {"proof", "abc"}}.dump());
    EXPECT_EQ(r.pa.sent.back()["name"], "invalidArguments");
    r.confirmWith(r.a, offerA, offerB, secretA);
    r.hub.receive(r.b, R"({"op":"tradeCancel"})");
    r.confirmWith(r.a, offerA, offerB, secretA);
    EXPECT_EQ(r.pa.sent.back()["name"], "invalidArguments") << "a proof confirms once";
    r.confirmWith(r.b, offerB, offerA, secretB);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty()) << "the refused confirm left nothing standing";
}

TEST(TradeReferee, OutcomesAreKeptForTheirTimeAndNumberOnly) {
    Limits limits;
    limits.tradeOutcomeMs = 1000;
    limits.maxTradeOutcomes = 3;
    TradeRoom r(limits);
    r.confirmWith(r.a, offerA, offerB, secretA);
    // The commit comes at 800 ms. At 1799 a's confirm is already older than the 1000 ms limit but
    // the outcome is still told; at 1800 it is gone.
    r.now += std::chrono::milliseconds(800);
    r.confirmWith(r.b, offerB, offerA, secretB);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    // The time runs from the commit, for both sides.
    r.now += std::chrono::milliseconds(999);
    EXPECT_EQ(r.ask(secretA)["outcome"], "committed");
    r.now += std::chrono::milliseconds(1);
    r.hub.sweep();
    EXPECT_EQ(r.ask(secretA)["outcome"], "unknown");
    EXPECT_EQ(r.ask(secretB)["outcome"], "unknown");
    EXPECT_EQ(r.hub.tradeOutcomeCount(), 0u);
    // Past the number, the oldest go first.
    for (char ch : std::string("6789")) {
        r.confirmWith(r.a, offerA, offerB, std::string(64, ch));
        r.now += std::chrono::milliseconds(1);
    }
    EXPECT_EQ(r.hub.tradeOutcomeCount(), 3u);
    EXPECT_EQ(r.ask(std::string(64, '6'))["outcome"], "unknown");
    EXPECT_EQ(r.ask(std::string(64, '7'))["outcome"], "none");
}

TEST(TradeReferee, ConfirmsWithoutAProofCommitAsBeforeAndKeepNothing) {
    TradeRoom r;
    r.confirm(r.a, offerA, offerB);
    r.confirmWith(r.b, offerB, offerA, secretB);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    EXPECT_EQ(r.ask(secretB)["you"], 2);
    // One side sent a proof, so one outcome is kept; with two proofs there would be one for each
    // side.
    EXPECT_EQ(r.hub.tradeOutcomeCount(), 1u);
}

} // namespace
