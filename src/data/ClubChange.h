// One change of the club as one transaction of saved20.db: the coins (through
// data::moveCoins on db.dbcon()) and the cards or packs they pay for commit
// together or not at all. dbAccess logs some failures as "ERROR:" lines and
// carries on; such a line written during the change also rolls it back, so a
// swallowed failure can never commit half a purchase.
#pragma once

#include "data/dbAccess.h"

#include <functional>
#include <string>

namespace tavrin::data {

struct ClubChangeResult {
    bool ok = false;
    // The balance rule refused the movement (LedgerError): not enough coins
    // or past the bound. Otherwise a failure of the file (locked, full disk).
    bool refused = false;
    std::string error; // why nothing was changed
};

// Opens saved20.db on db (closing whatever it had open), runs `change` inside
// one transaction and commits it; closes the file in every case. Anything
// `change` throws, a swallowed "ERROR:" line, or a failed commit rolls the
// whole change back.
ClubChangeResult changeClub(dbAccess& db, const std::function<void(dbAccess&)>& change);

} // namespace tavrin::data
