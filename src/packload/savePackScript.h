// The save dialog of the pack opening screen: stores the opened pack under a
// typed name, with its cards in draw order, its score and the pack id whose
// picture stands for it. A blank name or a name already used keeps the
// dialog open with a message; a stored pack closes it.
//
// The opening screen hands its pack over with setOpenedPack() once the
// cards are drawn (its packOpenerScript holds them) and opens the dialog
// with panelController.showPanel on the dialog's view.
#pragma once

#include "data/Records.h"
#include "platform/layout/Controller.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

class savePackScript : public Controller {
public:
    // Layout value: the text input holding the name.
    ViewHandle packName;

    // The pack being saved, as the opening screen drew it.
    std::vector<data::PlayerRecord> choosenPlayers;
    std::int64_t value = 0;
    std::string packNum;
    // The keys stored by the last save.
    std::vector<std::string> selectedPlayers;

    void declare(ControllerSpec& spec) override;
    void awake() override;

    void setOpenedPack(std::vector<data::PlayerRecord> cards, std::int64_t score, std::string pack);
    // The dialog's confirm action.
    void savePackFunction();
    // Empties the name and shows the dialog.
    void openDialog();
};

} // namespace tavrin
