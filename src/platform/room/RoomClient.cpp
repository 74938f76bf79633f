// Main-thread half of the room client: requests become protocol messages
// (docs/room-protocol.md), and the server's messages update the room state
// and become callbacks, in the order they arrived.
#include "platform/room/RoomClient.h"

#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/room/JsonDepth.h"
#include "platform/room/RoomLink.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace tavrin::room {

using nlohmann::json;

namespace {

// The error code that makes handle() ask again under another name instead of failing the create.
constexpr int kNameTaken = 11;
// The first request counts as one, so a taken name leads to at most four renamed retries.
constexpr int kCreateAttempts = 5;

// Merges one level deep: null removes a key, any other value replaces the old one whole, nested
// objects included. {"a":1,"b":2} with the changes {"b":null,"c":3} becomes {"a":1,"c":3}.
void applyChanges(Properties& props, const Properties& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().is_null()) {
            props.erase(it.key());
        } else {
            props[it.key()] = it.value();
        }
    }
}

// Writes the low 32 bits of one random number as eight hex digits, lowest digit first: bits ending
// in 0x1234abcd give "-dcba4321". The engine is seeded once per thread.
std::string uniqueSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string s = "-";
    auto bits = engine();
    for (int i = 0; i < 8; ++i) {
        s += digits[(bits >> (4 * i)) & 0xF];
    }
    return s;
}

// A missing field and one of another type both give the fallback; 3.0 is a float in JSON terms, so
// it does too.
int intField(const json& msg, const char* key, int fallback = 0) {
    auto it = msg.find(key);
    return it != msg.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// A missing field, one that is not a string and an empty string all read as "", so callers can
// treat empty as absent, as follow() does with the address.
std::string textField(const json& msg, const char* key) {
    auto it = msg.find(key);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point at a cause added
// without a name here. The return after it covers values outside the enum.
const char* toString(DisconnectCause cause) {
    switch (cause) {
    case DisconnectCause::ClientRequest:
        return "clientRequest";
    case DisconnectCause::ServerShutdown:
        return "serverShutdown";
    case DisconnectCause::Timeout:
        return "timeout";
    case DisconnectCause::Kicked:
        return "kicked";
    case DisconnectCause::Rejected:
        return "rejected";
    case DisconnectCause::ConnectFailed:
        return "connectFailed";
    case DisconnectCause::ConnectionLost:
        return "connectionLost";
    }
    return "unknown";
}

// The URL and the timeout fall back to the struct's own initial values. The app key falls back to
// "", which connectUsingSettings() takes as "no server set".
ConnectSettings ConnectSettings::fromSettings(const Settings& settings) {
    ConnectSettings s;
    s.serverUrl = settings.getString("roomServer", s.serverUrl);
    s.appKey = settings.getString("roomAppKey", "");
    s.timeoutMs = settings.getInt("roomTimeoutMs", s.timeoutMs);
    s.caFile = settings.getString("roomCaFile", "");
    return s;
}

RoomClient::RoomClient() : link_(std::make_unique<RoomLink>()) {}

namespace {
// Null until the first call of global(), so pollGlobal() and globalActive() can look for the
// client without creating it.
std::atomic<RoomClient*> globalClient{nullptr};
}

RoomClient& RoomClient::global() {
    static RoomClient client;
    globalClient.store(&client);
    return client;
}

void RoomClient::pollGlobal() {
    if (RoomClient* c = globalClient.load()) {
        c->poll();
    }
}

// True from connect() until poll() handles the close, so it covers the time before the welcome. It
// stays true during a move to another node, because follow() leaves connected_ set.
bool RoomClient::globalActive() {
    RoomClient* c = globalClient.load();
    return c && (c->connecting_ || c->connected_);
}

// Defined here because deleting the unique_ptr's RoomLink needs the complete type, which
// RoomLink.h provides.
RoomClient::~RoomClient() = default;

// Moves a waiting room request to the node the server named: the old link is closed and a new one
// opened, and poll() sends the join with its ticket once that is up. connected_, lobby_ and
// roomRequest_ stay as they are, so listeners see one unbroken connection.
void RoomClient::follow(const json& redirect) {
    std::string address = textField(redirect, "address");
    // The count goes up before the comparison, so three redirects in a row are followed and the
    // fourth fails.
    if (address.empty() || ++hop_.count > 3) {
        // A loop or no address: the request fails as a refusal would.
        std::string forOp = textField(redirect, "for");
        hop_ = Hop{};
        // Cleared before the callbacks, so a listener may ask for another room from inside its
        // failure callback.
        roomRequest_ = false;
        pendingCreate_ = json();
        std::string message = "the room's server could not be reached";
        if (forOp == "joinRandom") {
            notify([&](RoomListener& l) { l.onJoinRandomFailed(12, message); });
        } else if (forOp == "join") {
            notify([&](RoomListener& l) { l.onJoinRoomFailed(12, message); });
        } else {
            notify([&](RoomListener& l) { l.onCreateRoomFailed(12, message); });
        }
        return;
    }
    int count = hop_.count;
    hop_.active = true;
    hop_.count = count;
    // Kept from the first redirect only. Later ones answer the "join" that the hop itself sent,
    // while a refusal must reach the callback of the request the game made.
    if (hop_.forOp.empty()) {
        hop_.forOp = textField(redirect, "for");
    }
    // The properties are left out here; poll() adds them when the link opens, so the join carries
    // the set as it is then.
    hop_.join = json{{"op", "join"},
                     {"name", textField(redirect, "room")},
                     {"ticket", textField(redirect, "ticket")}};
    // Only the address differs: key, timeout and CA file carry over, and settings_ itself keeps
    // the server that connect() was given.
    ConnectSettings there = settings_;
    there.serverUrl = address;
    currentUrl_ = address;
    link_->close();
    // The new generation number makes poll() drop whatever the old link still delivers. Without
    // it, the close just above could be taken for a lost connection and reset everything.
    linkGeneration_ = link_->open(there);
}

// The nickname travels only in the hello, so a change made later reaches the server with the next
// hello, after a reconnect or a move to another node.
void RoomClient::setNickname(std::string nickname) {
    nickname_ = std::move(nickname);
}

void RoomClient::setGameVersion(std::string version) {
    if (connected_) {
        log::warning("room: the game version is fixed once connected");
        return;
    }
    // The hello goes out when poll() sees the socket up; until then it can still change.
    version_ = std::move(version);
}

// True means only that the attempt has begun. The result comes through poll(), as
// onConnectedToMaster or onDisconnected.
bool RoomClient::connect(const ConnectSettings& settings) {
    if (connecting_ || connected_) {
        return false;
    }
    connecting_ = true;
    appKey_ = settings.appKey;
    // Kept for follow(), which opens further links with the same settings.
    settings_ = settings;
    hop_ = Hop{};
    currentUrl_ = settings.serverUrl;
    linkGeneration_ = link_->open(settings);
    return true;
}

bool RoomClient::connectUsingSettings() {
    ConnectSettings settings = ConnectSettings::fromSettings(Settings::global());
    // An installed game has no key of its own: until the player names a
    // server and its key there is nothing to connect to.
    if (settings.appKey.empty()) {
        log::line("room: no room server is set (no roomAppKey in the settings)");
        return false;
    }
    return connect(settings);
}

// The flags do not change here but when poll() handles the Closed event, so a connect() called
// straight after this still returns false.
void RoomClient::disconnect() {
    if (connecting_ || connected_) {
        link_->close();
    }
}

// A message the server would refuse as too deep is not sent at all.
static bool tooDeep(const json& msg) {
    // The message object counts as a level: properties 31 levels deep inside it make 32 and pass,
    // 32 levels deep make 33 and are held back.
    if (jsonDepth(msg) <= kMaxJsonDepth) {
        return false;
    }
    log::warning("room: not sent, nested deeper than " + std::to_string(kMaxJsonDepth) +
                 " levels");
    return true;
}

// True means the message was handed to the link, not that the server accepted it; a refusal comes
// back later as an "error" message.
bool RoomClient::send(const json& msg) {
    if (!connected_ || tooDeep(msg)) {
        return false;
    }
    link_->send(msg.dump());
    return true;
}

// lobby_ is filled in only when "lobbyJoined" arrives, and the room requests return false until
// then.
bool RoomClient::joinLobby(const std::string& lobby) {
    if (!connected_ || inRoom_ || roomRequest_) {
        return false;
    }
    return send(json{{"op", "joinLobby"}, {"lobby", lobby}});
}

bool RoomClient::joinRandomRoom() {
    if (!connected_ || lobby_.empty() || inRoom_ || roomRequest_) {
        return false;
    }
    // Allows one room request at a time: it stays set until the server's answer, or a close,
    // clears it.
    roomRequest_ = true;
    // The message carries all of localProps_, so nothing is left over yet. Changes made while the
    // answer is awaited collect here and are sent after the join.
    unsentChanges_ = Properties::object();
    return send(json{{"op", "joinRandom"}, {"props", localProps_}});
}

bool RoomClient::joinRoom(const std::string& name) {
    if (!connected_ || lobby_.empty() || inRoom_ || roomRequest_) {
        return false;
    }
    roomRequest_ = true;
    unsentChanges_ = Properties::object();
    return send(json{{"op", "join"}, {"name", name}, {"props", localProps_}});
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
    return requestRoom("create", name, options);
}

bool RoomClient::joinOrCreateRoom(const std::string& name, const RoomOptions& options) {
    return requestRoom("joinOrCreate", name, options);
}

// Shared by create and joinOrCreate. The whole message is kept in pendingCreate_, so handle() can
// send it again under another name when the first one is taken.
bool RoomClient::requestRoom(const char* op, const std::string& name, const RoomOptions& options) {
    if (!connected_ || lobby_.empty() || inRoom_ || roomRequest_) {
        return false;
    }
    roomRequest_ = true;
    unsentChanges_ = Properties::object();
    // Retries add their suffix to this name, not to the last one tried, so suffixes do not pile
    // up.
    requestedName_ = name;
    createAttempts_ = 1;
    pendingCreate_ =
        json{{"op", op},
             {"name", name},
             {"maxMembers", options.maxMembers},
             {"emptyTtlMs", options.emptyTtlMs},
             {"visible", options.visible},
             {"open", options.open},
             {"roomProps", options.props.is_object() ? options.props : Properties::object()},
             {"writableByAll", options.writableByAll}};
    // sendCreate() does not report a message that was held back, so the depth is checked here. The
    // request is undone as well, or roomRequest_ would block every later one.
    if (tooDeep(pendingCreate_)) {
        roomRequest_ = false;
        pendingCreate_ = json();
        return false;
    }
    sendCreate();
    return true;
}

void RoomClient::sendCreate() {
    // Filled in at each send, so a retry carries properties changed since the first attempt.
    pendingCreate_["props"] = localProps_;
    send(pendingCreate_);
}

// The client counts as in the room until the server's "left" arrives; only then is the room state
// cleared.
bool RoomClient::leaveRoom() {
    if (!inRoom_) {
        return false;
    }
    return send(json{{"op", "leave"}});
}

// visible_ is not touched here; it follows the server's "roomState" message. setRoomOpen() works
// the same way with open_.
bool RoomClient::setRoomVisible(bool visible) {
    if (!inRoom_) {
        return false;
    }
    return send(json{{"op", "setRoom"}, {"visible", visible}});
}

bool RoomClient::setRoomOpen(bool open) {
    if (!inRoom_) {
        return false;
    }
    return send(json{{"op", "setRoom"}, {"open", open}});
}

// Returns copies, so a caller may keep them while poll() goes on changing the room.
std::vector<Member> RoomClient::members() const {
    std::vector<Member> out;
    out.reserve(members_.size());
    for (const auto& [actor, m] : members_) {
        out.push_back(m);
    }
    return out;
}

// The pointer leads into members_ and is good only until that member leaves or the room is reset.
// handle() copies a member before passing it to listeners for this reason.
const Member* RoomClient::member(int actor) const {
    auto it = members_.find(actor);
    return it == members_.end() ? nullptr : &it->second;
}

// Null outside a room, where members_ is empty.
const Member* RoomClient::localMember() const {
    return member(localActor_);
}

bool RoomClient::call(const std::string& name, const json& args) {
    if (!inRoom_) {
        return false;
    }
    // The arguments always travel as an array: a lone 5 goes out as [5], while [1,2] goes as it
    // is.
    return send(json{
        {"op", "call"}, {"name", name}, {"args", args.is_array() ? args : json::array({args})}});
}

bool RoomClient::tradeConfirm(const json& mine, const json& theirs, const std::string& proof) {
    if (!inRoom_) {
        return false;
    }
    json msg{{"op", "tradeConfirm"}, {"mine", mine}, {"theirs", theirs}};
    if (!proof.empty()) {
        msg["proof"] = proof;
    }
    return send(msg);
}

// Unlike the other trade calls this needs only a connection, not a room, so an outcome can still
// be asked for after leaving.
bool RoomClient::askTradeOutcome(const std::string& secret) {
    return send(json{{"op", "tradeOutcome"}, {"secret", secret}});
}

bool RoomClient::tradeCancel() {
    if (!inRoom_) {
        return false;
    }
    return send(json{{"op", "tradeCancel"}});
}

// Inside a room the change goes to the server and to the own member's copy. Outside it changes
// localProps_, which the next join carries. Null values remove keys in both cases.
bool RoomClient::setLocalProperties(const Properties& changes) {
    if (!changes.is_object()) {
        return false;
    }
    if (inRoom_) {
        // Sent first: when the message is held back, the local copy stays as it was and keeps
        // matching what the server was told.
        if (!send(json{{"op", "setProps"}, {"props", changes}})) {
            return false;
        }
        // No copy comes back (ownPropsEcho): the own member is kept here.
        auto me = members_.find(localActor_);
        if (me != members_.end()) {
            applyChanges(me->second.props, changes);
        }
        return true;
    }
    // Wrapped in an object so that the depth is counted as it will be inside the join message.
    if (tooDeep(json{{"props", changes}})) {
        return false; // the join would carry it
    }
    applyChanges(localProps_, changes);
    if (roomRequest_) {
        // The join already carries the older set: send the rest once inside.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // Stored raw instead of through applyChanges(), which would swallow a null: the
            // removal must still be sent after the join. A later change to the same key replaces
            // the earlier one.
            unsentChanges_[it.key()] = it.value();
        }
    }
    return true;
}

void RoomClient::clearLocalProperties() {
    Properties removal = Properties::object();
    // The keys are gathered first because setLocalProperties() changes the very object that
    // localProperties() refers to.
    for (auto it = localProperties().begin(); it != localProperties().end(); ++it) {
        removal[it.key()] = nullptr;
    }
    if (!removal.empty()) {
        setLocalProperties(removal);
    }
}

// The reference points at the own member's properties inside a room and at localProps_ outside, so
// fetch it again after joining or leaving.
const Properties& RoomClient::localProperties() const {
    const Member* me = localMember();
    return me != nullptr ? me->props : localProps_;
}

bool RoomClient::setRoomProperties(const Properties& changes) {
    if (!inRoom_ || !changes.is_object()) {
        return false;
    }
    if (!isMasterClient()) {
        // One key outside the list refuses the whole set: with only "score" writable by all,
        // {"score":1,"map":2} sends nothing.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (std::find(writableByAll_.begin(), writableByAll_.end(), it.key()) ==
                writableByAll_.end()) {
                log::warning("room: only the master client sets the room property " + it.key());
                return false;
            }
        }
    }
    // roomProps_ is left alone here; it changes when the server's "roomProps" message comes in, as
    // it does for other members' changes.
    return send(json{{"op", "setRoomProps"}, {"props", changes}});
}

// The client does not own the listener. Once its lifetime has ended, notify() skips the entry and
// then removes it, so removeListener() is needed only to stop earlier.
int RoomClient::addListener(RoomListener* listener, LifetimeRef lifetime) {
    int id = nextListenerId_++;
    listeners_.push_back(Entry{id, listener, std::move(lifetime)});
    return id;
}

void RoomClient::removeListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

template <class F> void RoomClient::notify(F&& f) {
    // A callback may add or remove listeners; walk a copy and re-check each.
    auto snapshot = listeners_;
    for (const Entry& e : snapshot) {
        // Compared by id against the live list: a listener removed by an earlier callback is
        // skipped, and one added during this event first hears the next.
        bool registered = std::any_of(listeners_.begin(), listeners_.end(),
                                      [&](const Entry& x) { return x.id == e.id; });
        if (registered && alive(e.lifetime)) {
            f(*e.listener);
        }
    }
    std::erase_if(listeners_, [](const Entry& e) { return !alive(e.lifetime); });
}

void RoomClient::resetRoom() {
    // Must come before members_ and localActor_ are cleared: the properties set in the room are
    // saved here, and the next join carries them.
    if (const Member* me = localMember()) {
        localProps_ = me->props;
    }
    inRoom_ = false;
    roomRequest_ = false;
    roomName_.clear();
    maxMembers_ = 0;
    visible_ = open_ = false;
    roomProps_ = Properties::object();
    writableByAll_.clear();
    created_ = false;
    members_.clear();
    localActor_ = 0;
    masterActor_ = 0;
}

// Drives the client: the state changes and callbacks that come from the server happen inside this
// call, on the caller's thread.
void RoomClient::poll() {
    for (LinkEvent& event : link_->take()) {
        // Checked for each event, since a redirect handled earlier in this loop changes
        // linkGeneration_ and the rest of the old link's events must then be dropped.
        if (event.generation != linkGeneration_) {
            continue; // the connection left behind by a move to another node
        }
        switch (event.kind) {
        case LinkEvent::Kind::Opened: {
            // This client keeps its own properties as it sets them, so the
            // server need not send them back (ownPropsEcho).
            json hello{{"op", "hello"},
                       {"appKey", appKey_},
                       {"version", version_},
                       {"nickname", nickname_},
                       {"ownPropsEcho", false}};
            if (hop_.active) {
                // Sent to the room's node: the greeting, the lobby and the
                // join with the ticket go in this one message.
                hop_.join["props"] = localProps_;
                hello["lobby"] = lobby_;
                hello["join"] = hop_.join;
            }
            // Goes straight to the link because send() refuses while connected_ is false, and that
            // is set only by the server's welcome.
            link_->send(hello.dump());
            break;
        }
        case LinkEvent::Kind::Message: {
            if (!withinJsonDepth(event.text, kMaxJsonDepth)) {
                log::warning("room: dropped a message nested deeper than " +
                             std::to_string(kMaxJsonDepth) + " levels");
                break;
            }
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // object, so the message is ignored.
            json msg = json::parse(event.text, nullptr, false);
            if (msg.is_object()) {
                handle(msg);
            }
            break;
        }
        case LinkEvent::Kind::Closed: {
            if (hop_.active && event.cause == DisconnectCause::ConnectFailed) {
                event.detail = "the room's server: " + event.detail;
            }
            hop_ = Hop{};
            // All state is reset before onDisconnected runs, so a listener may call connect() from
            // inside it.
            connected_ = false;
            connecting_ = false;
            currentUrl_.clear();
            lobby_.clear();
            // A room request still waiting ends here without a failure callback of its own;
            // listeners learn of it through onDisconnected.
            resetRoom();
            DisconnectCause cause = event.cause;
            std::string detail = event.detail;
            notify([&](RoomListener& l) { l.onDisconnected(cause, detail); });
            break;
        }
        }
    }
}

// Each branch updates the state before it notifies, so listeners that query the client see the new
// values. An op that matches no branch is ignored.
void RoomClient::handle(const json& msg) {
    const std::string op = textField(msg, "op");
    if (hop_.active && (op == "welcome" || op == "lobbyJoined")) {
        return; // the room's node greets again and takes the lobby: unseen
    }
    // A redirect with no request waiting matches nothing further down and is ignored.
    if (op == "redirect" && roomRequest_) {
        follow(msg);
        return;
    }
    if (op == "welcome") {
        connecting_ = false;
        connected_ = true;
        notify([](RoomListener& l) { l.onConnectedToMaster(); });
    } else if (op == "lobbyJoined") {
        lobby_ = textField(msg, "lobby");
        notify([&](RoomListener& l) { l.onJoinedLobby(lobby_); });
    } else if (op == "joinRandomFailed") {
        roomRequest_ = false;
        int code = intField(msg, "code");
        std::string message = textField(msg, "message");
        notify([&](RoomListener& l) { l.onJoinRandomFailed(code, message); });
    } else if (op == "joined") {
        // value() returns a copy, or the empty object when the key is absent; binding it to a
        // const reference keeps it alive to the end of this branch.
        const json& room = msg.value("room", json::object());
        hop_ = Hop{};
        roomRequest_ = false;
        pendingCreate_ = json();
        inRoom_ = true;
        roomName_ = textField(room, "name");
        maxMembers_ = intField(room, "maxMembers");
        visible_ = room.value("visible", true);
        open_ = room.value("open", true);
        roomProps_ = room.value("props", Properties::object());
        writableByAll_.clear();
        for (const json& key : room.value("writableByAll", json::array())) {
            if (key.is_string()) {
                writableByAll_.push_back(key.get<std::string>());
            }
        }
        created_ = msg.value("created", false);
        // Must be set before the loop below, which marks the local member by comparing with it.
        localActor_ = intField(msg, "you");
        masterActor_ = intField(msg, "master");
        members_.clear();
        for (const json& m : msg.value("members", json::array())) {
            Member member;
            member.actor = intField(m, "actor");
            member.nickname = textField(m, "nickname");
            member.props = m.value("props", Properties::object());
            member.isLocal = member.actor == localActor_;
            members_[member.actor] = std::move(member);
        }
        if (!unsentChanges_.empty()) {
            // Sent only now because setLocalProperties() takes its in-room path once inRoom_ is
            // set and finds the own member in the list. It runs before onJoinedRoom, so listeners
            // already see these values.
            Properties changes = std::move(unsentChanges_);
            unsentChanges_ = Properties::object();
            setLocalProperties(changes); // kept here too: no copy comes back
        }
        notify([](RoomListener& l) { l.onJoinedRoom(); });
    } else if (op == "memberEntered") {
        const json& m = msg.value("member", json::object());
        Member member;
        member.actor = intField(m, "actor");
        member.nickname = textField(m, "nickname");
        member.props = m.value("props", Properties::object());
        members_[member.actor] = member;
        notify([&](RoomListener& l) { l.onMemberEntered(member); });
    } else if (op == "memberLeft") {
        int actor = intField(msg, "actor");
        auto it = members_.find(actor);
        if (it == members_.end()) {
            return;
        }
        // Copied before the erase, so listeners can be told who left while members() no longer
        // lists them.
        Member gone = it->second;
        members_.erase(it);
        int master = intField(msg, "master");
        // Compared before masterActor_ is overwritten. Listeners hear of the departure first and
        // of the new master after it.
        bool switched = master != masterActor_;
        masterActor_ = master;
        notify([&](RoomListener& l) { l.onMemberLeft(gone); });
        if (switched) {
            if (const Member* m = member(master)) {
                Member copy = *m;
                notify([&](RoomListener& l) { l.onMasterClientSwitched(copy); });
            }
        }
    } else if (op == "memberProps") {
        auto it = members_.find(intField(msg, "actor"));
        if (it == members_.end()) {
            return;
        }
        // Listeners get the nulls too, which is how they tell a removed key from a changed one.
        Properties changed = msg.value("changed", Properties::object());
        applyChanges(it->second.props, changed);
        Member target = it->second;
        notify([&](RoomListener& l) { l.onMemberPropertiesUpdated(target, changed); });
    } else if (op == "roomProps") {
        Properties changed = msg.value("changed", Properties::object());
        applyChanges(roomProps_, changed);
        notify([&](RoomListener& l) { l.onRoomPropertiesUpdated(changed); });
    } else if (op == "roomState") {
        // A field the message leaves out keeps its current value. No callback is made for this
        // message.
        visible_ = msg.value("visible", visible_);
        open_ = msg.value("open", open_);
    } else if (op == "call") {
        const Member* sender = member(intField(msg, "actor"));
        // When the sender is not in the list, the call is still delivered, with a default Member.
        Member from = sender != nullptr ? *sender : Member{};
        std::string name = textField(msg, "name");
        json args = msg.value("args", json::array());
        notify([&](RoomListener& l) { l.onRemoteCall(name, args, from); });
    } else if (op == "tradeCommit") {
        // Only the server sends this op; a member's call of the same name
        // arrives as a call and is never taken for a commit.
        std::string trade = textField(msg, "trade");
        json offers = msg.value("offers", json::array());
        notify([&](RoomListener& l) { l.onTradeCommit(trade, offers); });
    } else if (op == "tradeOutcome") {
        std::string proof = textField(msg, "proof");
        std::string outcome = textField(msg, "outcome");
        std::string trade = textField(msg, "trade");
        json offers = msg.value("offers", json::array());
        int you = intField(msg, "you");
        auto keep = msg.find("keepMs");
        // Read as 64 bits because a 32-bit int ends near 24.8 days in milliseconds; 30 days is
        // 2,592,000,000. Missing, non-integer, zero and negative values all become 0.
        const std::int64_t keepMs =
            keep != msg.end() && keep->is_number_integer() && keep->get<std::int64_t>() > 0 ? keep->get<std::int64_t>() : 0;
        notify([&](RoomListener& l) { l.onTradeOutcome(proof, outcome, trade, offers, you, keepMs); });
    } else if (op == "tradeReset") {
        notify([](RoomListener& l) { l.onTradeReset(); });
    } else if (op == "left") {
        // lobby_ and connected_ stay set, so a listener can ask for the next room from onLeftRoom.
        resetRoom();
        notify([](RoomListener& l) { l.onLeftRoom(); });
    } else if (op == "error") {
        std::string forOp = textField(msg, "for");
        std::string name = textField(msg, "name");
        std::string message = textField(msg, "message");
        int code = intField(msg, "code");
        if (hop_.active && forOp == "join" && roomRequest_) {
            // The kept place was refused there: the request the screen made fails.
            forOp = hop_.forOp;
            hop_ = Hop{};
            // With no create message left, the retry below cannot run: a refusal at the room's
            // node is reported and not tried under a new name.
            pendingCreate_ = json();
            if (forOp == "joinOrCreate") {
                roomRequest_ = false;
                notify([&](RoomListener& l) { l.onCreateRoomFailed(code, message); });
                return;
            }
        }
        if ((forOp == "create" || forOp == "joinOrCreate") && roomRequest_) {
            if (code == kNameTaken && createAttempts_ < kCreateAttempts &&
                pendingCreate_.is_object()) {
                // Both players may have asked for the same default name ("room").
                ++createAttempts_;
                // "room" becomes something like "room-3fa91c07". roomRequest_ stays set, so to the
                // game this is still the same request.
                pendingCreate_["name"] = requestedName_ + uniqueSuffix();
                sendCreate();
                return;
            }
            roomRequest_ = false;
            pendingCreate_ = json();
            notify([&](RoomListener& l) { l.onCreateRoomFailed(code, message); });
        } else if ((forOp == "join" || forOp == "joinRandom") && roomRequest_) {
            roomRequest_ = false;
            if (forOp == "join") {
                notify([&](RoomListener& l) { l.onJoinRoomFailed(code, message); });
            } else {
                notify([&](RoomListener& l) { l.onJoinRandomFailed(code, message); });
            }
        } else {
            // Reached by refusals that belong to no waiting room request, such as that of a
            // property change; they go to onError.
            log::warning("room: " + forOp + " refused: " + name + " (" + message + ")");
            notify([&](RoomListener& l) { l.onError(code, name, message); });
        }
    }
}

} // namespace tavrin::room
