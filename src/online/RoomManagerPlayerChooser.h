// The duel's matchmaking ("PlayerChooserOnline"): connects to the room
// service, joins "playerChooserLobby" and, in one step on the server, joins
// the oldest waiting room or opens one carrying the dealt pool
// ("playersForChoice"), so two players arriving together always meet. The
// room's opener closes it and starts the duel when the second member enters.
// When nobody has come within 20 s, or the service cannot be reached, the
// waiting panel offers the duel against the computer, so a player alone can
// always play.
#pragma once

#include "online/DuelLink.h"
#include "platform/layout/Controller.h"
#include "platform/room/RoomClient.h"

#include <string>

namespace tavrin {

class PlayerNetworking;

class RoomManagerPlayerChooser : public Controller, public room::RoomListener {
public:
    // Layout values.
    ViewHandle packChoiceObject; // carries PlayerNetworking
    ViewHandle statusText;       // the waiting panel's line
    ViewHandle computerButton;   // the offer to play the computer
    bool isMaster = false;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;
    void onDestroy() override;

    // The duel against the computer, from the waiting panel.
    void playComputer();
    void offerComputer(const std::string& why);

    // room::RoomListener
    void onConnectedToMaster() override;
    void onJoinedLobby(const std::string& lobby) override;
    void onCreateRoomFailed(int code, const std::string& message) override;
    void onJoinedRoom() override;
    void onMemberEntered(const room::Member& member) override;
    void onMemberLeft(const room::Member& member) override;
    void onRemoteCall(const std::string& name, const nlohmann::json& args, const room::Member& sender) override;
    void onDisconnected(room::DisconnectCause cause, const std::string& detail) override;

    bool computerOffered() const { return offered_; }

private:
    PlayerNetworking& duel() const;
    void setStatus(const std::string& text);
    std::string myName() const;

    int listener_ = 0;
    double waited_ = 0;
    bool offered_ = false;
    bool online_ = false;   // the room link is the duel's link
    bool computer_ = false; // the computer duel was chosen
    bool leaving_ = false;
    online::DuelLink::CallHandler* handler_ = nullptr;
};

} // namespace tavrin
