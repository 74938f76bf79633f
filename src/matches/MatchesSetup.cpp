// The match screens' controller registration.
#include "matches/MatchesSetup.h"

#include "matches/playMatchButtonController.h"
#include "matches/playMatchScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::matches {

void registerControllers() {
    controllers().add<playMatchScript>("playMatchScript");
    controllers().add<playMatchButtonController>("playMatchButtonController");
}

} // namespace tavrin::matches
