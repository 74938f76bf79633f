// The pitch of every squad screen as views: slot views built from a
// formation, the chemistry lines between them, the squad update applied to
// lines, cards and the two badges. The squad builder, the match set-up and
// the challenge screen share it; each passes its own line thickness and what
// a slot press does.
//
// A slot view (from the slot template, "Prefabs/SquadPlayerPrefab") is named
// "1" to "11" after its formation column; element 0 is its position label,
// element 1 its slot button and element 2, only while the slot is filled,
// the card view (a cardLoader). A line view is named "line-" + the link's
// pair text and carries a lineObjectHolder with the two slots.
#pragma once

#include "squads/SquadRules.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {
class View;
}

namespace tavrin::squads {

inline constexpr const char* kSlotPrefab = "Prefabs/SquadPlayerPrefab";
// Where a card sits in its slot, and its scale there.
inline constexpr float kCardY = 105.f;
inline constexpr float kCardScale = 0.5f;

// Where the slots of a formation stand: its points, except that a slot
// whose card or position plate would cover the card of a slot below it
// (the goalkeeper behind a centre back) is moved up just far enough, rows
// taken from the goal upwards; a side pushed past the container's top edge
// comes down as far as its lowest plate allows. Order up the pitch is kept.
std::array<FormationSlot, kSlots> slotPlaces(const Formation& formation);
// Whether the card or plate of one slot place covers the other's.
bool slotsOverlap(const FormationSlot& a, const FormationSlot& b);

// Builds the pitch: hides both containers, destroys every slot and line view
// left from before, creates the eleven slots at their places and the lines
// from slot a to slot b (pivot at the middle of the start edge, length the
// distance, rotated towards b), then fades both containers in over 0.3 s
// after 0.1 s. Slots and lines stand at slotPlaces. `onSlotPressed` (may be empty) is bound to every slot button.
// Returns the slots in formation order.
std::vector<View*> createPitch(View& mySquad, View& myLines, const Formation& formation,
                               float lineThickness, const std::function<void(View& slot)>& onSlotPressed,
                               const std::string& slotPrefab = kSlotPrefab);

// The card view in a slot (element 2), or nullptr for an empty slot.
View* cardInSlot(const View& slot);
// The slot view holding a card view, or nullptr.
View* slotOfCard(const View& card);
// Puts a slot's button into the state of the slot: enabled (and shown)
// exactly when the slot is empty.
void syncSlotButton(View& slot);

// A new card view from `cardPrefab` in a slot: centred at the card's place
// and scale, opaque, hit only where its picture is (alpha above 0.1), with a
// cardChemistry. What a tap on it does is the caller's.
View* placeCard(View& slot, const std::string& cardPrefab);
// The records of the cards on the pitch by player key; each card view is
// named after its key on the way.
data::PlayerMap pitchPlayers(View& mySquad);
// Puts the player of `chosen` (a card view of the player chooser) into
// `slot`: into the card already there, or into a new one from `newCard`;
// the card is named after the player's key and the slot button follows.
// False, changing nothing, when `chosen` shows no player.
bool fillSlot(View& slot, View& chosen, const std::function<View*(View& slot)>& newCard);
// Moves a card into `slot` (a card selected, then an empty slot tapped); both
// slot buttons then follow their slots.
void moveCard(View& card, View& slot);
// Swaps two cards between their slots.
void swapCards(View& a, View& b);
// Destroys a card and enables its slot's button again.
void removeCard(View& card);

// The selected card pulses: its opacity from 1 to 0.5 and back, 0.4 s each
// way, until stopPulse kills the tween and makes it opaque again.
void startPulse(View& card);
void stopPulse(View& card);
// A squad screen's bottom bar: with a card selected elements 1 and 3 (the
// selected card's actions) are shown and 0 and 4 hidden; without one the
// other way round.
void showSelectionBar(View& bar, bool cardSelected);

// The squad update on the views: reads the cards of the eleven slots, colours
// every line and sets its strength, writes each card's cardChemistry (when it
// has one) and returns the numbers. A slot whose card has no record counts as
// empty; a malformed rating is logged and leaves the rating absent.
SquadUpdate updatePitch(View& mySquad, View& myLines, const Formation& formation);

// A badge (element 0 its fill picture, element 1 its number label) set at
// once to a value: the number, the badge colour and a fill of value / 100.
void setBadge(View& badge, int value);
// The same for any badge answer (a saved squad's overall badge).
void showBadge(View& badge, const Badge& answer);
// The match set-up's badge: the label turns transparent and the fill empty,
// then the fill grows to value / 100 over 0.5 s and the label fades in over
// 0.3 s.
void animateBadge(View& badge, int value);

} // namespace tavrin::squads
