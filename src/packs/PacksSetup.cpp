// The pack module's controller registration.
#include "packs/PacksSetup.h"

#include "platform/layout/Controller.h"

namespace tavrin::packs {

void registerControllers() {}

} // namespace tavrin::packs
