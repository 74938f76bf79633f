// The pitch editing the squad builder and the challenge screen share: a
// card tapped is selected (it pulses and the selection bar shows), a second
// card tapped swaps with it, the selection can be replaced through the
// player chooser or removed, and a card chosen in the chooser fills the
// slot that was tapped. What a change means (lines, rating, chemistry,
// objectives) the screen says in squadInfoUpdate().
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "platform/layout/Controller.h"

namespace tavrin {

class playerChooserScript;

namespace squads {

class PitchEditor : public Controller {
public:
    // Layout values both screens name.
    ViewHandle mySquad;
    ViewHandle bottomMenu;    // five controls
    ViewHandle playerChooser; // carries playerChooserScript
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};

    // Every card on the pitch by key; rebuilt from the pitch after each change.
    data::PlayerMap currentPlayers;
    ViewHandle clickedSquadSlot;
    ViewHandle clickedSquadPlayer;

    playerChooserScript& chooser() const;
    // The card chosen in the chooser goes into the slot that was tapped.
    void fillEmptySlot(View& clickedPlayer);
    void squadPlayerSelected(View& selectedSquadPlayer);
    // The chooser opens for the selected card's slot.
    void swapSelectedPlayer();
    void unselectPlayer(bool destroy);
    // The screen's numbers after a change of the pitch.
    virtual void squadInfoUpdate() = 0;

protected:
    // A card view in the slot (placed, opaque, tappable), not yet filled.
    View* newCard(View& slot);
    void bindCard(View& card);
    void rebuildCurrentPlayers();
};

} // namespace squads
} // namespace tavrin
