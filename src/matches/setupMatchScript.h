// The match set-up ("SetupMatch"): two steps on one pitch. Step one shows an
// opponent (the catalogue's presaved squads, weakest first) with what beating
// it pays; step two one of the player's full saved squads (strongest first,
// pages of ten). Both are drawn with lines, rating and chemistry as on every
// squad screen. Starting hands both names to the match through
// "preloadSquad" and "yourSquad", and only once both are chosen and written.
#pragma once

#include "data/Records.h"
#include "data/SquadRecord.h"
#include "platform/layout/Controller.h"

#include <memory>
#include <string>

namespace tavrin {

class EndlessList;

class setupMatchScript : public Controller {
public:
    static constexpr int kPageSize = 10;

    // Layout values.
    ViewHandle mainMenu;   // #0 the opponent header, #1 the own-squad header; #1 of each a name label
    ViewHandle bottomMenu; // #0 the step-one actions, #1 the step-two actions
    ViewHandle opponentPanel, yourSquadPanel; // list panels: #0/#1 of each is the scroll list
    ViewHandle mySquad, myLines;
    ViewHandle ratingObject, chemObject;
    ViewHandle zoomPanel; // #1 a full card
    ViewHandle rewardsList; // the opponent's rewards (the tiles' parent)
    ViewHandle emptyPanel;  // shown when there is no opponent or no full squad
    TemplateKey squadEntryPrefab, smallCardPrefab;
    std::string playMatchSceneName = "PlayMatch";

    data::SquadList currentPresavedSquads;
    data::SquadRecord currentPresavedSquad;
    data::SquadList currentPlayerSquads;
    data::SquadRecord currentPlayerSquad;
    bool isOpponentSelected = false;
    int playerSquadOffset = 0;

    setupMatchScript();
    ~setupMatchScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    void fillPresavedSquadsScroll();
    void fillPlayerSquadsScroll();
    void setPresavedSquad();
    void setPlayerSquad();
    void opponentSelected();
    void backToOpponentSelection();
    void playMatch();
    void showOpponents();
    void showYourSquads();
    void showZoomPlayerPanel(View& card);
    // The back rule: step two goes back to step one; false in step one (the
    // screen's frame then leaves).
    bool stepBack();

    // The overall badge of a list entry, as the saved squads show it.
    static void setOverall(View& badge, int overall);

private:
    void showEmptyButtons(bool toBuilder);
    void showSquad(const data::SquadRecord& squad, bool opponent);
    View& listOf(const ViewHandle& panel) const;
    void addEntry(View& list, const data::SquadRecord& squad, int index, bool opponent);

    data::RecordMap allFormations_;
    std::unique_ptr<EndlessList> endless_;
    bool leaving_ = false;
};

} // namespace tavrin
