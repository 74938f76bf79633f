// How the coin history shows a ledger row: a title from its reason and what
// it paid for, the time, the signed amount and the balance after. A reason
// has the text "movement <reason>" ("{0}" is what it paid for); screens that
// add a reason add its text, and a reason without one shows as written.
// Pack purchases and the Starter Pack's coins name their pack; market trades
// name their player (through `cardName`, when it knows the card); rewards
// name where they came from (the daily reward, a match won, a challenge).
#pragma once

#include "data/ClubLedger.h"
#include "platform/services/Texts.h"

#include <functional>
#include <string>

namespace tavrin::start {

struct MovementText {
    std::string title;   // "Bought 2 × Rare Pack"
    std::string when;    // "24 Dec 2026, 04:43"; the stored text when it does not read
    std::string amount;  // "+500 <sprite=0>", "-5,000 <sprite=0>"
    std::string balance; // "Balance 15,500"
    bool gain = false;   // amount > 0
};

// "pack 5 x2" -> {"5", 2}; "pack 1 opened" -> {"1", 1}; false otherwise.
bool readPackPaidFor(const std::string& paidFor, std::string& packId, int& count);

// A card's display name from its key ("395:ts"); empty when unknown.
using CardNameLookup = std::function<std::string(const std::string& key)>;

// "card 395:ts" and "card 395:ts x1" -> "395:ts"; empty otherwise.
std::string cardKeyOf(const std::string& paidFor);

MovementText describeMovement(const data::LedgerEntry& entry, const Texts& texts,
                              const CardNameLookup& cardName = {});

} // namespace tavrin::start
