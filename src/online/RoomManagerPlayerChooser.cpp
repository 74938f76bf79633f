// The duel's matchmaking; see RoomManagerPlayerChooser.h.
#include "online/RoomManagerPlayerChooser.h"

#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "online/ComputerOpponent.h"
#include "online/DuelRules.h"
#include "online/PlayerNetworking.h"
#include "online/playerChooserButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/services/WebRequests.h"
#include "platform/view/Label.h"

#include <stdexcept>

namespace tavrin {

namespace {

constexpr const char* kLobby = "playerChooserLobby";

// The room service as the duel's link. Calls and picks go to the room; the
// manager hands the room's remote calls to deliver().
class RoomDuelLink : public online::DuelLink {
public:
    void setHandler(CallHandler handler) override { handler_ = std::move(handler); }
    bool isMaster() const override { return room().isMasterClient(); }
    int members() const override { return room().memberCount(); }
    void call(const std::string& name, const nlohmann::json& args) override { room().call(name, args); }
    void publishPicks(const nlohmann::json& picks) override {
        room().setLocalProperties({{"choosenPlayers", picks}});
    }
    // The other side's last picks and name stay known once it has left the
    // room: a side that finishes first leaves while this one still scores.
    nlohmann::json opponentPicks() const override {
        for (const auto& m : room().members())
            if (!m.isLocal && m.props.contains("choosenPlayers")) lastPicks_ = m.props["choosenPlayers"];
        return lastPicks_;
    }
    std::string opponentName() const override {
        for (const auto& m : room().members())
            if (!m.isLocal) lastName_ = m.nickname;
        return lastName_;
    }
    bool vsComputer() const override { return false; }
    void leave() override {
        left_ = true;
        if (room().isConnected()) room().disconnect();
    }
    bool left() const { return left_; }
    void deliver(const std::string& name, const nlohmann::json& args, bool fromMaster) {
        if (handler_ && !left_) handler_(name, args, fromMaster);
    }

private:
    static room::RoomClient& room() { return room::RoomClient::global(); }
    CallHandler handler_;
    bool left_ = false;
    mutable nlohmann::json lastPicks_;
    mutable std::string lastName_;
};

void setLabel(View* v, const std::string& text) {
    if (v) v->require<Label>().setText(text);
}

} // namespace

void RoomManagerPlayerChooser::declare(ControllerDecl& s) {
    s.field("packChoiceObject", packChoiceObject);
    s.field("statusText", statusText);
    s.field("computerButton", computerButton);
    s.operation("playComputer", [this] { playComputer(); });
}

// Stops a badly wired layout here, because duel(), start() and offerComputer() dereference these
// views without testing them.
void RoomManagerPlayerChooser::awake() {
    if (!packChoiceObject.get()) throw std::runtime_error("RoomManagerPlayerChooser: packChoiceObject is not set");
    packChoiceObject.get()->require<PlayerNetworking>();
    if (!statusText.get()) throw std::runtime_error("RoomManagerPlayerChooser: statusText is not set");
    statusText.get()->require<Label>();
    if (!computerButton.get()) throw std::runtime_error("RoomManagerPlayerChooser: computerButton is not set");
}

PlayerNetworking& RoomManagerPlayerChooser::duel() const {
    return packChoiceObject.get()->require<PlayerNetworking>();
}

void RoomManagerPlayerChooser::setStatus(const std::string& text) { setLabel(statusText.get(), text); }

std::string RoomManagerPlayerChooser::myName() const {
    const GameServices& gs = GameServices::global();
    // The signed-in player's game-services name where the platform has one;
    // else the club name, the name this player chose (a desktop has no
    // game-services account, and the computer's login is nobody's nickname).
    std::string name = gs.signedIn() ? gs.userName() : "";
    if (name.empty()) name = data::prefs::clubName.get();
    return online::plainPeerText(name, "Player");
}

// Ends in one of three ways: a status line alone when the fee cannot be paid, the computer's offer
// when there is no network or the connection cannot be begun, or a connection attempt that the
// listener callbacks carry on through lobby and room.
void RoomManagerPlayerChooser::start() {
    computerButton.get()->setActive(false);
    // The spinner: child 1 of the waiting panel's body turns for good.
    if (View* panel = duel().connectionObject.get())
        if (View* spin = panel->find("Body/Spinner")) {
            auto t = tweenRotation(*spin, -180.f, 1.0);
            t.setLoops(-1, LoopType::Restart);
        }
    // A club that cannot pay the fee neither waits for a player nor plays the computer.
    if (!data::coinManager().hasEnoughCoins(online::kDuelFee)) {
        // Set although no button is shown: it keeps update() from running its wait and replacing
        // the status line. computerOffered() is therefore true here too, so it does not prove that
        // the button is visible.
        offered_ = true;
        setStatus(Texts::global().get("duel needs coins"));
        return;
    }
    if (!networkReachable()) {
        offerComputer(Texts::global().get("duel offline"));
        return;
    }
    setStatus(Texts::global().get("duel connecting"));
    room::RoomClient& client = room::RoomClient::global();
    // Registered before connecting so that the callbacks of the connection reach this controller.
    // The id is kept because playComputer() and onDestroy() need it to unregister, and 0 means not
    // registered.
    listener_ = client.addListener(this, view().ref());
    client.setNickname(myName());
    // Only players of the same catalogue meet: the newer of the installed
    // catalogue and this build.
    const int installed = online::ratingOf(data::prefs::lastDbUpdate.get());
    const int app = data::applicationVersion();
    // With an installed catalogue of 12 and a build of 10 the version sent is "12"; with 9 and 10
    // it is "10".
    client.setGameVersion(std::to_string(installed > app ? installed : app));
    // A client that is already connected has no connection step left to report, so the lobby step
    // is called directly.
    if (client.isConnected()) {
        onConnectedToMaster();
    } else if (!client.connectUsingSettings()) {
        offerComputer(Texts::global().get("duel no server"));
    }
}

// The listener goes first so that the disconnect below cannot call back into a controller that is
// being destroyed. listener_ is 0 when start() returned early or playComputer() has already
// unregistered.
void RoomManagerPlayerChooser::onDestroy() {
    room::RoomClient& client = room::RoomClient::global();
    if (listener_) client.removeListener(listener_);
    listener_ = 0;
    // Leaving the screen ends any room it was in.
    if (online_ || client.inRoom()) client.disconnect();
}

void RoomManagerPlayerChooser::update(double dt) {
    // Waiting in a room for a second player counts too: only a duel begun stops the count.
    if (computer_ || offered_ || duel().feePaid()) return;
    waited_ += dt;
    if (waited_ >= online::kComputerOfferSeconds) offerComputer(Texts::global().get("duel nobody came"));
}

void RoomManagerPlayerChooser::offerComputer(const std::string& why) {
    if (computer_ || duel().feePaid()) return;
    offered_ = true;
    // A club that cannot pay the fee is told so before it starts anything.
    if (!data::coinManager().hasEnoughCoins(online::kDuelFee)) {
        setStatus(Texts::global().get("duel needs coins"));
        return;
    }
    setStatus(why);
    computerButton.get()->setActive(true);
}

void RoomManagerPlayerChooser::playComputer() {
    if (computer_ || leaving_ || duel().feePaid()) return;
    computer_ = true;
    online_ = false;
    room::RoomClient& client = room::RoomClient::global();
    if (listener_) client.removeListener(listener_);
    listener_ = 0;
    if (client.isConnected()) client.disconnect();
    computerButton.get()->setActive(false);
    data::dbAccess db;
    std::vector<std::string> pool;
    std::vector<int> ratings;
    try {
        db.OpenDB(data::playersDb);
        pool = db.selectPlayerChooserMultiplayerPlayers();
        for (const auto& key : pool) {
            const std::optional<data::PlayerRecord> card = db.selectSinglePlayer(key);
            ratings.push_back(online::ratingOf(card ? card->rating.text : ""));
        }
        db.CloseDB();
    } catch (const std::exception& e) {
        db.CloseDB();
        log::line(std::string("duel: cannot deal the cards: ") + e.what());
    }
    auto link = std::make_unique<online::ComputerOpponent>(
        pool, ratings, [](int lo, int hi) { return Random::global().range(lo, hi); }, view().ref());
    online::DuelLink* raw = link.get();
    duel().attach(std::move(link), nlohmann::json(pool), myName());
    raw->call("allPlayersConnected");
}

void RoomManagerPlayerChooser::onConnectedToMaster() {
    room::RoomClient& client = room::RoomClient::global();
    // Picks are published as a local property. A "choosenPlayers" left from an earlier duel would
    // be read by the next opponent's opponentPicks() as a pick made in this one.
    client.clearLocalProperties();
    client.joinLobby(kLobby);
}

void RoomManagerPlayerChooser::onJoinedLobby(const std::string&) {
    setStatus(Texts::global().get("duel waiting"));
    // Dealt before asking: the server opens the room with the pool when there
    // is none to join, in the same step.
    std::vector<std::string> pool;
    data::dbAccess db;
    try {
        db.OpenDB(data::playersDb);
        pool = db.selectPlayerChooserMultiplayerPlayers();
        db.CloseDB();
    } catch (const std::exception& e) {
        db.CloseDB();
        log::line(std::string("duel: cannot deal the cards: ") + e.what());
        // Without a pool no room may be opened, as whoever joined it would find no cards to choose
        // from.
        offerComputer(Texts::global().get("duel no cards"));
        return;
    }
    room::RoomOptions options;
    options.maxMembers = 2;
    options.emptyTtlMs = 0;
    options.props = {{"playersForChoice", pool}};
    // The pool dealt here counts only if this call opens the room. A player who joins an existing
    // room uses that room's pool, which onJoinedRoom() reads back.
    room::RoomClient::global().joinOrCreateRoom(myName() + " duel", options);
}

void RoomManagerPlayerChooser::onCreateRoomFailed(int code, const std::string& message) {
    log::line("duel: no room (" + std::to_string(code) + " " + message + ")");
    offerComputer(Texts::global().get("duel no server"));
}

// Runs for the opener and the joiner alike. Both take the pool from the room's properties and not
// from their own deal, so they choose from the same cards; a room without the property yields JSON
// null.
void RoomManagerPlayerChooser::onJoinedRoom() {
    if (computer_) return;
    room::RoomClient& client = room::RoomClient::global();
    isMaster = client.createdRoom();
    online_ = true;
    duel().attach(std::make_unique<RoomDuelLink>(), client.roomProperties().value("playersForChoice", nlohmann::json()),
                  myName());
    setStatus(Texts::global().get(isMaster ? "duel waiting" : "duel joined"));
}

// Only the opener acts, so the start is called once and not by both sides. The room is hidden and
// closed before the call, so nobody new can enter a duel that is starting; feePaid() bars a second
// start.
void RoomManagerPlayerChooser::onMemberEntered(const room::Member&) {
    room::RoomClient& client = room::RoomClient::global();
    if (!client.createdRoom() || client.memberCount() != 2 || duel().feePaid()) return;
    client.setRoomVisible(false);
    client.setRoomOpen(false);
    client.call("allPlayersConnected");
}

// A paid fee is the mark that the duel has begun. Before it the opener reopens the room that
// onMemberEntered() closed, or no one else could join; after it the departure is the duel's to
// handle.
void RoomManagerPlayerChooser::onMemberLeft(const room::Member&) {
    room::RoomClient& client = room::RoomClient::global();
    if (!duel().feePaid()) {
        // Left before the duel began: wait for someone else.
        if (client.createdRoom()) {
            client.setRoomVisible(true);
            client.setRoomOpen(true);
        }
        return;
    }
    duel().opponentLeft();
}

void RoomManagerPlayerChooser::onRemoteCall(const std::string& name, const nlohmann::json& args,
                                            const room::Member& sender) {
    auto* link = dynamic_cast<RoomDuelLink*>(duel().link());
    // The cast gives null when no link is attached or the computer is the opponent, and the call
    // is then dropped.
    if (!link) return;
    room::RoomClient& client = room::RoomClient::global();
    // A member alone in the room counts as master for its own calls. With actor 1 as master, a
    // call from actor 2 is not the master's while both are present, but actor 2's own call is once
    // it is the only member.
    const bool fromMaster = sender.actor == client.masterActor() || (sender.isLocal && client.memberCount() == 1);
    link->deliver(name, args, fromMaster);
}

// Nothing is done for a disconnect this client asked for, during a computer duel, or after the
// result is shown. Otherwise the paid fee decides between falling back to the computer and leaving
// the screen.
void RoomManagerPlayerChooser::onDisconnected(room::DisconnectCause cause, const std::string& detail) {
    if (computer_ || cause == room::DisconnectCause::ClientRequest || duel().resultShown()) return;
    log::line(std::string("duel: disconnected (") + room::toString(cause) + " " + detail + ")");
    if (!online_ || !duel().feePaid()) {
        // Nothing was paid yet: the computer is still there.
        online_ = false;
        // online_ must already be false here, since offerComputer() returns at once while it is
        // set.
        offerComputer(Texts::global().get("duel no server"));
        return;
    }
    // Keeps playComputer() from starting a duel while the alert is up.
    leaving_ = true;
    // The alert's callback holds a handle and not a pointer, because the view may be gone by the
    // time it runs; get() is then null and nothing happens.
    ViewHandle root(view().root());
    Alerts::global().show("Alert", "Disconnected!", [root] {
        if (View* r = root.get())
            if (auto* b = r->component<playerChooserButtonController>()) b->noInternetDisconnect();
    });
}

} // namespace tavrin
