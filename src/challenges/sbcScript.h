// The challenge screen ("Sbc"): the challenge picked in the catalogue (the
// preference "choosenSbc") on a pitch in its fixed formation, its objectives
// measured after every change, the rating and chemistry badges, and the
// submit action that is enabled exactly while every objective is met.
//
// Slots are filled from the club through the player chooser, which offers
// duplicates only (so a challenge never takes a player's last copy by hand).
// Preset players sit in their slots and cannot be moved; locked slots can
// never be filled; a preset player the club does not hold leaves its slot
// empty and locked (logged). "Find a solution" fills the open slots from the
// whole club so that every objective is met, or names what cannot be met.
//
// Submitting shows the reward panel; closing it pays the challenge in one
// club transaction (SbcSubmit.h: recorded unless repeatable, reward granted,
// one copy of each non-preset card taken) and returns to the catalogue at
// the same group. A failed payment changes nothing and says so.
//
// Action bar: 0 objectives, 1 replace, 2 find a solution, 3 remove, 4 submit
// (1 and 3 only while a card is selected, 0 and 4 only while none is).
#pragma once

#include "challenges/SbcRules.h"
#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "platform/layout/Controller.h"
#include "squads/PitchEditor.h"
#include "squads/SquadRules.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin {

class playerChooserScript;

class sbcScript : public squads::PitchEditor {
public:
    // Layout values.
    ViewHandle myLines;
    ViewHandle ratingObject, chemObject;
    ViewHandle titleText, descriptionText; // the challenge's title and description
    ViewHandle objectivesButton;           // element 0: "solved/total"
    ViewHandle objectivesPanel;            // panelController; objectivesList inside
    ViewHandle objectivesList;             // content of the panel's list
    ViewHandle sbcDonePanel;               // panelController + rewardsPanelScript
    ViewHandle sbcDoneMessage;             // the reward panel's message
    ViewHandle emptyState;                 // shown when there is no challenge to show
    ViewHandle coinText;
    TemplateKey squadPlayerPrefab{"Prefabs/SquadPlayerPrefab"};
    TemplateKey objectivePrefab{"Prefabs/ObjectivePrefab"};

    // State.
    data::SbcInfoRecord currentSbc;
    data::SbcRecord currentSbcSelection;
    data::RecordMap allFormations;
    std::optional<squads::Formation> currentFormation;
    challenges::Challenge challenge;
    challenges::Evaluation evaluation;
    int objectiveNum = 0;
    int objectiveSolvedNum = 0;
    data::PlayerMap currentPresetPlayers; // the cards on the pitch that are presets
    std::set<int> lockedSlots;            // 0..10, including presets the club lacks

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // True when a challenge was read and its pitch built.
    bool hasChallenge() const { return currentFormation.has_value() && !challenge.id.empty(); }

    void createFormation();
    void getObjectiveNum();
    void squadInfoUpdate() override;
    void checkObjectives();
    void updateObjectives();
    void showObjectivesPanel();
    // "Min", "Max", "Exactly", or "" (logged) for an unknown code.
    std::string getObjectiveText(const challenges::Objective& objective) const;
    // The display name of an objective.
    std::string objectiveName(const challenges::Objective& objective) const;

    void slotPressed(View& slot);
    void playerSelectPanel();
    void sbcDone();
    // Submit: asks before the players are handed in, then sbcDone().
    void submitClick();
    void findSolutionClick();

    // The keys of the cards on the pitch that are not presets, in slot order.
    std::vector<std::string> usedCards() const;
    // True once the squad is being handed in (the screen then leaves).
    bool submitting() const { return paying_; }

private:
    void lockSlot(View& slot);
    void payAndLeave();

    std::vector<challenges::SbcCard> pitchCards_;
    bool paying_ = false;
};

} // namespace tavrin
