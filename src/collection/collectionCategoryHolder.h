// The figures of one collection entry, kept on its button: the catalogue's
// cards of it, the club's, its id (quality code, nation id or club id) and
// its display name. setFill() shows current / max on the entry's bar (the
// button's element 0's element 0); an entry without catalogue cards shows an
// empty bar.
#pragma once

#include "platform/layout/Controller.h"

#include <cstdint>
#include <string>

namespace tavrin {

class collectionCategoryHolder : public Controller {
public:
    std::int32_t maxValue = 0;
    std::int32_t currentValue = 0;
    std::string categoryId;
    std::string categoryName;

    void declare(ControllerDecl& decl) override;
    // Throws naming the path when the button has no bar at element 0/0.
    void setFill();
};

} // namespace tavrin
