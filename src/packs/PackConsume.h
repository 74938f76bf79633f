// Opening a pack in the club: the owned pack is taken away and its cards are
// added to the club in one transaction of "saved20.db", so a pack is never
// paid for without its cards reaching the club (a player who leaves during
// the reveal, or whose game is closed, keeps them), and never half opened.
// Which cards were new to the club is worked out here and shown later, when
// the cards appear on the screen.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"

#include <cstdint>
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

// On a closed dbAccess: opens "saved20.db", and in one transaction takes one
// owned pack of `packId` away when `ownedPack` (the store's packs; the free
// packs have counters in the preferences instead), adds every card and pays
// out `coinsEarned` (the Starter Pack's coins) with its ledger row.
// Fails, changing nothing, when an owned pack has no copy left or any step
// fails (the data layer logs such failures as "ERROR:" lines, which end the
// transaction here). Closes the file in every case.
ConsumeResult consumePackAndAddCards(data::dbAccess& db, std::string_view packId, bool ownedPack,
                                     const std::vector<data::PlayerRecord>& cards,
                                     std::int64_t coinsEarned = 0);

} // namespace tavrin::packs
