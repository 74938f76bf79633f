// A trade confirm this club sent and has not yet seen the end of. Before a
// side confirms, it records the pending trade in saved20.db (both offers as
// confirmed, the room server it goes to, and a random secret made for this
// confirm) and sends the secret's SHA-256 with the confirm. If the game
// loses the room's commit (the connection drops, the game is killed), the
// trading screen asks the server with the secret what came of it (see
// TradeRecovery.h). The row goes in the transaction that applies the trade
// or learns that none was made. The secret is never logged.
#pragma once

#include "data/dbAccess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::online {

struct PendingTrade {
    std::string secret; // 64 lowercase hex digits
    nlohmann::json mine, theirs; // the offers as confirmed (the room's texts)
    std::string server;  // the room server the confirm went to
    std::string createdAt; // local time, written by recordPendingTrade
    bool told = false;   // the player heard that the server could not say what came of it
};

// 32 random bytes from the system's generator, as 64 lowercase hex digits.
std::string newTradeSecret();
// The proof of a secret: the SHA-256 of its 64 characters, lowercase hex.
std::string tradeProof(const std::string& secret);

// Writes the pending trade in one transaction of db's saved20.db. False,
// with the reason, when it could not be written (then no confirm may go).
bool recordPendingTrade(data::dbAccess& db, const PendingTrade& trade, std::string* why = nullptr);

// Every pending trade of the club, oldest first; nothing when there is no
// club or no such table yet; nullopt when the club cannot be read.
std::optional<std::vector<PendingTrade>> pendingTrades(const std::filesystem::path& dataFolder);

// How long ago the pending trade was recorded, in milliseconds (from its
// createdAt, local time to the second); nullopt when that does not read.
std::optional<std::int64_t> pendingAgeMs(const PendingTrade& trade);

// Within a club change (a Transaction on saved): removes the pending trade
// of `secret`.
void removePendingTrades(const data::Connection& saved, const std::string& secret);
// The same for each of `secrets`, as one change of its own; false when it
// could not be written.
bool clearPendingTrades(data::dbAccess& db, const std::vector<std::string>& secrets);
// Notes that the player was told the server could not say what came of it.
bool markPendingTold(data::dbAccess& db, const std::string& secret);

} // namespace tavrin::online
