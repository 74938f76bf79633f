// The save dialog of the pack opening screen: stores the opened pack under a
// typed name, with its cards in draw order, its score and the pack id whose
// picture stands for it. A blank name or a name already used keeps the
// dialog open with a message; a stored pack closes it.
//
// The dialog reads the pack from the opening screen's packOpenerScript (the
// layout value `pack`, else the one of the scene) when the name is
// confirmed; code without that screen hands a pack over with
// setOpenedPack(). The opening screen's save button calls openDialog.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "platform/layout/Controller.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

class savePackScript : public Controller {
public:
    // Layout values: the text input holding the name; the view carrying the
    // opening screen's packOpenerScript (optional).
    ViewHandle packName;
    ViewHandle pack;

    // The pack being saved, as the opening screen drew it.
    std::vector<data::PlayerRecord> choosenPlayers;
    std::int64_t value = 0;
    std::string packNum;
    // The keys stored by the last save.
    std::vector<std::string> selectedPlayers;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Uses these cards, score and pack id instead of an opening screen's.
    void setOpenedPack(std::vector<data::PlayerRecord> cards, std::int64_t score, std::string packId);
    // The dialog's confirm action.
    void savePackFunction();
    // Empties the name and shows the dialog.
    void openDialog();
};

} // namespace tavrin
