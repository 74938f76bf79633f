// Ties a chemistry line of a squad to the two slot objects it joins and the
// strength of their link; the squad screens set and read the fields.
#pragma once

#include "platform/layout/Controller.h"

namespace tavrin {

class lineObjectHolder : public Controller {
public:
    ViewHandle obj1;
    ViewHandle obj2;
    int linkStrength = 0;

    void declare(ControllerDecl& s) override {
        s.field("obj1", obj1);
        s.field("obj2", obj2);
        s.field("linkStrength", linkStrength);
    }
};

} // namespace tavrin
