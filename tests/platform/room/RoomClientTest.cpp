// Room clients against a real tavrin-roomd on loopback: the trading and duel
// handshakes, room rules seen from the game's side, and disconnect causes.

// GCC 12 in the sanitizer builds takes a value inside Boost.Beast's HTTP
// parser for uninitialised; the warning is about that library's own code,
// so it is silenced for its headers alone, included first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>


#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestRedis.h"
#include "TestServer.h"
#include "platform/core/Settings.h"
#include "platform/room/RoomClient.h"

using namespace tavrin;
using namespace tavrin::room;
using nlohmann::json;

namespace {

// One game: a client and a log of every callback it saw, in order.
struct Player : RoomListener {
    // Both players get the same default version, because players with different versions are never
    // matched; tests that need a mismatch pass their own. The listener is registered with a
    // reference to this player's lifetime, since the client stops calling a listener whose
    // lifetime has ended.
    explicit Player(std::string nick, std::string version = "46") {
        client.setNickname(std::move(nick));
        client.setGameVersion(std::move(version));
        client.addListener(this, lifetime.ref());
    }

    void onConnectedToMaster() override { events.push_back("connected"); }
    void onJoinedLobby(const std::string& lobby) override { events.push_back("lobby:" + lobby); }
    // The code is kept and the message text dropped, so tests depend on the number, as in
    // "joinFailed:12", and not on the wording.
    void onJoinRandomFailed(int code, const std::string&) override {
        events.push_back("randomFailed:" + std::to_string(code));
    }
    void onCreateRoomFailed(int code, const std::string&) override {
        events.push_back("createFailed:" + std::to_string(code));
    }
    void onJoinRoomFailed(int code, const std::string&) override {
        events.push_back("joinFailed:" + std::to_string(code));
    }
    void onJoinedRoom() override { events.push_back("joined:" + client.roomName()); }
    void onLeftRoom() override { events.push_back("leftRoom"); }
    // The entry is logged before the hook runs, so whatever the hook triggers appears after it in
    // the log.
    void onMemberEntered(const Member& m) override {
        events.push_back("entered:" + m.nickname);
        if (onEntered) {
            onEntered(m);
        }
    }
    void onMemberLeft(const Member& m) override { events.push_back("memberLeft:" + m.nickname); }
    void onMasterClientSwitched(const Member& m) override {
        events.push_back("master:" + m.nickname);
    }
    void onMemberPropertiesUpdated(const Member& target, const Properties& changed) override {
        events.push_back("props:" + target.nickname + ":" + changed.dump());
    }
    void onRoomPropertiesUpdated(const Properties& changed) override {
        events.push_back("roomProps:" + changed.dump());
    }
    // Calls have their own log, so tests can compare them without filtering out events. Empty
    // arguments are left out: round 3 of the duel gives "roundNote[3]@anna", while a call without
    // arguments gives "gameOver@anna".
    void onRemoteCall(const std::string& name, const json& args, const Member& sender) override {
        calls.push_back(name + (args.empty() ? "" : args.dump()) + "@" + sender.nickname);
        if (onCall) {
            onCall(name);
        }
    }
    void onError(int, const std::string& name, const std::string&) override {
        events.push_back("error:" + name);
    }
    // The detail is appended only when there is one, giving "disconnected:kicked:rateLimit" but
    // plain "disconnected:clientRequest". Tests that don't care about the detail match by prefix.
    void onDisconnected(DisconnectCause cause, const std::string& detail) override {
        events.push_back(std::string("disconnected:") + toString(cause) +
                         (detail.empty() ? "" : ":" + detail));
    }

    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // Searching backwards from position 0 can only match at the start of the string, so this is a
    // prefix test, not a search within the event.
    bool sawPrefix(const std::string& prefix) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    Lifetime lifetime;
    RoomClient client;
    // Nothing here clears the log. A wait on saw() is satisfied by an old entry too, so a test
    // that waits for the same event a second time must clear the log first.
    std::vector<std::string> events;
    std::vector<std::string> calls;
    // Both hooks are empty unless a test sets them, and calling an empty std::function throws,
    // hence the checks before each use.
    std::function<void(const Member&)> onEntered;
    std::function<void(const std::string&)> onCall;
};

// Polls every client until the condition holds; fails the test after 20 s.
void pumpUntil(std::initializer_list<Player*> players, const std::function<bool()>& done,
               const char* what) {
    // Generous: a loaded machine (a parallel build) can stall the threads for seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first poll, so a wait whose condition already holds
    // returns without processing anything.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // This records a failure but doesn't throw, so the calling test goes on after a
            // timeout and may report further failures. The first one, with the name of the wait,
            // is the one to read.
            ADD_FAILURE() << "timed out waiting for " << what;
            return;
        }
        // Only the listed players make progress. A test that needs an answer from another client
        // has to list that player as well, or its callbacks don't arrive during this wait.
        for (Player* p : players) {
            p->client.poll();
        }
        // The pause gives the processor to the server and network threads between polls instead of
        // spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ConnectSettings settingsFor(const roomtest::TestServer& server) {
    ConnectSettings s;
    s.serverUrl = server.url();
    s.appKey = roomtest::kTestAppKey;
    s.timeoutMs = 5000;
    return s;
}

// Connects and enters the lobby, as the matchmaking screens do.
void enterLobby(Player& p, const roomtest::TestServer& server, const std::string& lobby) {
    // A failed ASSERT returns from this helper only, not from the test that called it, so later
    // steps of the test may still run and fail in turn.
    ASSERT_TRUE(p.client.connect(settingsFor(server)));
    pumpUntil(
        {&p}, [&] { return p.saw("connected"); }, "connection");
    // Drops properties left from an earlier use of the client. Tests that want properties to
    // travel with a join therefore set them after this helper and not before it.
    p.client.clearLocalProperties();
    ASSERT_TRUE(p.client.joinLobby(lobby));
    pumpUntil(
        {&p}, [&] { return p.saw("lobby:" + lobby); }, "lobby");
}

RoomOptions twoPlayerRoom(Properties props = Properties::object()) {
    RoomOptions o;
    o.maxMembers = 2;
    // With a time to live of 0 the room disappears as its last member leaves, so a room a test has
    // emptied cannot be found by a later join.
    o.emptyTtlMs = 0;
    o.props = std::move(props);
    return o;
}

// The waiting member's reaction to the second member (both online screens).
void closeRoomAndStart(Player& p) {
    // Must be installed before the second player can arrive, since the hook reacts to that event.
    // It holds the player by reference, and it works only for the room's master, because other
    // members may not hide or close the room.
    p.onEntered = [&p](const Member&) {
        p.client.setRoomVisible(false);
        p.client.setRoomOpen(false);
        // The call goes to everyone in the room, its sender included, so both sides learn of the
        // start from the same message.
        p.client.call("allPlayersConnected");
    };
}

} // namespace

TEST(RoomClient, TradingHandshakeAndOfferExchange) {
    roomtest::TestServer server;
    Player a("anna"), b("bert");
    enterLobby(a, server, "tradingLobby");
    enterLobby(b, server, "tradingLobby");
    closeRoomAndStart(a);

    // Follows the screens' order: try a random room first, and create one only after that fails.
    // The lobby is still empty, so the failure is certain here.
    ASSERT_TRUE(a.client.joinRandomRoom());
    pumpUntil(
        {&a}, [&] { return a.sawPrefix("randomFailed:"); }, "random join failure");
    ASSERT_TRUE(a.client.createRoom("room", twoPlayerRoom()));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "room creation");
    EXPECT_TRUE(a.client.isMasterClient());

    ASSERT_TRUE(b.client.joinRandomRoom());
    // Waits for exactly one call on each side. Anna's own copy counts, which shows that the sender
    // receives its calls in the same way as the others.
    pumpUntil(
        {&a, &b}, [&] { return a.calls.size() == 1 && b.calls.size() == 1; },
        "allPlayersConnected on both");
    EXPECT_EQ(a.calls, std::vector<std::string>{"allPlayersConnected@anna"});
    EXPECT_EQ(b.calls, std::vector<std::string>{"allPlayersConnected@anna"});
    EXPECT_EQ(b.client.roomName(), "room");
    EXPECT_EQ(b.client.memberCount(), 2);
    EXPECT_FALSE(b.client.isMasterClient());
    EXPECT_FALSE(b.sawPrefix("entered:")); // only the member already inside is told
    // A separate wait, because the changes to the room's state are messages of their own and bert
    // need not have seen them when the call arrives.
    pumpUntil(
        {&a, &b}, [&] { return !b.client.roomOpen() && !b.client.roomVisible(); }, "room state");

    // The offer travels as two member properties set in one update.
    json offer = {{"choosenPlayers", {"12:gr", "x", "7:gc", "750", "0"}},
                  {"playerRates", {"x", "x", "x"}}};
    ASSERT_TRUE(a.client.setLocalProperties(offer));
    pumpUntil(
        {&a, &b}, [&] { return b.sawPrefix("props:anna:"); }, "offer at the other side");
    // The sender keeps its own copy as it set it: the server sends it none.
    EXPECT_FALSE(a.sawPrefix("props:anna:"));
    // Members are looked up by actor number, not by nickname. The number comes from anna's own
    // client, so this also checks that both sides use the same number for her.
    const Member* annaSeenByBert = b.client.member(a.client.localMember()->actor);
    ASSERT_NE(annaSeenByBert, nullptr);
    EXPECT_EQ(annaSeenByBert->nickname, "anna");
    EXPECT_EQ(annaSeenByBert->props, offer);
    EXPECT_EQ(a.client.localProperties(), offer);

    // Confirming republishes the array with "1"; unchanged keys stay.
    ASSERT_TRUE(a.client.setLocalProperties({{"choosenPlayers", {"12:gr", "x", "7:gc", "750", "1"}},
                                             {"playerRates", {"a", "x", "x"}}}));
    // Actor 1 is anna, who created the room. Reading by key on a const json value requires the key
    // to exist, and it does, since the earlier wait saw the first offer arrive. Index 4 is the
    // entry that changes from "0" to "1".
    pumpUntil(
        {&a, &b}, [&] { return b.client.member(1)->props["choosenPlayers"][4] == "1"; },
        "confirmation");
    EXPECT_EQ(b.client.member(1)->props["playerRates"][0], "a");

    // A third trader finds no room: the only one is full, closed and hidden.
    Player c("carl");
    // Carl enters the same lobby with the same version, so only the state of the room can keep him
    // out.
    enterLobby(c, server, "tradingLobby");
    ASSERT_TRUE(c.client.joinRandomRoom());
    pumpUntil(
        {&c}, [&] { return c.sawPrefix("randomFailed:"); }, "third random join");
    EXPECT_FALSE(c.client.inRoom());
}

TEST(RoomClient, DuelHandshakeRoundsInOrderAndMasterMovesOn) {
    roomtest::TestServer server;
    Player a("anna"), b("bert");
    enterLobby(a, server, "playerChooserLobby");
    enterLobby(b, server, "playerChooserLobby");
    closeRoomAndStart(a);
    json dealt = json::array();
    // Builds 25 entries from "1:gr" to "25:gc". The first ten, i from 0 to 9, end in gr, so
    // "10:gr" is the last of those and "11:gc" the first of the rest.
    for (int i = 0; i < 25; ++i) {
        dealt.push_back(std::to_string(i + 1) + (i < 10 ? ":gr" : ":gc"));
    }
    ASSERT_TRUE(a.client.createRoom("anna", twoPlayerRoom({{"playersForChoice", dealt}})));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "room creation");
    ASSERT_TRUE(b.client.joinRandomRoom());
    pumpUntil(
        {&a, &b}, [&] { return b.calls.size() == 1; }, "allPlayersConnected");
    // Read without a further wait: the room's properties are already there by the time the joiner
    // receives its first call.
    EXPECT_EQ(b.client.roomProperties()["playersForChoice"], dealt);
    EXPECT_TRUE(a.client.isMasterClient());
    EXPECT_FALSE(b.client.isMasterClient());

    // Calls from both sides, interleaved with property updates, reach both
    // members in one and the same order (the server's).
    for (int round = 1; round <= 5; ++round) {
        a.client.call("nextRoundStarted");
        json picks = json::array();
        // Each round sends the whole list again, one entry longer, taking the first of each group
        // of five: indices 0, 5, 10, 15 and 20. Round 3 sends "1:gr", "6:gr", "11:gc".
        for (int r = 1; r <= round; ++r) {
            picks.push_back(dealt[5 * (r - 1)]);
        }
        b.client.setLocalProperties({{"choosenPlayers", picks}});
        a.client.call("roundNote", json::array({round}));
    }
    a.client.call("gameOver");
    // Twelve calls are one allPlayersConnected, two for each of the five rounds, and one gameOver.
    pumpUntil(
        {&a, &b}, [&] { return a.calls.size() == 12 && b.calls.size() == 12; }, "calls");
    // Comparing the two logs with each other checks the shared order; the comparison with the
    // expected list below then checks that it is also the order of sending.
    EXPECT_EQ(a.calls, b.calls);
    std::vector<std::string> expected{"allPlayersConnected@anna"};
    for (int round = 1; round <= 5; ++round) {
        expected.push_back("nextRoundStarted@anna");
        expected.push_back("roundNote[" + std::to_string(round) + "]@anna");
    }
    expected.push_back("gameOver@anna");
    EXPECT_EQ(a.calls, expected);
    // Bert's updates come from another client than the calls, so twelve received calls do not
    // prove that his last pick has arrived. The lookup is checked for null and the key for
    // presence, because the condition also runs before they are there.
    pumpUntil(
        {&a, &b},
        [&] {
            const Member* bert = a.client.member(2);
            return bert && bert->props.contains("choosenPlayers") &&
                   bert->props["choosenPlayers"].size() == 5;
        },
        "five picks");

    // The creator leaves: the other member becomes master and can pace itself.
    ASSERT_TRUE(a.client.leaveRoom());
    pumpUntil(
        {&a, &b}, [&] { return b.saw("master:bert") && a.saw("leftRoom"); }, "master switch");
    EXPECT_TRUE(b.saw("memberLeft:anna"));
    EXPECT_TRUE(b.client.isMasterClient());
    EXPECT_EQ(b.client.memberCount(), 1);
    EXPECT_FALSE(a.client.inRoom());
    // Bert is alone by now, and his call still comes back to him, so a game can go on driving
    // itself through calls after the opponent has left.
    b.client.call("gameOver");
    pumpUntil(
        {&b}, [&] { return b.calls.back() == "gameOver@bert"; }, "call to itself");
}

TEST(RoomClient, MasterIsTheOldestRemainingMember) {
    roomtest::TestServer server;
    Player a("anna"), b("bert"), c("carl");
    for (Player* p : {&a, &b, &c}) {
        enterLobby(*p, server, "lobby");
    }
    RoomOptions three;
    three.maxMembers = 3;
    ASSERT_TRUE(a.client.createRoom("r", three));
    // Each join is waited for before the next one starts. This fixes the order of age as anna,
    // bert, carl, on which the expected master depends.
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create");
    ASSERT_TRUE(b.client.joinRandomRoom());
    pumpUntil(
        {&b}, [&] { return b.client.inRoom(); }, "b joins");
    ASSERT_TRUE(c.client.joinRandomRoom());
    pumpUntil(
        {&a, &b, &c}, [&] { return c.client.inRoom() && a.client.memberCount() == 3; }, "c joins");

    // Anna drops the whole connection instead of leaving the room first, so this covers the change
    // of master on a disconnect too. Both remaining members must name the same new master.
    a.client.disconnect();
    pumpUntil(
        {&a, &b, &c}, [&] { return b.saw("master:bert") && c.saw("master:bert"); },
        "master moves to bert");
    EXPECT_TRUE(b.client.isMasterClient());
    EXPECT_FALSE(c.client.isMasterClient());
    EXPECT_TRUE(a.saw("disconnected:clientRequest"));

    // Only the master may hide or close the room.
    c.client.setRoomOpen(false);
    pumpUntil(
        {&c}, [&] { return c.saw("error:notMaster"); }, "notMaster refusal");
    EXPECT_TRUE(c.client.roomOpen());
}

TEST(RoomClient, TakenNameIsRetriedUniquelyAndBothRoomsCanBeFound) {
    roomtest::TestServer server;
    Player a("editor"), b("editor"), c("carl");
    for (Player* p : {&a, &b, &c}) {
        enterLobby(*p, server, "tradingLobby");
    }
    ASSERT_TRUE(a.client.createRoom("room", twoPlayerRoom()));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "first room");
    // The same name in the same lobby is taken. The second room still opens, under a name that
    // starts with "room-", and the caller sees no createFailed event, so code that needs the name
    // must read roomName() afterwards.
    ASSERT_TRUE(b.client.createRoom("room", twoPlayerRoom()));
    pumpUntil(
        {&b}, [&] { return b.client.inRoom(); }, "second room under another name");
    EXPECT_EQ(a.client.roomName(), "room");
    EXPECT_EQ(b.client.roomName().rfind("room-", 0), 0u) << b.client.roomName();
    EXPECT_FALSE(b.sawPrefix("createFailed"));

    // A later player meets one of the waiting two: the one waiting longest.
    ASSERT_TRUE(c.client.joinRandomRoom());
    pumpUntil(
        {&a, &c}, [&] { return c.client.inRoom() && a.sawPrefix("entered:carl"); },
        "third player meets the first");
    EXPECT_EQ(c.client.roomName(), "room");
}

TEST(RoomClient, PlayersJoiningOrCreatingTogetherMeet) {
    roomtest::TestServer server;
    // Which request wins can differ from run to run, so the meeting is repeated. Each attempt has
    // its own lobby, because both use the room name "room" and must not meet a room from the
    // attempt before.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        Player a("anna"), b("bert");
        std::string lobby = "playerChooserLobby" + std::to_string(attempt);
        enterLobby(a, server, lobby);
        enterLobby(b, server, lobby);
        RoomOptions duel = twoPlayerRoom({{"playersForChoice", {"1:gr", "2:gc"}}});
        duel.writableByAll = {"note"};
        ASSERT_TRUE(a.client.joinOrCreateRoom("room", duel));
        // Sent before either client is polled again, so both requests are under way together. That
        // is the case in which each player could end up alone in a room of their own.
        ASSERT_TRUE(b.client.joinOrCreateRoom("room", duel));
        EXPECT_FALSE(b.client.joinOrCreateRoom("room", duel)); // one request at a time
        pumpUntil(
            {&a, &b},
            [&] { return a.client.memberCount() == 2 && b.client.memberCount() == 2; }, "meeting");
        EXPECT_EQ(a.client.roomName(), b.client.roomName());
        // The two flags must differ: exactly one player created the room and the other joined it.
        EXPECT_NE(a.client.createdRoom(), b.client.createdRoom());
        // Either player may turn out to be the creator, so the roles are taken from the result.
        // Fixing a as the creator would make the test depend on timing.
        Player& creator = a.client.createdRoom() ? a : b;
        Player& joiner = a.client.createdRoom() ? b : a;
        EXPECT_TRUE(creator.client.isMasterClient());
        EXPECT_EQ(joiner.client.roomProperties()["playersForChoice"], json({"1:gr", "2:gc"}));
        EXPECT_EQ(joiner.client.roomWritableByAll(), std::vector<std::string>{"note"});
        // The pool is the master's; the declared key is anyone's.
        EXPECT_FALSE(joiner.client.setRoomProperties({{"playersForChoice", json::array()}}));
        // The note key was listed in writableByAll when the room was created. That list reaches
        // the joiner with the room, which lets its client accept this write and refuse the one
        // before it.
        ASSERT_TRUE(joiner.client.setRoomProperties({{"note", "hi"}}));
        pumpUntil(
            {&a, &b}, [&] { return creator.client.roomProperties().contains("note"); }, "note");
        EXPECT_EQ(creator.client.roomProperties()["playersForChoice"], json({"1:gr", "2:gc"}));
    }
}

TEST(RoomClient, JoiningByNameIsRefusedForFullClosedAndMissingRooms) {
    roomtest::TestServer server;
    Player owner("owner"), guest("guest"), late("late");
    for (Player* p : {&owner, &guest, &late}) {
        enterLobby(*p, server, "lobby");
    }
    // The room has two places. Its owner and the guest fill it, so the later attempt by name meets
    // a full room that is otherwise open and visible.
    ASSERT_TRUE(owner.client.createRoom("full", twoPlayerRoom()));
    pumpUntil(
        {&owner}, [&] { return owner.client.inRoom(); }, "create");
    ASSERT_TRUE(guest.client.joinRoom("full"));
    pumpUntil(
        {&guest}, [&] { return guest.client.inRoom(); }, "guest joins by name");

    struct Case {
        std::string room;
        std::string expected;
    };
    // "hidden" is invisible but open: random join skips it, a name finds it.
    Player closer("closer"), hider("hider");
    enterLobby(closer, server, "lobby");
    enterLobby(hider, server, "lobby");
    RoomOptions closed = twoPlayerRoom();
    closed.open = false;
    RoomOptions hidden = twoPlayerRoom();
    hidden.visible = false;
    ASSERT_TRUE(closer.client.createRoom("closed", closed));
    ASSERT_TRUE(hider.client.createRoom("hidden", hidden));
    pumpUntil(
        {&closer, &hider}, [&] { return closer.client.inRoom() && hider.client.inRoom(); },
        "rooms");

    // Three rooms exist and each is ruled out for a different reason: one is full, one is closed
    // and one is hidden.
    ASSERT_TRUE(late.client.joinRandomRoom());
    pumpUntil(
        {&late}, [&] { return late.sawPrefix("randomFailed:"); }, "no visible open room");

    // Each refusal has its own code: 13 for a full room, 14 for a closed one and 12 for a name
    // that does not exist.
    for (const Case& c : std::vector<Case>{{"full", "joinFailed:13"},
                                           {"closed", "joinFailed:14"},
                                           {"nowhere", "joinFailed:12"}}) {
        // Without this the wait below would be satisfied by the previous round's joinFailed entry,
        // and the check would run before the new answer arrived.
        late.events.clear();
        ASSERT_TRUE(late.client.joinRoom(c.room));
        pumpUntil(
            {&late}, [&] { return late.sawPrefix("joinFailed:"); }, c.room.c_str());
        EXPECT_TRUE(late.saw(c.expected)) << c.room;
        EXPECT_FALSE(late.client.inRoom());
    }
    // Runs on the same client after three refusals, so it also shows that a failed join leaves the
    // player in the lobby and free to try again.
    ASSERT_TRUE(late.client.joinRoom("hidden"));
    pumpUntil(
        {&late}, [&] { return late.client.inRoom(); }, "hidden room by name");
}

TEST(RoomClient, EmptyRoomLivesForItsTimeToLive) {
    roomtest::TestServer server;
    Player a("anna"), b("bert");
    enterLobby(a, server, "lobby");
    enterLobby(b, server, "lobby");

    // Time to live 0: gone the moment its last member leaves.
    ASSERT_TRUE(a.client.createRoom("once", twoPlayerRoom()));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create");
    ASSERT_TRUE(a.client.leaveRoom());
    pumpUntil(
        {&a}, [&] { return a.saw("leftRoom"); }, "leave");
    // Asked for by name, so the answer separates a removed room (12) from one that still exists
    // but cannot be entered.
    ASSERT_TRUE(b.client.joinRoom("once"));
    pumpUntil(
        {&b}, [&] { return b.sawPrefix("joinFailed:"); }, "join of a removed room");
    EXPECT_TRUE(b.saw("joinFailed:12"));

    // A kept room can be entered while empty; whoever enters becomes master.
    RoomOptions kept = twoPlayerRoom({{"k", 1}});
    // One minute is well beyond the 20 seconds a wait may take, so the room cannot expire while
    // the test is still running normally.
    kept.emptyTtlMs = 60000;
    // Anna has already left one room. Her old "leftRoom" entry would end the second wait at once,
    // and bert could then join before the room was really empty.
    a.events.clear();
    ASSERT_TRUE(a.client.createRoom("kept", kept));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create kept");
    ASSERT_TRUE(a.client.leaveRoom());
    pumpUntil(
        {&a}, [&] { return a.saw("leftRoom"); }, "leave kept");
    ASSERT_TRUE(b.client.joinRandomRoom());
    pumpUntil(
        {&b}, [&] { return b.client.inRoom(); }, "join of the empty kept room");
    EXPECT_TRUE(b.client.isMasterClient());
    // The properties set by the creator outlive the time without members, so whoever enters next
    // finds the room as it was left.
    EXPECT_EQ(b.client.roomProperties(), json({{"k", 1}}));
}

TEST(RoomClient, VersionsAndLobbiesKeepPlayersApart) {
    roomtest::TestServer server;
    Player a("anna", "46"), b("bert", "45"), c("carl", "46");
    enterLobby(a, server, "tradingLobby");
    enterLobby(b, server, "tradingLobby");
    enterLobby(c, server, "playerChooserLobby");
    ASSERT_TRUE(a.client.createRoom("room", twoPlayerRoom()));
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create");
    // Each player differs from anna in one respect only: bert shares her lobby but not her
    // version, carl her version but not her lobby. A failure therefore shows which of the two
    // separations broke.
    b.client.joinRandomRoom();
    c.client.joinRandomRoom();
    pumpUntil(
        {&b, &c}, [&] { return b.sawPrefix("randomFailed") && c.sawPrefix("randomFailed"); },
        "no match across versions or lobbies");

    // The screens connect first and set the version right after; it still counts.
    Player d("dora", "0");
    ASSERT_TRUE(d.client.connect(settingsFor(server)));
    d.client.setGameVersion("46");
    pumpUntil(
        {&d}, [&] { return d.saw("connected"); }, "connection");
    d.client.joinLobby("tradingLobby");
    pumpUntil(
        {&d}, [&] { return d.client.lobby() == "tradingLobby"; }, "lobby");
    d.client.joinRandomRoom();
    pumpUntil(
        {&d}, [&] { return d.client.inRoom(); }, "same version meets");
    EXPECT_EQ(d.client.roomName(), "room");
}

TEST(RoomClient, PropertiesSetBeforeEnteringTravelWithTheJoin) {
    roomtest::TestServer server;
    Player a("anna"), b("bert");
    enterLobby(a, server, "lobby");
    enterLobby(b, server, "lobby");
    // Set while anna is in no room: the value is held by the client and goes along with the create
    // request that follows.
    a.client.setLocalProperties({{"team", "red"}});
    ASSERT_TRUE(a.client.createRoom("r", twoPlayerRoom()));
    a.client.setLocalProperties({{"late", true}}); // while the create is on its way
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create");
    b.client.joinRandomRoom();
    // The late property may arrive after bert has entered, so the wait is for the key itself and
    // not just for the room. The comparison below then expects both values merged.
    pumpUntil(
        {&a, &b}, [&] { return b.client.inRoom() && b.client.member(1)->props.contains("late"); },
        "props at the other side");
    EXPECT_EQ(b.client.member(1)->props, json({{"team", "red"}, {"late", true}}));

    // A null value removes a key for everyone.
    a.client.setLocalProperties({{"team", nullptr}});
    // The sender gets no event for its own member properties, so anna's side is checked by reading
    // her local copy.
    pumpUntil(
        {&a, &b},
        [&] {
            return !b.client.member(1)->props.contains("team") &&
                   !a.client.localProperties().contains("team");
        },
        "removal at both sides");
    EXPECT_EQ(a.client.localProperties(), json({{"late", true}}));

    // Room properties are the master's: another member's write is not even sent.
    EXPECT_FALSE(b.client.setRoomProperties({{"round", 1}}));
    // They replicate to every member, the setter included.
    ASSERT_TRUE(a.client.setRoomProperties({{"round", 2}}));
    pumpUntil(
        {&a, &b}, [&] { return a.sawPrefix("roomProps:") && b.sawPrefix("roomProps:"); },
        "room props");
    EXPECT_EQ(a.client.roomProperties()["round"], 2);
}

TEST(RoomClient, ListenerWhoseOwnerEndedIsNotCalled) {
    roomtest::TestServer server;
    Player a("anna");
    struct Counter : RoomListener {
        int connected = 0;
        void onConnectedToMaster() override { ++connected; }
    };
    Counter counter;
    auto owner = std::make_unique<Lifetime>();
    // The counter has a lifetime separate from the player's and from its own, so the lifetime can
    // end while the counter still exists and can be read. Nothing removes the listener explicitly.
    a.client.addListener(&counter, owner->ref());
    owner.reset();
    ASSERT_TRUE(a.client.connect(settingsFor(server)));
    pumpUntil(
        {&a}, [&] { return a.saw("connected"); }, "connection");
    // The wait above saw the player's own "connected" entry, so the event was delivered, and the
    // zero means that this listener was passed over.
    EXPECT_EQ(counter.connected, 0);
}

// Each way a connection ends reaches the game as its own cause.
TEST(RoomClient, DisconnectCauses) {
    // Connected and then told to go, one case per cause.
    struct Case {
        const char* name;
        std::function<void(Player&, roomtest::TestServer&)> act;
        std::string expected;
    };
    std::vector<Case> cases{
        {"asked by the client", [](Player& p, roomtest::TestServer&) { p.client.disconnect(); },
         "disconnected:clientRequest"},
        {"server shutdown", [](Player&, roomtest::TestServer& s) { s.stop(); },
         "disconnected:serverShutdown"},
        {"flooding",
         [](Player& p, roomtest::TestServer&) {
             // The calls are made in one burst with no polling in between, which exceeds the
             // server's rate limit. The limit itself is the server's; 300 only has to be clearly
             // above it.
             for (int i = 0; i < 300; ++i) {
                 p.client.call("spam");
             }
         },
         "disconnected:kicked:rateLimit"},
        {"oversized message",
         [](Player& p, roomtest::TestServer&) {
             // The text alone is 65536 characters, and the name and the message around it come on
             // top.
             p.client.call("big", json::array({std::string(64 * 1024, 'x')}));
         },
         "disconnected:kicked:messageTooBig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a server of its own, because one of them stops it, and because a fresh
        // one carries nothing over from a client that was just kicked.
        roomtest::TestServer server;
        Player p("p"), other("other");
        enterLobby(p, server, "lobby");
        enterLobby(other, server, "lobby");
        ASSERT_TRUE(p.client.createRoom("r", twoPlayerRoom()));
        pumpUntil(
            {&p}, [&] { return p.client.inRoom(); }, "create");
        ASSERT_TRUE(other.client.joinRandomRoom());
        pumpUntil(
            {&p, &other}, [&] { return p.client.memberCount() == 2; }, "pair");
        c.act(p, server);
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "disconnect");
        EXPECT_TRUE(p.saw(c.expected)) << p.events.back();
        EXPECT_FALSE(p.client.isConnected());
        EXPECT_FALSE(p.client.inRoom());
        // Converted to std::string because comparing the const char* directly would compare
        // addresses and not text. The shutdown case is left out, since the other member loses its
        // connection there as well.
        if (std::string(c.name) != "server shutdown") {
            // The other member is told, and its connection is unharmed.
            pumpUntil(
                {&other}, [&] { return other.saw("memberLeft:p"); }, "member left");
            other.client.call("stillHere");
            pumpUntil(
                {&other}, [&] { return !other.calls.empty(); }, "call after abuse");
        }
    }
}

TEST(RoomClient, ConnectionFailures) {
    roomtest::TestServer server;
    {
        Player p("p");
        ConnectSettings s = settingsFor(server);
        s.appKey = "wrong";
        // connect() returns true here and in the two blocks below, even for an address it cannot
        // use. The result comes later as an event, so a caller must not take the return value as
        // success.
        ASSERT_TRUE(p.client.connect(s));
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "rejection");
        EXPECT_TRUE(p.saw("disconnected:rejected:appKey"));
        // The rejected client must never have reported a connection, or a game would already have
        // moved on to the lobby.
        EXPECT_FALSE(p.saw("connected"));
    }
    {
        // A port nobody listens on.
        boost::asio::io_context io;
        // Port 0 lets the system pick a free port. Closing the acceptor then leaves a number that
        // was just free, which is surer than a fixed one that another program may be using.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        auto freePort = probe.local_endpoint().port();
        probe.close();
        Player p("p");
        ConnectSettings s = settingsFor(server);
        s.serverUrl = "ws://127.0.0.1:" + std::to_string(freePort);
        ASSERT_TRUE(p.client.connect(s));
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "refusal");
        EXPECT_TRUE(p.sawPrefix("disconnected:connectFailed"));
    }
    {
        Player p("p");
        ConnectSettings s = settingsFor(server);
        // The scheme is wrong, not just the port: an address that is not a WebSocket one ends in
        // the same cause as a refused connection.
        s.serverUrl = "http://127.0.0.1:1";
        ASSERT_TRUE(p.client.connect(s));
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "bad address");
        EXPECT_TRUE(p.sawPrefix("disconnected:connectFailed"));
    }
}

TEST(RoomClient, SilentServerEndsInTimeout) {
    namespace beast = boost::beast;
    // Accepts the WebSocket and then never reads, so pings go unanswered.
    boost::asio::io_context io;
    // The acceptor listens before the thread starts, so the client can connect at any moment and
    // does not depend on how soon the thread runs.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    auto port = acceptor.local_endpoint().port();
    // Silent until the client has given up: closing earlier would end the
    // connection another way on a machine slow to notice the timeout.
    std::atomic<bool> clientDone{false};
    std::thread silent([&] {
        beast::websocket::stream<boost::asio::ip::tcp::socket> ws(acceptor.accept());
        ws.accept();
        // At most 3000 pauses of 10 ms, about 30 seconds. That is longer than the 20 seconds
        // pumpUntil allows, so the server stays silent for the whole wait, yet the thread ends
        // even if the client never gives up.
        for (int i = 0; i < 3000 && !clientDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    Player p("p");
    ConnectSettings s;
    s.serverUrl = "ws://127.0.0.1:" + std::to_string(port);
    s.appKey = "k";
    // Far shorter than the 5000 ms used elsewhere, to keep the test quick. The key can be any
    // text, as this server never reads it.
    s.timeoutMs = 300;
    ASSERT_TRUE(p.client.connect(s));
    pumpUntil(
        {&p}, [&] { return p.sawPrefix("disconnected:"); }, "timeout");
    clientDone = true;
    EXPECT_TRUE(p.saw("disconnected:timeout")) << p.events.back();
    // The thread uses local variables by reference, so it must end before they go out of scope.
    // Destroying a std::thread that has not been joined would also end the program.
    silent.join();
}

TEST(RoomClient, SettingsGiveServerAndKey) {
    Settings settings;
    // With nothing set, the address falls back to a local server and the key is empty. The second
    // half of the test shows that stored settings replace both.
    EXPECT_EQ(ConnectSettings::fromSettings(settings).serverUrl, "ws://127.0.0.1:7350");
    EXPECT_EQ(ConnectSettings::fromSettings(settings).appKey, "");
    settings.set("roomServer", "wss://rooms.example:443/play");
    settings.set("roomAppKey", "abc");
    auto s = ConnectSettings::fromSettings(settings);
    EXPECT_EQ(s.serverUrl, "wss://rooms.example:443/play");
    EXPECT_EQ(s.appKey, "abc");
}

namespace {

// Writes a fresh self-signed certificate for localhost / 127.0.0.1 and its key.
bool writeSelfSigned(const std::string& certFile, const std::string& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) {
        return false;
    }
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The start lies a minute in the past, so the certificate is valid at once even if the times
    // are compared slightly apart. It runs out after an hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer is the certificate's own subject, which makes it self-signed. A client can then
    // trust it by listing this same file as its authority.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    // X509_add_ext stores a copy, so this one still belongs to the caller and has to be freed
    // here.
    X509_EXTENSION_free(san);
    // Must stay last among the changes: the signature covers the fields set above, and a later
    // change would make it invalid.
    X509_sign(cert, key, EVP_sha256());
    FILE* c = std::fopen(certFile.c_str(), "w");
    FILE* k = std::fopen(keyFile.c_str(), "w");
    // The file pointers are tested first, so the writers never receive a null one. The key is
    // written without a cipher, so the server can load it without a passphrase.
    bool ok = c && k && PEM_write_X509(c, cert) &&
              PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Each file is closed only if it was opened, and before returning, so that buffered text is on
    // disk when the server reads it.
    if (c)
        std::fclose(c);
    if (k)
        std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

TEST(RoomClient, MeetsOverTlsAndRefusesAnUntrustedCertificate) {
    // The process id in the name keeps test runs on the same machine from overwriting each other's
    // certificate.
    auto dir = std::filesystem::temp_directory_path() / ("room-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    ASSERT_TRUE(writeSelfSigned(cert, key));
    roomd::ServerOptions options;
    options.tlsCertFile = cert;
    options.tlsKeyFile = key;
    roomtest::TestServer server(options);
    // The helper supplies the key and the timeout; only the address is replaced, to force wss and
    // the server's actual port.
    ConnectSettings s = settingsFor(server);
    s.serverUrl = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";

    {
        // Not in the trusted set: the handshake fails and nothing is sent.
        Player p("p");
        ASSERT_TRUE(p.client.connect(s));
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "refused certificate");
        EXPECT_TRUE(p.sawPrefix("disconnected:connectFailed:TLS")) << p.events.back();
    }
    // Naming the server's certificate as the authority is the only change from the refused
    // attempt, so trust alone decides between the two results.
    s.caFile = cert;
    Player a("anna"), b("bert");
    for (Player* p : {&a, &b}) {
        ASSERT_TRUE(p->client.connect(s));
        pumpUntil(
            {p}, [&] { return p->saw("connected"); }, "TLS connection");
        p->client.joinLobby("tradingLobby");
    }
    pumpUntil(
        {&a, &b},
        [&] { return a.client.lobby() == "tradingLobby" && b.client.lobby() == "tradingLobby"; },
        "lobby");
    closeRoomAndStart(a);
    a.client.createRoom("room", twoPlayerRoom());
    pumpUntil(
        {&a}, [&] { return a.client.inRoom(); }, "create");
    b.client.joinRandomRoom();
    pumpUntil(
        {&a, &b}, [&] { return b.calls.size() == 1; }, "allPlayersConnected over TLS");
    a.client.disconnect();
    b.client.disconnect();
    // Waits until both clients have reported the end, so the directory is removed only after the
    // last connection is over.
    pumpUntil(
        {&a, &b},
        [&] { return a.saw("disconnected:clientRequest") && b.saw("disconnected:clientRequest"); },
        "close");
    std::filesystem::remove_all(dir);
}

TEST(RoomClient, ConnectsAgainAfterADisconnect) {
    roomtest::TestServer server;
    Player p("p");
    enterLobby(p, server, "lobby");
    EXPECT_FALSE(p.client.connect(settingsFor(server))); // already connected
    p.client.disconnect();
    pumpUntil(
        {&p}, [&] { return p.saw("disconnected:clientRequest"); }, "disconnect");
    // The client forgets its lobby with the connection, so a returning player has to enter one
    // again.
    EXPECT_EQ(p.client.lobby(), "");
    EXPECT_FALSE(p.client.joinLobby("lobby")); // not connected
    // enterLobby waits for "connected" and for the lobby event, and both are in the log from the
    // first time. Without clearing it the waits would pass before the new connection exists.
    p.events.clear();
    enterLobby(p, server, "lobby");
    EXPECT_TRUE(p.client.createRoom("again", twoPlayerRoom()));
    pumpUntil(
        {&p}, [&] { return p.client.inRoom(); }, "room after reconnecting");
}

TEST(RoomClient, DeeplyNestedMessagesAreNeitherSentNorTaken) {
    // Builds empty arrays inside each other: nested(1) is [] and nested(3) is [[[]]]. The loop
    // starts at 1 because the innermost array already counts as a level.
    auto nested = [](int levels) {
        json v = json::array();
        for (int i = 1; i < levels; ++i) {
            v = json::array({v});
        }
        return v;
    };
    {
        roomtest::TestServer server;
        Player a("anna");
        enterLobby(a, server, "lobby");
        // Refused before entering (the join would carry them) and inside.
        EXPECT_FALSE(a.client.setLocalProperties({{"deep", nested(40)}}));
        // A refused update must leave no trace in the local copy, or it would be sent along with
        // the next join.
        EXPECT_TRUE(a.client.localProperties().empty());
        RoomOptions deepRoom = twoPlayerRoom({{"deep", nested(40)}});
        // The refusal must not count as a request under way, since the createRoom that follows has
        // to be accepted at once.
        EXPECT_FALSE(a.client.createRoom("r", deepRoom));
        ASSERT_TRUE(a.client.createRoom("r", twoPlayerRoom()));
        pumpUntil(
            {&a}, [&] { return a.client.inRoom(); }, "create");
        EXPECT_FALSE(a.client.call("deep", nested(40)));
        EXPECT_FALSE(a.client.setLocalProperties({{"deep", nested(40)}}));
        // The message object and "args" make two levels of the 32.
        ASSERT_TRUE(a.client.call("fits", nested(30)));
        pumpUntil(
            {&a}, [&] { return !a.calls.empty(); }, "the call that fits");
        EXPECT_EQ(a.calls.front().rfind("fits", 0), 0u);
        // No error event means that the server had nothing to complain about: the deep messages
        // were stopped in the client.
        EXPECT_FALSE(a.sawPrefix("error:"));
    }
    {
        // A server that relays a deep message: the client drops it, and only it.
        namespace beast = boost::beast;
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor acceptor(io,
                                                {boost::asio::ip::make_address("127.0.0.1"), 0});
        auto port = acceptor.local_endpoint().port();
        std::thread fake([&] {
            beast::websocket::stream<boost::asio::ip::tcp::socket> ws(acceptor.accept());
            ws.accept();
            beast::flat_buffer hello;
            // Reads the client's first message before answering, so the welcome does not go out
            // ahead of it.
            ws.read(hello);
            ws.text(true);
            // The normal call after the deep one is the signal to wait for. Messages arrive in
            // order, so once "after" is logged, the deep one has already been dealt with.
            for (const std::string& text :
                 {std::string(R"({"op":"welcome"})"),
                  R"({"op":"call","actor":1,"name":"deep","args":)" + nested(500).dump() + "}",
                  std::string(R"({"op":"call","actor":1,"name":"after","args":[]})")}) {
                ws.write(boost::asio::buffer(text));
            }
            beast::flat_buffer rest;
            beast::error_code ec;
            // Holds the connection open until the client closes it. The error code overload is
            // used because that close is expected and would otherwise throw inside the thread.
            ws.read(rest, ec); // until the client goes
        });
        Player p("p");
        ConnectSettings s;
        s.serverUrl = "ws://127.0.0.1:" + std::to_string(port);
        s.appKey = "k";
        ASSERT_TRUE(p.client.connect(s));
        pumpUntil(
            {&p}, [&] { return !p.calls.empty(); }, "the call after the deep one");
        // Comparing the whole log shows that the deep call was dropped and that the connection
        // survived it. Nothing follows the "@" because this server never announced a member, so
        // the sender has no nickname.
        EXPECT_EQ(p.calls, std::vector<std::string>{"after@"});
        // The server thread is still waiting in its last read, so the client has to go first or
        // the join below would not return.
        p.client.disconnect();
        pumpUntil(
            {&p}, [&] { return p.sawPrefix("disconnected:"); }, "disconnect");
        fake.join();
    }
}

TEST(RoomClient, PlayersOnTwoNodesMeetWithoutTheScreensNoticingTheMove) {
    // Checked before anything starts: without a Redis server the two nodes have no common store,
    // and the test is skipped, not failed.
    if (!roomtest::TestRedis::installed()) {
        GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
    }
    roomtest::TestRedis redis;
    // Both nodes use the same Redis port and differ in their names; that shared store is what lets
    // a player on one find a room on the other.
    roomtest::TestServer one(roomtest::TestServer::node(redis.port(), "one"));
    roomtest::TestServer two(roomtest::TestServer::node(redis.port(), "two"));
    struct Case {
        const char* how;
        std::function<bool(Player&)> ask;
    };
    // Three ways of asking for a room that already exists on the other node. The first must join
    // it too and not create a second one on the node it asked.
    std::vector<Case> cases{
        {"joinOrCreate", [](Player& p) { return p.client.joinOrCreateRoom("room", twoPlayerRoom()); }},
        {"random join", [](Player& p) { return p.client.joinRandomRoom(); }},
        {"join by name", [](Player& p) { return p.client.joinRoom("room"); }},
    };
    int lobbyNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The room has the same name in each case, so a lobby per case keeps the cases from
        // finding each other's rooms.
        std::string lobby = "tradingLobby" + std::to_string(lobbyNo++);
        Player a("anna"), b("bert");
        enterLobby(a, one, lobby);
        enterLobby(b, two, lobby);
        closeRoomAndStart(a);
        ASSERT_TRUE(a.client.joinOrCreateRoom("room", twoPlayerRoom()));
        pumpUntil(
            {&a}, [&] { return a.client.inRoom(); }, "the first player's room");
        // Removes the entries from connecting, so the exact comparison below covers only what the
        // player sees after asking for the room.
        b.events.clear();
        // Set while bert is still on his own node, so the value has to be carried along to the
        // other one and arrive with his join.
        b.client.setLocalProperties({{"choosenPlayers", {"1:gr"}}});
        ASSERT_TRUE(c.ask(b));
        pumpUntil(
            {&a, &b}, [&] { return a.calls.size() == 1 && b.calls.size() == 1; },
            "allPlayersConnected on both nodes' players");
        // The whole log must be this single entry. A disconnect, a second connect or a lobby event
        // would mean that the move between nodes had become visible to the screen.
        EXPECT_EQ(b.events, std::vector<std::string>{"joined:room"});
        EXPECT_EQ(b.client.memberCount(), 2);
        EXPECT_EQ(a.client.member(2)->props["choosenPlayers"], json({"1:gr"}));
        EXPECT_TRUE(b.client.isConnected());
        // Sent after the move, so it also shows that the new connection carries ordinary updates
        // and not just the join.
        b.client.setLocalProperties({{"playerRates", {"a", "x", "x"}}});
        pumpUntil(
            {&a, &b},
            [&] { return a.client.member(2) && a.client.member(2)->props.contains("playerRates"); },
            "an offer after the move");
    }
}
