// The saved packs' controller registration.
#include "packload/PackloadSetup.h"

#include "packload/packLoadButtonController.h"
#include "packload/packLoadScript.h"
#include "packload/savePackScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::packload {

// Adds three types to the shared controller registry, each under a string that repeats its class
// name; renaming a class does not change the string looked up.
void registerControllers() {
    controllers().add<savePackScript>("savePackScript");
    controllers().add<packLoadScript>("packLoadScript");
    controllers().add<packLoadButtonController>("packLoadButtonController");
}

} // namespace tavrin::packload
