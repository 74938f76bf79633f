// The squad screens' controller registration.
#include "squads/SquadsSetup.h"

#include "platform/layout/Controller.h"
#include "squads/chooserPanelScript.h"
#include "squads/playerChooserScript.h"

namespace tavrin::squads {

void registerControllers() {
    controllers().add<chooserPanelScript>("chooserPanelScript");
    controllers().add<playerChooserScript>("playerChooserScript");
}

} // namespace tavrin::squads
