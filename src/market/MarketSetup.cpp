// The transfer market's controller registration.
#include "market/MarketSetup.h"

#include "market/transferMarketButtonController.h"
#include "market/transferMarketBuyScript.h"
#include "market/transferMarketSellScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::market {

// Ties each market controller class to the string a layout asks for it by; renaming a class leaves
// these strings to stay as they are, or layouts using them stop matching.
void registerControllers() {
    controllers().add<transferMarketBuyScript>("transferMarketBuyScript");
    controllers().add<transferMarketSellScript>("transferMarketSellScript");
    controllers().add<transferMarketButtonController>("transferMarketButtonController");
}

} // namespace tavrin::market
