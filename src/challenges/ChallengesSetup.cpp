// The challenge screens' controller registration.
#include "challenges/ChallengesSetup.h"

#include "platform/layout/Controller.h"

namespace tavrin::challenges {

void registerControllers() {
}

} // namespace tavrin::challenges
