// Reward text parsing and granting; see RewardString.h.
#include "rewards/RewardString.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "platform/core/Log.h"
#include "platform/text/NumberFormat.h"

#include <algorithm>
#include <charconv>

namespace tavrin::rewards {

namespace {

// from_chars takes no leading space or plus sign, and the end check refuses trailing text: "12x"
// stops at the x and gives false, though out already holds 12. A value too large for 64 bits also
// gives false.
bool readInt(std::string_view s, std::int64_t& out) {
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

// The kind is set only after the payload has passed its checks, so an item that fails them stays
// Unknown even if coins or count was partly read. Callers must go by kind before using the other
// fields.
RewardItem parseRewardItem(std::string_view item) {
    RewardItem r;
    r.text = std::string(item);
    // The size test comes first so that item[2] exists. "co#" passes here with an empty payload,
    // which readInt then refuses.
    if (item.size() < 3 || item[2] != '#')
        return r;
    std::string_view tag = item.substr(0, 2);
    std::string_view payload = item.substr(3);
    if (tag == "co") {
        if (readInt(payload, r.coins))
            r.kind = RewardItem::Kind::Coins;
    } else if (tag == "pa") {
        // "pa#7:3" has its colon at 1 in the payload, giving packId "7" and count 3. The split is
        // at the first colon, so "7:3:1" fails on "3:1"; a count of zero or less leaves the item
        // Unknown.
        auto colon = payload.find(':');
        if (colon != std::string_view::npos && colon > 0 &&
            readInt(payload.substr(colon + 1), r.count) && r.count > 0) {
            r.packId = std::string(payload.substr(0, colon));
            r.kind = RewardItem::Kind::Pack;
        }
    } else if (tag == "pl") {
        auto colon = payload.find(':');
        // Both sides of the colon must be non-empty, but the key is kept whole because the
        // catalogue lookup takes it in that form.
        if (colon != std::string_view::npos && colon > 0 && colon + 1 < payload.size()) {
            r.playerKey = std::string(payload);
            r.count = 1;
            r.kind = RewardItem::Kind::Player;
        }
    }
    return r;
}

std::vector<RewardItem> parseRewardString(std::string_view rewards) {
    std::vector<RewardItem> items;
    std::size_t start = 0;
    // The bound includes size() because a trailing slash puts start exactly there: for "co#5/" the
    // second pass starts at 5, takes an empty part, drops it and leaves at the break.
    while (start <= rewards.size()) {
        auto slash = rewards.find('/', start);
        std::string_view part = rewards.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty())
            items.push_back(parseRewardItem(part));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return items;
}

std::vector<std::optional<data::PlayerRecord>> rewardCards(const std::vector<RewardItem>& items,
                                                           data::dbAccess& db) {
    // One slot per item, so cards[i] belongs to items[i]; grantRewardsInside relies on this
    // matching order.
    std::vector<std::optional<data::PlayerRecord>> cards(items.size());
    bool anyPlayer = false;
    for (const auto& item : items)
        anyPlayer = anyPlayer || item.kind == RewardItem::Kind::Player;
    if (!anyPlayer)
        return cards;
    try {
        db.OpenDB(data::playersDb);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == RewardItem::Kind::Player)
                cards[i] = db.selectSinglePlayer(items[i].playerKey);
        db.CloseDB();
    } catch (...) {
        // The catalogue is closed on failure too, since the caller's db object is opened on other
        // files as well.
        db.CloseDB();
        throw;
    }
    return cards;
}

// Inside the switch, break leads to the push_back that records the item as granted, while continue
// moves to the next item and leaves it out. A new kind must pick the right one.
std::vector<RewardItem> grantRewardsInside(const std::vector<RewardItem>& items,
                                           const std::vector<std::optional<data::PlayerRecord>>& cards,
                                           data::dbAccess& club, std::string_view reason,
                                           std::string_view paidFor) {
    std::vector<RewardItem> granted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const RewardItem& item = items[i];
        switch (item.kind) {
        case RewardItem::Kind::Coins: {
            // Read again for each coin item, so coins granted earlier in the same list count
            // towards the bound.
            const std::int64_t balance = data::clubBalance(club.dbcon());
            // Subtracting from the bound avoids the overflow that balance + item.coins could
            // cause. With 10 left below the bound, 10 is granted and 11 refused; a negative amount
            // is refused too.
            if (item.coins < 0 || item.coins > data::kMaxBalance - balance) {
                log::warning("reward " + item.text + " refused: the balance of " + std::to_string(balance) +
                             " would pass " + std::to_string(data::kMaxBalance));
                continue;
            }
            data::moveCoins(club.dbcon(), item.coins, reason,
                            paidFor.empty() ? item.text : std::string(paidFor) + ": " + item.text);
            break;
        }
        case RewardItem::Kind::Pack:
            club.insertOrUpdateMyPack(item.packId, item.count);
            data::logClubChange(club.dbcon(), reason, item.packId, item.count, 0);
            break;
        case RewardItem::Kind::Player:
            if (i >= cards.size() || !cards[i])
                continue;
            // 0 means "counted up", not failure; failures are logged there.
            club.InsertIntoPlayerSave(*cards[i]);
            data::logClubChange(club.dbcon(), reason, "", 0, 1);
            break;
        case RewardItem::Kind::Unknown:
            continue;
        }
        granted.push_back(item);
    }
    return granted;
}

std::vector<RewardItem> grantRewards(const std::vector<RewardItem>& items, data::dbAccess& db,
                                     const std::string& mark, bool* ok, std::string_view source) {
    if (ok)
        *ok = false;
    // Cards are looked up first: the club transaction holds saved20.db only.
    std::vector<std::optional<data::PlayerRecord>> cards;
    try {
        cards = rewardCards(items, db);
    } catch (const std::exception& e) {
        log::error("reward cards: " + std::string(e.what()));
        return {};
    }
    std::vector<RewardItem> granted;
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        granted = grantRewardsInside(items, cards, club, "reward", source.empty() ? std::string_view(mark) : source);
        // The mark is logged even when no item was granted, so ok can be true with an empty
        // result.
        if (!mark.empty())
            data::logClubChange(club.dbcon(), mark, "", 0, 0);
    });
    // granted may already be filled when the transaction fails, so an empty list is returned
    // instead of it.
    if (!change.ok) {
        log::error("reward not granted, nothing changed: " + change.error);
        return {};
    }
    if (ok)
        *ok = true;
    return granted;
}

bool grantReward(const RewardItem& item, data::dbAccess& db) {
    return !grantRewards({item}, db).empty();
}

std::string grantedSummary(const std::vector<RewardItem>& granted,
                           const std::function<std::string(const std::string& packId)>& packName) {
    std::int64_t coins = 0;
    int players = 0;
    std::vector<std::pair<std::string, std::int64_t>> packs; // id, count, first granted first
    for (const auto& item : granted) {
        switch (item.kind) {
        case RewardItem::Kind::Coins: coins += item.coins; break;
        case RewardItem::Kind::Player: ++players; break;
        case RewardItem::Kind::Pack: {
            // A linear search over a vector keeps the first-granted order: A x1, B x1, A x2 gives
            // +3 A, then +1 B.
            auto it = std::find_if(packs.begin(), packs.end(), [&](const auto& p) { return p.first == item.packId; });
            if (it == packs.end())
                packs.emplace_back(item.packId, item.count);
            else
                it->second += item.count;
            break;
        }
        case RewardItem::Kind::Unknown: break;
        }
    }
    std::vector<std::string> parts;
    if (coins != 0)
        parts.push_back("+" + formatGrouped(coins) + " <sprite=0>");
    for (const auto& [id, count] : packs)
        parts.push_back("+" + std::to_string(count) + " " + packName(id));
    if (players > 0)
        parts.push_back("+" + std::to_string(players) + (players == 1 ? " player" : " players"));
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "   ") + p;
    return out;
}

} // namespace tavrin::rewards
