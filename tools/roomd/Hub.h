// The room server's rules, free of any socket: connections say hello with
// the application key and their game version, enter named lobbies, meet in
// rooms by random join or by name, replicate member and room properties and
// pass remote calls to every member in the order they were sent. The
// transport (Server) feeds it text messages and hands it a Peer per
// connection to answer through; tests drive it the same way with fake peers.
// Single-threaded: every call must come from the same thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::roomd {

using Clock = std::chrono::steady_clock;

// Abuse limits and timings. Every one is a server option (see main.cpp).
struct Limits {
    std::size_t maxMessageBytes = 16 * 1024;
    double messagesPerSecond = 50.0;           // sustained rate per connection
    double messageBurst = 100.0;               // bucket size
    std::size_t maxPropertiesBytes = 8 * 1024; // one member's or one room's properties, as JSON
    int maxMembersPerRoom = 16;
    int maxRoomsPerLobby = 50000;
    int maxConnectionsPerAddress = 64;
    std::size_t maxNameBytes = 64; // nickname, lobby, room, call, version and key names
    std::size_t maxWritableKeys = 32; // room property keys a create may open to every member
    std::int64_t helloTimeoutMs = 10000;
    std::int64_t maxEmptyTtlMs = 300000;
    std::size_t maxQueuedBytes = 1024 * 1024; // unsent output before a reader is dropped
};

// One connection as the hub sees it: where to send text and how to end it.
class Peer {
public:
    virtual ~Peer() = default;
    // Queues one text message. Must not call back into the hub.
    virtual void send(const std::shared_ptr<const std::string>& text) = 0;
    // Ends the connection with a close reason ("serverShutdown", "kicked:rateLimit", ...).
    // The hub has already forgotten the connection when this is called, and
    // must not be told about it again.
    virtual void close(const std::string& reason) = 0;
};

struct Room;
struct Lobby;

struct Connection {
    Peer* peer = nullptr;
    std::string address;
    Clock::time_point openedAt;
    bool greeted = false;
    std::string nickname;
    std::string version;
    Lobby* lobby = nullptr;
    Room* room = nullptr;
    int actor = 0;
    nlohmann::json props = nlohmann::json::object();
    double tokens = 0;
    Clock::time_point refilledAt;
};

struct Room {
    std::string name;
    Lobby* lobby = nullptr;
    int maxMembers = 2;
    std::int64_t emptyTtlMs = 0;
    bool visible = true;
    bool open = true;
    nlohmann::json props = nlohmann::json::object();
    // Room property keys every member may write; all others are the master's.
    std::vector<std::string> writableByAll;
    std::vector<Connection*> members; // in joining order, so the front is the oldest
    int nextActor = 1;
    int master = 0;
    Clock::time_point emptySince;
    std::uint64_t seq = 0;
};

struct Lobby {
    std::string name;
    std::string version;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    std::map<std::uint64_t, Room*> joinable; // open, visible, not full; oldest first
    int connections = 0;
};

class Hub {
public:
    explicit Hub(Limits limits, std::string appKey);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // Registers a new connection. Returns nullptr (and closes the peer with
    // "rejected:tooManyConnections") when its address already holds the limit.
    Connection* open(Peer* peer, const std::string& address);

    // One text message from a connection. A message over the size limit, a
    // connection over its rate or one that sent a wrong key is closed here.
    void receive(Connection* conn, std::string_view text);

    // The transport lost the connection (or the client closed it).
    void closed(Connection* conn);

    // Drops connections that never said hello in time and removes empty rooms
    // whose time to live has run out. Called a few times a second.
    void sweep();

    // Closes every connection with "serverShutdown".
    void shutdown();

    // Drops a connection the transport gave up on (a reader too slow to keep
    // up with its output), telling its room as for any leave.
    void expel(Connection* conn, const std::string& reason);

    // Replaces the clock (tests).
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

    const Limits& limits() const { return limits_; }
    std::size_t connectionCount() const { return connections_.size(); }
    std::size_t roomCount() const;

private:
    void handle(Connection* c, const nlohmann::json& msg);
    void hello(Connection* c, const nlohmann::json& msg);
    void joinLobby(Connection* c, const nlohmann::json& msg);
    bool refusedOutsideLobby(Connection* c, const char* op);
    void joinRandom(Connection* c, const nlohmann::json& msg);
    void create(Connection* c, const nlohmann::json& msg);
    void joinOrCreate(Connection* c, const nlohmann::json& msg);
    void joinByName(Connection* c, const nlohmann::json& msg);
    void leave(Connection* c, bool tell);
    void setRoom(Connection* c, const nlohmann::json& msg);
    void setProps(Connection* c, const nlohmann::json& msg);
    void setRoomProps(Connection* c, const nlohmann::json& msg);
    const nlohmann::json* mergeProps(Connection* c, const char* op, const nlohmann::json& msg,
                                     nlohmann::json& props, const char* whose);
    void call(Connection* c, const nlohmann::json& msg);

    struct RoomSpec;
    bool readRoomSpec(Connection* c, const char* op, const nlohmann::json& msg, RoomSpec& spec);
    bool readEntryProps(Connection* c, const char* op, const nlohmann::json& msg,
                        nlohmann::json& props);
    void createRoom(Connection* c, const char* op, RoomSpec&& spec);
    void enter(Connection* c, Room* room, nlohmann::json&& props, bool created);
    void updateJoinable(Room* room);
    void removeRoom(Room* room);
    void leaveLobby(Connection* c);
    void kick(Connection* c, const std::string& reason);
    void forget(Connection* c);

    void sendTo(Connection* c, const nlohmann::json& msg);
    void broadcast(Room* room, const nlohmann::json& msg);
    void error(Connection* c, std::string_view op, int code, std::string_view name,
               std::string_view message);

    bool takeToken(Connection* c);

    Limits limits_;
    std::string appKey_;
    std::function<Clock::time_point()> now_;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, int> perAddress_;
    std::unordered_map<std::string, std::unique_ptr<Lobby>> lobbies_;
    // What sweep() looks at, kept apart so a sweep costs nothing with many players.
    std::unordered_set<Connection*> ungreeted_;
    std::unordered_set<Room*> emptyRooms_;
    std::uint64_t roomSeq_ = 0;
    bool shuttingDown_ = false;
};

// Error codes sent in "error" and "joinRandomFailed" messages.
namespace errors {
inline constexpr int malformed = 1;
inline constexpr int unknownOp = 2;
inline constexpr int notGreeted = 3;
inline constexpr int badState = 4;
inline constexpr int invalidArgument = 5;
inline constexpr int noMatch = 10;
inline constexpr int nameTaken = 11;
inline constexpr int roomNotFound = 12;
inline constexpr int roomFull = 13;
inline constexpr int roomClosed = 14;
inline constexpr int lobbyFull = 15;
inline constexpr int notMaster = 20;
inline constexpr int forbidden = 21;
inline constexpr int propertiesTooLarge = 22;
} // namespace errors

} // namespace tavrin::roomd
