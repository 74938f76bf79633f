// The collection module's controller registration.
#include "collection/CollectionSetup.h"

#include "collection/collectionCategoryHolder.h"
#include "collection/packHistoryButtonController.h"
#include "collection/packHistoryScript.h"
#include "collection/playerCollectionsButtonController.h"
#include "collection/playerCollectionsScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::collection {

// Ties the controllers of the collection and pack history screens to the names layouts use for
// them, so it has to run before such a layout is built. A changed string here must be changed in
// the layouts too.
void registerControllers() {
    controllers().add<collectionCategoryHolder>("collectionCategoryHolder");
    controllers().add<playerCollectionsScript>("playerCollectionsScript");
    controllers().add<playerCollectionsButtonController>("playerCollectionsButtonController");
    controllers().add<packHistoryScript>("packHistoryScript");
    controllers().add<packHistoryButtonController>("packHistoryButtonController");
}

} // namespace tavrin::collection
