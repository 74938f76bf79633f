// The room server's rules. Message shapes are written down in
// docs/room-protocol.md; this file is their one implementation.
#include "Hub.h"

#include <cstdio>
#include <random>

#include "platform/core/Assert.h"
#include "platform/room/JsonDepth.h"

#include <algorithm>

namespace tavrin::roomd {

using nlohmann::json;

namespace {

// Keeps the room server's state in memory: connections, the lobbies they are in, the rooms of each
// lobby and the trades in them. Text from a client passes through receive, process and handle to
// the method for its op, which checks the request, changes the state and answers through the
// peers. With a directory, joins and creates may first claim a place there; await then holds the
// connection's later messages until the answer, and resume works them off. Timeouts and waiting
// joins advance only when sweep is called.
std::shared_ptr<const std::string> serialize(const json& msg) {
    return std::make_shared<const std::string>(msg.dump());
}

// The "members" list of a joined answer and the memberEntered broadcast both use this shape, so a
// client can read either the same way.
json memberJson(const Connection* c) {
    return json{{"actor", c->actor}, {"nickname", c->nickname}, {"props", c->props}};
}

// A name field: a non-empty string no longer than the limit.
bool readName(const json& msg, const char* key, std::size_t maxBytes, std::string& out) {
    auto it = msg.find(key);
    if (it == msg.end() || !it->is_string()) {
        return false;
    }
    const auto& s = it->get_ref<const std::string&>();
    if (s.empty() || s.size() > maxBytes) {
        return false;
    }
    // Written only on success. A caller that gets false still has its old value, which is why
    // hello sets "guest" itself when the nickname does not pass.
    out = s;
    return true;
}

// Applies a change set (null deletes a key) to a copy of the properties.
json merged(const json& props, const json& changes) {
    // With properties {"a":1,"b":2} and changes {"a":null,"c":3} the result is {"b":2,"c":3}.
    // Nested objects are replaced whole, not merged. The original stays as it was, so a caller can
    // measure the result and still refuse it.
    json result = props;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().is_null()) {
            result.erase(it.key());
        } else {
            result[it.key()] = it.value();
        }
    }
    return result;
}

// This key must match the ones joinLobby, leaveLobby and removeRoom put together by hand: version,
// the 0x1f separator, then name. It also names the lobby to the directory, so a change of format
// has to be made in all of these places at once.
std::string lobbyKeyOf(const Lobby* lobby) {
    return lobby->version + '\x1f' + lobby->name;
}

} // namespace

// All time in this class is read through now_, so deadlines and stamps share one clock. The random
// digits become the front part of trade ids, which keeps ids of separate runs apart even though
// room numbers begin again with each run.
Hub::Hub(Limits limits, std::string appKey)
    : limits_(limits), appKey_(std::move(appKey)),
      outcomes_(std::chrono::milliseconds(limits.tradeOutcomeMs), limits.maxTradeOutcomes),
      now_([] { return Clock::now(); }) {
    std::random_device rd;
    // Two 32-bit values of 8 hexadecimal digits each, plus the closing zero byte: 8 + 8 + 1 = 17.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", rd(), rd());
    tradeIdPrefix_ = std::string(hex) + "-";
}

Hub::~Hub() = default;

std::size_t Hub::roomCount() const {
    return rooms_;
}

// Counts a socket against its address and decides what becomes of it. Accept and Reject both leave
// the socket counted, so each needs one release later; Drop counts nothing and must not be
// released. With a limit of 10, sockets 1 to 10 can be accepted, 11 to 18 are rejected with a
// reason, and the 19th is dropped.
Admission Hub::admit(const std::string& address) {
    int& count = perAddress_[address];
    // A few sockets past the limit still get a handshake so the player reads
    // why; an address far past it is cut off without one.
    int politeRefusals = 8;
    if (count >= limits_.maxConnectionsPerAddress + politeRefusals) {
        return Admission::Drop;
    }
    ++count;
    if (count > limits_.maxConnectionsPerAddress) {
        rejectReason_ = "rejected:tooManyConnections";
        return Admission::Reject;
    }
    // Asks whether one more connection still fits, using the same kConnectionCost that open adds
    // to stateBytes_. The socket is already counted here, so a rejection for memory or shutdown
    // also has to be released.
    if (shuttingDown_ || memoryInUse() + kConnectionCost > limits_.maxMemoryBytes) {
        rejectReason_ = shuttingDown_ ? "serverShutdown" : "rejected:serverFull";
        return Admission::Reject;
    }
    return Admission::Accept;
}

// Undoes one counted admit. The entry goes when its count reaches zero, so the map holds only
// addresses with sockets open.
void Hub::release(const std::string& address) {
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) {
        perAddress_.erase(it);
    }
}

// Makes the state for an admitted socket. connections_ owns the Connection; the returned pointer
// is good until forget erases it, and null means the peer was closed because of a shutdown. The
// bucket starts full, and the connection stays in ungreeted_ until hello succeeds, so that sweep
// can time it out from openedAt.
Connection* Hub::open(Peer* peer, const std::string& address) {
    if (shuttingDown_) {
        peer->close("serverShutdown");
        return nullptr;
    }
    stateBytes_ += kConnectionCost;
    auto conn = std::make_unique<Connection>();
    // Ids count up and are not used again, unlike the address of a freed Connection. An answer
    // that arrives late looks its player up by id and so cannot reach a newer connection by
    // mistake.
    conn->id = ++nextConnectionId_;
    conn->peer = peer;
    conn->address = address;
    conn->openedAt = now_();
    conn->refilledAt = conn->openedAt;
    conn->tokens = limits_.messageBurst;
    Connection* raw = conn.get();
    connections_.emplace(raw, std::move(conn));
    byId_.emplace(raw->id, raw);
    ungreeted_.insert(raw);
    return raw;
}

void Hub::closed(Connection* conn) {
    // The pointer is only compared with the known keys, not followed, because a connection that
    // was kicked is already destroyed when its socket reports that it closed.
    if (connections_.count(conn) != 0) {
        forget(conn);
    }
}

// Takes a connection out of every structure and destroys it; c must not be used afterwards. leave
// runs first, while c still counts in its lobby, so a room removed on the way out cannot take the
// lobby away before leaveLobby reads it.
void Hub::forget(Connection* c) {
    leave(c, false);
    leaveLobby(c);
    TAVRIN_ASSERT(stateBytes_ >= kConnectionCost + c->heldBytes, "the state count holds what each connection added");
    // Takes back the connection's fixed cost and the text it still held. The member properties are
    // not in this sum because leave has already subtracted them.
    stateBytes_ -= kConnectionCost + c->heldBytes;
    ungreeted_.erase(c);
    byId_.erase(c->id);
    connections_.erase(c);
}

void Hub::kick(Connection* c, const std::string& reason) {
    // Read before forget, which destroys c. The peer is told last, when the hub no longer knows
    // the connection. Callers of kick must return without touching c again.
    Peer* peer = c->peer;
    forget(c);
    peer->close(reason);
}

void Hub::expel(Connection* conn, const std::string& reason) {
    if (connections_.count(conn) != 0) {
        kick(conn, reason);
    }
}

// A token bucket: time since the last message adds tokens up to the burst, and a message costs
// one. At 10 messages a second, a bucket holding 0.2 that is asked again after 50 ms has 0.7 and
// refuses; after 100 ms it has 1.2, lets the message through and keeps 0.2.
bool Hub::takeToken(Connection* c) {
    auto now = now_();
    double seconds = std::chrono::duration<double>(now - c->refilledAt).count();
    c->refilledAt = now;
    c->tokens = std::min(limits_.messageBurst, c->tokens + seconds * limits_.messagesPerSecond);
    if (c->tokens < 1.0) {
        return false;
    }
    c->tokens -= 1.0;
    return true;
}

// Size and rate are checked before anything is parsed or stored, and breaking either ends the
// connection instead of giving an error answer. The token is taken on arrival, also for a message
// that is only held; resume goes straight to process, so a held message is not charged twice.
void Hub::receive(Connection* c, std::string_view text) {
    if (connections_.count(c) == 0) {
        return;
    }
    if (text.size() > limits_.maxMessageBytes) {
        kick(c, "kicked:messageTooBig");
        return;
    }
    if (!takeToken(c)) {
        kick(c, "kicked:rateLimit");
        return;
    }
    if (c->waiting) {
        // Held text counts in both heldBytes and stateBytes_. With a limit of 1000 and 900 bytes
        // held, a message of 100 is kept and one of 101 ends the connection.
        if (c->heldBytes + text.size() > limits_.maxHeldBytes) {
            kick(c, "kicked:rateLimit");
            return;
        }
        c->held.emplace_back(text);
        c->heldBytes += text.size();
        stateBytes_ += text.size();
        return;
    }
    process(c, text);
}

void Hub::process(Connection* c, std::string_view text) {
    // Nesting is measured on the raw text, before a tree is built from it. Failures in this method
    // are answered with an error and the connection stays open; "for" is empty because no op has
    // been read yet.
    if (!room::withinJsonDepth(text, limits_.maxJsonDepth)) {
        error(c, "", errors::tooDeep, "tooDeep",
              "message nested deeper than " + std::to_string(limits_.maxJsonDepth) + " levels");
        return;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next test catches together with arrays, plain values and a missing op.
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object() || !msg.contains("op") || !msg["op"].is_string()) {
        error(c, "", errors::malformed, "malformed", "message is not a JSON object with an op");
        return;
    }
    handle(c, msg);
}

void Hub::handle(Connection* c, const json& msg) {
    // Reading a missing key from a const json is not allowed, so handle relies on process having
    // checked that "op" is there and is a string.
    const std::string& op = msg["op"].get_ref<const std::string&>();
    if (op == "hello") {
        hello(c, msg);
        return;
    }
    if (!c->greeted) {
        error(c, op, errors::notGreeted, "notGreeted", "say hello first");
        return;
    }
    if (op == "joinLobby") {
        joinLobby(c, msg);
    } else if (op == "joinRandom") {
        joinRandom(c, msg);
    } else if (op == "create") {
        create(c, msg);
    } else if (op == "join") {
        joinByName(c, msg);
    } else if (op == "joinOrCreate") {
        joinOrCreate(c, msg);
    } else if (op == "leave") {
        if (c->room == nullptr) {
            error(c, op, errors::badState, "notInRoom", "not in a room");
        } else {
            leave(c, true);
        }
    } else if (op == "setRoom") {
        setRoom(c, msg);
    } else if (op == "setProps") {
        setProps(c, msg);
    } else if (op == "setRoomProps") {
        setRoomProps(c, msg);
    } else if (op == "call") {
        call(c, msg);
    } else if (op == "tradeConfirm") {
        tradeConfirm(c, msg);
    } else if (op == "tradeCancel") {
        tradeCancel(c);
    } else if (op == "tradeOutcome") {
        tradeOutcome(c, msg);
    } else {
        error(c, op, errors::unknownOp, "unknownOp", "unknown op");
    }
}

void Hub::hello(Connection* c, const json& msg) {
    if (c->greeted) {
        error(c, "hello", errors::badState, "alreadyGreeted", "hello was already said");
        return;
    }
    auto key = msg.find("appKey");
    // An empty appKey_ on the server refuses every hello instead of matching an empty key. A wrong
    // key or version ends the connection; a missing nickname does not.
    if (appKey_.empty() || key == msg.end() || !key->is_string() ||
        key->get_ref<const std::string&>() != appKey_) {
        kick(c, "rejected:appKey");
        return;
    }
    if (!readName(msg, "version", limits_.maxNameBytes, c->version)) {
        kick(c, "rejected:version");
        return;
    }
    if (!readName(msg, "nickname", limits_.maxNameBytes, c->nickname)) {
        c->nickname = "guest";
    }
    if (auto echo = msg.find("ownPropsEcho"); echo != msg.end() && echo->is_boolean()) {
        c->ownPropsEcho = echo->get<bool>();
    }
    // Set before the lobby and join parts run. Those are called directly instead of through
    // handle, so no check of greeted stands between. If the lobby part fails, a join part is still
    // tried and gets its own notInLobby error.
    c->greeted = true;
    ungreeted_.erase(c);
    sendTo(c, json{{"op", "welcome"}});
    // A player sent here from another node says hello, enters its lobby and
    // joins its room with the ticket in this one message; each part is
    // answered as if it had come alone, in that order.
    if (auto lobby = msg.find("lobby"); lobby != msg.end()) {
        joinLobby(c, json{{"op", "joinLobby"}, {"lobby", *lobby}});
    }
    if (auto join = msg.find("join"); join != msg.end()) {
        if (join->is_object()) {
            joinByName(c, *join);
        } else {
            error(c, "join", errors::invalidArgument, "invalidName", "join must be an object");
        }
    }
}

void Hub::joinLobby(Connection* c, const json& msg) {
    std::string name;
    if (!readName(msg, "lobby", limits_.maxNameBytes, name)) {
        error(c, "joinLobby", errors::invalidArgument, "invalidName", "lobby needs a name");
        return;
    }
    if (c->room != nullptr) {
        error(c, "joinLobby", errors::badState, "inRoom", "leave the room first");
        return;
    }
    // Leaving comes before the lookup. When a connection that is alone in an empty lobby joins the
    // same one again, the lobby is destroyed here and made anew below; a slot fetched earlier
    // would refer to a destroyed entry. A bad name or a room not yet left is refused above, with
    // the old lobby kept.
    leaveLobby(c);
    // Lobbies are kept apart per game version, so only equal versions meet.
    std::string key = c->version + '\x1f' + name;
    // The lookup adds an empty slot for an unknown key, which is filled straight away, so no null
    // lobby stays in the map.
    auto& slot = lobbies_[key];
    if (!slot) {
        slot = std::make_unique<Lobby>();
        slot->name = name;
        slot->version = c->version;
    }
    c->lobby = slot.get();
    ++c->lobby->connections;
    sendTo(c, json{{"op", "lobbyJoined"}, {"lobby", name}});
}

void Hub::leaveLobby(Connection* c) {
    Lobby* lobby = c->lobby;
    if (lobby == nullptr) {
        return;
    }
    c->lobby = nullptr;
    --lobby->connections;
    // A lobby lives while it has connections or rooms. An empty room waiting out its time keeps it
    // alive, and removeRoom repeats this test when the last such room goes.
    if (lobby->connections <= 0 && lobby->rooms.empty()) {
        lobbies_.erase(lobby->version + '\x1f' + lobby->name);
    }
}

// Answers a room request made outside a lobby or from inside a room; true when refused.
bool Hub::refusedOutsideLobby(Connection* c, const char* op) {
    // Once this passes, c->lobby is not null and c->room is null. The methods behind it depend on
    // that, and it still holds when a claim is answered, because messages that could change either
    // are held while the connection waits.
    if (c->lobby != nullptr && c->room == nullptr) {
        return false;
    }
    error(c, op, errors::badState, c->room ? "inRoom" : "notInLobby",
          c->room ? "leave the room first" : "join a lobby first");
    return true;
}

// The member's properties on entry ("props", optional). A request whose
// properties are not an object or over the size limit is refused whole,
// before anything changes.
bool Hub::readEntryProps(Connection* c, const char* op, const json& msg, json& props) {
    props = json::object();
    auto it = msg.find("props");
    // A missing or null "props" means no properties and is not an error.
    if (it == msg.end() || it->is_null()) {
        return true;
    }
    if (!it->is_object()) {
        error(c, op, errors::invalidArgument, "invalidProperties", "props must be an object");
        return false;
    }
    // Merging into an empty object drops top-level keys whose value is null, the same as a later
    // setProps would. The size is measured after that, so dropped keys do not count.
    props = merged(json::object(), *it);
    if (props.dump().size() > limits_.maxPropertiesBytes) {
        error(c, op, errors::propertiesTooLarge, "propertiesTooLarge",
              "member properties are over the size limit");
        return false;
    }
    return true;
}

void Hub::joinRandom(Connection* c, const json& msg) {
    if (refusedOutsideLobby(c, "joinRandom")) {
        return;
    }
    json props;
    if (!readEntryProps(c, "joinRandom", msg, props)) {
        return;
    }
    if (clustered()) {
        // The message is gone by the time the answer comes, so the callback carries its own copy
        // of the properties. It is mutable so that this copy can be moved on to whichever path the
        // answer takes.
        directory_->claimRandom(
            lobbyKeyOf(c->lobby),
            await(c, [this, props](Connection* waiter, const Directory::Claim& claim) mutable {
                if (claim.status == Directory::Claim::Unavailable) {
                    // Out of the cluster's reach: this node's own rooms still meet.
                    joinLocalRandom(waiter, std::move(props));
                } else if (claim.status == Directory::Claim::Ok) {
                    enterClaimed(waiter, "joinRandom", claim, std::move(props));
                } else {
                    sendTo(waiter, json{{"op", "joinRandomFailed"},
                                   {"code", errors::noMatch},
                                   {"message", "no open room"}});
                }
            }));
        return;
    }
    joinLocalRandom(c, std::move(props));
}

void Hub::joinLocalRandom(Connection* c, json&& props) {
    Room* room = localPick(c);
    if (room == nullptr) {
        sendTo(c, json{{"op", "joinRandomFailed"},
                       {"code", errors::noMatch},
                       {"message", "no open room"}});
        return;
    }
    // No test for space is needed: localPick takes rooms only from the joinable indexes, and
    // updateJoinable keeps those to rooms that are open, visible and below their limit.
    enter(c, room, std::move(props), false);
}

// Without the cluster's store, a room it lists may hold places kept for
// players of other nodes on their way here, which only the store knows: such
// a room is left to them, and the node's own players meet in the rooms made
// while the store was out of reach. Once the store has been silent for long
// enough that no kept place can be left, every room is this node's again.
Room* Hub::localPick(Connection* c) {
    Lobby* lobby = c->lobby;
    const auto& rooms = directory_ != nullptr && directory_->mayKeepPlaces(lobbyKeyOf(lobby))
                            ? lobby->unlistedJoinable
                            : lobby->joinable;
    return rooms.empty() ? nullptr : rooms.begin()->second;
}

// Marks the connection as waiting and wraps the follow-up step in an answer for the directory. The
// answer carries the id and the lobby key instead of pointers, since both connection and lobby may
// be gone when it arrives; such a claim goes to abandon. c must be in a lobby.
Directory::Answer Hub::await(Connection* c,
                             std::function<void(Connection*, const Directory::Claim&)> then) {
    c->waiting = true;
    return [this, id = c->id, lobbyKey = lobbyKeyOf(c->lobby),
            then = std::move(then)](const Directory::Claim& claim) {
        auto it = byId_.find(id);
        if (it == byId_.end()) {
            abandon(lobbyKey, claim);
            return;
        }
        // Cleared before the step runs, because the step may make another claim and set it again.
        // resume then sees the flag and leaves the held messages alone. It gets the id because the
        // step may also have ended the connection.
        it->second->waiting = false;
        then(it->second, claim);
        resume(id);
    };
}

// A claim whose player left before it was answered: a place counted in a
// room of this node, or a name registered for a room never made, is put
// right in the directory. A place kept on another node runs out with its ticket.
void Hub::abandon(const std::string& lobbyKey, const Directory::Claim& claim) {
    if (shuttingDown_ || directory_ == nullptr) {
        return;
    }
    // Only two results leave something to correct from here: a name registered for a room, and a
    // place counted in a room that this node hosts.
    bool ours = claim.status == Directory::Claim::Registered ||
                (claim.status == Directory::Claim::Ok && claim.node == directory_->nodeId());
    if (!ours) {
        return;
    }
    // Lobby and room are looked up by name because either may have gone in the meantime. If the
    // room exists, publishing it sends its real member count; if not, its entry is removed.
    if (auto lobby = lobbies_.find(lobbyKey); lobby != lobbies_.end()) {
        if (auto room = lobby->second->rooms.find(claim.room); room != lobby->second->rooms.end()) {
            publish(room->second.get());
            return;
        }
    }
    directory_->remove(lobbyKey, claim.room);
}

// Handles the messages that came while a claim was out, until one of them
// makes another claim (or the connection ends).
void Hub::resume(std::uint64_t id) {
    // The connection is looked up again on each round, since the message just handled may have
    // ended it or made a new claim.
    for (;;) {
        auto it = byId_.find(id);
        if (it == byId_.end()) {
            return;
        }
        Connection* c = it->second;
        if (c->waiting || c->heldNext == c->held.size()) {
            return;
        }
        std::string text = std::move(c->held[c->heldNext++]);
        // heldNext walks along the list so that taking a message does not shift the others. The
        // list is emptied once its last message is out, which brings the index back to 0.
        if (c->heldNext == c->held.size()) {
            c->held.clear();
            c->heldNext = 0;
        }
        // Subtracted before the message is handled, because handling may end the connection and
        // forget subtracts whatever heldBytes still says. With 30 and 50 bytes held, taking the
        // first leaves 50, and a disconnect during it gives back exactly those 50.
        c->heldBytes -= text.size();
        stateBytes_ -= text.size();
        process(c, text);
    }
}

// A place claimed in the directory: in a room of this node the player
// enters; in another node's room the player is sent there.
void Hub::enterClaimed(Connection* c, const char* op, const Directory::Claim& claim, json&& props) {
    if (claim.node != directory_->nodeId()) {
        redirect(c, op, claim);
        return;
    }
    auto it = c->lobby->rooms.find(claim.room);
    if (it == c->lobby->rooms.end()) {
        // Listed but gone here: correct the directory.
        directory_->remove(lobbyKeyOf(c->lobby), claim.room);
        error(c, op, errors::roomNotFound, "roomNotFound", "no room of that name");
        return;
    }
    Room* room = it->second.get();
    // The room can have filled or closed between the claim and its answer. The directory has
    // counted a player who will not enter, so publishing sends it the true state before the
    // refusal goes out. A room both full and closed is reported as closed.
    if (static_cast<int>(room->members.size()) >= room->maxMembers || !room->open) {
        publish(room);
        error(c, op, room->open ? errors::roomFull : errors::roomClosed,
              room->open ? "roomFull" : "roomClosed", "the room cannot be joined");
        return;
    }
    enter(c, room, std::move(props), false, {}, true); // the claim counted the member
}

void Hub::redirect(Connection* c, const char* op, const Directory::Claim& claim) {
    sendTo(c, json{{"op", "redirect"},
                   {"for", op},
                   {"address", claim.address},
                   {"room", claim.room},
                   {"ticket", claim.ticket}});
}

// The answer to a claim that found no place; false when there is a place.
bool Hub::refuseClaim(Connection* c, const char* op, const Directory::Claim& claim) {
    switch (claim.status) {
    case Directory::Claim::Ok:
        return false;
    case Directory::Claim::Closed:
        error(c, op, errors::roomClosed, "roomClosed", "the room is closed");
        break;
    case Directory::Claim::Full:
        error(c, op, errors::roomFull, "roomFull", "the room is full");
        break;
    case Directory::Claim::Unavailable:
        error(c, op, errors::clusterUnavailable, "clusterUnavailable",
              "the rooms of the other servers cannot be reached just now");
        break;
    // Covers NotFound and any status without a case of its own. Callers for which another status
    // is a success, such as joinHere with a room that is not listed, must test for it before they
    // call this.
    default:
        error(c, op, errors::roomNotFound, "roomNotFound", "no room of that name");
        break;
    }
    return true;
}

// Sorts a join by where the room is. A name unknown here is an error without a directory, a ticket
// to redeem when one was sent, and otherwise a claim that may lead to another node. A room of this
// node is first checked for being open and having space, then entered directly or, with a
// directory, through joinOwn.
void Hub::joinByName(Connection* c, const json& msg) {
    std::string name;
    if (refusedOutsideLobby(c, "join")) {
        return;
    }
    if (!readName(msg, "name", limits_.maxNameBytes, name)) {
        error(c, "join", errors::invalidArgument, "invalidName", "room needs a name");
        return;
    }
    json props;
    if (!readEntryProps(c, "join", msg, props)) {
        return;
    }
    std::string ticket;
    if (auto t = msg.find("ticket"); t != msg.end() && t->is_string()) {
        ticket = t->get<std::string>();
    }
    // This looks only at rooms of this node in the player's own lobby, so the same name under
    // another game version is not found.
    auto it = c->lobby->rooms.find(name);
    if (it == c->lobby->rooms.end()) {
        if (directory_ == nullptr) {
            error(c, "join", errors::roomNotFound, "roomNotFound", "no room of that name");
        } else if (!ticket.empty() && clustered()) {
            arrive(c, name, std::move(props), ticket);
        } else if (!clustered()) {
            refuseClaim(c, "join", Directory::Claim{});
        } else {
            directory_->claimByName(
                lobbyKeyOf(c->lobby), name,
                await(c, [this, props](Connection* waiter, const Directory::Claim& claim) mutable {
                    if (!refuseClaim(waiter, "join", claim)) {
                        enterClaimed(waiter, "join", claim, std::move(props));
                    }
                }));
        }
        return;
    }
    Room* room = it->second.get();
    if (!room->open) {
        error(c, "join", errors::roomClosed, "roomClosed", "the room is closed");
        return;
    }
    if (static_cast<int>(room->members.size()) >= room->maxMembers) {
        error(c, "join", errors::roomFull, "roomFull", "the room is full");
        return;
    }
    if (directory_ == nullptr) {
        joinLocal(c, name, std::move(props), {}, false);
        return;
    }
    joinOwn(c, name, std::move(props), ticket,
            now_() + std::chrono::milliseconds(limits_.clusterWaitMs));
}

// A player sent here with a ticket for a room this node has not made yet:
// the directory gave the room's place away as soon as it listed the room,
// and the answer that makes it here may still be on its way. A ticket the
// directory takes waits for the room (a few seconds at most); any other is
// a plain join by name.
void Hub::arrive(Connection* c, const std::string& name, json&& props, const std::string& ticket) {
    // Fixed before the directory is asked, so the time the redeem takes counts towards the wait.
    const auto until = now_() + std::chrono::milliseconds(limits_.clusterWaitMs);
    directory_->redeem(
        lobbyKeyOf(c->lobby), name, ticket, std::to_string(c->id),
        await(c, [this, name, props, ticket, until](Connection* waiter,
                                                    const Directory::Claim& claim) mutable {
            if (claim.status == Directory::Claim::Ok) {
                if (waiter->lobby->rooms.count(name) != 0) {
                    joinLocal(waiter, name, std::move(props), claim.ticket, false);
                } else {
                    // await has just cleared this flag, so it is set again to keep later messages
                    // held. The join is stored with its original ticket, and retryWaitingJoins
                    // passes that to joinOwn once the room exists, to be redeemed again under the
                    // same connection id.
                    waiter->waiting = true;
                    waitingJoins_.push_back(WaitingJoin{waiter->id, name, std::move(props), ticket, until});
                }
                return;
            }
            if (claim.status == Directory::Claim::Unavailable) {
                refuseClaim(waiter, "join", claim);
                return;
            }
            // The ticket was not accepted, so the name is claimed like that of any other player.
            // This second await sets waiting again, and the resume that follows the first answer
            // stops at once.
            directory_->claimByName(
                lobbyKeyOf(waiter->lobby), name,
                await(waiter, [this, props](Connection* again, const Directory::Claim& found) mutable {
                    if (!refuseClaim(again, "join", found)) {
                        enterClaimed(again, "join", found, std::move(props));
                    }
                }));
        }));
}

// A player sent here holds a kept place (its ticket), checked exactly in
// the directory; a wrong ticket counts for nothing, and its join is taken
// as a plain one. Any other join takes a place through the directory, so
// players of other nodes are counted.
void Hub::joinOwn(Connection* c, const std::string& name, json&& props, const std::string& ticket,
                  Clock::time_point until) {
    // Chooses how a place in a room of this node is confirmed: without asking when the directory
    // is away, by a claim when there is no ticket, and by redeeming the ticket otherwise. If the
    // directory goes away during the redeem, the join falls back to joinOwnUnasked with the same
    // deadline, so the wait does not start over.
    if (!clustered()) {
        joinOwnUnasked(c, name, std::move(props), ticket, until);
        return;
    }
    if (ticket.empty()) {
        joinHere(c, name, std::move(props), {}, until);
        return;
    }
    directory_->redeem(
        lobbyKeyOf(c->lobby), name, ticket, std::to_string(c->id),
        await(c, [this, name, props, ticket, until](Connection* waiter,
                                                    const Directory::Claim& claim) mutable {
            if (claim.status == Directory::Claim::Ok) {
                // Passes on the ticket from the answer, which enter hands to publish together with
                // the new member count. counted is false, so that publish does take place.
                joinLocal(waiter, name, std::move(props), claim.ticket, false);
            } else if (claim.status == Directory::Claim::Unavailable) {
                joinOwnUnasked(waiter, name, std::move(props), ticket, until);
            } else {
                joinHere(waiter, name, std::move(props), {}, until);
            }
        }));
}

// A join without a (valid) ticket of a room of this node, in a cluster: the
// place is claimed in the directory first.
void Hub::joinHere(Connection* c, const std::string& name, json&& props, const std::string& ticket,
                   Clock::time_point until) {
    directory_->claimByName(
        lobbyKeyOf(c->lobby), name,
        await(c, [this, name, props, ticket, until](Connection* waiter,
                                                    const Directory::Claim& claim) mutable {
            if (claim.status == Directory::Claim::Unavailable) {
                joinOwnUnasked(waiter, name, std::move(props), ticket, until);
                return;
            }
            // Not listed (made while the directory was away, under a name
            // since taken elsewhere): this node's players still reach it.
            if (claim.status != Directory::Claim::NotFound && refuseClaim(waiter, "join", claim)) {
                return;
            }
            // True only if the directory counted this player in this node's room. For a room it
            // does not list, or a claim on another node's room of that name, counted stays false
            // and enter publishes the room itself.
            bool counted = claim.status == Directory::Claim::Ok &&
                           claim.node == directory_->nodeId();
            joinLocal(waiter, name, std::move(props), {}, counted);
        }));
}

// The directory cannot be asked about a room of this node. One it never
// listed is joined at once; a listed one may hold places kept for players
// of other nodes (only the directory knows), so the join waits for the
// directory, a few seconds at most, and is then decided there.
void Hub::joinOwnUnasked(Connection* c, const std::string& name, json&& props,
                         const std::string& ticket, Clock::time_point until) {
    auto it = c->lobby->rooms.find(name);
    Room* room = it == c->lobby->rooms.end() ? nullptr : it->second.get();
    bool enterable = room != nullptr && room->open &&
                     static_cast<int>(room->members.size()) < room->maxMembers;
    // Joining now is right when no kept place can be at stake, and also when the room cannot be
    // entered anyway: joinLocal then names the reason, whether missing, closed or full, without
    // making the player wait for it.
    if (!enterable || !room->listed || !directory_->mayKeepPlaces(lobbyKeyOf(c->lobby))) {
        joinLocal(c, name, std::move(props), {}, false);
        return;
    }
    // Reached when a listed room may still hold kept places. Before the deadline the join is
    // parked for the next sweep; at or after it the player gets an error and is free to send other
    // requests.
    if (now_() >= until) {
        error(c, "join", errors::clusterUnavailable, "clusterUnavailable",
              "the cluster's room list cannot be reached just now");
        return;
    }
    c->waiting = true;
    waitingJoins_.push_back(WaitingJoin{c->id, name, std::move(props), ticket, until});
}

void Hub::retryWaitingJoins() {
    if (waitingJoins_.empty()) {
        return;
    }
    std::vector<WaitingJoin> due;
    // The list is swapped out first because joinOwn can park a join again, which appends to
    // waitingJoins_ and would upset a loop running over it. Joins that go on waiting are added
    // back at the end.
    due.swap(waitingJoins_);
    const bool asked = clustered();
    const auto now = now_();
    std::vector<WaitingJoin> still;
    for (auto& w : due) {
        auto found = byId_.find(w.id);
        if (found == byId_.end()) {
            continue; // gone meanwhile
        }
        Connection* c = found->second;
        // c->lobby is still set, since a waiting connection's messages are held and it cannot
        // change lobby.
        if (c->lobby->rooms.count(w.name) == 0) {
            // Waiting for a room of this node still being made (arrive()).
            if (now < w.until) {
                still.push_back(std::move(w));
                continue;
            }
            c->waiting = false;
            error(c, "join", errors::roomNotFound, "roomNotFound", "no room of that name");
            resume(w.id);
            continue;
        }
        // The directory is still away and there is time left, so the join stays parked. Once the
        // time is up it goes through joinOwn to joinOwnUnasked, which either enters the room, if
        // no places can be kept any more, or answers clusterUnavailable.
        if (!asked && now < w.until) {
            still.push_back(std::move(w));
            continue;
        }
        // Cleared first, because joinOwn sets it again if it has to ask or wait once more. In that
        // case resume does nothing; otherwise it handles what came in during the wait.
        c->waiting = false;
        joinOwn(c, w.name, std::move(w.props), w.ticket, w.until);
        resume(w.id);
    }
    for (auto& w : still) {
        waitingJoins_.push_back(std::move(w));
    }
}

// The last step of a join on this node, with every condition tested afresh because the room may
// have changed while an answer was out. counted says that the directory already includes this
// player: enter then skips its publish, and a refusal has to publish to correct the number.
void Hub::joinLocal(Connection* c, const std::string& name, json&& props,
                    const std::string& ticket, bool counted) {
    auto it = c->lobby->rooms.find(name);
    if (it == c->lobby->rooms.end()) {
        error(c, "join", errors::roomNotFound, "roomNotFound", "no room of that name");
        return;
    }
    Room* room = it->second.get();
    bool full = static_cast<int>(room->members.size()) >= room->maxMembers;
    if (!room->open || full) {
        if (counted) {
            publish(room); // the directory counted a member who is not coming
        }
        error(c, "join", room->open ? errors::roomFull : errors::roomClosed,
              room->open ? "roomFull" : "roomClosed",
              room->open ? "the room is full" : "the room is closed");
        return;
    }
    enter(c, room, std::move(props), false, ticket, counted);
}

// Everything a create (or a join-or-create that creates) asks for, checked.
struct Hub::RoomRequest {
    std::string name;
    // readRoomRequest replaces this 0 with the server's limit, or with the request's own number
    // when that is above 0.
    int maxMembers = 0;
    std::int64_t ttl = 0;
    bool visible = true;
    bool open = true;
    json roomProps = json::object();
    std::vector<std::string> writableByAll;
    json props = json::object();
};

// Checks the request and fills asked without touching the hub's state, so a refusal needs nothing
// undone. The error has already been sent when it returns false. asked may then be partly filled
// and must not be used.
bool Hub::readRoomRequest(Connection* c, const char* op, const json& msg, RoomRequest& asked) {
    if (!readName(msg, "name", limits_.maxNameBytes, asked.name)) {
        error(c, op, errors::invalidArgument, "invalidName", "room needs a name");
        return false;
    }
    asked.maxMembers = limits_.maxMembersPerRoom;
    if (auto it = msg.find("maxMembers"); it != msg.end()) {
        // Tested as a 64-bit number before it is narrowed to int, so a huge value is refused and
        // not cut down to a small one. With a server limit of 10, a request for 4 gives 4, 0 gives
        // 10 and 11 is an error.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > limits_.maxMembersPerRoom) {
            error(c, op, errors::invalidArgument, "invalidMemberLimit",
                  "maxMembers must be 0 (the server's limit) to " +
                      std::to_string(limits_.maxMembersPerRoom));
            return false;
        }
        if (it->get<int>() > 0) {
            asked.maxMembers = it->get<int>();
        }
    }
    if (auto it = msg.find("emptyTtlMs"); it != msg.end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0) {
            error(c, op, errors::invalidArgument, "invalidTtl",
                  "emptyTtlMs must be a non-negative integer");
            return false;
        }
        // A time that is too long is shortened, not refused: 600000 under a limit of 300000
        // becomes 300000. Left at 0, the room is removed the moment its last member leaves.
        asked.ttl = std::min(it->get<std::int64_t>(), limits_.maxEmptyTtlMs);
    }
    // Only a literal false turns these off. A missing key, null, 0 or a text leaves the room
    // visible and open.
    asked.visible = !msg.contains("visible") || msg["visible"] != false;
    asked.open = !msg.contains("open") || msg["open"] != false;
    if (auto it = msg.find("roomProps"); it != msg.end()) {
        if (!it->is_object()) {
            error(c, op, errors::invalidArgument, "invalidProperties",
                  "roomProps must be an object");
            return false;
        }
        asked.roomProps = merged(json::object(), *it);
    }
    if (auto it = msg.find("writableByAll"); it != msg.end()) {
        bool ok = it->is_array() && it->size() <= limits_.maxWritableKeys;
        // If the value is not an array or has too many entries, the loop runs over an empty array
        // and does not touch the elements. One bad key makes ok false for good, so the whole
        // request is refused.
        for (const json& key : ok ? *it : json::array()) {
            ok = ok && key.is_string() && !key.get_ref<const std::string&>().empty() &&
                 key.get_ref<const std::string&>().size() <= limits_.maxNameBytes;
            if (ok) {
                asked.writableByAll.push_back(key.get<std::string>());
            }
        }
        if (!ok) {
            error(c, op, errors::invalidArgument, "invalidProperties",
                  "writableByAll must be an array of at most " +
                      std::to_string(limits_.maxWritableKeys) + " key names");
            return false;
        }
    }
    if (asked.roomProps.dump().size() > limits_.maxPropertiesBytes) {
        error(c, op, errors::propertiesTooLarge, "propertiesTooLarge",
              "room properties are over the size limit");
        return false;
    }
    return readEntryProps(c, op, msg, asked.props);
}

void Hub::create(Connection* c, const json& msg) {
    if (refusedOutsideLobby(c, "create")) {
        return;
    }
    RoomRequest asked;
    if (readRoomRequest(c, "create", msg, asked)) {
        createRoom(c, "create", std::move(asked));
    }
}

// One step, so two players who arrive together always meet: whoever the
// server hears first creates, the other finds that room.
void Hub::joinOrCreate(Connection* c, const json& msg) {
    if (refusedOutsideLobby(c, "joinOrCreate")) {
        return;
    }
    RoomRequest asked;
    if (!readRoomRequest(c, "joinOrCreate", msg, asked)) {
        return;
    }
    if (clustered()) {
        // The 1 counts the creator in advance. A room registered this way is entered with listed
        // set, so enter does not publish the same member again.
        Listing wanted{lobbyKeyOf(c->lobby), asked.name, asked.visible, asked.open, 1,
                       asked.maxMembers};
        directory_->joinOrRegister(
            wanted, await(c, [this, asked](Connection* waiter, const Directory::Claim& claim) mutable {
                // Ok means a place in an existing room, perhaps on another node. Registered means
                // that the name is now held for this node and the room must be made, or taken off
                // the list again. Any other status apart from Taken falls back to the rooms of
                // this node.
                if (claim.status == Directory::Claim::Ok) {
                    enterClaimed(waiter, "joinOrCreate", claim, std::move(asked.props));
                } else if (claim.status == Directory::Claim::Taken) {
                    error(waiter, "joinOrCreate", errors::nameTaken, "nameTaken",
                          "a room of that name exists");
                } else if (claim.status == Directory::Claim::Registered) {
                    createRoom(waiter, "joinOrCreate", std::move(asked), Listed::Registered);
                } else {
                    joinOrCreateLocal(waiter, std::move(asked), Listed::Unlisted);
                }
            }));
        return;
    }
    joinOrCreateLocal(c, std::move(asked), Listed::NotAsked);
}

// Looking and creating happen with no claim in between when the directory is out of use. If a room
// is found, its own name, limits and properties stand, and only the member properties of the
// request are used.
void Hub::joinOrCreateLocal(Connection* c, RoomRequest&& asked, Listed listed) {
    if (Room* room = localPick(c)) {
        enter(c, room, std::move(asked.props), false);
        return;
    }
    createRoom(c, "joinOrCreate", std::move(asked), listed);
}

// The limits a new room must keep; a name already registered for it is
// taken off the list again when it cannot be made.
bool Hub::roomAllowed(Connection* c, const char* op, const RoomRequest& asked, bool registered) {
    Lobby* lobby = c->lobby;
    auto unlist = [&] {
        if (registered) {
            directory_->remove(lobbyKeyOf(lobby), asked.name);
        }
    };
    // The one refusal that does not unlist: the name belongs to a room that exists here, and
    // removing it would take that room off the directory's list.
    if (lobby->rooms.count(asked.name) != 0) {
        error(c, op, errors::nameTaken, "nameTaken", "a room of that name exists");
        return false;
    }
    if (static_cast<int>(lobby->rooms.size()) >= limits_.maxRoomsPerLobby) {
        unlist();
        error(c, op, errors::lobbyFull, "lobbyFull", "the lobby holds its limit of rooms");
        return false;
    }
    // The memory test adds exactly what createRoom will add to stateBytes_, the fixed room cost
    // plus the length of the room properties as text.
    std::size_t roomProps = asked.roomProps.dump().size();
    if (static_cast<int>(rooms_) >= limits_.maxRooms ||
        memoryInUse() + kRoomCost + roomProps > limits_.maxMemoryBytes) {
        unlist();
        error(c, op, errors::serverFull, "serverFull", "the server holds all the rooms it can");
        return false;
    }
    auto perAddress = roomsPerAddress_.find(c->address);
    if (perAddress != roomsPerAddress_.end() &&
        perAddress->second >= limits_.maxRoomsPerAddress) {
        unlist();
        error(c, op, errors::tooManyRooms, "tooManyRooms",
              "rooms made from this address are at their limit");
        return false;
    }
    return true;
}

// In a cluster this runs twice: first with NotAsked, which registers the name, then from the
// answer with Registered or Unlisted, which makes the room. The limits are checked both times
// because other players may have made rooms in between. op is kept as a bare pointer until the
// answer, so it must be text that lives as long as the program, such as a literal.
void Hub::createRoom(Connection* c, const char* op, RoomRequest&& asked, Listed listed) {
    if (!roomAllowed(c, op, asked, listed == Listed::Registered)) {
        return;
    }
    // The name is the cluster's to give: registered before the room is made.
    // Out of the directory's reach, the room is listed once it is back.
    if (listed == Listed::NotAsked && clustered()) {
        Listing wanted{lobbyKeyOf(c->lobby), asked.name, asked.visible, asked.open, 1,
                       asked.maxMembers};
        directory_->registerRoom(
            wanted, await(c, [this, op, asked](Connection* waiter, const Directory::Claim& claim) mutable {
                if (claim.status == Directory::Claim::Taken) {
                    error(waiter, op, errors::nameTaken, "nameTaken", "a room of that name exists");
                    return;
                }
                // Only Taken stops the creation. Any result other than Registered makes the room
                // unlisted, and a later publish lists it when the directory is available.
                createRoom(waiter, op, std::move(asked),
                           claim.status == Directory::Claim::Registered ? Listed::Registered
                                                                        : Listed::Unlisted);
            }));
        return;
    }
    Lobby* lobby = c->lobby;
    // Measured before the properties are moved out of asked; afterwards the length would be wrong,
    // and removeRoom must subtract the same number that is added here.
    std::size_t roomProps = asked.roomProps.dump().size();
    auto room = std::make_unique<Room>();
    room->name = asked.name;
    room->lobby = lobby;
    room->maxMembers = asked.maxMembers;
    room->emptyTtlMs = asked.ttl;
    room->visible = asked.visible;
    room->open = asked.open;
    room->props = std::move(asked.roomProps);
    room->propsBytes = roomProps;
    room->writableByAll = std::move(asked.writableByAll);
    room->creatorAddress = c->address;
    // A number that belongs to this room alone. A later room of the same name gets another, which
    // is how tradeOutcome tells the two apart. It is also the room's key in the joinable indexes.
    room->seq = ++roomSeq_;
    room->listed = listed == Listed::Registered;
    // removeRoom reverses these three counts, using creatorAddress and not the address of whoever
    // leaves last. Anything added here needs its match there.
    ++roomsPerAddress_[c->address];
    ++rooms_;
    stateBytes_ += kRoomCost + room->propsBytes;
    Room* raw = room.get();
    lobby->rooms.emplace(asked.name, std::move(room));
    enter(c, raw, std::move(asked.props), true, {}, listed == Listed::Registered); // listed with its creator
}

// Puts the connection into the room, updates the indexes and the directory, then tells the player
// and the others. The caller must have checked that the room has space. With listed set, the
// directory already counts this member and is not told again. It makes no check of its own beyond
// the asserts.
void Hub::enter(Connection* c, Room* room, json&& props, bool created,
                const std::string& ticket, bool listed) {
    TAVRIN_ASSERT(c->room == nullptr, "a connection is in one room at a time");
    c->propsBytes = props.dump().size();
    stateBytes_ += c->propsBytes;
    c->props = std::move(props);
    // A room that was waiting to expire is in use again, so sweep must no longer find it here.
    emptyRooms_.erase(room);
    c->room = room;
    c->actor = room->nextActor++;
    room->members.push_back(c);
    TAVRIN_ASSERT(static_cast<int>(room->members.size()) <= room->maxMembers, "a room never holds more than its limit");
    // True for the creator and also for the first player to enter a room that had emptied, where
    // leave set master to 0. Actor numbers go on counting, so that player does not get the number
    // of an earlier member.
    if (room->members.size() == 1) {
        room->master = c->actor;
    }
    updateJoinable(room);
    if (!listed) {
        publish(room, ticket);
    }

    json members = json::array();
    for (const Connection* m : room->members) {
        members.push_back(memberJson(m));
    }
    // Sent after the member was added, so the list includes the player itself, and before
    // memberEntered goes to the others, who do not get this answer.
    sendTo(c, json{{"op", "joined"},
                   {"room",
                    {{"name", room->name},
                     {"maxMembers", room->maxMembers},
                     {"emptyTtlMs", room->emptyTtlMs},
                     {"visible", room->visible},
                     {"open", room->open},
                     {"props", room->props},
                     {"writableByAll", room->writableByAll}}},
                   {"members", std::move(members)},
                   {"you", c->actor},
                   {"master", room->master},
                   {"created", created}});
    auto entered = serialize(json{{"op", "memberEntered"}, {"member", memberJson(c)}});
    for (Connection* m : room->members) {
        if (m != c) {
            m->peer->send(entered);
        }
    }
}

// Takes c out of its room, or does nothing if it is in none. tell is false when the connection is
// ending, so no "left" goes to a peer about to be closed. The room may be destroyed here, so
// callers must not use a Room pointer after this call.
void Hub::leave(Connection* c, bool tell) {
    Room* room = c->room;
    if (room == nullptr) {
        return;
    }
    auto& ms = room->members;
    const auto before = ms.size();
    // remove keeps the others in the order in which they entered, and the choice of a new master
    // below depends on that.
    ms.erase(std::remove(ms.begin(), ms.end(), c), ms.end());
    TAVRIN_ASSERT(ms.size() + 1 == before, "a connection's room lists it once");
    // Kept because c->actor is cleared next, while the master test and the memberLeft message
    // still need the number.
    int actor = c->actor;
    c->room = nullptr;
    c->actor = 0;
    stateBytes_ -= c->propsBytes;
    // 2 is the length of "{}". It is not part of stateBytes_, and enter replaces it before adding
    // the next amount.
    c->propsBytes = 2;
    c->props = json::object();
    if (tell) {
        sendTo(c, json{{"op", "left"}});
    }
    if (ms.empty()) {
        room->master = 0;
        if (room->emptyTtlMs == 0) {
            removeRoom(room);
            return;
        }
        // Starts the time that sweep compares with emptyTtlMs. The room keeps its properties and
        // stays joinable by the usual rules until then.
        room->emptySince = now_();
        emptyRooms_.insert(room);
        updateJoinable(room);
        publish(room);
        return;
    }
    if (room->master == actor) {
        room->master = ms.front()->actor; // the oldest remaining member
    }
    tradeReset(room); // a trade needs both members
    // Index and directory are brought up to date before the broadcast. A full room of 4 that drops
    // to 3 can be picked again from here on.
    updateJoinable(room);
    publish(room);
    broadcast(room, json{{"op", "memberLeft"}, {"actor", actor}, {"master", room->master}});
}

// Removes an empty room and everything counted for it. The lobby pointer is saved first, and the
// directory and the indexes are handled while the room still exists, because erasing it from
// lobby->rooms frees the name and seq they need.
void Hub::removeRoom(Room* room) {
    Lobby* lobby = room->lobby;
    auto perAddress = roomsPerAddress_.find(room->creatorAddress);
    if (perAddress != roomsPerAddress_.end() && --perAddress->second <= 0) {
        roomsPerAddress_.erase(perAddress);
    }
    TAVRIN_ASSERT(room->members.empty(), "only an empty room is removed");
    TAVRIN_ASSERT(rooms_ > 0 && stateBytes_ >= kRoomCost + room->propsBytes, "the room counts hold what each room added");
    --rooms_;
    stateBytes_ -= kRoomCost + room->propsBytes;
    if (directory_ != nullptr) {
        directory_->remove(lobbyKeyOf(lobby), room->name);
    }
    emptyRooms_.erase(room);
    lobby->joinable.erase(room->seq);
    lobby->unlistedJoinable.erase(room->seq);
    lobby->rooms.erase(room->name); // destroys room
    // The lobby goes too if nobody is in it and this was its last room. In leave the departing
    // player still counts, so the lobby stays; after an expiry in sweep it may go.
    if (lobby->connections <= 0 && lobby->rooms.empty()) {
        lobbies_.erase(lobby->version + '\x1f' + lobby->name);
    }
}

// Brings both indexes in line with the room and must run after any change to open, visible, listed
// or the members. Calling it again without a change does no harm. With a limit of 4, the third
// member leaves the room in the index and the fourth takes it out; an unlisted room is in both
// indexes or in neither.
void Hub::updateJoinable(Room* room) {
    bool joinable =
        room->open && room->visible && static_cast<int>(room->members.size()) < room->maxMembers;
    if (joinable) {
        room->lobby->joinable.emplace(room->seq, room);
    } else {
        room->lobby->joinable.erase(room->seq);
    }
    if (joinable && !room->listed) {
        room->lobby->unlistedJoinable.emplace(room->seq, room);
    } else {
        room->lobby->unlistedJoinable.erase(room->seq);
    }
}

void Hub::setRoom(Connection* c, const json& msg) {
    Room* room = c->room;
    if (room == nullptr) {
        error(c, "setRoom", errors::badState, "notInRoom", "not in a room");
        return;
    }
    if (room->master != c->actor) {
        error(c, "setRoom", errors::notMaster, "notMaster",
              "only the master client sets visibility and openness");
        return;
    }
    // A value that is missing or not a boolean leaves the setting alone without an error. The
    // roomState broadcast then repeats the current values to every member, the sender included.
    if (auto it = msg.find("visible"); it != msg.end() && it->is_boolean()) {
        room->visible = it->get<bool>();
    }
    if (auto it = msg.find("open"); it != msg.end() && it->is_boolean()) {
        room->open = it->get<bool>();
    }
    updateJoinable(room);
    publish(room);
    broadcast(room, json{{"op", "roomState"}, {"visible", room->visible}, {"open", room->open}});
}

// Merges the message's "props" into props unless the result would pass the
// size limit; gives the changes to broadcast, or null once c is told why not.
const json* Hub::mergeProps(Connection* c, const char* op, const json& msg, json& props,
                            std::size_t& propsBytes, const char* whose) {
    auto changes = msg.find("props");
    if (changes == msg.end() || !changes->is_object()) {
        error(c, op, errors::invalidArgument, "invalidProperties", "props must be an object");
        return nullptr;
    }
    // Built as a separate copy, so every refusal below leaves the old properties as they were.
    json next = merged(props, *changes);
    std::size_t bytes = next.dump().size();
    if (bytes > limits_.maxPropertiesBytes) {
        error(c, op, errors::propertiesTooLarge, "propertiesTooLarge",
              std::string(whose) + " properties would be over the size limit");
        return nullptr;
    }
    // Only growth is tested against the memory limit: going from 40 to 100 bytes needs room for 60
    // more. A change that shrinks the properties passes even when memory is full.
    if (bytes > propsBytes && memoryInUse() + (bytes - propsBytes) > limits_.maxMemoryBytes) {
        error(c, op, errors::serverFull, "serverFull", "the server holds all the data it can");
        return nullptr;
    }
    stateBytes_ = stateBytes_ - propsBytes + bytes;
    propsBytes = bytes;
    props = std::move(next);
    // Points into msg, not into the merged result, so it is valid only as long as the message. The
    // caller broadcasts just the changed keys, with null for a deleted one.
    return &*changes;
}

void Hub::setProps(Connection* c, const json& msg) {
    if (c->room == nullptr) {
        error(c, "setProps", errors::badState, "notInRoom", "not in a room");
        return;
    }
    // The sender is always the target: a message naming another actor is refused.
    if (auto it = msg.find("actor"); it != msg.end() && *it != c->actor) {
        error(c, "setProps", errors::forbidden, "forbidden",
              "a member sets only its own properties");
        return;
    }
    if (const json* changes = mergeProps(c, "setProps", msg, c->props, c->propsBytes, "member")) {
        auto text = serialize(json{{"op", "memberProps"}, {"actor", c->actor}, {"changed", *changes}});
        for (Connection* m : c->room->members) {
            // The others always get the change; the sender gets it only if ownPropsEcho is on,
            // which hello can set.
            if (m != c || c->ownPropsEcho) {
                m->peer->send(text);
            }
        }
        // An offer changed after a side confirmed: neither side is ready any more.
        c->room->trade.propsChanged(c->actor);
        tradeReset(c->room);
    }
}

void Hub::tradeReset(Room* room) {
    // clear() reports whether there was something to reset, so members get a tradeReset only then.
    if (room->trade.clear()) broadcast(room, json{{"op", "tradeReset"}});
}

void Hub::tradeConfirm(Connection* c, const json& msg) {
    Room* room = c->room;
    if (room == nullptr) {
        error(c, "tradeConfirm", errors::badState, "notInRoom", "not in a room");
        return;
    }
    auto mine = msg.find("mine"), theirs = msg.find("theirs");
    if (mine == msg.end() || theirs == msg.end() || !TradeReferee::validSnapshot(*mine, *theirs)) {
        error(c, "tradeConfirm", errors::invalidArgument, "invalidArguments",
              "a confirm needs mine and theirs, lists of at most 16 short texts");
        return;
    }
    std::string proof;
    if (auto it = msg.find("proof"); it != msg.end() && !it->is_null()) {
        // A proof is optional; null counts as none, and a confirm without one leaves no outcome to
        // ask about later. A value in the wrong form is refused before anything is stored.
        if (!TradeOutcomes::validHex(*it)) {
            error(c, "tradeConfirm", errors::invalidArgument, "invalidArguments",
                  "a proof is 64 lowercase hexadecimal digits");
            return;
        }
        proof = it->get<std::string>();
        // Notes where this confirm stands, with no commit yet. seq is stored beside the name so
        // that a later room of the same name is not taken for this one.
        TradeOutcomes::Entry where{lobbyKeyOf(room->lobby), room->name, room->seq, c->actor, nullptr, {}};
        if (!outcomes_.confirmed(proof, std::move(where), now_())) {
            error(c, "tradeConfirm", errors::invalidArgument, "invalidArguments", "a proof is used once");
            return;
        }
    }
    std::vector<int> actors;
    for (Connection* m : room->members) actors.push_back(m->actor);
    if (auto commit = room->trade.confirm(c->actor, *mine, *theirs, std::move(proof), actors,
                                          tradeIdPrefix_ + std::to_string(room->seq))) {
        // Commits without proofs go straight to the broadcast, since nobody can ask for them
        // later. Otherwise all proofs share one stored copy of the message, and tradeOutcome
        // answers from that copy.
        if (!commit->proofs.empty()) {
            auto kept = std::make_shared<const json>(commit->message);
            for (const auto& [actor, p] : commit->proofs) outcomes_.committed(p, kept, now_());
            // On file before it is sent: a server killed right after still
            // answers for it when it starts again. A commit that could not be
            // recorded is not sent, and stands for nothing.
            if (!outcomes_.persist()) {
                // Puts each proof back to uncommitted, matching the tradeReset that the members
                // get instead of the commit.
                for (const auto& [actor, p] : commit->proofs) outcomes_.uncommitted(p);
                broadcast(room, json{{"op", "tradeReset"}});
                return;
            }
        }
        broadcast(room, commit->message);
    }
}

// A member that confirmed with a proof asks, from any connection, what came
// of it. A confirm still standing is withdrawn first (as a tradeCancel of
// its room), so "none" stays true: that confirm can never be committed now.
void Hub::tradeOutcome(Connection* c, const json& msg) {
    auto secret = msg.find("secret");
    if (secret == msg.end() || !TradeOutcomes::validHex(*secret)) {
        error(c, "tradeOutcome", errors::invalidArgument, "invalidArguments",
              "a secret is 64 lowercase hexadecimal digits");
        return;
    }
    // The client sends the secret, and the proof is worked out from it here; that proof is what
    // the confirm was stored under. No room or lobby is needed, so a player can ask after
    // connecting again.
    const std::string proof = TradeOutcomes::proofOf(secret->get_ref<const std::string&>());
    json answer{{"op", "tradeOutcome"}, {"proof", proof}};
    const TradeOutcomes::Entry* entry = outcomes_.find(proof, now_());
    if (entry == nullptr) {
        answer["outcome"] = "unknown";
        // How long an outcome is kept: a confirm older than that that is
        // still unknown will never be answered for.
        answer["keepMs"] = limits_.tradeOutcomeMs;
    } else if (entry->commit) {
        answer["outcome"] = "committed";
        answer["trade"] = (*entry->commit)["trade"];
        answer["offers"] = (*entry->commit)["offers"];
        answer["you"] = entry->actor;
    } else {
        answer["outcome"] = "none";
        auto lobby = lobbies_.find(entry->lobbyKey);
        if (lobby != lobbies_.end()) {
            auto room = lobby->second->rooms.find(entry->room);
            // All three must match before a trade is reset: the room still exists, it is the same
            // room by seq, and this very confirm still stands. If "duel" was room 5 and has been
            // made again as room 9, the new room's trade is left alone.
            if (room != lobby->second->rooms.end() && room->second->seq == entry->roomSeq &&
                room->second->trade.standing(entry->actor, proof)) {
                tradeReset(room->second.get());
            }
        }
    }
    sendTo(c, answer);
}

void Hub::tradeCancel(Connection* c) {
    if (c->room == nullptr) {
        error(c, "tradeCancel", errors::badState, "notInRoom", "not in a room");
        return;
    }
    tradeReset(c->room);
}

void Hub::setRoomProps(Connection* c, const json& msg) {
    Room* room = c->room;
    if (room == nullptr) {
        error(c, "setRoomProps", errors::badState, "notInRoom", "not in a room");
        return;
    }
    // The master writes the room's properties; others only the keys declared
    // writable by all when the room was created (the duel's pool is not one).
    if (room->master != c->actor) {
        // One key outside the list refuses the whole change, and deleting a key with null needs
        // the same right as writing it. Props that are missing or not an object pass through here
        // and get their error from mergeProps.
        auto changes = msg.find("props");
        if (changes != msg.end() && changes->is_object()) {
            for (auto it = changes->begin(); it != changes->end(); ++it) {
                const auto& open = room->writableByAll;
                if (std::find(open.begin(), open.end(), it.key()) == open.end()) {
                    error(c, "setRoomProps", errors::notMaster, "notMaster",
                          "only the master client sets the room property " + it.key());
                    return;
                }
            }
        }
    }
    if (const json* changes = mergeProps(c, "setRoomProps", msg, room->props, room->propsBytes, "room")) {
        broadcast(room, json{{"op", "roomProps"}, {"actor", c->actor}, {"changed", *changes}});
    }
}

void Hub::call(Connection* c, const json& msg) {
    if (c->room == nullptr) {
        error(c, "call", errors::badState, "notInRoom", "not in a room");
        return;
    }
    std::string name;
    if (!readName(msg, "name", limits_.maxNameBytes, name)) {
        error(c, "call", errors::invalidArgument, "invalidName", "a call needs a name");
        return;
    }
    json args = json::array();
    if (auto it = msg.find("args"); it != msg.end()) {
        if (!it->is_array()) {
            error(c, "call", errors::invalidArgument, "invalidArguments", "args must be an array");
            return;
        }
        args = *it;
    }
    // Goes to every member, the caller included. The actor number comes from the connection and
    // not from the message, and missing args are sent as an empty array.
    broadcast(c->room,
              json{{"op", "call"}, {"actor", c->actor}, {"name", name}, {"args", std::move(args)}});
}

void Hub::sweep() {
    auto now = now_();
    outcomes_.expire(now);
    // Runs before expired rooms are collected, so a waiting join that enters an empty room now
    // takes it off the list and saves it.
    retryWaitingJoins();
    // Collected first and kicked afterwards, because kick erases from ungreeted_ while the loop
    // would still be walking over it. The expired rooms below are handled the same way for
    // emptyRooms_.
    std::vector<Connection*> late;
    for (Connection* c : ungreeted_) {
        if (now - c->openedAt >= std::chrono::milliseconds(limits_.helloTimeoutMs)) {
            late.push_back(c);
        }
    }
    for (Connection* c : late) {
        kick(c, "kicked:helloTimeout");
    }
    std::vector<Room*> expired;
    for (Room* room : emptyRooms_) {
        if (now - room->emptySince >= std::chrono::milliseconds(room->emptyTtlMs)) {
            expired.push_back(room);
        }
    }
    for (Room* r : expired) {
        removeRoom(r);
    }
}

void Hub::shutdown() {
    // Set before anyone is kicked, so that admit and open refuse new connections and abandon
    // leaves the directory alone from here on. The pointers are copied because each kick erases
    // from connections_.
    shuttingDown_ = true;
    std::vector<Connection*> all;
    all.reserve(connections_.size());
    for (const auto& [raw, conn] : connections_) {
        all.push_back(raw);
    }
    for (Connection* c : all) {
        kick(c, "serverShutdown");
    }
}

Listing Hub::listing(const Room* room) const {
    return Listing{lobbyKeyOf(room->lobby), room->name, room->visible, room->open,
                   static_cast<int>(room->members.size()), room->maxMembers};
}

void Hub::publish(Room* room, const std::string& ticket) {
    if (directory_ == nullptr) {
        return;
    }
    // A room made out of the directory's reach becomes listed at the first publish that finds the
    // directory available. The index has to follow at once, since localPick must not treat the
    // room as unlisted any more.
    if (!room->listed && clustered()) {
        room->listed = true;
        updateJoinable(room);
    }
    directory_->publish(listing(room), ticket);
}

// Availability can change between this test and the answer to a claim, so code that asks after a
// true result still has to handle Unavailable.
bool Hub::clustered() {
    return directory_ != nullptr && directory_->available();
}

void Hub::republishAll() {
    // Gives the directory the current state of each room, including those made while it was away.
    // publish changes only the flag and the joinable indexes, not lobbies_ or rooms, so both loops
    // stay valid.
    for (const auto& [key, lobby] : lobbies_) {
        for (const auto& [name, room] : lobby->rooms) {
            publish(room.get());
        }
    }
}

void Hub::sendTo(Connection* c, const json& msg) {
    c->peer->send(serialize(msg));
}

void Hub::broadcast(Room* room, const json& msg) {
    // Turned into text once, and the members' peers share that one string, so a larger room does
    // not repeat the work.
    auto text = serialize(msg);
    for (Connection* m : room->members) {
        m->peer->send(text);
    }
}

// Errors leave the connection open and name the op they answer in "for". Nothing is closed here;
// refusals that end the connection go through kick.
void Hub::error(Connection* c, std::string_view op, int code, std::string_view name,
                std::string_view message) {
    sendTo(
        c,
        json{{"op", "error"}, {"for", op}, {"code", code}, {"name", name}, {"message", message}});
}

} // namespace tavrin::roomd
