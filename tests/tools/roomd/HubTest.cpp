// The hub's timed rules on a manual clock: an empty room lasts exactly its
// time to live, and a connection that never says hello is dropped on time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Hub.h"

using namespace tavrin::roomd;
using nlohmann::json;

namespace {

// Messages are parsed on arrival, so text that is not JSON throws inside send. An empty closedWith
// means the hub has not closed this peer.
struct FakePeer : Peer {
    void send(const std::shared_ptr<const std::string>& text) override {
        sent.push_back(json::parse(*text));
    }
    void close(const std::string& reason) override { closedWith = reason; }
    std::vector<json> sent;
    std::string closedWith;
};

struct ManualHub {
    ManualHub() : hub(Limits{}, "k") {
        // The callback captures this, so a ManualHub must not be copied or moved: the hub would go
        // on reading the first object's time.
        hub.setClock([this] { return now; });
    }
    // Leaves the player in a lobby, ready to create or join rooms.
    Connection* player(FakePeer& peer) {
        Connection* c = hub.open(&peer, "127.0.0.1");
        hub.receive(c, R"({"op":"hello","appKey":"k","version":"1","nickname":"p"})");
        hub.receive(c, R"({"op":"joinLobby","lobby":"l"})");
        return c;
    }
    void advance(int ms) {
        // Time moves before the sweep, so a limit reached exactly now takes effect in this call.
        now += std::chrono::milliseconds(ms);
        hub.sweep();
    }
    Clock::time_point now{};
    Hub hub;
};

} // namespace

TEST(Hub, EmptyRoomIsRemovedWhenItsTimeToLiveEnds) {
    ManualHub h;
    FakePeer pa, pb;
    Connection* a = h.player(pa);
    Connection* b = h.player(pb);
    h.hub.receive(a, R"({"op":"create","name":"kept","maxMembers":2,"emptyTtlMs":1000})");
    h.hub.receive(a, R"({"op":"leave"})");
    h.advance(999);
    EXPECT_EQ(h.hub.roomCount(), 1u);
    h.advance(1);
    EXPECT_EQ(h.hub.roomCount(), 0u);
    h.hub.receive(b, R"({"op":"join","name":"kept"})");
    EXPECT_EQ(pb.sent.back()["name"], "roomNotFound");

    // Someone entering in time stops the clock; leaving again starts it anew.
    h.hub.receive(a, R"({"op":"create","name":"kept","maxMembers":2,"emptyTtlMs":1000})");
    h.hub.receive(a, R"({"op":"leave"})");
    h.advance(900);
    h.hub.receive(b, R"({"op":"join","name":"kept"})");
    EXPECT_EQ(pb.sent.back()["op"], "joined");
    EXPECT_EQ(pb.sent.back()["master"], pb.sent.back()["you"]);
    // Five times the time to live, yet the room stays while b is inside.
    h.advance(5000);
    EXPECT_EQ(h.hub.roomCount(), 1u);
    h.hub.receive(b, R"({"op":"leave"})");
    h.advance(999);
    EXPECT_EQ(h.hub.roomCount(), 1u);
    h.advance(1);
    EXPECT_EQ(h.hub.roomCount(), 0u);
}

TEST(Hub, ConnectionWithoutHelloIsDroppedOnTime) {
    ManualHub h;
    FakePeer mute, greeted;
    h.hub.open(&mute, "127.0.0.1");
    h.player(greeted);
    // Both connections opened at the same moment, so at 10000 ms only the missing hello tells them
    // apart.
    h.advance(9999);
    EXPECT_EQ(mute.closedWith, "");
    h.advance(1);
    EXPECT_EQ(mute.closedWith, "kicked:helloTimeout");
    EXPECT_EQ(greeted.closedWith, "");
    EXPECT_EQ(h.hub.connectionCount(), 1u);
}

TEST(Hub, RateLimitRefillsOverTime) {
    ManualHub h;
    FakePeer peer;
    Connection* c = h.player(peer); // two of the 100 tokens spent
    // The clock stands still here, so nothing refills: 2 + 98 spends exactly 100 and the last
    // message still passes.
    for (int i = 0; i < 98; ++i) {
        h.hub.receive(c, R"({"op":"joinLobby","lobby":"l"})");
    }
    EXPECT_EQ(peer.closedWith, "");
    h.advance(30); // one and a half tokens at 50 a second
    h.hub.receive(c, R"({"op":"joinLobby","lobby":"l"})");
    EXPECT_EQ(peer.closedWith, "");
    // The message before took one of the 1.5 tokens; the half left does not pay for this one.
    h.hub.receive(c, R"({"op":"joinLobby","lobby":"l"})");
    EXPECT_EQ(peer.closedWith, "kicked:rateLimit");
}

namespace {

// A cluster's directory whose answers the test gives, one at a time, in the
// order it chooses: what a busy node and a busy Redis can do to each other.
struct HeldDirectory : Directory {
    bool available() override { return true; }
    bool mayKeepPlaces(const std::string&) override { return true; }
    const std::string& nodeId() const override { return id; }
    void claimRandom(const std::string&, Answer done) override { held.push_back({"claim", std::move(done)}); }
    void claimByName(const std::string&, const std::string&, Answer done) override {
        held.push_back({"claimByName", std::move(done)});
    }
    void joinOrRegister(const Listing&, Answer done) override {
        held.push_back({"joinOrRegister", std::move(done)});
    }
    void registerRoom(const Listing&, Answer done) override { held.push_back({"register", std::move(done)}); }
    void publish(const Listing&, const std::string&) override {}
    void remove(const std::string&, const std::string&) override {}
    void redeem(const std::string&, const std::string&, const std::string&, const std::string&,
                Answer done) override {
        held.push_back({"redeem", std::move(done)});
    }
    // Answers the oldest held request of this kind.
    bool answer(const std::string& what, Claim claim) {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->first == what) {
                Answer done = std::move(it->second);
                held.erase(it);
                done(claim);
                return true;
            }
        }
        return false;
    }
    std::string id = "here";
    std::vector<std::pair<std::string, Answer>> held;
};

} // namespace

// The directory lists a new room and gives its other place to a player of
// another node at once; that player can arrive here with the ticket before
// this node has heard that its room was listed. The ticket holds: the
// player waits for the room and gets in, and is not refused as for a room
// that is full (its own kept place counted) or missing.
TEST(Hub, APlayerArrivingBeforeTheirRoomIsMadeHereWaitsForIt) {
    ManualHub h;
    HeldDirectory directory;
    h.hub.setDirectory(&directory);
    FakePeer pc, px;
    Connection* creator = h.player(pc);
    Connection* moved = h.player(px);
    h.hub.receive(creator, R"({"op":"joinOrCreate","name":"r","maxMembers":2,"emptyTtlMs":0})");
    h.hub.receive(moved, R"({"op":"join","name":"r","ticket":"here-1.secret"})");
    using Claim = Directory::Claim;
    ASSERT_TRUE(directory.answer("redeem", Claim{Claim::Ok, "r", "here", "", "here-1"}));
    h.advance(100);
    EXPECT_NE(px.sent.back()["op"], "error") << px.sent.back().dump();
    ASSERT_TRUE(directory.answer("joinOrRegister", Claim{Claim::Registered, "r", "here", "", ""}));
    EXPECT_EQ(pc.sent.back()["op"], "joined");
    h.advance(100);
    // Asked again once the room is here (the ticket is the same player's).
    ASSERT_TRUE(directory.answer("redeem", Claim{Claim::Ok, "r", "here", "", "here-1"}));
    EXPECT_EQ(px.sent.back()["op"], "joined") << px.sent.back().dump();
    EXPECT_EQ(pc.sent.back()["op"], "memberEntered");
    // A ticket the directory does not take, for a room that never comes, is
    // a plain join; one it takes waits a few seconds at most.
    FakePeer pl, pw;
    Connection* lost = h.player(pl);
    h.hub.receive(lost, R"({"op":"join","name":"never","ticket":"x.y"})");
    ASSERT_TRUE(directory.answer("redeem", Claim{Claim::None, "never", "", "", ""}));
    ASSERT_TRUE(directory.answer("claimByName", Claim{Claim::NotFound, "", "", "", ""}));
    EXPECT_EQ(pl.sent.back()["name"], "roomNotFound");
    Connection* waiter = h.player(pw);
    h.hub.receive(waiter, R"({"op":"join","name":"never","ticket":"here-2.secret"})");
    ASSERT_TRUE(directory.answer("redeem", Claim{Claim::Ok, "never", "here", "", "here-2"}));
    h.advance(4900);
    EXPECT_NE(pw.sent.back()["op"], "error");
    h.advance(200);
    EXPECT_EQ(pw.sent.back()["name"], "roomNotFound");
}
