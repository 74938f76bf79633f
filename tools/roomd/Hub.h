// The room server's rules, free of any socket: connections say hello with
// the application key and their game version, enter named lobbies, meet in
// rooms by random join or by name, replicate member and room properties and
// pass remote calls to every member in the order they were sent. The
// transport (Server) feeds it text messages and hands it a Peer per
// connection to answer through; tests drive it the same way with fake peers.
// Single-threaded: every call must come from the same thread.
#pragma once

#include "TradeOutcomes.h"
#include "TradeReferee.h"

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
    int maxRooms = 100000;         // in all lobbies together
    int maxRoomsPerAddress = 128;  // rooms created from one address that still exist
    int maxConnectionsPerAddress = 64; // sockets, counted from accept to close
    // The hub's state and the output waiting in the transport, as estimated
    // by memoryInUse(); past it no room is made and no connection taken.
    std::size_t maxMemoryBytes = std::size_t{1} << 30;
    int maxJsonDepth = 32; // nesting levels of one message, the message object included
    std::size_t maxNameBytes = 64; // nickname, lobby, room, call, version and key names
    std::size_t maxWritableKeys = 32; // room property keys a create may open to every member
    std::int64_t helloTimeoutMs = 10000;
    std::int64_t maxEmptyTtlMs = 300000;
    std::size_t maxQueuedBytes = 1024 * 1024; // unsent output before a reader is dropped
    // After the close frame of a kick or a refusal, the socket is shut at the
    // latest this long after, however the client behaves; meanwhile up to
    // maxDrainBytes of its input are read and dropped, so a client still
    // writing a message gets to read the close and its reason.
    std::int64_t closeGraceMs = 2000;
    std::size_t maxDrainBytes = 4 * 1024 * 1024;
    // Messages a connection may send while its join is being decided by the
    // cluster; more is a flood (kicked:rateLimit).
    std::size_t maxHeldBytes = 64 * 1024;
    // What became of each trade confirm that carried a proof is kept this
    // long (from the confirm, or from its commit) for tradeOutcome, and for
    // at most this many confirms (the oldest are forgotten first).
    std::int64_t tradeOutcomeMs = 15 * 60 * 1000;
    std::size_t maxTradeOutcomes = 100000;
    // A join by name of a listed room of this node, made while the cluster's
    // store cannot be asked, waits this long for it to come back.
    std::int64_t clusterWaitMs = 5000;
};

// What the transport does with a socket just accepted from an address.
enum class Admission {
    Accept, // counted; goes on to the handshake
    Reject, // counted; gets the handshake and then a close with rejectReason()
    Drop,   // not counted; closed at once (an address far over its limit)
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

// A room as the other nodes of a cluster see it.
struct Listing {
    std::string lobbyKey; // the game version and the lobby name
    std::string name;
    bool visible = true;
    bool open = true;
    int members = 0;
    int maxMembers = 0;
};

// The rooms of every node of a cluster, shared through a store all of them
// reach (RedisDirectory). A node without one runs alone. The claims are
// atomic across the cluster: a place in a room is taken by one player only,
// and a room name exists once. Claims answer later, through their callback
// (exactly once, never from within the call); the other calls only send.
class Directory {
public:
    virtual ~Directory() = default;
    struct Claim {
        enum Status { Ok, None, NotFound, Closed, Full, Taken, Registered, Unavailable };
        Status status = Unavailable;
        std::string room;    // the room claimed
        std::string node;    // the node it lives on
        std::string address; // that node's public address, when it is another node
        std::string ticket;  // presented there to take the place kept for the player
    };
    using Answer = std::function<void(const Claim&)>;
    // Whether the store can be asked now (tries again when it is time to).
    virtual bool available() = 0;
    // Whether places in this node's listed rooms of the lobby may be kept
    // in the store for players of other nodes on their way here. Only the
    // store knows them; once it has not answered for longer than a
    // heartbeat's and a ticket's life, none can be left.
    virtual bool mayKeepPlaces(const std::string& lobbyKey) = 0;
    virtual const std::string& nodeId() const = 0;
    // A place in the oldest open, visible, not full room of the lobby.
    virtual void claimRandom(const std::string& lobbyKey, Answer done) = 0;
    virtual void claimByName(const std::string& lobbyKey, const std::string& name,
                             Answer done) = 0;
    // claimRandom, or when there is no room, the new room registered for
    // this node (Registered) unless its name is taken (Taken).
    virtual void joinOrRegister(const Listing& wanted, Answer done) = 0;
    // Registers a new room of this node: Registered or Taken.
    virtual void registerRoom(const Listing& room, Answer done) = 0;
    // The room's state after a change here; a ticket presented on arrival
    // turns its kept place into a member.
    virtual void publish(const Listing& room, const std::string& arrivedTicket = {}) = 0;
    virtual void remove(const std::string& lobbyKey, const std::string& name) = 0;
    // A player arrived at this node with `ticket` for its room `name`: Ok
    // (with the kept place's id in `ticket`, for publish) when it is exactly
    // a ticket given for that room and still alive, and it is then spent on
    // `holder` (the player, named uniquely on this node; the same holder
    // asking again is Ok again); None for any other; Unavailable when the
    // store could not be asked.
    virtual void redeem(const std::string& lobbyKey, const std::string& name, const std::string& ticket,
                        const std::string& holder, Answer done) = 0;
};

struct Connection {
    std::uint64_t id = 0; // never reused, so a late answer cannot reach another player
    Peer* peer = nullptr;
    std::string address;
    std::size_t propsBytes = 2; // props as JSON ("{}")
    Clock::time_point openedAt;
    bool greeted = false;
    // Whether the connection gets its own setProps back as memberProps
    // (said at hello; a client keeping its own copy needs none).
    bool ownPropsEcho = true;
    std::string nickname;
    std::string version;
    Lobby* lobby = nullptr;
    Room* room = nullptr;
    int actor = 0;
    nlohmann::json props = nlohmann::json::object();
    double tokens = 0;
    Clock::time_point refilledAt;
    // While the cluster decides a join, the connection's later messages wait
    // here, so they are handled in the order they were sent.
    bool waiting = false;
    // (A vector read from heldNext: an empty one costs no allocation, and
    // most connections never hold anything.)
    std::vector<std::string> held;
    std::size_t heldNext = 0;
    std::size_t heldBytes = 0;
};

struct Room {
    std::string name;
    Lobby* lobby = nullptr;
    int maxMembers = 2;
    std::int64_t emptyTtlMs = 0;
    bool visible = true;
    bool open = true;
    std::string creatorAddress; // the room counts against its creator's address
    nlohmann::json props = nlohmann::json::object();
    std::size_t propsBytes = 2;
    // Room property keys every member may write; all others are the master's.
    std::vector<std::string> writableByAll;
    std::vector<Connection*> members; // in joining order, so the front is the oldest
    int nextActor = 1;
    int master = 0;
    Clock::time_point emptySince;
    std::uint64_t seq = 0;
    // Listed in the cluster's store once: places in it may since have been
    // kept there for players of other nodes, which this node cannot see.
    bool listed = false;
    TradeReferee trade; // confirmations of a trade between the members
};

struct Lobby {
    std::string name;
    std::string version;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    std::map<std::uint64_t, Room*> joinable; // open, visible, not full; oldest first
    // Those of them never listed in the cluster's store: all that a join
    // may take while the store cannot be asked (see Room::listed).
    std::map<std::uint64_t, Room*> unlistedJoinable;
    int connections = 0;
};

class Hub {
public:
    explicit Hub(Limits limits, std::string appKey);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // The transport asks on every accepted socket, before any handshake;
    // each Accept or Reject must be matched by one release() when the socket
    // is closed. Sockets of an address are counted against its limit from
    // here on, whether or not they ever say anything.
    Admission admit(const std::string& address);
    void release(const std::string& address);
    // Why the last admit() said Reject: "rejected:tooManyConnections" or
    // "rejected:serverFull".
    const std::string& rejectReason() const { return rejectReason_; }

    // Registers a new connection after its handshake (counted by admit()).
    // Returns nullptr (and closes the peer) while shutting down.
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

    // Output queued in the transport and not yet written, for memoryInUse().
    void addTransportBytes(std::ptrdiff_t delta) {
        transportBytes_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(transportBytes_) + delta);
    }
    // An estimate of the memory the server holds for its players: a fixed
    // cost per connection and per room, their properties, and the output
    // waiting to be written.
    std::size_t memoryInUse() const { return stateBytes_ + transportBytes_ + outcomes_.bytes(); }
    static constexpr std::size_t kConnectionCost = 16 * 1024; // socket, buffers, session
    static constexpr std::size_t kRoomCost = 1024;

    // Joins a cluster: rooms are listed in the directory and joins may be
    // sent to other nodes. Null (the default) runs alone.
    void setDirectory(Directory* directory) { directory_ = directory; }
    // Lists every room of this node again (the directory came back, maybe empty).
    void republishAll();

    // Replaces the clock (tests).
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    // Keeps the trade outcomes in this SQLite file too, so they outlive the
    // server (see TradeOutcomes). Throws std::runtime_error when it cannot.
    void keepTradeRecords(const std::string& file) { outcomes_.open(file, now_()); }

    const Limits& limits() const { return limits_; }
    std::size_t connectionCount() const { return connections_.size(); }
    std::size_t roomCount() const;
    std::size_t tradeOutcomeCount() const { return outcomes_.size(); }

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
                                     nlohmann::json& props, std::size_t& propsBytes,
                                     const char* whose);
    void call(Connection* c, const nlohmann::json& msg);

    struct RoomRequest;
    // How a new room stands in the cluster's list.
    enum class Listed { NotAsked, Registered, Unlisted };
    // Parses and handles one message that passed the size and rate checks.
    void process(Connection* c, std::string_view text);
    // The callback of a claim made for c: c's messages wait until it comes;
    // then runs then(c, claim) if c is still there, and the waiting messages.
    // When c has gone, the claim is given back (abandon()).
    Directory::Answer await(Connection* c,
                            std::function<void(Connection*, const Directory::Claim&)> then);
    void abandon(const std::string& lobbyKey, const Directory::Claim& claim);
    void resume(std::uint64_t id);
    void joinLocalRandom(Connection* c, nlohmann::json&& props);
    // The oldest joinable room of c's lobby that a join may take without
    // asking the cluster's store, or null.
    Room* localPick(Connection* c);
    // A join by name of a room of this node: with its ticket redeemed, or
    // its place claimed, in the cluster's store; while the store cannot be
    // asked, at once for a room never listed, else once the store is back.
    void joinOwn(Connection* c, const std::string& name, nlohmann::json&& props,
                 const std::string& ticket, Clock::time_point until);
    void joinOwnUnasked(Connection* c, const std::string& name, nlohmann::json&& props,
                        const std::string& ticket, Clock::time_point until);
    void retryWaitingJoins();
    void arrive(Connection* c, const std::string& name, nlohmann::json&& props,
                const std::string& ticket);
    // Enters the named room of this node unless it is gone, closed or full
    // meanwhile; counted: the directory already counts the new member.
    void joinLocal(Connection* c, const std::string& name, nlohmann::json&& props,
                   const std::string& ticket, bool counted);
    bool roomAllowed(Connection* c, const char* op, const RoomRequest& asked, bool registered);
    void joinOrCreateLocal(Connection* c, RoomRequest&& asked, Listed listed);
    bool readRoomRequest(Connection* c, const char* op, const nlohmann::json& msg, RoomRequest& asked);
    bool readEntryProps(Connection* c, const char* op, const nlohmann::json& msg,
                        nlohmann::json& props);
    void createRoom(Connection* c, const char* op, RoomRequest&& asked,
                    Listed listed = Listed::NotAsked);
    void enterClaimed(Connection* c, const char* op, const Directory::Claim& claim,
                      nlohmann::json&& props);
    // listed: the directory already counts the new member (its claim did).
    void enter(Connection* c, Room* room, nlohmann::json&& props, bool created,
               const std::string& ticket = {}, bool listed = false);
    // Cluster helpers: the room's listing, its publication, and the answer
    // sending a player to the node that holds the claimed room.
    Listing listing(const Room* room) const;
    void publish(Room* room, const std::string& ticket = {});
    bool clustered();
    void redirect(Connection* c, const char* op, const Directory::Claim& claim);
    bool refuseClaim(Connection* c, const char* op, const Directory::Claim& claim);
    void updateJoinable(Room* room);
    void removeRoom(Room* room);
    void leaveLobby(Connection* c);
    void kick(Connection* c, const std::string& reason);
    void forget(Connection* c);

    void tradeConfirm(Connection* c, const nlohmann::json& msg);
    void tradeCancel(Connection* c);
    void tradeOutcome(Connection* c, const nlohmann::json& msg);
    void joinHere(Connection* c, const std::string& name, nlohmann::json&& props,
                  const std::string& ticket = {}, Clock::time_point until = {});
    void tradeReset(Room* room);
    void sendTo(Connection* c, const nlohmann::json& msg);
    void broadcast(Room* room, const nlohmann::json& msg);
    void error(Connection* c, std::string_view op, int code, std::string_view name,
               std::string_view message);

    bool takeToken(Connection* c);

    Limits limits_;
    std::string appKey_;
    std::string tradeIdPrefix_; // random per server start, so trade ids never repeat
    TradeOutcomes outcomes_;
    std::function<Clock::time_point()> now_;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::uint64_t, Connection*> byId_;
    std::uint64_t nextConnectionId_ = 0;
    std::unordered_map<std::string, int> perAddress_;
    std::unordered_map<std::string, int> roomsPerAddress_;
    std::string rejectReason_;
    std::size_t stateBytes_ = 0;
    std::size_t transportBytes_ = 0;
    std::size_t rooms_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Lobby>> lobbies_;
    // What sweep() looks at, kept apart so a sweep costs nothing with many players.
    std::unordered_set<Connection*> ungreeted_;
    std::unordered_set<Room*> emptyRooms_;
    std::uint64_t roomSeq_ = 0;
    Directory* directory_ = nullptr;
    // Joins by name waiting for the cluster's store (joinOwnUnasked).
    struct WaitingJoin {
        std::uint64_t id;
        std::string name;
        nlohmann::json props;
        std::string ticket;
        Clock::time_point until;
    };
    std::vector<WaitingJoin> waitingJoins_;
    bool shuttingDown_ = false;
};

// Error codes sent in "error" and "joinRandomFailed" messages.
namespace errors {
inline constexpr int malformed = 1;
inline constexpr int unknownOp = 2;
inline constexpr int notGreeted = 3;
inline constexpr int badState = 4;
inline constexpr int invalidArgument = 5;
inline constexpr int tooDeep = 6;
inline constexpr int noMatch = 10;
inline constexpr int nameTaken = 11;
inline constexpr int roomNotFound = 12;
inline constexpr int roomFull = 13;
inline constexpr int roomClosed = 14;
inline constexpr int lobbyFull = 15;
inline constexpr int serverFull = 16;
inline constexpr int tooManyRooms = 17;
inline constexpr int clusterUnavailable = 18;
inline constexpr int notMaster = 20;
inline constexpr int forbidden = 21;
inline constexpr int propertiesTooLarge = 22;
} // namespace errors

} // namespace tavrin::roomd
