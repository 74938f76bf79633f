// The challenge screens' controller registration.
#include "challenges/ChallengesSetup.h"

#include "challenges/sbcButtonController.h"
#include "challenges/sbcScript.h"
#include "challenges/sbcSelectButtonController.h"
#include "challenges/sbcSelectScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::challenges {

// Adds four controller classes to the registry that controllers() returns, each under a text key
// spelled like its class. The key is a plain string, so renaming a class leaves its key unchanged.
void registerControllers() {
    controllers().add<sbcScript>("sbcScript");
    controllers().add<sbcButtonController>("sbcButtonController");
    controllers().add<sbcSelectScript>("sbcSelectScript");
    controllers().add<sbcSelectButtonController>("sbcSelectButtonController");
}

} // namespace tavrin::challenges
