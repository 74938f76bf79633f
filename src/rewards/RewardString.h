// Reward texts: "co#N" (coins), "pa#PACK:COUNT" (owned packs), "pl#ID:CODE"
// (one card), joined by "/". Challenges, opponent squads, the promotions
// and the duel carry their rewards in this form. Parsing is pure; granting
// goes through the data layer and the wallet.
#pragma once

#include "data/dbAccess.h"
#include "platform/services/Preferences.h"

#include <cstdint>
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

// Grants one item: coins to the "coins" preference of `prefs`, packs into
// savedMyPacks, a player (when the key names a catalogue card) into the
// club. Returns false when nothing was granted (unknown item, missing card,
// a failed query, which the data layer logs).
bool grantReward(const RewardItem& item, data::dbAccess& db, Preferences& prefs);

} // namespace tavrin::rewards
