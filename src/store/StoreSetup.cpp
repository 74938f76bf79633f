// The pack store's controller registration.
#include "store/StoreSetup.h"

#include "platform/layout/Controller.h"
#include "store/packScroll.h"
#include "store/packSelectionButtonController.h"

namespace tavrin::store {

// Ties the names used by the layouts to the store's two controller classes, so it must run before
// such a layout loads.
void registerControllers() {
    controllers().add<packScroll>("packScroll");
    controllers().add<packSelectionButtonController>("packSelectionButtonController");
}

} // namespace tavrin::store
