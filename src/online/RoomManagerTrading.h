// The trade's matchmaking ("Trading"): connects to the room service, joins
// "tradingLobby" and, in one step on the server, joins the oldest waiting
// room or opens one, so two clubs arriving together always meet. The room's
// opener closes it and calls "allPlayersConnected" when the second member
// enters; both sides start trading on that call (taken only from the
// opener, with two in the room). Offline, or when the server cannot be
// reached, the waiting panel says so and offers the way back. The other
// side leaving, or the connection breaking, while trading is told to the
// player; nothing is exchanged without the referee's commit, so both clubs
// stay as they were.
//
// A club with pending trades (a confirm whose end it never saw) settles them
// first (online::TradeRecovery): a commit the server kept is carried out and
// the player told; with the server out of reach the waiting panel says so
// and no new trade starts.
#pragma once

#include "online/TradeRecovery.h"
#include "platform/layout/Controller.h"
#include "platform/room/RoomClient.h"

#include <memory>
#include <string>

namespace tavrin {

class PlayerNetworkingTrading;

class RoomManagerTrading : public Controller, public room::RoomListener {
public:
    // Layout values.
    ViewHandle tradingObject; // carries PlayerNetworkingTrading
    ViewHandle statusText;    // the waiting panel's line
    ViewHandle spinner;
    std::string lobby = "tradingLobby";

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;
    void onDestroy() override;

    // room::RoomListener
    void onConnectedToMaster() override;
    void onJoinedLobby(const std::string& lobby) override;
    void onCreateRoomFailed(int code, const std::string& message) override;
    void onJoinRoomFailed(int code, const std::string& message) override;
    void onJoinedRoom() override;
    void onMemberEntered(const room::Member& member) override;
    void onMemberLeft(const room::Member& member) override;
    void onRemoteCall(const std::string& name, const nlohmann::json& args, const room::Member& sender) override;
    void onDisconnected(room::DisconnectCause cause, const std::string& detail) override;

    // Cannot trade now (offline, no server): the waiting panel says why.
    void unavailable(const std::string& textKey);
    bool isUnavailable() const { return unavailable_; }
    // Pending trades are being settled before matchmaking.
    bool settling() const { return recovery_ != nullptr; }

private:
    void connect();
    void settled();
    PlayerNetworkingTrading& trading() const;
    void setStatus(const std::string& text);
    void leaveWithAlert(const std::string& textKey);

    int listener_ = 0;
    std::unique_ptr<online::TradeRecovery> recovery_;
    std::string version_;
    bool unavailable_ = false;
    bool leaving_ = false;
};

} // namespace tavrin
