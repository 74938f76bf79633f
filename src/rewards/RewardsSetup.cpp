// The rewards module's controller registration.
#include "rewards/RewardsSetup.h"

#include "platform/layout/Controller.h"
#include "rewards/adManagerScript.h"
#include "rewards/rewardsPanelScript.h"

namespace tavrin::rewards {

// Ties each controller class to a string key in the shared registry; layouts must spell the key
// the same way.
void registerControllers() {
    controllers().add<rewardsPanelScript>("rewardsPanelScript");
    controllers().add<adManagerScript>("adManagerScript");
}

} // namespace tavrin::rewards
