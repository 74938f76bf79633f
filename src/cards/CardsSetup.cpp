// The card module's controller registration.
#include "cards/CardsSetup.h"

#include "cards/cardGallery.h"
#include "cards/cardLoader.h"
#include "cards/playerImageLoader.h"
#include "platform/layout/Controller.h"

namespace tavrin::cards {

// Adds the three card controller types to the registry returned by controllers(), each under a
// string spelled exactly like its class name.
void registerControllers() {
    controllers().add<playerImageLoader>("playerImageLoader");
    controllers().add<cardLoader>("cardLoader");
    controllers().add<cardGallery>("cardGallery");
}

} // namespace tavrin::cards
