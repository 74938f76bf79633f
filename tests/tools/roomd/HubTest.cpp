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
