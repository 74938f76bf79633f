// The squad screens' controller registration.
#include "squads/SquadsSetup.h"

#include "platform/layout/Controller.h"
#include "squads/cardChemistry.h"
#include "squads/chooserPanelScript.h"
#include "squads/playerChooserScript.h"
#include "squads/squadCreateButtonController.h"
#include "squads/squadCreateScript.h"
#include "squads/squadLoadButtonController.h"
#include "squads/squadLoadScript.h"
#include "squads/squadSaveScript.h"

namespace tavrin::squads {

// Enters the squad screens' controller classes in the shared controllers() registry, each under a
// text name spelled exactly like its class. The text is a separate literal, so renaming a class
// does not rename its entry, and a new controller for these screens needs a line of its own here.
void registerControllers() {
    controllers().add<chooserPanelScript>("chooserPanelScript");
    controllers().add<playerChooserScript>("playerChooserScript");
    controllers().add<cardChemistry>("cardChemistry");
    controllers().add<squadCreateScript>("squadCreateScript");
    controllers().add<squadCreateButtonController>("squadCreateButtonController");
    controllers().add<squadSaveScript>("squadSaveScript");
    controllers().add<squadLoadScript>("squadLoadScript");
    controllers().add<squadLoadButtonController>("squadLoadButtonController");
}

} // namespace tavrin::squads
