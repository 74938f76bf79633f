// The save dialog of the squad builder: a name for the squad on the pitch,
// stored with its formation, its eleven slots and its overall (rating +
// chemistry) by one transaction that replaces any saved squad of that name.
// An empty or all-space name is refused; a failed store keeps the old squad
// of that name and says the squad could not be saved.
#pragma once

#include "platform/layout/Controller.h"

#include <string>
#include <string_view>

namespace tavrin {

class squadSaveScript : public Controller {
public:
    ViewHandle canvasSquad; // the builder (squadCreateScript)
    ViewHandle squadName;   // the name input
    ViewHandle formation, rating, chemistry; // labels whose texts are saved

    void declare(ControllerDecl& decl) override;
    void awake() override;

    void openDialog();
    void saveSquadFunction();

    // A name the dialog refuses: empty, or spaces only (only the space
    // character counts).
    static bool nameRefused(std::string_view name);
};

} // namespace tavrin
