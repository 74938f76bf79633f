// Carrying out an agreed trade on this side's club: one copy of each card
// this side offered and its coins go, the other side's cards and coins
// arrive, all in one transaction of saved20.db with a club log row naming
// the trade, so a kill at any moment leaves the club before or after the
// whole trade, and a trade applied once is never applied again (a repeated
// commit finds its row). The other side's club does the same with the
// mirror image of the terms.
#pragma once

#include "data/dbAccess.h"
#include "online/TradeRules.h"

#include <string>

namespace tavrin::online {

struct TradeTerms {
    std::string tradeId;       // the room's commit id; one club log row "trade <id>"
    TradeOffer give;           // this side's offer
    TradeOffer get;            // the other side's
};

struct ExchangeResult {
    enum class Outcome {
        Done,
        AlreadyDone, // this trade's row is in the club: nothing more was changed
        CannotGive,  // a card offered is no longer held, or the coins are not there
        Failed,      // the club or the catalogue could not be read or written; nothing changed
    };
    Outcome outcome = Outcome::Failed;
    std::string error;
    bool ok() const { return outcome == Outcome::Done || outcome == Outcome::AlreadyDone; }
};

// The club log reason of a trade.
std::string tradeMark(const std::string& tradeId);

// Whether this club can still give `offer`: one copy of each card and the
// coins. False (with the reason) when it cannot or the club cannot be read.
bool canGive(data::dbAccess& db, const TradeOffer& offer, std::string* why = nullptr);

// Applies the trade (see the file comment). The ids of trades must be ids
// the room's referee made (checked by the caller); an empty id is refused.
ExchangeResult applyTrade(data::dbAccess& db, const TradeTerms& terms);

} // namespace tavrin::online
