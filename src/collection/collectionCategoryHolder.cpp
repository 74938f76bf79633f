// One collection entry's figures; see collectionCategoryHolder.h.
#include "collection/collectionCategoryHolder.h"

#include "collection/CollectionRules.h"
#include "platform/view/Picture.h"

#include <stdexcept>

namespace tavrin {

// Binds an entry's figures to the layout's field names and paints their ratio on the entry's bar.
void collectionCategoryHolder::declare(ControllerDecl& s) {
    s.field("maxValue", maxValue);
    s.field("currentValue", currentValue);
    s.field("categoryId", categoryId);
    s.field("categoryName", categoryName);
}

// Call it again after changing currentValue or maxValue, since nothing here repaints the bar by
// itself. A missing body and a missing bar end in the same exception.
void collectionCategoryHolder::setFill() {
    View* body = view().child(0);
    View* bar = body ? body->child(0) : nullptr;
    if (!bar)
        throw std::runtime_error("collectionCategoryHolder: " + view().fullPath() +
                                 " has no progress bar at element 0/0");
    bar->require<Picture>().setFillAmount(collection::fillFraction(currentValue, maxValue));
}

} // namespace tavrin
