// The chemistry of one card on a pitch.
#include "squads/cardChemistry.h"

#include "cards/cardLoader.h"
#include "platform/view/Label.h"
#include "shell/lineObjectHolder.h"
#include "squads/SquadRules.h"

namespace tavrin {

// Works out one card's chemistry in two steps that share positionChem: the slot's label gives the
// fit, then the strengths of the slot's lines turn that fit into linkChem. The second step reads
// what the first one stored, so their order matters. The position groups are copied from
// SquadRules, which also does the scoring.
cardChemistry::cardChemistry() {
    for (auto g : squads::verySimilarPositions)
        verySimilarPositions.emplace_back(g);
    for (auto g : squads::someSimilarPositions)
        someSimilarPositions.emplace_back(g);
}

void cardChemistry::declare(ControllerDecl& s) {
    s.field("positionChem", positionChem);
    s.field("linkChem", linkChem);
}

void cardChemistry::calculateIndividualChemistry(View& myLines) {
    positionChemCalculate();
    linksChemCalculate(myLines);
}

void cardChemistry::positionChemCalculate() {
    // The fit stays 0 when the card has no slot, no cardLoader or no slot label.
    positionChem = 0;
    View* slot = view().parent();
    auto* card = view().component<cardLoader>();
    if (!slot || !card || !slot->child(0))
        return;
    positionChem = squads::positionFit(card->Position, slot->child(0)->require<Label>().text());
}

void cardChemistry::linksChemCalculate(View& myLines) {
    int sum = 0;
    int count = 0;
    View* slot = view().parent();
    for (int i = 0; i < myLines.childCount(); ++i) {
        auto* line = myLines.child(i)->component<lineObjectHolder>();
        // Counting a -1 line would lower the average for a neighbour that is not there.
        if (!line || line->linkStrength == -1)
            continue;
        if (line->obj1.get() == slot || line->obj2.get() == slot) {
            sum += line->linkStrength;
            ++count;
        }
    }
    // Fit 1 with strengths 2, 1 and 0 gives 3 / 3 = 1.0, which falls in the band below 1.6 and
    // yields 6.
    linkChem = squads::linkChemistry(positionChem, sum, count);
}

} // namespace tavrin
