// Carrying out an agreed trade on this side's club: one copy of each card
// this side offered and its coins go, the other side's cards and coins
// arrive, all in one transaction of saved20.db with a club log row naming
// the trade, so a kill at any moment leaves the club before or after the
// whole trade, and a trade applied once is never applied again (a repeated
// commit finds its row). The other side's club does the same with the
// mirror image of the terms. The pending trade the exchange settles (see
// PendingTrade.h) goes in the same transaction.
#pragma once

#include "data/dbAccess.h"
#include "online/TradeRules.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The pending trades an exchange settles, by secret: those a live session
// recorded (a commit on its connection ends every confirm it sent before),
// or the one a commit was asked for with; none by default.
struct Settles {
    std::vector<std::string> secrets;
};

// The terms of a room commit for the member `myActor`: exactly two offers,
// [{actor, offer}], each read whole (readOffer), one of them this member's.
// Nullopt, with the reason, for anything else.
std::optional<TradeTerms> termsOfCommit(const std::string& trade, const nlohmann::json& offers, int myActor,
                                        std::string* why = nullptr);

// The club log reason of a trade.
std::string tradeMark(const std::string& tradeId);

// Whether this club can still give `offer`: one copy of each card and the
// coins. False (with the reason) when it cannot or the club cannot be read.
bool canGive(data::dbAccess& db, const TradeOffer& offer, std::string* why = nullptr);

// Applies the trade (see the file comment) and removes the pending trades it
// settles in the same transaction; a trade applied before (AlreadyDone)
// still removes them. A trade this club cannot give (CannotGive) changes
// nothing but the settled pending trades, since asking again would bring
// the same commit; a failure of the file (Failed) keeps them, to be asked
// for again. The ids of trades must be ids the room's referee made
// (checked by the caller); an empty id is refused.
ExchangeResult applyTrade(data::dbAccess& db, const TradeTerms& terms, const Settles& settles = {});

} // namespace tavrin::online
