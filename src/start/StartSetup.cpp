// The start module's controller registration.
#include "start/StartSetup.h"

#include "platform/layout/Controller.h"
#include "start/coinHistoryScript.h"
#include "start/languageRowScript.h"
#include "start/serverSettingsScript.h"
#include "start/startSceneButtonController.h"

namespace tavrin::start {

// Enters four controller classes in the shared registry, each under a string equal to its class
// name. Renaming a class does not change its string; layouts look it up by that.
void registerControllers() {
    controllers().add<startSceneButtonController>("startSceneButtonController");
    controllers().add<coinHistoryScript>("coinHistoryScript");
    controllers().add<serverSettingsScript>("serverSettingsScript");
    controllers().add<languageRowScript>("languageRowScript");
}

} // namespace tavrin::start
