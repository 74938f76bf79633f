// Reward texts: "co#N" (coins), "pa#PACK:COUNT" (owned packs), "pl#ID:CODE"
// (one card), joined by "/". Challenges, opponent squads, the promotions
// and the duel carry their rewards in this form. Parsing is pure; granting
// goes through the data layer and the wallet.
#pragma once

#include "data/dbAccess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::rewards {

struct RewardItem {
    enum class Kind { Coins, Pack, Player, Unknown };
    Kind kind = Kind::Unknown;
    std::string text;       // the item as written (a tile's name)
    std::int64_t coins = 0; // Coins
    std::string packId;     // Pack
    std::int64_t count = 0; // Pack: packs; Player: 1
    std::string playerKey;  // Player: "ID:CODE"
};

// Splits at "/" and reads each item by its first two characters, as the
// panel does. An item with another tag, or whose payload does not read (a
// coin amount or pack count that is not a decimal integer, a pack item
// without ":", a player key without ":"), is Kind::Unknown and grants
// nothing. Empty items (a trailing "/") are dropped.
std::vector<RewardItem> parseRewardString(std::string_view rewards);
RewardItem parseRewardItem(std::string_view item);

// Grants items in one transaction of saved20.db: coins through the club
// ledger (reason "reward", paid for by the item texts), packs into
// savedMyPacks, a player (when the key names a catalogue card) into the
// club. Unknown items and missing cards are skipped; a coin grant that would
// take the balance past the bound is skipped with a log line while the rest
// still arrives. A failure of the file grants nothing at all (logged).
// Returns the items granted, in order. A non-empty `mark` adds a clubLog row
// of that reason in the same transaction (a grant taken once a day or once
// ever; see data::lastLoggedOn); `ok`, when given, tells whether the
// transaction committed (false: nothing was granted or marked). Coins are
// paid for by "source: item" (the coin history names the source): `source`
// when given, else the mark ("daily reward: co#1000"), else the item alone.
std::vector<RewardItem> grantRewards(const std::vector<RewardItem>& items, data::dbAccess& db,
                                     const std::string& mark = "", bool* ok = nullptr,
                                     std::string_view source = "");

// The two halves of grantRewards, for a caller whose own club change must
// commit together with the reward (a solved challenge). rewardCards reads
// the catalogue cards the items name (nullopt for other items and for a card
// the catalogue does not have) from
// players20.db and throws DbError when the file fails. grantRewardsInside
// grants inside the caller's open transaction on `club` (saved20.db open):
// coins through the ledger under `reason` (paid for by "paidFor: item", or
// the item alone when paidFor is empty), packs and cards logged under
// `reason`; skips what grantRewards skips; failures propagate so the caller's
// transaction rolls back.
std::vector<std::optional<data::PlayerRecord>> rewardCards(const std::vector<RewardItem>& items,
                                                           data::dbAccess& db);
std::vector<RewardItem> grantRewardsInside(const std::vector<RewardItem>& items,
                                           const std::vector<std::optional<data::PlayerRecord>>& cards,
                                           data::dbAccess& club, std::string_view reason,
                                           std::string_view paidFor = "");

// One item on its own; false when nothing was granted.
bool grantReward(const RewardItem& item, data::dbAccess& db);

// What granted items brought, for the confirmation the player sees:
// "+1,000 <sprite=0>", "+2 Rare Pack", "+1 player", joined by "   ", coins
// first and summed, packs of one id summed, in the order first granted.
// packName gives a pack's display name by id. Empty for no items.
std::string grantedSummary(const std::vector<RewardItem>& granted,
                           const std::function<std::string(const std::string& packId)>& packName);

} // namespace tavrin::rewards
