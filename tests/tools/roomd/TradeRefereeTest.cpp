// The trade referee through the hub, two members on fake peers: one commit
// naming both offers goes to both only when both confirmed agreeing
// snapshots; an offer changed after a confirm, a cancel, or a member
// leaving clears the confirmations (told as tradeReset); a client cannot
// forge a commit (a call named tradeCommit stays a call); a bad confirm is
// refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Hub.h"

using namespace tavrin::roomd;
using nlohmann::json;

namespace {

struct Peer2 : Peer {
    void send(const std::shared_ptr<const std::string>& text) override { sent.push_back(json::parse(*text)); }
    void close(const std::string&) override {}
    std::vector<json> sent;
    std::vector<json> ops(const std::string& op) const {
        std::vector<json> out;
        for (const auto& m : sent)
            if (m.value("op", "") == op) out.push_back(m);
        return out;
    }
};

struct TradeRoom {
    Hub hub{Limits{}, "k"};
    Peer2 pa, pb;
    Connection* a = nullptr;
    Connection* b = nullptr;
    TradeRoom() {
        a = join(pa, "ana");
        b = join(pb, "bo");
    }
    Connection* join(Peer2& peer, const std::string& nick) {
        Connection* c = hub.open(&peer, "127.0.0.1");
        hub.receive(c, json{{"op", "hello"}, {"appKey", "k"}, {"version", "1"}, {"nickname", nick}}.dump());
        hub.receive(c, R"({"op":"joinLobby","lobby":"tradingLobby"})");
        hub.receive(c, R"({"op":"joinOrCreate","name":"room","maxMembers":2})");
        return c;
    }
    void confirm(Connection* c, json mine, json theirs) {
        hub.receive(c, json{{"op", "tradeConfirm"}, {"mine", mine}, {"theirs", theirs}}.dump());
    }
};

const json offerA = {"1:gr", "x", "x", "750", "1"};
const json offerB = {"x", "7:gc", "x", "0", "1"};

TEST(TradeReferee, OneCommitNamingBothOffersGoesToBothWhenTheyAgree) {
    TradeRoom r;
    r.confirm(r.a, offerA, offerB);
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
    // The confirmations are used up: a second confirm alone commits nothing.
    r.confirm(r.a, offerA, offerB);
    EXPECT_EQ(r.pa.ops("tradeCommit").size(), 1u);
    // A later agreement is another trade with another id.
    r.confirm(r.b, offerB, offerA);
    ASSERT_EQ(r.pa.ops("tradeCommit").size(), 2u);
    EXPECT_NE(r.pa.ops("tradeCommit")[1]["trade"], commit["trade"]);
}

TEST(TradeReferee, NothingIsCommittedUnlessBothConfirmTheSamePair) {
    struct Case {
        const char* what;
        std::function<void(TradeRoom&)> steps;
    };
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
             r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"choosenPlayers", changedB}}}}.dump());
             r.confirm(r.b, offerB, offerA);
         }},
        {"a cancel", [&](TradeRoom& r) {
             r.confirm(r.a, offerA, offerB);
             r.hub.receive(r.a, R"({"op":"tradeCancel"})");
             r.confirm(r.b, offerB, offerA);
         }},
        {"a forged commit as a call", [&](TradeRoom& r) {
             r.hub.receive(r.b, json{{"op", "call"}, {"name", "tradeCommit"}, {"args", {offerA, offerB}}}.dump());
             r.hub.receive(r.b, json{{"op", "tradeCommit"}, {"trade", "x"}, {"offers", json::array()}}.dump());
         }},
        {"one side alone", [&](TradeRoom& r) { r.confirm(r.a, offerA, offerB); }},
    };
    for (const auto& c : cases) {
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
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 1u);
    EXPECT_EQ(r.pb.ops("tradeReset").size(), 1u);
    // A property change with nothing confirmed tells nothing.
    r.hub.receive(r.b, json{{"op", "setProps"}, {"props", {{"playerRates", {"x", "x", "x"}}}}}.dump());
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 1u);
    r.confirm(r.a, offerA, offerB);
    r.hub.receive(r.b, R"({"op":"leave"})");
    EXPECT_EQ(r.pa.ops("tradeReset").size(), 2u);
    // A newcomer confirming the same pair meets no confirmation left from before.
    Peer2 pc;
    Connection* c = r.join(pc, "cy");
    r.confirm(c, offerB, offerA);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty());
    EXPECT_TRUE(pc.ops("tradeCommit").empty());
}

TEST(TradeReferee, BadConfirmsAreRefused) {
    TradeRoom r;
    const std::string longText(65, 'x');
    for (const json& bad : {json{{"op", "tradeConfirm"}, {"mine", offerA}},
                            json{{"op", "tradeConfirm"}, {"mine", "1:gr"}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", {1, 2}}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", {longText}}, {"theirs", offerB}},
                            json{{"op", "tradeConfirm"}, {"mine", json(std::vector<std::string>(17, "x"))}, {"theirs", offerB}}}) {
        const auto before = r.pa.ops("error").size();
        r.hub.receive(r.a, bad.dump());
        EXPECT_EQ(r.pa.ops("error").size(), before + 1) << bad.dump();
    }
    r.confirm(r.b, offerB, offerA);
    EXPECT_TRUE(r.pa.ops("tradeCommit").empty()) << "a refused confirm leaves nothing behind";
}

} // namespace
