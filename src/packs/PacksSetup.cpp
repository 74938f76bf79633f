// The pack module's controller registration.
#include "packs/PacksSetup.h"

#include "packs/packOpenAllScript.h"
#include "packs/packOpenerScript.h"
#include "packs/packOpeningButtonController.h"
#include "platform/layout/Controller.h"

namespace tavrin::packs {

// Adds the three pack controller classes to the shared registry by name;
// packOpenAllScript::buttons() looks one of them up by the same string.
void registerControllers() {
    controllers().add<packOpenerScript>("packOpenerScript");
    controllers().add<packOpeningButtonController>("packOpeningButtonController");
    controllers().add<packOpenAllScript>("packOpenAllScript");
}

} // namespace tavrin::packs
