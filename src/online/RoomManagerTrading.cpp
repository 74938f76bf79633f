// The trade's matchmaking; see RoomManagerTrading.h.
#include "online/RoomManagerTrading.h"

#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "online/DuelRules.h"
#include "online/PendingTrade.h"
#include "online/PlayerNetworkingTrading.h"
#include "online/TradeRecovery.h"
#include "online/tradingButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "data/coinManager.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/services/WebRequests.h"
#include "platform/view/Label.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Runs the trade screen from opening to leaving: start() settles pending trades through recovery_,
// which update() polls, and only then does connect() register for the room client's callbacks.
// Those callbacks carry the flow on from server to lobby to room, until allPlayersConnected hands
// over to PlayerNetworkingTrading. From there its tradingActive flag decides whether a lost
// partner or connection means waiting again, an unavailable panel or an alert that leads out. The
// room client is one global object shared with the duel, so the listener and connection must be
// given up when the screen goes.
std::string myName() {
    const GameServices& gs = GameServices::global();
    // The signed-in player's game-services name where the platform has one;
    // else the club name, the name this player chose (a desktop has no
    // game-services account, and the computer's login is nobody's nickname).
    std::string name = gs.signedIn() ? gs.userName() : "";
    if (name.empty()) name = data::prefs::clubName.get();
    // This name is sent to other players as the nickname and as part of the room's name, so it
    // passes through plainPeerText first, with "Player" as the fallback.
    return online::plainPeerText(name, "Player");
}

} // namespace

void RoomManagerTrading::declare(ControllerDecl& s) {
    s.field("tradingObject", tradingObject);
    s.field("statusText", statusText);
    s.field("spinner", spinner);
    s.field("lobby", lobby);
}

// Failing here lets trading() and setStatus() use their handles without a null test. The spinner
// is not checked, so code that touches it must test it first.
void RoomManagerTrading::awake() {
    if (!tradingObject.get()) throw std::runtime_error("RoomManagerTrading: tradingObject is not set");
    tradingObject.get()->require<PlayerNetworkingTrading>();
    if (!statusText.get()) throw std::runtime_error("RoomManagerTrading: statusText is not set");
    statusText.get()->require<Label>();
}

PlayerNetworkingTrading& RoomManagerTrading::trading() const {
    return tradingObject.get()->require<PlayerNetworkingTrading>();
}

void RoomManagerTrading::setStatus(const std::string& text) { statusText.get()->require<Label>().setText(text); }

void RoomManagerTrading::start() {
    if (View* spin = spinner.get()) {
        auto t = tweenRotation(*spin, -180.f, 1.0);
        // A loop count of -1 never ends, which is why unavailable() has to kill this tween itself.
        t.setDelay(1.0).setLoops(-1, LoopType::Restart);
    }
    if (!networkReachable()) {
        unavailable("trade offline");
        return;
    }
    setStatus(Texts::global().get("trade connecting"));
    // Only clubs of the same catalogue meet: the newer of the installed
    // catalogue and this build.
    const int installed = online::ratingOf(data::prefs::lastDbUpdate.get());
    const int app = data::applicationVersion();
    // With an installed catalogue of 120 and a build of 118 this gives "120". It is kept as a
    // member because connect() may run much later, after recovery has finished.
    version_ = std::to_string(installed > app ? installed : app);
    // A trade confirmed earlier whose end this club never saw is settled
    // before another one starts.
    recovery_ = std::make_unique<online::TradeRecovery>(paths::data(), room::ConnectSettings::fromSettings(Settings::global()),
                                                        version_);
    // True means the settling goes on in the background: update() polls it, and settled() calls
    // connect() in place of the call at the end of this method.
    if (recovery_->start()) {
        setStatus(Texts::global().get("trade settling"));
        return;
    }
    // The result belongs to recovery_, so it is read before the reset. The reset also makes
    // settling() false.
    const bool unreadable = recovery_->result().unreachable;
    recovery_.reset();
    if (unreadable) {
        unavailable("trade pending unreadable");
        return;
    }
    connect();
}

void RoomManagerTrading::update(double) {
    // recovery_ is set only while pending trades are being settled, so on other frames there is
    // nothing to do.
    if (!recovery_) return;
    recovery_->poll();
    if (recovery_->finished()) settled();
}

void RoomManagerTrading::settled() {
    // A copy is taken because the reset destroys the object that made it. Clearing recovery_ also
    // stops update() from coming here a second time.
    const online::TradeRecovery::Result result = recovery_->result();
    recovery_.reset();
    std::string told;
    // Gathers the messages into one alert with a blank line between them: one applied and two
    // expired trades give two paragraphs, not three, since each kind is told once.
    const auto add = [&](const char* key) { told += (told.empty() ? "" : "\n\n") + Texts::global().get(key); };
    if (!result.applied.empty()) add("trade settled");
    if (result.failed > 0) add("trade failed");
    if (result.newlyUnknown > 0) add("trade pending unknown");
    if (result.expired > 0) add("trade pending expired");
    if (!result.applied.empty()) data::coinManager(trading().coinText).updateCoinText();
    if (!told.empty()) Alerts::global().show("Alert", told);
    // Tested after the alert, so trades that did settle are still told when the server went out of
    // reach for the rest. No new trade starts in that case.
    if (result.unreachable) {
        unavailable("trade pending unreachable");
        return;
    }
    connect();
}

void RoomManagerTrading::connect() {
    room::RoomClient& client = room::RoomClient::global();
    // Registered before connecting so that the callbacks that drive the rest of the matchmaking
    // reach this object.
    listener_ = client.addListener(this, view().ref());
    client.setNickname(myName());
    client.setGameVersion(version_);
    if (client.isConnected()) {
        // A client that is already connected will not connect anew, so the step that would follow
        // is called by hand.
        onConnectedToMaster();
    } else if (!client.connectUsingSettings()) {
        unavailable("trade no server");
    }
}

void RoomManagerTrading::onDestroy() {
    // Recovery goes first, then the listener, and the connection last, so this object is no longer
    // listening when its own disconnect happens. A listener_ of 0 means none is registered, as
    // after an early return from start() or after leaveWithAlert().
    recovery_.reset();
    room::RoomClient& client = room::RoomClient::global();
    if (listener_) client.removeListener(listener_);
    listener_ = 0;
    if (client.isConnected()) client.disconnect();
}

void RoomManagerTrading::unavailable(const std::string& textKey) {
    unavailable_ = true;
    setStatus(Texts::global().get(textKey));
    if (View* spin = spinner.get()) {
        // The endless turn is ended before the view is hidden, or it would go on running on a
        // hidden spinner.
        tweens().killTarget(spin);
        spin->setActive(false);
    }
}

void RoomManagerTrading::onConnectedToMaster() {
    room::RoomClient& client = room::RoomClient::global();
    // The duel publishes its picks as local properties on this same client, so they are dropped
    // before a trade room is entered.
    client.clearLocalProperties();
    client.joinLobby(lobby);
}

void RoomManagerTrading::onJoinedLobby(const std::string&) {
    setStatus(Texts::global().get("trade waiting"));
    room::RoomOptions options;
    // Two members is also the count that onMemberEntered() waits for before it starts the trade.
    options.maxMembers = 2;
    options.emptyTtlMs = 0;
    room::RoomClient::global().joinOrCreateRoom(myName() + " trade", options);
}

void RoomManagerTrading::onCreateRoomFailed(int code, const std::string& message) {
    log::line("trade: no room (" + std::to_string(code) + " " + message + ")");
    unavailable("trade no server");
}

void RoomManagerTrading::onJoinRoomFailed(int code, const std::string& message) { onCreateRoomFailed(code, message); }

void RoomManagerTrading::onJoinedRoom() {
    // The opener is still alone and goes on waiting, while a member who joined has found a
    // partner.
    setStatus(Texts::global().get(room::RoomClient::global().createdRoom() ? "trade waiting" : "trade joined"));
}

void RoomManagerTrading::onMemberEntered(const room::Member&) {
    room::RoomClient& client = room::RoomClient::global();
    // Both sides may hear of an entry, but only the opener acts on it, and only with exactly two
    // members and no trade running.
    if (!client.createdRoom() || client.memberCount() != 2 || trading().tradingActive) return;
    // The room is hidden and closed before the start is called, so nobody else can come in once
    // trading begins. onMemberLeft() undoes both.
    client.setRoomVisible(false);
    client.setRoomOpen(false);
    client.call("allPlayersConnected");
}

void RoomManagerTrading::onRemoteCall(const std::string& name, const nlohmann::json&, const room::Member& sender) {
    room::RoomClient& client = room::RoomClient::global();
    if (name != "allPlayersConnected") {
        // The name comes from the other side, so it is reduced to plain text before it reaches the
        // log.
        log::line("trade: unknown call '" + online::plainPeerText(name, "?") + "' ignored");
        return;
    }
    // Only the room's opener starts the trade.
    if (sender.actor != client.masterActor()) {
        log::line("trade: allPlayersConnected from a member that did not open the room was ignored");
        return;
    }
    trading().allPlayersConnected(client.memberCount());
}

void RoomManagerTrading::onMemberLeft(const room::Member&) {
    log::line("player left");
    room::RoomClient& client = room::RoomClient::global();
    if (!trading().tradingActive) {
        // Left before trading began: wait for someone else.
        if (client.createdRoom()) {
            // The opener is alone again, so the next entry brings the count back to 2 and
            // onMemberEntered() can start over. A member who did not open the room changes nothing
            // here.
            client.setRoomVisible(true);
            client.setRoomOpen(true);
        }
        return;
    }
    leaveWithAlert(trading().exchangesShown() > 0 ? "trade partner left after" : "trade partner left");
}

void RoomManagerTrading::onDisconnected(room::DisconnectCause cause, const std::string& detail) {
    // ClientRequest is a disconnect this program asked for, and leaving_ means an alert is already
    // up, so neither needs telling.
    if (cause == room::DisconnectCause::ClientRequest || leaving_) return;
    log::line(std::string("trade: disconnected (") + room::toString(cause) + " " + detail + ")");
    if (!trading().tradingActive) {
        unavailable("trade no server");
        return;
    }
    // What the club holds is told as it is: a trade carried out in this visit
    // is in it; a confirm whose end was not seen is settled on the next visit.
    const auto pending = online::pendingTrades(paths::data());
    // A result that holds no list counts as nothing pending, so it picks the texts without
    // "pending".
    const bool pendingOut = pending && !pending->empty();
    if (trading().exchangesShown() > 0)
        leaveWithAlert(pendingOut ? "trade disconnected after pending" : "trade disconnected after");
    else
        leaveWithAlert(pendingOut ? "trade disconnected pending" : "trade disconnected");
}

void RoomManagerTrading::leaveWithAlert(const std::string& textKey) {
    // The partner leaving and the connection breaking can follow each other closely. The first one
    // wins, and the player sees a single alert.
    if (leaving_) return;
    leaving_ = true;
    room::RoomClient& client = room::RoomClient::global();
    // Later room events no longer matter once the player is on the way out. The connection itself
    // is closed in onDestroy().
    if (listener_) client.removeListener(listener_);
    listener_ = 0;
    // The alert's callback may run after this controller is gone, so it captures a handle to the
    // root view and not this. If the view no longer exists, the callback does nothing.
    ViewHandle root(view().root());
    Alerts::global().show("Alert", Texts::global().get(textKey), [root] {
        if (View* r = root.get())
            if (auto* b = r->component<tradingButtonController>()) b->noInternetDisconnect();
    });
}

} // namespace tavrin
