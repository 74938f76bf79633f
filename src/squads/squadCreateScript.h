// The squad builder ("SquadCreate"): eleven of the club's cards in a
// formation, with the chemistry lines, the rating and chemistry badges that
// follow every change, and the save dialog. It opens with an empty pitch in
// the formation on the formation button, or with the saved squad named by
// the preference "loadSquad" (which it then clears).
//
// A press on an empty slot opens the player chooser for that slot's
// position, or, while a card is selected, moves the selected card there.
// Tapping a card selects it (it pulses and the action bar offers replace and
// remove); tapping another card swaps the two; tapping it again ends the
// selection. The action bar: 0 formation, 1 replace, 2 save, 3 remove,
// 4 Best XI (1 and 3 only while a card is selected, 0 and 4 only while none
// is). Best XI fills the empty slots from the club to the best overall it
// finds and keeps every card the player placed.
#pragma once

#include "data/Records.h"
#include "data/SquadRecord.h"
#include "platform/layout/Controller.h"
#include "squads/PitchEditor.h"
#include "squads/SquadRules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class playerChooserScript;

class squadCreateScript : public squads::PitchEditor {
public:
    // Layout values.
    ViewHandle formationButton; // element 1 holds the formation's name
    ViewHandle myLines;
    ViewHandle ratingObject, chemObject;
    ViewHandle chooserPanelFormation; // panelController
    ViewHandle formationList;         // where the formation panel's buttons go
    ViewHandle saveSquadPanel;  // carries squadSaveScript and panelController
    ViewHandle coinText;
    TemplateKey squadPlayerPrefab{"Prefabs/SquadPlayerPrefab"};
    TemplateKey formationButtonPrefab{"Prefabs/FormationButtonPrefab"};

    data::RecordMap allFormations;
    std::optional<squads::Formation> currentFormation;
    data::SquadRecord loadedSquad;
    std::vector<std::string> currentPlayersPos;
    // Whether the screen edits a saved squad (the back key then leads to
    // "SquadLoad").
    bool editing = false;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    void getFormations();
    // Loads the saved squad of that name; a slot whose card has left the
    // club stays empty (logged).
    void loadFormationAndPlayers(const std::string& squadName);
    // Builds the pitch for the formation on the formation button. A name
    // missing from the catalogue or a malformed row is logged and the pitch
    // is left empty of slots.
    void createFormation();
    void updateLinesColor();
    void setRating();
    void setChemistry();
    // The line pass, rating and chemistry, badges set at once.
    void squadInfoUpdate() override;

    void slotPressed(View& slot);
    void playerSelectPanel(View* playerParent);
    void saveSquadClick();
    void getPlayersListWithPos();
    void chooseFormationClick();
    void newFormationClicked(const std::string& name);
    void bestElevenClick();

    // Runs `go` at once when nothing on the pitch would be lost, else once
    // the player answers LEAVE to the question about unsaved changes.
    void leave(std::function<void()> go);
    // True when the pitch holds cards that differ from what was loaded or
    // last saved (formation or any slot).
    bool unsavedChanges() const;
    // What is on the pitch now counts as saved.
    void markSaved();
    // The name of the saved squad being edited; empty for a new squad.
    const std::string& loadedName() const { return loadedName_; }

    // The formation on the formation button.
    std::string formationName() const;
    // The numbers of the last squad update.
    const squads::SquadUpdate& lastUpdate() const { return last_; }

private:
    // The formation name and the eleven slot keys, joined.
    std::string pitchState() const;
    // Rebuilds the pitch in the formation `name`, the cards following `move`.
    void applyFormation(const std::string& name, const squads::FormationMove& move);
    View& panels() const;

    squads::SquadUpdate last_;
    std::string savedState_;
    std::string loadedName_;
};

} // namespace tavrin
