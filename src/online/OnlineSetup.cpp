// The online screens' controller registration.
#include "online/OnlineSetup.h"

#include "online/PlayerNetworking.h"
#include "online/PlayerNetworkingTrading.h"
#include "online/RoomManagerPlayerChooser.h"
#include "online/RoomManagerTrading.h"
#include "online/TradingPanels.h"
#include "online/playerChooserButtonController.h"
#include "online/tradingButtonController.h"
#include "platform/layout/Controller.h"

namespace tavrin::online {

// Ties each online controller class to a text name in the registry that controllers() returns, so
// a class can be asked for by name without including its header. The strings repeat the class
// names exactly, lower-case first letters included; when renaming a class, treat its string as a
// separate key that others may use.
void registerControllers() {
    controllers().add<PlayerNetworking>("PlayerNetworking");
    controllers().add<RoomManagerPlayerChooser>("RoomManagerPlayerChooser");
    controllers().add<playerChooserButtonController>("playerChooserButtonController");
    controllers().add<PlayerNetworkingTrading>("PlayerNetworkingTrading");
    controllers().add<RoomManagerTrading>("RoomManagerTrading");
    controllers().add<TradeCoinSetterController>("TradeCoinSetterController");
    controllers().add<RatePlayerController>("RatePlayerController");
    controllers().add<tradingButtonController>("tradingButtonController");
}

} // namespace tavrin::online
