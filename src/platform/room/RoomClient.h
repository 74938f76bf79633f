// The game's client of the online room service (tools/roomd). Network I/O
// runs on a background thread; everything the server says is queued and
// handed out by poll() on the main thread, which the game calls once a frame
// (tests call it in their own loop). The room state read through this class
// (members, properties, master client) changes only inside poll(), so it
// always agrees with the callbacks delivered so far.
//
// Typical use by a matchmaking screen: connectUsingSettings(), then in
// onConnectedToMaster joinLobby(), in onJoinedLobby joinOrCreateRoom() (one
// step on the server, so two players arriving together meet; createdRoom()
// tells who made the room); remote calls and properties once in a room.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Lifetime.h"

namespace tavrin {
class Settings;
}

namespace tavrin::room {

// A JSON object of custom properties; in a change set a null value removes the key.
using Properties = nlohmann::json;

// Why a connection ended, as told to onDisconnected.
enum class DisconnectCause {
    ClientRequest,  // disconnect() was called
    ServerShutdown, // the server is stopping
    Timeout,        // nothing heard from the server within the timeout
    Kicked,         // the server dropped us for abuse (detail: rateLimit, messageTooBig, ...)
    Rejected,       // the server refused us (detail: appKey, version, tooManyConnections)
    ConnectFailed,  // the server could not be reached or the handshake failed
    ConnectionLost, // the connection broke without a close from either side
};
const char* toString(DisconnectCause cause);

struct Member {
    int actor = 0; // 1, 2, ... in the order members entered the room
    std::string nickname;
    Properties props = Properties::object();
    bool isLocal = false;
};

struct RoomOptions {
    int maxMembers = 0;                      // 0: the server's limit
    std::int64_t emptyTtlMs = 0;             // 0: the room goes as soon as it is empty
    bool visible = true;                     // found by random join
    bool open = true;                        // can be joined at all
    Properties props = Properties::object(); // custom room properties
    // Room property keys every member may write; all others only the master
    // client writes (the server refuses the rest with notMaster).
    std::vector<std::string> writableByAll;
};

// Where and how to connect. fromSettings reads "roomServer" (default
// "ws://127.0.0.1:7350"), "roomAppKey" (no default: the run script writes
// one), "roomTimeoutMs" (default 20000) and "roomCaFile" (extra trusted
// certificates for a wss:// server).
struct ConnectSettings {
    std::string serverUrl = "ws://127.0.0.1:7350";
    std::string appKey;
    std::int64_t timeoutMs = 20000;
    std::string caFile;
    static ConnectSettings fromSettings(const Settings& settings);
};

// Callbacks, all on the main thread inside poll(). Override what you need.
class RoomListener {
public:
    virtual ~RoomListener() = default;
    virtual void onConnectedToMaster() {}
    virtual void onJoinedLobby(const std::string& /*lobby*/) {}
    virtual void onJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    // After the client's own retries with unique names (a taken name) are used up,
    // or for any other refusal; also for a refused joinOrCreateRoom().
    virtual void onCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void onJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void onJoinedRoom() {}
    virtual void onLeftRoom() {}
    virtual void onMemberEntered(const Member& /*member*/) {}
    virtual void onMemberLeft(const Member& /*member*/) {}
    virtual void onMasterClientSwitched(const Member& /*newMaster*/) {}
    // Includes updates of the local member's own properties.
    virtual void onMemberPropertiesUpdated(const Member& /*target*/,
                                           const Properties& /*changed*/) {}
    virtual void onRoomPropertiesUpdated(const Properties& /*changed*/) {}
    virtual void onRemoteCall(const std::string& /*name*/, const nlohmann::json& /*args*/,
                              const Member& /*sender*/) {}
    // The room's referee agreed a trade: `trade` is its id, `offers` the
    // [{actor, offer}] both members confirmed (see docs/room-protocol.md).
    virtual void onTradeCommit(const std::string& /*trade*/, const nlohmann::json& /*offers*/) {}
    // Every trade confirmation of the room was cleared (an offer changed, a
    // cancel, a member left).
    virtual void onTradeReset() {}
    // The answer to askTradeOutcome: `outcome` is "committed" (then `trade`,
    // `offers` as in onTradeCommit and `you`, this side's actor in that
    // room), "none" (no commit was or will be sent for it) or "unknown" (the
    // server never saw the proof since it started, or has forgotten it;
    // `keepMs` then says how long it keeps an outcome, 0 when it did not say).
    virtual void onTradeOutcome(const std::string& /*proof*/, const std::string& /*outcome*/,
                                const std::string& /*trade*/, const nlohmann::json& /*offers*/,
                                int /*you*/, std::int64_t /*keepMs*/) {}
    // Errors of requests that have no callback of their own (setRoom by a
    // member that is not master, properties over the size limit, ...).
    virtual void onError(int /*code*/, const std::string& /*name*/,
                         const std::string& /*message*/) {}
    virtual void onDisconnected(DisconnectCause /*cause*/, const std::string& /*detail*/) {}
};

class RoomLink;

class RoomClient {
public:
    RoomClient();
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Sent in the hello once the socket is up (seen by poll()); so they may be
    // set before connecting or right after the connect call.
    void setNickname(std::string nickname);
    const std::string& nickname() const { return nickname_; }
    void setGameVersion(std::string version);
    const std::string& gameVersion() const { return version_; }

    // Starts connecting; onConnectedToMaster or onDisconnected follows. False
    // (and nothing happens) while a connection is already up or starting.
    bool connect(const ConnectSettings& settings);
    // Settings::global(); false, without trying, when no "roomAppKey" is set.
    bool connectUsingSettings();
    // Closes the connection; onDisconnected(ClientRequest) follows.
    void disconnect();
    bool isConnected() const { return connected_; }

    // Each returns false, doing nothing, when called in the wrong state (not
    // connected, already in a room, ...); the outcome arrives as a callback.
    bool joinLobby(const std::string& lobby);
    const std::string& lobby() const { return lobby_; }
    bool joinRandomRoom();
    bool createRoom(const std::string& name, const RoomOptions& options);
    // Joins the oldest open, visible, not full room of the lobby, or creates
    // one named `name` with these options when there is none, in one request.
    // A taken name is retried as for createRoom. onJoinedRoom follows (or
    // onCreateRoomFailed); the options apply only when the room is created.
    bool joinOrCreateRoom(const std::string& name, const RoomOptions& options);
    bool joinRoom(const std::string& name);
    bool leaveRoom();

    bool inRoom() const { return inRoom_; }
    // True when this client created the room it is in (by createRoom, or by a
    // joinOrCreateRoom that found no room).
    bool createdRoom() const { return inRoom_ && created_; }
    const std::string& roomName() const { return roomName_; }
    int maxMembers() const { return maxMembers_; }
    bool roomVisible() const { return visible_; }
    bool roomOpen() const { return open_; }
    // Only the master client may change these; others get onError(notMaster).
    bool setRoomVisible(bool visible);
    bool setRoomOpen(bool open);

    int memberCount() const { return static_cast<int>(members_.size()); }
    std::vector<Member> members() const; // by actor number
    const Member* member(int actor) const;
    const Member* localMember() const;
    bool isMasterClient() const { return inRoom_ && masterActor_ == localActor_; }
    int masterActor() const { return masterActor_; }

    // A remote call by name to every member, the sender included, delivered
    // to all in the order sent.
    bool call(const std::string& name, const nlohmann::json& args = nlohmann::json::array());

    // A trade confirmation for the room's referee: this side's final offer
    // and the other side's as this side last saw it; tradeCancel withdraws
    // it (and every other confirmation of the room).
    // `proof` (optional): the SHA-256 of a secret this side keeps, as 64
    // lowercase hex digits, so it can ask for the outcome later.
    bool tradeConfirm(const nlohmann::json& mine, const nlohmann::json& theirs,
                      const std::string& proof = {});
    bool tradeCancel();
    // Asks what came of the confirm whose proof `secret` makes; needs only a
    // connection (no lobby or room). onTradeOutcome follows.
    bool askTradeOutcome(const std::string& secret);
    // The address of the server this client is connected to (after a move
    // to another node of a cluster, that node's); empty when not connected.
    const std::string& serverUrl() const { return currentUrl_; }

    // The local member's properties. Outside a room they are kept and sent on
    // entering; inside they go to the server, and the local copy changes when
    // the server's update comes back (onMemberPropertiesUpdated), as for
    // every other member.
    bool setLocalProperties(const Properties& changes);
    void clearLocalProperties();
    const Properties& localProperties() const;

    // The master client writes every key; another member only the keys the
    // room declared writable by all (false, sending nothing, for any other).
    bool setRoomProperties(const Properties& changes);
    const Properties& roomProperties() const { return roomProps_; }
    const std::vector<std::string>& roomWritableByAll() const { return writableByAll_; }

    // A listener is called while its lifetime is alive; removeListener is
    // optional for a listener whose owner ends.
    int addListener(RoomListener* listener, LifetimeRef lifetime);
    void removeListener(int id);

    // Delivers everything that arrived since the last call. Main thread only.
    void poll();

    // The process-wide client the online screens share across scenes.
    static RoomClient& global();
    // Polls the process-wide client if it was ever used; for the frame loop:
    //   engine.addFrameHook([](double) { room::RoomClient::pollGlobal(); });
    static void pollGlobal();
    // True when the process-wide client was used and is connected or
    // connecting (its answers arrive through poll()).
    static bool globalActive();

private:
    struct Entry {
        int id;
        RoomListener* listener;
        LifetimeRef lifetime;
    };
    template <class F> void notify(F&& f);
    void handle(const nlohmann::json& msg);
    void resetRoom();
    bool send(const nlohmann::json& msg);
    void sendCreate();
    bool requestRoom(const char* op, const std::string& name, const RoomOptions& options);

    // A room on another node of a cluster: the server names that node, and
    // the client moves there (hello, lobby, join with the kept place) without
    // the screens seeing anything but the outcome of their request.
    void follow(const nlohmann::json& redirect);

    std::unique_ptr<RoomLink> link_;
    ConnectSettings settings_;
    std::string currentUrl_;
    int linkGeneration_ = 0;
    struct Hop {
        bool active = false;
        std::string forOp; // the request that led here: joinRandom, join or joinOrCreate
        nlohmann::json join;
        int count = 0; // hops for this request, against redirect loops
    } hop_;
    std::vector<Entry> listeners_;
    int nextListenerId_ = 1;

    std::string nickname_ = "guest";
    std::string version_ = "0";
    bool connecting_ = false;
    bool connected_ = false;
    std::string lobby_;
    bool roomRequest_ = false; // a join or create is on its way
    bool inRoom_ = false;
    std::string roomName_;
    int maxMembers_ = 0;
    bool visible_ = false;
    bool open_ = false;
    Properties roomProps_ = Properties::object();
    std::vector<std::string> writableByAll_;
    bool created_ = false;
    std::map<int, Member> members_;
    int localActor_ = 0;
    int masterActor_ = 0;
    Properties localProps_ = Properties::object();
    Properties unsentChanges_ = Properties::object(); // set while a join was on its way
    std::string appKey_;

    // The create (or joinOrCreate) request in flight, kept to retry it under a unique name.
    nlohmann::json pendingCreate_;
    std::string requestedName_;
    int createAttempts_ = 0;
};

} // namespace tavrin::room
