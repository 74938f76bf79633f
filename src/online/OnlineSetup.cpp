// The online screens' controller registration.
#include "online/OnlineSetup.h"

#include "online/PlayerNetworking.h"
#include "online/RoomManagerPlayerChooser.h"
#include "online/playerChooserButtonController.h"
#include "platform/layout/Controller.h"

namespace tavrin::online {

void registerControllers() {
    controllers().add<PlayerNetworking>("PlayerNetworking");
    controllers().add<RoomManagerPlayerChooser>("RoomManagerPlayerChooser");
    controllers().add<playerChooserButtonController>("playerChooserButtonController");
}

} // namespace tavrin::online
