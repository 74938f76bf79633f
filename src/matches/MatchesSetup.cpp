// The match screens' controller registration.
#include "matches/MatchesSetup.h"

#include "matches/playMatchButtonController.h"
#include "matches/playMatchScript.h"
#include "matches/setupMatchButtonController.h"
#include "matches/setupMatchScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::matches {

// Adds the match screens' four controller classes to the shared registry, each under a string
// equal to its class name, so the string has to be kept in step when a class is renamed.
void registerControllers() {
    controllers().add<playMatchScript>("playMatchScript");
    controllers().add<playMatchButtonController>("playMatchButtonController");
    controllers().add<setupMatchScript>("setupMatchScript");
    controllers().add<setupMatchButtonController>("setupMatchButtonController");
}

} // namespace tavrin::matches
