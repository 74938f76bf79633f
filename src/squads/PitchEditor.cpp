// The pitch editing both squad screens share; see PitchEditor.h.
#include "squads/PitchEditor.h"

#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "shell/SoundManager.h"
#include "squads/SquadPitch.h"
#include "squads/playerChooserScript.h"

namespace tavrin::squads {

playerChooserScript& PitchEditor::chooser() const {
    return playerChooser.get()->require<playerChooserScript>();
}

View* PitchEditor::newCard(View& slot) {
    View* card = placeCard(slot, smallCardPrefab.key);
    bindCard(*card);
    return card;
}

void PitchEditor::bindCard(View& card) {
    if (!card.has<Button>())
        card.addComponent<Button>();
    ViewHandle handle(card);
    // The handler keeps a ViewHandle, so a tap that arrives after the card is destroyed resolves
    // to null and selects nothing. It also holds the editor itself, which must outlive the
    // binding.
    card.require<Button>().onClick().set([this, handle] {
        SoundManager::play(SoundManager::Player);
        if (View* c = handle.get())
            squadPlayerSelected(*c);
    });
}

void PitchEditor::rebuildCurrentPlayers() {
    currentPlayers = pitchPlayers(*mySquad.get());
}

void PitchEditor::fillEmptySlot(View& clickedPlayer) {
    View* slot = clickedSquadSlot.get();
    // The map and the numbers are refreshed only when the pitch changed; a slot that is gone or a
    // choice without a player leaves both as they were.
    if (!slot || !fillSlot(*slot, clickedPlayer, [this](View& s) { return newCard(s); }))
        return;
    rebuildCurrentPlayers();
    squadInfoUpdate();
}

void PitchEditor::squadPlayerSelected(View& tapped) {
    View* selected = clickedSquadPlayer.get();
    if (!selected) {
        clickedSquadPlayer = ViewHandle(tapped);
        startPulse(tapped);
        showSelectionBar(*bottomMenu.get(), true);
        squadInfoUpdate();
    } else if (selected != &tapped) {
        swapCards(*selected, tapped);
        unselectPlayer(false);
    } else {
        unselectPlayer(false);
    }
}

void PitchEditor::swapSelectedPlayer() {
    View* selected = clickedSquadPlayer.get();
    if (!selected)
        return;
    View* slot = slotOfCard(*selected);
    // The chooser's answer comes back through fillEmptySlot, which reads this slot. The slot still
    // holds the selected card, and fillSlot then overwrites that card's player instead of adding a
    // view.
    clickedSquadSlot = ViewHandle(slot);
    chooser().showPanel(&view(), currentPlayers, slot->child(0)->require<Label>().text(), 0.1);
    unselectPlayer(false);
}

void PitchEditor::unselectPlayer(bool destroy) {
    View* selected = clickedSquadPlayer.get();
    if (selected) {
        stopPulse(*selected);
        // The card goes before the map is rebuilt below; the other way round its record would stay
        // in currentPlayers. With nothing selected the refresh still runs.
        if (destroy)
            removeCard(*selected);
    }
    clickedSquadPlayer.reset();
    showSelectionBar(*bottomMenu.get(), false);
    rebuildCurrentPlayers();
    squadInfoUpdate();
}

} // namespace tavrin::squads
