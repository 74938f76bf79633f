// The room server against raw WebSocket clients that break the rules the
// game's client keeps: malformed, oversized and flooding messages, forged
// properties, silent and greeting-less connections, and the server limits.
// Each abuse case checks the server stays up and other rooms are unharmed.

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

#include <sys/resource.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/room/TestRedis.h"
#include "../../platform/room/TestServer.h"

#include <hiredis/hiredis.h>

using nlohmann::json;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tavrin::roomtest::kTestAppKey;
using tavrin::roomtest::TestRedis;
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
    explicit Raw(std::uint16_t port, const std::string& from = "127.0.0.1",
                 int receiveBuffer = 0) {
        auto& sock = beast::get_lowest_layer(ws_).socket();
        sock.open(asio::ip::tcp::v4());
        sock.set_option(asio::ip::tcp::no_delay(true));
        if (receiveBuffer > 0) {
            // Small, so a client that stops reading backs up the server soon.
            sock.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        }
        sock.bind({asio::ip::make_address(from), 0});
        sock.connect({asio::ip::make_address("127.0.0.1"), port});
        ws_.handshake("127.0.0.1", "/");
        ws_.text(true);
    }

    void sendText(const std::string& text) { trySend(text); }
    // False once the socket is gone (closed or reset by the server).
    bool trySend(const std::string& text) {
        beast::error_code ec;
        ws_.write(asio::buffer(text), ec);
        return !ec;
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

// A TCP connection that never starts the WebSocket handshake.
class Bare {
public:
    Bare(std::uint16_t port, const std::string& from) : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        socket_.bind({asio::ip::make_address(from), 0});
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // True when the server has closed it (a read ends) within the wait.
    bool closedByServer(std::chrono::milliseconds wait) {
        char byte = 0;
        bool done = false, ended = false;
        socket_.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) {
            done = true;
            ended = ec && ec != asio::error::operation_aborted;
        });
        io_.restart();
        io_.run_for(wait);
        if (!done) {
            socket_.cancel();
            io_.restart();
            io_.run();
        }
        return ended;
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

// Whether a client from this address is welcomed within 2 s (the server
// notices a socket's end a moment after the client does).
bool welcomedFrom(std::uint16_t port, const std::string& address) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        Raw retry(port, address);
        retry.send({{"op", "hello"}, {"appKey", kTestAppKey}, {"version", "1"}});
        if (!retry.read().closed) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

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
        // Far past the limit: the server reads on and drops the rest, so the
        // client, done writing, still reads the close and its reason.
        Raw huge(server.port());
        huge.hello();
        huge.sendText(std::string(1024 * 1024, 'x'));
        Reply r;
        do {
            r = huge.read();
        } while (!r.closed);
        EXPECT_EQ(r.closeReason, "kicked:messageTooBig");
        EXPECT_EQ(r.closeCode, 1009);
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

TEST(Roomd, KickedNonReaderIsClosedWithinTheGrace) {
    tavrin::roomd::ServerOptions options;
    options.limits.closeGraceMs = 300;
    options.limits.maxQueuedBytes = 64 * 1024;
    options.limits.messagesPerSecond = 1e6;
    options.limits.messageBurst = 1e6;
    options.limits.maxConnectionsPerAddress = 1;
    TestServer server(options);
    const std::string padding(12 * 1024, 'p');

    // A member that stops reading while its partner talks is dropped from the
    // room; it goes on sending to keep its socket busy.
    auto dropNonReader = [&](Raw& sleeper, const std::string& room) {
        Raw talker(server.port());
        talker.hello("talker");
        talker.lobby(room);
        talker.create(room, 2);
        sleeper.hello("sleeper");
        sleeper.lobby(room);
        sleeper.send({{"op", "joinRandom"}});
        sleeper.expect("joined");
        talker.expect("memberEntered");
        for (int i = 0; i < 5000; ++i) {
            talker.send({{"op", "call"}, {"name", "say"}, {"args", {padding}}});
            Reply r;
            do {
                r = talker.read();
            } while (!r.closed && r.msg["op"] != "call" && r.msg["op"] != "memberLeft");
            if (r.msg["op"] == "memberLeft") {
                return;
            }
            sleeper.trySend(R"({"op":"fly"})");
        }
        ADD_FAILURE() << "the non-reader was never dropped";
    };

    {
        // Never reads again: the socket is shut after the grace although it sends.
        Raw sleeper(server.port(), "127.0.0.5", 8192);
        dropNonReader(sleeper, "a");
        bool shut = false;
        for (int i = 0; i < 300 && !shut; ++i) {
            shut = !sleeper.trySend(R"({"op":"fly"})");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(shut) << "still open 3 s after the kick";
    }
    // Its address holds nothing any more (one connection allowed from it).
    EXPECT_TRUE(welcomedFrom(server.port(), "127.0.0.5"));
    {
        // Reads again within the grace: what was queued, then the reason.
        Raw sleeper(server.port(), "127.0.0.6", 8192);
        dropNonReader(sleeper, "b");
        EXPECT_EQ(sleeper.expectClose(), "kicked:slowReader");
    }
}

// Output that piles up behind a reader that does not read leaves in gathered
// writes, many messages at a time and cut anywhere by the socket. Every one
// of them must still arrive whole and in order, short frames and those with
// a two-byte length alike.
TEST(Roomd, QueuedMessagesArriveWholeAndInOrder) {
    tavrin::roomd::ServerOptions options;
    options.limits.maxQueuedBytes = 64 * 1024 * 1024;
    options.limits.maxMemoryBytes = std::size_t{1} << 31;
    options.limits.messagesPerSecond = 1e6;
    options.limits.messageBurst = 1e6;
    TestServer server(options);
    Raw talker(server.port());
    talker.hello("talker");
    talker.lobby("gather");
    talker.create("gather", 2);
    Raw reader(server.port(), "127.0.0.1", 4096); // reads nothing while it is sent to
    reader.hello("reader");
    reader.lobby("gather");
    reader.send({{"op", "join"}, {"name", "gather"}});
    reader.expect("joined");
    talker.expect("memberEntered");

    // Sizes on both sides of the header's first length form (125 bytes);
    // 13 MB in all, more than the kernel takes in for the sleeping reader,
    // so the server holds a queue for it.
    const std::vector<std::size_t> sizes{0, 1, 90, 125, 126, 300, 4000, 12000, 15000, 15000, 15000, 15000};
    const int count = 2000;
    auto padding = [&](int i) {
        return std::string(sizes[static_cast<std::size_t>(i) % sizes.size()],
                           static_cast<char>('a' + i % 26));
    };
    for (int i = 0; i < count; ++i) {
        talker.send({{"op", "call"}, {"name", "n"}, {"args", {i, padding(i)}}});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto readAll = [&](Raw& who) {
        for (int i = 0; i < count; ++i) {
            Reply r = who.read();
            ASSERT_FALSE(r.closed) << "closed at " << i << ": " << r.closeReason;
            ASSERT_EQ(r.msg.value("op", ""), "call") << "at " << i << ": " << r.msg.dump();
            ASSERT_EQ(r.msg["args"][0], i);
            ASSERT_EQ(r.msg["args"][1], padding(i)) << "at " << i;
        }
    };
    readAll(reader);
    readAll(talker);
    // And the connection goes on as before.
    reader.send({{"op", "call"}, {"name", "n"}, {"args", {count}}});
    EXPECT_EQ(talker.expect("call").msg["args"][0], count);
}

TEST(Roomd, SocketsCountAgainstTheirAddressFromAccept) {
    tavrin::roomd::ServerOptions options;
    options.limits.maxConnectionsPerAddress = 2;
    TestServer server(options);
    auto first = std::make_unique<Bare>(server.port(), "127.0.0.7");
    Bare second(server.port(), "127.0.0.7");
    // Two sockets that never said a word hold the address's two places.
    {
        Raw late(server.port(), "127.0.0.7");
        EXPECT_EQ(late.expectClose(), "rejected:tooManyConnections");
    }
    Raw elsewhere(server.port(), "127.0.0.8");
    elsewhere.hello();
    // Up to eight past the limit get a handshake and the reason; further
    // still, a socket is closed at once without one.
    std::vector<std::unique_ptr<Bare>> more;
    for (int i = 0; i < 10; ++i) {
        more.push_back(std::make_unique<Bare>(server.port(), "127.0.0.10"));
    }
    Bare cutOff(server.port(), "127.0.0.10");
    EXPECT_TRUE(cutOff.closedByServer(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(more.back()->closedByServer(std::chrono::milliseconds(100)));
    more.clear();
    // A place comes back when a socket goes.
    first.reset();
    EXPECT_TRUE(welcomedFrom(server.port(), "127.0.0.7"));
}

TEST(Roomd, RoomsAreBoundedPerAddressInTotalAndByMemory) {
    struct Case {
        const char* name;
        int perAddress;
        int total;
        std::size_t memory;
        std::string refusal;
    };
    for (const Case& c : std::vector<Case>{
             {"per address", 3, 100, std::size_t{1} << 30, "tooManyRooms"},
             {"in total", 100, 3, std::size_t{1} << 30, "serverFull"},
             // One connection and three small rooms fit; a fourth room does not,
             // nor another connection.
             {"memory", 100, 100,
              tavrin::roomd::Hub::kConnectionCost + 3 * tavrin::roomd::Hub::kRoomCost + 512,
              "serverFull"}}) {
        SCOPED_TRACE(c.name);
        tavrin::roomd::ServerOptions options;
        options.limits.maxRoomsPerAddress = c.perAddress;
        options.limits.maxRooms = c.total;
        options.limits.maxMemoryBytes = c.memory;
        TestServer server(options);
        Raw maker(server.port());
        maker.hello();
        maker.lobby();
        // A room that is gone no longer counts.
        ASSERT_EQ(maker.create("gone").msg["op"], "joined");
        maker.send({{"op", "leave"}});
        maker.expect("left");
        // Kept empty rooms count until their time to live ends.
        for (int i = 0; i < 3; ++i) {
            maker.send({{"op", "create"}, {"name", "kept" + std::to_string(i)}, {"emptyTtlMs", 60000}});
            ASSERT_EQ(maker.read().msg["op"], "joined") << i;
            maker.send({{"op", "leave"}});
            maker.expect("left");
        }
        maker.send({{"op", "create"}, {"name", "one more"}});
        Reply refused = maker.read();
        EXPECT_EQ(refused.msg["name"], c.refusal);
        // Joining a room is still allowed.
        maker.send({{"op", "join"}, {"name", "kept0"}});
        EXPECT_EQ(maker.read().msg["op"], "joined");
        Raw other(server.port(), "127.0.0.9");
        if (std::string(c.name) == "memory") {
            other.send({{"op", "hello"}, {"appKey", kTestAppKey}, {"version", "46"}});
            EXPECT_EQ(other.expectClose(), "rejected:serverFull");
            continue;
        }
        other.hello();
        other.lobby();
        other.send({{"op", "create"}, {"name", "theirs"}});
        Reply r = other.read();
        if (c.refusal == "tooManyRooms") {
            EXPECT_EQ(r.msg["op"], "joined") << "another address has rooms of its own";
        } else {
            EXPECT_EQ(r.msg["name"], "serverFull");
        }
    }
}

TEST(Roomd, DeeplyNestedMessagesAreRefused) {
    TestServer server;
    Raw a(server.port()), b(server.port());
    for (Raw* r : {&a, &b}) {
        r->hello();
        r->lobby();
    }
    a.create("r");
    b.send({{"op", "joinRandom"}});
    b.expect("joined");
    a.expect("memberEntered");
    // The message object is level 1, "args" level 2.
    auto nested = [](int levels) {
        return std::string(static_cast<std::size_t>(levels), '[') +
               std::string(static_cast<std::size_t>(levels), ']');
    };
    struct Case {
        std::string text;
        bool relayed;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"op":"call","name":"deep","args":)" + nested(31) + "}", true},
             {R"({"op":"call","name":"deep","args":)" + nested(32) + "}", false},
             {R"({"op":"call","name":"deep","args":)" + nested(500) + "}", false},
             {R"({"op":"setProps","props":{"k":)" + nested(40) + "}}", false},
             // Brackets inside a string are text.
             {R"({"op":"call","name":"deep","args":[")" + nested(100) + R"("]})", true}}) {
        a.sendText(c.text);
        // A call of its own after each case shows what got through before it.
        a.send({{"op", "call"}, {"name", "mark"}});
        Reply first = b.read();
        EXPECT_EQ(first.msg["name"], c.relayed ? "deep" : "mark") << c.text.substr(0, 60);
        if (c.relayed) {
            EXPECT_EQ(b.read().msg["name"], "mark");
        }
        Reply mine;
        do {
            mine = a.read();
        } while (!mine.closed && mine.msg["op"] != "error" && mine.msg["name"] != "mark");
        EXPECT_EQ(mine.msg["op"] == "error", !c.relayed);
        if (!c.relayed) {
            EXPECT_EQ(mine.msg["name"], "tooDeep");
            a.expect("call");
        }
    }
}

TEST(Roomd, OutOfDescriptorsTheAcceptorPausesInsteadOfSpinning) {
    TestServer server;
    auto openFiles = [] {
        return static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                 std::filesystem::directory_iterator()));
    };
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    {
        // Clients and server share this process: room for 30 client sockets
        // and 10 accepted ones, so 20 wait in the queue with no descriptor.
        rlimit tight = saved;
        tight.rlim_cur = openFiles() + 40;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        asio::io_context io;
        std::vector<asio::ip::tcp::socket> clients;
        for (int i = 0; i < 30; ++i) {
            clients.emplace_back(io).open(asio::ip::tcp::v4());
        }
        for (auto& client : clients) {
            client.connect({asio::ip::make_address("127.0.0.1"), server.port()});
        }
        for (int i = 0; i < 3000 && server.acceptStats().failures == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(server.acceptStats().failures, 0u);
        // A spinning acceptor fails thousands of times a second; a pausing one
        // about ten times.
        auto before = server.acceptStats();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto after = server.acceptStats();
        EXPECT_LT(after.failures - before.failures, 20u);
        // Every failure is followed by a pause. The server thread counts the
        // pause a moment after the failure, so a reading can fall between
        // the two: read again until it does not.
        for (int i = 0; i < 300 && after.failures != after.pauses; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            after = server.acceptStats();
        }
        EXPECT_EQ(after.failures, after.pauses);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    // With descriptors back, new players are served again.
    Raw fresh(server.port());
    fresh.hello();
}

// ---- Several nodes over Redis ----

namespace {

#define SKIP_WITHOUT_REDIS()                                                                      \
    if (!TestRedis::installed()) {                                                                \
        GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";              \
    }

std::string addressOf(const TestServer& node) {
    return "ws://127.0.0.1:" + std::to_string(node.port());
}

// Follows a redirect as the room client does: to the named node, with the ticket.
Reply follow(const Reply& redirect, const std::string& lobby = "lobby") {
    std::string address = redirect.msg.value("address", "");
    auto port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    static std::vector<std::unique_ptr<Raw>> kept; // the moved players stay connected
    kept.push_back(std::make_unique<Raw>(port));
    Raw& there = *kept.back();
    there.hello();
    there.lobby(lobby);
    there.send({{"op", "join"}, {"name", redirect.msg["room"]}, {"ticket", redirect.msg["ticket"]}});
    return there.read();
}

// Counts the keys of listed rooms in Redis.
long long listedRooms(std::uint16_t redisPort) {
    redisContext* c = redisConnect("127.0.0.1", redisPort);
    if (c == nullptr || c->err) {
        return -1;
    }
    auto* r = static_cast<redisReply*>(redisCommand(c, "KEYS roomd:room:*"));
    long long n = r != nullptr && r->type == REDIS_REPLY_ARRAY ? static_cast<long long>(r->elements)
                                                               : -1;
    if (r != nullptr) {
        freeReplyObject(r);
    }
    redisFree(c);
    return n;
}

// Asks to join the room by name every 100 ms until the player is sent to
// its node (the cluster whole again), for at most 5 s.
bool sentThereWithin5s(Raw& player, const std::string& room) {
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        player.send({{"op", "join"}, {"name", room}});
        if (player.read().msg["op"] == "redirect") {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(Cluster, PlayersOnTwoNodesMeetByRandomJoinAndByName) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw a(one.port()), b(two.port()), c(two.port());
    for (Raw* r : {&a, &b, &c}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(a.create("r").msg["op"], "joined");
    // A random join on the other node is sent to the room's node, with a kept place.
    b.send({{"op", "joinRandom"}});
    Reply sent = b.expect("redirect");
    EXPECT_EQ(sent.msg["address"], addressOf(one));
    EXPECT_EQ(sent.msg["room"], "r");
    EXPECT_EQ(sent.msg["for"], "joinRandom");
    EXPECT_FALSE(sent.msg.value("ticket", "").empty());
    Reply arrived = follow(sent);
    EXPECT_EQ(arrived.msg["op"], "joined");
    EXPECT_EQ(arrived.msg["created"], false);
    a.expect("memberEntered");
    // Room names are the cluster's: taken on one node, taken on all.
    EXPECT_EQ(c.create("r").msg["name"], "nameTaken");
    // By name, a hidden room included.
    Raw hider(one.port());
    hider.hello();
    hider.lobby();
    hider.send({{"op", "create"}, {"name", "hidden"}, {"maxMembers", 3}, {"visible", false}});
    hider.expect("joined");
    c.send({{"op", "join"}, {"name", "hidden"}});
    Reply byName = c.expect("redirect");
    EXPECT_EQ(follow(byName).msg["room"]["name"], "hidden");
    c.send({{"op", "join"}, {"name", "nowhere"}});
    EXPECT_EQ(c.expect("error").msg["name"], "roomNotFound");
    // joinOrCreate across nodes: the second player is sent to the first's room.
    Raw x(one.port()), y(two.port());
    for (Raw* r : {&x, &y}) {
        r->hello();
        r->lobby("duel");
    }
    x.send({{"op", "joinOrCreate"}, {"name", "room"}, {"maxMembers", 2}});
    EXPECT_EQ(x.expect("joined").msg["created"], true);
    y.send({{"op", "joinOrCreate"}, {"name", "room"}, {"maxMembers", 2}});
    Reply toX = y.expect("redirect");
    EXPECT_EQ(follow(toX, "duel").msg["op"], "joined");
    x.expect("memberEntered");
}

// A place kept for a redirected player is taken only with its ticket, exactly:
// a made-up ticket, the real one with one character changed, its public id
// alone, or a ticket given for another room is a plain join, which finds the
// room full (the kept place counts); the rightful player then gets in.
TEST(Cluster, AWrongTicketIsAPlainJoinAndTheKeptPlaceStaysForItsPlayer) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw owner(one.port()), other(one.port()), far(two.port()), elsewhere(two.port());
    for (Raw* r : {&owner, &other, &far, &elsewhere}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(owner.create("kept", 2).msg["op"], "joined");
    ASSERT_EQ(other.create("roomy", 8).msg["op"], "joined");
    far.send({{"op", "join"}, {"name", "kept"}});
    Reply sent = far.expect("redirect");
    const std::string ticket = sent.msg.value("ticket", "");
    EXPECT_GE(ticket.size(), 64u) << "unguessable: 32 random bytes at least";
    elsewhere.send({{"op", "join"}, {"name", "roomy"}});
    const std::string otherRoomsTicket = elsewhere.expect("redirect").msg.value("ticket", "");
    std::string oneOff = ticket;
    oneOff.back() = oneOff.back() == '0' ? '1' : '0';
    std::string firstOff = ticket;
    firstOff[ticket.find('.') + 1] = firstOff[ticket.find('.') + 1] == '0' ? '1' : '0';
    const std::vector<std::string> wrong = {"forged-ticket", oneOff, firstOff, ticket.substr(0, ticket.find('.')),
                                            ticket + "0", otherRoomsTicket};
    for (const std::string& forged : wrong) {
        Raw thief(one.port());
        thief.hello();
        thief.lobby();
        thief.send({{"op", "join"}, {"name", "kept"}, {"ticket", forged}});
        Reply r = thief.read();
        EXPECT_EQ(r.msg["op"], "error") << forged << ": " << r.msg.dump();
        EXPECT_EQ(r.msg["name"], "roomFull") << forged;
    }
    Reply arrived = follow(sent);
    EXPECT_EQ(arrived.msg["op"], "joined") << arrived.msg.dump();
    owner.expect("memberEntered");
    // A ticket is spent once: the same one again is a plain join.
    Raw again(one.port());
    again.hello();
    again.lobby();
    again.send({{"op", "join"}, {"name", "kept"}, {"ticket", ticket}});
    EXPECT_EQ(again.read().msg["name"], "roomFull");
}

TEST(Cluster, TheLastPlaceGoesToOneOfTwoRacingPlayers) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string name = "last" + std::to_string(attempt);
        Raw owner(one.port()), near(one.port()), far(two.port());
        for (Raw* r : {&owner, &near, &far}) {
            r->hello();
            r->lobby();
        }
        ASSERT_EQ(owner.create(name, 2).msg["op"], "joined");
        near.send({{"op", "join"}, {"name", name}});
        far.send({{"op", "join"}, {"name", name}});
        Reply n = near.read(), f = far.read();
        bool nearIn = n.msg["op"] == "joined";
        bool farIn = f.msg["op"] == "redirect";
        EXPECT_NE(nearIn, farIn) << n.msg.dump() << " / " << f.msg.dump();
        EXPECT_EQ((nearIn ? f : n).msg["name"], "roomFull");
        if (farIn) {
            EXPECT_EQ(follow(f).msg["op"], "joined");
        }
    }
}

TEST(Cluster, AKilledNodesRoomsLeaveTheRegistry) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    // The doomed node is a process of its own, so it can be killed outright.
    auto keyFile = std::filesystem::temp_directory_path() /
                   ("cluster-key-" + std::to_string(::getpid()));
    { std::ofstream(keyFile) << kTestAppKey << "\n"; }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string redisAt = "127.0.0.1:" + std::to_string(redis.port());
    pid_t doomed = fork();
    if (doomed == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(TAVRIN_ROOMD, TAVRIN_ROOMD, "--port", "0", "--app-key-file", keyFile.c_str(),
              "--redis", redisAt.c_str(), "--node-id", "doomed", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string banner;
    char ch = 0;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') {
        banner += ch;
    }
    close(out[0]);
    ASSERT_NE(banner.rfind(':'), std::string::npos) << banner;
    auto port = static_cast<std::uint16_t>(std::stoi(banner.substr(banner.rfind(':') + 1)));
    {
        Raw owner(port);
        owner.hello();
        owner.lobby();
        ASSERT_EQ(owner.create("doomedRoom", 16).msg["op"], "joined");
        EXPECT_EQ(listedRooms(redis.port()), 1);
        kill(doomed, SIGKILL);
        waitpid(doomed, nullptr, 0);
    }
    std::filesystem::remove(keyFile);
    // Gone within a few seconds (the heartbeat lasts 3 s).
    long long listed = 1;
    for (int i = 0; i < 80 && listed != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        listed = listedRooms(redis.port());
    }
    EXPECT_EQ(listed, 0);
    // Players elsewhere are no longer sent there.
    Raw late(one.port());
    late.hello();
    late.lobby();
    late.send({{"op", "joinRandom"}});
    EXPECT_EQ(late.read().msg["op"], "joinRandomFailed");
    late.send({{"op", "join"}, {"name", "doomedRoom"}});
    EXPECT_EQ(late.read().msg["name"], "roomNotFound");
}

TEST(Cluster, RedisStoppedAndRestarted) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw a(one.port());
    a.hello();
    a.lobby();
    ASSERT_EQ(a.create("kept", 3).msg["op"], "joined");
    redis.stop();
    // The node's own players go on meeting, in rooms made meanwhile: the
    // listed room may hold places kept for players of other nodes.
    Raw local(one.port()), second(one.port());
    for (Raw* r : {&local, &second}) {
        r->hello();
        r->lobby();
    }
    local.send({{"op", "joinOrCreate"}, {"name", "meanwhile"}, {"maxMembers", 2}});
    EXPECT_EQ(local.read().msg["room"]["name"], "meanwhile");
    second.send({{"op", "joinRandom"}});
    EXPECT_EQ(second.read().msg["room"]["name"], "meanwhile");
    local.expect("memberEntered");
    // A join that needs another node is refused with a clear error.
    Raw far(two.port());
    far.hello();
    far.lobby();
    far.send({{"op", "join"}, {"name", "kept"}});
    EXPECT_EQ(far.read().msg["name"], "clusterUnavailable");
    // Back (and empty): the node lists its rooms again and players find them.
    redis.start();
    EXPECT_TRUE(sentThereWithin5s(far, "kept"));
}

// Over two Redis processes the lobbies spread out, each lobby whole on one of
// them (its rooms, claims and tickets); with one of them stopped, only its
// lobbies are out of reach, and once it is back they are found again.
TEST(Cluster, LobbiesSpreadOverSeveralRedisAndADownOneTakesOnlyItsOwn) {
    SKIP_WITHOUT_REDIS();
    TestRedis first, second;
    auto node = [&](const std::string& id) {
        auto o = TestServer::node(first.port(), id);
        o.moreRedis = {{"127.0.0.1", second.port()}};
        return o;
    };
    TestServer one(node("one")), two(node("two"));
    auto roomsOf = [](std::uint16_t redisPort, const std::string& lobby) {
        redisContext* c = redisConnect("127.0.0.1", redisPort);
        auto* r = static_cast<redisReply*>(
            redisCommand(c, "KEYS roomd:room:*%sroom", lobby.c_str()));
        long long n = r != nullptr && r->type == REDIS_REPLY_ARRAY
                          ? static_cast<long long>(r->elements)
                          : -1;
        freeReplyObject(r);
        redisFree(c);
        return n;
    };
    // A room of two of each lobby on node one; a player on node two is sent
    // to it, and gets in only with the ticket its lobby's Redis gave.
    std::vector<std::unique_ptr<Raw>> hosts;
    std::vector<std::string> onFirst, onSecond;
    for (int i = 0; i < 8; ++i) {
        std::string lobby = "spread" + std::to_string(i);
        hosts.push_back(std::make_unique<Raw>(one.port()));
        hosts.back()->hello();
        hosts.back()->lobby(lobby);
        ASSERT_EQ(hosts.back()->create(lobby + "room", 2).msg["op"], "joined");
        Raw guest(two.port());
        guest.hello();
        guest.lobby(lobby);
        guest.send({{"op", "joinRandom"}});
        EXPECT_EQ(follow(guest.expect("redirect"), lobby).msg["op"], "joined") << lobby;
        long long a = roomsOf(first.port(), lobby), b = roomsOf(second.port(), lobby);
        EXPECT_EQ(a + b, 1) << lobby << " is listed on exactly one Redis";
        (a == 1 ? onFirst : onSecond).push_back(lobby);
    }
    ASSERT_FALSE(onFirst.empty());
    ASSERT_FALSE(onSecond.empty());

    second.stop();
    auto farJoin = [&](const std::string& lobby) {
        Raw far(two.port());
        far.hello();
        far.lobby(lobby);
        far.send({{"op", "join"}, {"name", lobby + "room"}});
        Reply r = far.read();
        return r.msg["op"] == "redirect" ? std::string("redirect") : r.msg.value("name", "");
    };
    for (const auto& lobby : onFirst) {
        EXPECT_EQ(farJoin(lobby), "roomFull") << lobby; // Redis was asked
    }
    for (const auto& lobby : onSecond) {
        EXPECT_EQ(farJoin(lobby), "clusterUnavailable") << lobby;
    }
    // Back (and empty): the nodes list their rooms on it again.
    second.start();
    bool listedAgain = false;
    for (int i = 0; i < 50 && !listedAgain; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        listedAgain = farJoin(onSecond.front()) == "roomFull";
    }
    EXPECT_TRUE(listedAgain);
}

// While the cluster decides a join, what the player sends next waits for it:
// properties and calls sent straight after the join land in the room, in order.
TEST(Cluster, MessagesSentDuringAJoinFollowItInOrder) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    Raw a(one.port()), b(one.port());
    for (Raw* r : {&a, &b}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(a.create("r", 3).msg["op"], "joined");
    b.send({{"op", "join"}, {"name", "r"}});
    b.send({{"op", "setProps"}, {"props", {{"ready", true}}}});
    b.send({{"op", "call"}, {"name", "hi"}, {"args", {1}}});
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        Reply r = b.read();
        seen.push_back(r.msg.value("op", "?") + (r.msg.contains("name") && r.msg["name"].is_string()
                                                     ? ":" + r.msg["name"].get<std::string>()
                                                     : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"joined", "memberProps", "call:hi"}));
    EXPECT_EQ(a.read().msg["op"], "memberEntered");
    EXPECT_EQ(a.read().msg["op"], "memberProps");
}

// A player who goes while the cluster is still deciding their join takes no
// place with them: the room's last place is still there for the next player.
TEST(Cluster, APlayerGoneBeforeTheirJoinIsDecidedKeepsNoPlace) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string name = "pair" + std::to_string(attempt);
        Raw owner(one.port());
        owner.hello();
        owner.lobby();
        ASSERT_EQ(owner.create(name, 2).msg["op"], "joined");
        {
            Raw quitter(one.port());
            quitter.hello();
            quitter.lobby();
            quitter.send({{"op", "join"}, {"name", name}});
        } // the socket closes without waiting for the answer
        Raw next(two.port());
        next.hello();
        next.lobby();
        // The node that held the quitter puts the count right as soon as it
        // hears of the close; the other node may ask a moment before that.
        bool placed = false;
        for (int i = 0; i < 40 && !placed; ++i) {
            next.send({{"op", "join"}, {"name", name}});
            Reply r = next.read();
            placed = r.msg["op"] == "redirect";
            if (!placed) {
                ASSERT_EQ(r.msg["name"], "roomFull") << r.msg.dump();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        EXPECT_TRUE(placed);
    }
}

// A Redis that stops answering (frozen, or the way to it gone) is given up
// on within a second: players waiting on it are answered, the node's own
// rooms meet, and once it answers again the cluster is whole again.
TEST(Cluster, AFrozenRedisIsGivenUpOnAndTheClusterComesBackAfter) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw a(one.port());
    a.hello();
    a.lobby();
    // Three places: the two claims still out when Redis froze must not keep
    // theirs once it wakes, or the room would look full.
    ASSERT_EQ(a.create("kept", 3).msg["op"], "joined");
    Raw local(one.port()), far(two.port()), flood(two.port());
    for (Raw* r : {&local, &far, &flood}) {
        r->hello();
        r->lobby();
    }
    redis.pause();
    far.send({{"op", "join"}, {"name", "kept"}});
    // What a player sends while its join waits on the frozen store is bounded.
    flood.send({{"op", "join"}, {"name", "kept"}});
    std::string big(15 * 1024, 'x');
    for (int i = 0; i < 6; ++i) {
        flood.send({{"op", "setProps"}, {"props", {{"pad", big}}}});
    }
    EXPECT_EQ(flood.expectClose(), "kicked:rateLimit");
    EXPECT_EQ(far.read().msg["name"], "clusterUnavailable");
    // The listed room is not the node's to fill on its own now.
    local.send({{"op", "joinRandom"}});
    EXPECT_EQ(local.read().msg["op"], "joinRandomFailed");
    redis.resume();
    EXPECT_TRUE(sentThereWithin5s(far, "kept"));
}

// A random join takes a room of the player's own node when there is one,
// though an older one waits elsewhere: no move, and that node's players pair
// among themselves while the other's wait for theirs.
TEST(Cluster, ARandomJoinPrefersARoomOfThePlayersOwnNode) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw older(one.port()), newer(two.port()), joiner(two.port()), late(two.port());
    for (Raw* r : {&older, &newer, &joiner, &late}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(older.create("first", 2).msg["op"], "joined");
    ASSERT_EQ(newer.create("second", 2).msg["op"], "joined");
    joiner.send({{"op", "joinRandom"}});
    Reply here = joiner.read();
    EXPECT_EQ(here.msg["op"], "joined") << here.msg.dump();
    EXPECT_EQ(here.msg["room"]["name"], "second");
    // Its own node's room full, the next player is sent to the older room.
    late.send({{"op", "joinOrCreate"}, {"name", "third"}, {"maxMembers", 2}});
    Reply sent = late.expect("redirect");
    EXPECT_EQ(sent.msg["room"], "first");
}

// A node's listing of its room, sent while a claim of its own for that room
// is still out, leaves the claimed place counted: here an arrival with its
// ticket and a plain join on the room's node are decided together, and the
// room of three is full after them, so a fourth player is refused rather
// than sent to a room with no place for them.
TEST(Cluster, AListingSentWhileTheNodesOwnClaimIsOutStillCountsItsPlace) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw owner(one.port()), near(one.port()), moved(one.port()), far(two.port()), late(two.port());
    for (Raw* r : {&owner, &near, &moved, &far, &late}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(owner.create("three", 3).msg["op"], "joined");
    far.send({{"op", "join"}, {"name", "three"}});
    Reply sent = far.expect("redirect");
    // Held for a moment (well under the half second that gives Redis up),
    // so both requests reach it before either is answered.
    redis.pause();
    moved.send({{"op", "join"}, {"name", "three"}, {"ticket", sent.msg["ticket"]}});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    near.send({{"op", "join"}, {"name", "three"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    redis.resume();
    EXPECT_EQ(moved.read().msg["op"], "joined");
    EXPECT_EQ(near.read().msg["op"], "joined");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    late.send({{"op", "join"}, {"name", "three"}});
    Reply r = late.read();
    EXPECT_EQ(r.msg.value("name", r.msg.value("op", "")), "roomFull") << r.msg.dump();
}

// While the node cannot get an answer from Redis, a place kept in its room
// for a player sent from another node stays that player's: the node's own
// players meet in a room made meanwhile, a plain join of the room waits for
// Redis (and then finds it full), and the player with the ticket, arriving
// in the middle of it, gets in once Redis answers.
TEST(Cluster, WhileRedisIsFrozenAPlaceKeptForAMovedPlayerStaysTheirs) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    Raw owner(one.port()), moved(one.port()), grabber(one.port()), local(one.port()),
        sneaker(one.port()), far(two.port());
    for (Raw* r : {&owner, &moved, &grabber, &local, &sneaker, &far}) {
        r->hello();
        r->lobby();
    }
    ASSERT_EQ(owner.create("kept", 2).msg["op"], "joined");
    far.send({{"op", "joinRandom"}});
    Reply sent = far.expect("redirect");
    redis.pause();
    // Answered once the node gives Redis up, half a second on.
    grabber.send({{"op", "joinOrCreate"}, {"name", "own"}, {"maxMembers", 2}});
    Reply grabbed = grabber.read();
    EXPECT_EQ(grabbed.msg["room"]["name"], "own") << grabbed.msg.dump();
    local.send({{"op", "joinRandom"}});
    Reply met = local.read();
    EXPECT_EQ(met.msg["room"]["name"], "own") << met.msg.dump();
    sneaker.send({{"op", "join"}, {"name", "kept"}});
    moved.send({{"op", "join"}, {"name", "kept"}, {"ticket", sent.msg["ticket"]}});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    redis.resume();
    Reply arrived = moved.read();
    EXPECT_EQ(arrived.msg["op"], "joined") << arrived.msg.dump();
    Reply refused = sneaker.read();
    EXPECT_EQ(refused.msg.value("name", ""), "roomFull") << refused.msg.dump();
    owner.expect("memberEntered");
}

// A player sent to the room's node may say hello, enter the lobby and join
// with its ticket in one message; each part is answered in that order, as if
// sent alone (so a wrong ticket or a bad lobby is refused the same way).
TEST(Cluster, AMovedPlayerArrivesInOneMessage) {
    SKIP_WITHOUT_REDIS();
    TestRedis redis;
    TestServer one(TestServer::node(redis.port(), "one"));
    TestServer two(TestServer::node(redis.port(), "two"));
    struct Case {
        const char* what;
        std::function<json(const json& redirect)> join; // the hello's extra fields
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases{
        {"with its ticket",
         [](const json& r) {
             return json{{"lobby", "lobby"}, {"join", {{"name", r["room"]}, {"ticket", r["ticket"]}}}};
         },
         {"welcome", "lobbyJoined", "joined"}},
        {"with a changed ticket",
         [](const json& r) {
             std::string t = r["ticket"];
             t.back() = t.back() == '0' ? '1' : '0';
             return json{{"lobby", "lobby"}, {"join", {{"name", r["room"]}, {"ticket", t}}}};
         },
         {"welcome", "lobbyJoined", "error:roomFull"}},
        {"into a lobby without a name",
         [](const json& r) {
             return json{{"lobby", ""}, {"join", {{"name", r["room"]}, {"ticket", r["ticket"]}}}};
         },
         {"welcome", "error:invalidName", "error:notInLobby"}},
        {"with a join that is no object",
         [](const json&) { return json{{"lobby", "lobby"}, {"join", "r"}}; },
         {"welcome", "lobbyJoined", "error:invalidName"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string room = "one" + std::to_string(n++);
        Raw owner(one.port()), far(two.port());
        for (Raw* r : {&owner, &far}) {
            r->hello();
            r->lobby();
        }
        ASSERT_EQ(owner.create(room, 2).msg["op"], "joined");
        far.send({{"op", "join"}, {"name", room}});
        Reply sent = far.expect("redirect");
        Raw there(one.port());
        json hello{{"op", "hello"}, {"appKey", kTestAppKey}, {"version", "46"}, {"nickname", "moved"}};
        hello.update(c.join(sent.msg));
        there.send(hello);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            Reply r = there.read();
            got.push_back(r.msg.value("op", "?") +
                          (r.msg["op"] == "error" ? ":" + r.msg.value("name", "") : ""));
        }
        EXPECT_EQ(got, c.answers);
    }
}

// A member that says at hello it keeps its own copy gets no memberProps for
// its own setProps; the others get it, and a member that said nothing still
// gets its own back.
TEST(Roomd, TheOwnPropertiesEchoCanBeDeclinedAtHello) {
    TestServer server;
    Raw keeper(server.port()), plain(server.port());
    keeper.send({{"op", "hello"}, {"appKey", kTestAppKey}, {"version", "46"}, {"ownPropsEcho", false}});
    keeper.expect("welcome");
    plain.hello();
    for (Raw* r : {&keeper, &plain}) {
        r->lobby();
    }
    ASSERT_EQ(keeper.create("echo").msg["op"], "joined");
    plain.send({{"op", "join"}, {"name", "echo"}});
    plain.expect("joined");
    keeper.expect("memberEntered");
    keeper.send({{"op", "setProps"}, {"props", {{"k", 1}}}});
    keeper.send({{"op", "call"}, {"name", "after"}});
    EXPECT_EQ(plain.read().msg["changed"], json({{"k", 1}}));
    EXPECT_EQ(keeper.read().msg["op"], "call") << "no copy of its own setProps came first";
    EXPECT_EQ(plain.read().msg["op"], "call");
    plain.send({{"op", "setProps"}, {"props", {{"p", 2}}}});
    EXPECT_EQ(keeper.read().msg["changed"], json({{"p", 2}}));
    EXPECT_EQ(plain.read().msg["changed"], json({{"p", 2}}));
}
