// The room server against raw WebSocket clients that break the rules the
// game's client keeps: malformed, oversized and flooding messages, forged
// properties, silent and greeting-less connections, and the server limits.
// Each abuse case checks the server stays up and other rooms are unharmed.
#include <utility>

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "../../platform/room/TestServer.h"

using nlohmann::json;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tavrin::roomtest::kTestAppKey;
using tavrin::roomtest::TestServer;

namespace {

// What one read gave: a message, or the close the server sent.
struct Reply {
    bool closed = false;
    std::string closeReason;
    int closeCode = 0;
    json msg;
};

class Raw {
public:
    explicit Raw(std::uint16_t port, const std::string& from = "127.0.0.1") {
        auto& sock = beast::get_lowest_layer(ws_).socket();
        sock.open(asio::ip::tcp::v4());
        sock.bind({asio::ip::make_address(from), 0});
        sock.connect({asio::ip::make_address("127.0.0.1"), port});
        ws_.handshake("127.0.0.1", "/");
        ws_.text(true);
    }

    void sendText(const std::string& text) {
        beast::error_code ec;
        ws_.write(asio::buffer(text), ec);
    }
    void send(const json& msg) { sendText(msg.dump()); }

    // Waits up to 5 s for the next message or the close.
    Reply read() {
        Reply reply;
        bool done = false;
        ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
            done = true;
            if (ec) {
                reply.closed = true;
                reply.closeReason = ws_.reason().reason.c_str();
                reply.closeCode = ws_.reason().code;
                return;
            }
            reply.msg = json::parse(beast::buffers_to_string(buffer_.cdata()), nullptr, false);
            buffer_.consume(buffer_.size());
        });
        io_.restart();
        io_.run_for(std::chrono::seconds(5));
        if (!done) {
            ADD_FAILURE() << "no reply within 5 s";
            reply.closed = true;
            reply.closeReason = "(no reply)";
        }
        return reply;
    }

    // Reads until a message with this op arrives (or the connection ends).
    Reply expect(const std::string& op) {
        for (;;) {
            Reply r = read();
            if (r.closed || r.msg.value("op", "") == op) {
                EXPECT_FALSE(r.closed) << "closed with " << r.closeReason << " waiting for " << op;
                return r;
            }
        }
    }

    // Reads until the server closes; returns its reason.
    std::string expectClose() {
        for (int i = 0; i < 10000; ++i) {
            Reply r = read();
            if (r.closed) {
                return r.closeReason;
            }
        }
        return "(still open)";
    }

    void hello(const std::string& nick = "raw", const std::string& version = "46") {
        send({{"op", "hello"}, {"appKey", kTestAppKey}, {"version", version}, {"nickname", nick}});
        expect("welcome");
    }
    void lobby(const std::string& name = "lobby") {
        send({{"op", "joinLobby"}, {"lobby", name}});
        expect("lobbyJoined");
    }
    Reply create(const std::string& name, int maxMembers = 2) {
        send({{"op", "create"}, {"name", name}, {"maxMembers", maxMembers}, {"emptyTtlMs", 0}});
        return read();
    }

private:
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_{io_};
    beast::flat_buffer buffer_;
};

// Two members in a room of their own, to show abuse elsewhere leaves them be.
struct Bystanders {
    explicit Bystanders(std::uint16_t port) : a(port), b(port) {
        a.hello("a");
        a.lobby("quiet");
        b.hello("b");
        b.lobby("quiet");
        EXPECT_EQ(a.create("quietRoom").msg["op"], "joined");
        b.send({{"op", "join"}, {"name", "quietRoom"}});
        b.expect("joined");
        a.expect("memberEntered");
    }
    void stillWork() {
        a.send({{"op", "call"}, {"name", "ping"}, {"args", {1}}});
        EXPECT_EQ(a.expect("call").msg["name"], "ping");
        EXPECT_EQ(b.expect("call").msg["args"], json({1}));
    }
    Raw a, b;
};

} // namespace

TEST(Roomd, MalformedMessagesAreAnsweredWithErrors) {
    TestServer server;
    Bystanders quiet(server.port());
    Raw raw(server.port());
    struct Case {
        std::string text;
        std::string error;
    };
    // Before hello: everything but hello is refused, and the connection stays.
    for (const Case& c : std::vector<Case>{{"not json", "malformed"},
                                           {"[1,2]", "malformed"},
                                           {R"({"op":5})", "malformed"},
                                           {R"({"noop":1})", "malformed"},
                                           {R"({"op":"joinLobby","lobby":"x"})", "notGreeted"}}) {
        raw.sendText(c.text);
        Reply r = raw.read();
        ASSERT_FALSE(r.closed) << c.text;
        EXPECT_EQ(r.msg["op"], "error") << c.text;
        EXPECT_EQ(r.msg["name"], c.error) << c.text;
    }
    raw.hello();
    for (const Case& c :
         std::vector<Case>{{R"({"op":"fly"})", "unknownOp"},
                           {R"({"op":"joinRandom"})", "notInLobby"},
                           {R"({"op":"joinLobby","lobby":""})", "invalidName"},
                           {R"({"op":"joinLobby","lobby":7})", "invalidName"},
                           {R"({"op":"setProps","props":{"a":1}})", "notInRoom"},
                           {R"({"op":"hello","appKey":"x","version":"1"})", "alreadyGreeted"}}) {
        raw.sendText(c.text);
        Reply r = raw.read();
        ASSERT_FALSE(r.closed) << c.text;
        EXPECT_EQ(r.msg["name"], c.error) << c.text;
    }
    raw.lobby();
    for (const Case& c :
         std::vector<Case>{{R"({"op":"create","name":"r","maxMembers":99})", "invalidMemberLimit"},
                           {R"({"op":"create","name":"r","emptyTtlMs":-1})", "invalidTtl"},
                           {R"({"op":"create","name":"r","roomProps":[1]})", "invalidProperties"},
                           {R"({"op":"create"})", "invalidName"}}) {
        raw.sendText(c.text);
        Reply r = raw.read();
        ASSERT_FALSE(r.closed) << c.text;
        EXPECT_EQ(r.msg["name"], c.error) << c.text;
    }
    ASSERT_EQ(raw.create("r").msg["op"], "joined");
    for (const Case& c :
         std::vector<Case>{{R"({"op":"call"})", "invalidName"},
                           {R"({"op":"call","name":"x","args":5})", "invalidArguments"},
                           {R"({"op":"setProps","props":[1]})", "invalidProperties"},
                           {R"({"op":"joinRandom"})", "inRoom"}}) {
        raw.sendText(c.text);
        Reply r = raw.read();
        ASSERT_FALSE(r.closed) << c.text;
        EXPECT_EQ(r.msg["name"], c.error) << c.text;
    }
    quiet.stillWork();
}

TEST(Roomd, OversizedAndFloodingClientsAreDroppedAlone) {
    TestServer server;
    Bystanders quiet(server.port());
    {
        Raw big(server.port());
        big.hello();
        big.sendText(std::string(20 * 1024, ' ') + R"({"op":"fly"})");
        EXPECT_EQ(big.expectClose(), "kicked:messageTooBig");
    }
    {
        // Far past the size the server reads at all: the WebSocket layer refuses it.
        Raw huge(server.port());
        huge.hello();
        huge.sendText(std::string(1024 * 1024, 'x'));
        // Ends with close code 1009, or a reset when the refusal overtakes our writing.
        Reply r;
        do {
            r = huge.read();
        } while (!r.closed);
        EXPECT_TRUE(r.closeReason.empty()) << r.closeReason;
    }
    {
        Raw flood(server.port());
        flood.hello();
        flood.lobby("quiet"); // the same lobby as the quiet pair
        for (int i = 0; i < 500; ++i) {
            flood.sendText(R"({"op":"joinLobby","lobby":"quiet"})");
        }
        EXPECT_EQ(flood.expectClose(), "kicked:rateLimit");
    }
    quiet.stillWork();
    // The server still takes new players.
    Raw fresh(server.port());
    fresh.hello();
}

TEST(Roomd, MembersSetOnlyTheirOwnProperties) {
    TestServer server;
    Raw a(server.port()), b(server.port());
    a.hello("a");
    a.lobby();
    b.hello("b");
    b.lobby();
    ASSERT_EQ(a.create("r").msg["you"], 1);
    b.send({{"op", "joinRandom"}, {"props", {{"mine", 1}}}});
    ASSERT_EQ(b.expect("joined").msg["you"], 2);
    a.expect("memberEntered");

    // b names a as the target: refused, and nobody hears of it.
    b.send({{"op", "setProps"}, {"actor", 1}, {"props", {{"choosenPlayers", {"1:gr"}}}}});
    EXPECT_EQ(b.expect("error").msg["name"], "forbidden");
    // b's own update is stamped with b's actor, whatever else it carries.
    b.send({{"op", "setProps"}, {"props", {{"choosenPlayers", {"2:gc"}}, {"actor", 1}}}});
    Reply seen = a.expect("memberProps");
    EXPECT_EQ(seen.msg["actor"], 2);
    EXPECT_EQ(seen.msg["changed"]["choosenPlayers"], json({"2:gc"}));
    EXPECT_EQ(b.expect("memberProps").msg["actor"], 2);

    // Properties over the size limit are refused whole and leave the old ones.
    b.send({{"op", "setProps"}, {"props", {{"pad", std::string(9000, 'p')}}}});
    EXPECT_EQ(b.expect("error").msg["name"], "propertiesTooLarge");
    a.send({{"op", "setRoomProps"}, {"props", {{"pad", std::string(9000, 'p')}}}});
    EXPECT_EQ(a.expect("error").msg["name"], "propertiesTooLarge");
    // The refused updates changed nothing: the next update seen is the next one sent.
    b.send({{"op", "setProps"}, {"props", {{"n", 2}}}});
    EXPECT_EQ(a.expect("memberProps").msg["changed"], json({{"n", 2}}));
}

TEST(Roomd, RoomAndLobbyLimits) {
    tavrin::roomd::ServerOptions options;
    options.limits.maxRoomsPerLobby = 2;
    options.limits.maxMembersPerRoom = 3;
    TestServer server(options);
    Raw a(server.port()), b(server.port()), c(server.port());
    for (Raw* r : {&a, &b, &c}) {
        r->hello();
        r->lobby();
    }
    EXPECT_EQ(a.create("one", 4).msg["name"], "invalidMemberLimit");
    EXPECT_EQ(a.create("one", 0).msg["room"]["maxMembers"], 3); // 0 is the server's limit
    EXPECT_EQ(b.create("two").msg["op"], "joined");
    EXPECT_EQ(c.create("three").msg["name"], "lobbyFull");
    // Another lobby has room of its own.
    c.lobby("other");
    EXPECT_EQ(c.create("three").msg["op"], "joined");
}

TEST(Roomd, ConnectionsPerAddressAreCapped) {
    tavrin::roomd::ServerOptions options;
    options.limits.maxConnectionsPerAddress = 2;
    TestServer server(options);
    Raw first(server.port()), second(server.port());
    Raw third(server.port());
    EXPECT_EQ(third.expectClose(), "rejected:tooManyConnections");
    Raw elsewhere(server.port(), "127.0.0.2");
    elsewhere.hello();
    first.hello();
}

TEST(Roomd, WrongKeyAndMissingVersionAreRejected) {
    TestServer server;
    struct Case {
        json hello;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {{{"op", "hello"}, {"appKey", "nope"}, {"version", "1"}}, "rejected:appKey"},
             {{{"op", "hello"}, {"version", "1"}}, "rejected:appKey"},
             {{{"op", "hello"}, {"appKey", kTestAppKey}}, "rejected:version"},
             {{{"op", "hello"}, {"appKey", kTestAppKey}, {"version", ""}}, "rejected:version"}}) {
        Raw raw(server.port());
        raw.send(c.hello);
        EXPECT_EQ(raw.expectClose(), c.reason) << c.hello.dump();
    }
}

TEST(Roomd, SilentAndGreetingLessConnectionsAreDropped) {
    tavrin::roomd::ServerOptions options;
    options.limits.helloTimeoutMs = 200;
    options.idleTimeoutMs = 400;
    TestServer server(options);
    {
        Raw mute(server.port());
        EXPECT_EQ(mute.expectClose(), "kicked:helloTimeout");
    }
    // A member that stops answering (pings included) leaves its room.
    Raw keeper(server.port());
    keeper.hello("keeper");
    keeper.lobby();
    keeper.create("r");
    {
        Raw sleeper(server.port());
        sleeper.hello("sleeper");
        sleeper.lobby();
        sleeper.send({{"op", "joinRandom"}});
        sleeper.expect("joined");
        keeper.expect("memberEntered");
        // sleeper reads nothing from here on; keeper's reads answer its pings.
        Reply left = keeper.expect("memberLeft");
        EXPECT_EQ(left.msg["actor"], 2);
        EXPECT_EQ(left.msg["master"], 1);
    }
}

TEST(Roomd, JoinOrCreateMakesPlayersArrivingTogetherMeet) {
    TestServer server;
    // Both requests are on the wire before either answer is read.
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        Raw a(server.port()), b(server.port());
        std::string lobby = "together" + std::to_string(attempt);
        for (Raw* r : {&a, &b}) {
            r->hello();
            r->lobby(lobby);
        }
        json ask = {{"op", "joinOrCreate"},
                    {"name", "room"},
                    {"maxMembers", 2},
                    {"roomProps", {{"playersForChoice", {"1:gr", "2:gc"}}}}};
        a.send(ask);
        b.send(ask);
        Reply ja = a.expect("joined"), jb = b.expect("joined");
        EXPECT_EQ(ja.msg["room"]["name"], "room");
        EXPECT_EQ(jb.msg["room"]["name"], "room");
        EXPECT_NE(ja.msg["created"], jb.msg["created"]) << "exactly one of them creates";
        Reply& joiner = ja.msg["created"] == true ? jb : ja;
        EXPECT_EQ(joiner.msg["members"].size(), 2u);
        EXPECT_EQ(joiner.msg["room"]["props"]["playersForChoice"], json({"1:gr", "2:gc"}));
    }
}

TEST(Roomd, JoinOrCreatePicksTheOldestJoinableRoomOrCreates) {
    TestServer server;
    Raw hidden(server.port()), first(server.port()), second(server.port()), late(server.port());
    for (Raw* r : {&hidden, &first, &second, &late}) {
        r->hello();
        r->lobby();
    }
    hidden.send({{"op", "create"}, {"name", "room"}, {"maxMembers", 2}, {"visible", false}});
    ASSERT_EQ(hidden.expect("joined").msg["created"], true);
    // Only a hidden room named "room": the request creates, and the name is taken.
    first.send({{"op", "joinOrCreate"}, {"name", "room"}, {"maxMembers", 3}});
    EXPECT_EQ(first.expect("error").msg["name"], "nameTaken");
    first.send({{"op", "joinOrCreate"}, {"name", "a"}, {"maxMembers", 3}});
    EXPECT_EQ(first.expect("joined").msg["room"]["maxMembers"], 3);
    second.send({{"op", "create"}, {"name", "b"}, {"maxMembers", 2}});
    second.expect("joined");
    // The options of a request that joins do not touch the room it finds.
    late.send({{"op", "joinOrCreate"}, {"name", "c"}, {"maxMembers", 2}, {"props", {{"k", 1}}}});
    Reply r = late.expect("joined");
    EXPECT_EQ(r.msg["room"]["name"], "a");
    EXPECT_EQ(r.msg["room"]["maxMembers"], 3);
    EXPECT_EQ(r.msg["created"], false);
    EXPECT_EQ(r.msg["members"].back()["props"], json({{"k", 1}}));
    // A refused request changes nothing, even when a room could be joined.
    Raw bad(server.port());
    bad.hello();
    bad.lobby();
    bad.send({{"op", "joinOrCreate"}, {"name", "d"}, {"maxMembers", 99}});
    EXPECT_EQ(bad.expect("error").msg["for"], "joinOrCreate");
    for (const char* op : {"joinOrCreate", "joinRandom", "create"}) {
        bad.send({{"op", op}, {"name", "d"}, {"props", {{"pad", std::string(9000, 'p')}}}});
        Reply refused = bad.expect("error");
        EXPECT_EQ(refused.msg["name"], "propertiesTooLarge") << op;
        EXPECT_EQ(refused.msg["for"], op);
    }
    bad.send({{"op", "joinOrCreate"}, {"name", "d"}});
    EXPECT_EQ(bad.expect("joined").msg["room"]["name"], "a");
}

TEST(Roomd, OnlyTheMasterWritesRoomPropertiesUnlessAKeyIsOpenToAll) {
    TestServer server;
    Raw master(server.port()), guest(server.port());
    for (Raw* r : {&master, &guest}) {
        r->hello();
        r->lobby();
    }
    master.send({{"op", "create"},
                 {"name", "duel"},
                 {"maxMembers", 2},
                 {"roomProps", {{"playersForChoice", {"1:gr"}}}},
                 {"writableByAll", {"chat"}}});
    EXPECT_EQ(master.expect("joined").msg["room"]["writableByAll"], json({"chat"}));
    guest.send({{"op", "joinRandom"}});
    EXPECT_EQ(guest.expect("joined").msg["room"]["writableByAll"], json({"chat"}));
    master.expect("memberEntered");

    struct Case {
        json props;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{{{"playersForChoice", {"9:gr"}}}, false},
                                           {{{"playersForChoice", nullptr}}, false},
                                           {{{"chat", "hi"}, {"round", 2}}, false},
                                           {{{"chat", "hi"}}, true}}) {
        SCOPED_TRACE(c.props.dump());
        guest.send({{"op", "setRoomProps"}, {"props", c.props}});
        if (c.allowed) {
            EXPECT_EQ(guest.expect("roomProps").msg["changed"], c.props);
            EXPECT_EQ(master.expect("roomProps").msg["actor"], 2);
        } else {
            Reply r = guest.expect("error");
            EXPECT_EQ(r.msg["name"], "notMaster");
            EXPECT_EQ(r.msg["for"], "setRoomProps");
        }
    }
    // The master writes any key; the refused writes left the pool as dealt.
    master.send({{"op", "setRoomProps"}, {"props", {{"round", 2}}}});
    EXPECT_EQ(guest.expect("roomProps").msg["changed"], json({{"round", 2}}));
    Raw third(server.port());
    third.hello();
    third.lobby();
    guest.send({{"op", "leave"}});
    guest.expect("left");
    third.send({{"op", "join"}, {"name", "duel"}});
    Reply seen = third.expect("joined");
    EXPECT_EQ(seen.msg["room"]["props"],
              json({{"playersForChoice", {"1:gr"}}, {"chat", "hi"}, {"round", 2}}));

    // A declaration that is not a list of key names is refused.
    for (const json& bad : {json(5), json({1}), json({""}), json({std::string(65, 'k')})}) {
        third.send({{"op", "leave"}});
        third.expect("left");
        third.send({{"op", "create"}, {"name", "x"}, {"writableByAll", bad}});
        EXPECT_EQ(third.expect("error").msg["name"], "invalidProperties") << bad.dump();
        third.send({{"op", "join"}, {"name", "duel"}});
        third.expect("joined");
    }
}
