// Opening a pack in the club: the owned pack is taken away and its cards are
// added to the club in one transaction of "saved20.db", so a pack is never
// paid for without its cards reaching the club (a player who leaves during
// the reveal, or whose game is closed, keeps them), and never half opened.
// Which cards were new to the club is worked out here and shown later, when
// the cards appear on the screen. The same transaction records the pack in
// the pack history (data/PackHistory.h), so the history holds exactly the
// packs the club got.
#pragma once

#include "data/PackHistory.h"
#include "data/Records.h"
#include "data/dbAccess.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::packs {

struct ConsumeResult {
    bool ok = false;
    // Per card in order: the club did not hold it before this pack (a card
    // that appears twice in one pack is new only the first time).
    std::vector<bool> isNew;
    std::string error; // why nothing was changed
    // Coins paid out with the pack: coinsEarned, or 0 when the balance is at
    // kMaxBalance (the cards still come; the refusal is logged).
    std::int64_t coinsEarned = 0;
};

// What the pack history keeps of an opening beyond its cards.
struct OpeningNote {
    // data::kPackFree, kPackOwned or kPackAdvert; empty reads as owned for
    // an owned pack and free otherwise.
    std::string source;
    std::string odds;        // the pack's odds text
    int guaranteedSlot = -1; // the slot the rating guarantee filled, or -1
    // Draw group of each quality code the draw knew (PackDraw's drawGroupOf).
    std::map<std::string, int> drawGroups;
};

// The history record of an opening: every card with its quality, name,
// rating, draw group (-1 when the note does not know its quality) and the
// guarantee's mark; the best card by bestCardIndex and whether it gets the
// walkout (revealKindOf).
data::OpenedPack openedPackOf(std::string_view packId, bool ownedPack,
                              const std::vector<data::PlayerRecord>& cards, const OpeningNote& note);

// On a closed dbAccess: opens "saved20.db", and in one transaction takes one
// owned pack of `packId` away when `ownedPack` (the store's packs; the free
// packs have counters in the preferences instead), adds every card, pays
// out `coinsEarned` (the Starter Pack's coins) with its ledger row and
// records the pack in the pack history (openedPackOf with `note`).
// Fails, changing nothing, when there are no cards, an owned pack has no
// copy left or any step fails (the data layer logs such failures as
// "ERROR:" lines, which end the transaction here). Closes the file in every
// case.
ConsumeResult consumePackAndAddCards(data::dbAccess& db, std::string_view packId, bool ownedPack,
                                     const std::vector<data::PlayerRecord>& cards,
                                     std::int64_t coinsEarned = 0, const OpeningNote& note = {});

} // namespace tavrin::packs
