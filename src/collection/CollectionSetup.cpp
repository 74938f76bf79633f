// The collection module's controller registration.
#include "collection/CollectionSetup.h"

#include "collection/collectionCategoryHolder.h"
#include "collection/playerCollectionsButtonController.h"
#include "collection/playerCollectionsScript.h"
#include "platform/layout/Controller.h"

namespace tavrin::collection {

void registerControllers() {
    controllers().add<collectionCategoryHolder>("collectionCategoryHolder");
    controllers().add<playerCollectionsScript>("playerCollectionsScript");
    controllers().add<playerCollectionsButtonController>("playerCollectionsButtonController");
}

} // namespace tavrin::collection
