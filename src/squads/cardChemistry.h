// The chemistry of one card on a pitch: attached to every card view placed
// in a squad slot. The squad update (SquadPitch) writes the card's position
// fit and chemistry here; calculateIndividualChemistry recomputes them from
// the slot the card sits in and the current line strengths.
#pragma once

#include "platform/layout/Controller.h"

#include <string>
#include <vector>

namespace tavrin {

class cardChemistry : public Controller {
public:
    std::vector<std::string> verySimilarPositions;
    std::vector<std::string> someSimilarPositions;
    int positionChem = 0; // 0..3
    int linkChem = 0;     // 0..10

    cardChemistry();
    void declare(ControllerDecl& decl) override;

    // Fit to the slot's position label, then the chemistry from the lines of
    // `myLines` that hold this card and have a strength of 0 or more. The
    // card must sit in a slot (element 2 of a slot view) and the line pass
    // must have run since the squad last changed.
    void calculateIndividualChemistry(View& myLines);
    void positionChemCalculate();
    void linksChemCalculate(View& myLines);
};

} // namespace tavrin
