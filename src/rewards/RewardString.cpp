// Reward text parsing and granting; see RewardString.h.
#include "rewards/RewardString.h"

#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "platform/core/Log.h"

#include <charconv>

namespace tavrin::rewards {

namespace {

bool readInt(std::string_view s, std::int64_t& out) {
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

RewardItem parseRewardItem(std::string_view item) {
    RewardItem r;
    r.text = std::string(item);
    if (item.size() < 3 || item[2] != '#')
        return r;
    std::string_view tag = item.substr(0, 2);
    std::string_view payload = item.substr(3);
    if (tag == "co") {
        if (readInt(payload, r.coins))
            r.kind = RewardItem::Kind::Coins;
    } else if (tag == "pa") {
        auto colon = payload.find(':');
        if (colon != std::string_view::npos && colon > 0 &&
            readInt(payload.substr(colon + 1), r.count) && r.count > 0) {
            r.packId = std::string(payload.substr(0, colon));
            r.kind = RewardItem::Kind::Pack;
        }
    } else if (tag == "pl") {
        auto colon = payload.find(':');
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

bool grantReward(const RewardItem& item, data::dbAccess& db, Preferences& prefs) {
    try {
        switch (item.kind) {
        case RewardItem::Kind::Coins:
            data::prefs::coins.set(prefs, data::prefs::coins.get(prefs) + item.coins);
            return true;
        case RewardItem::Kind::Pack:
            db.OpenDB(data::savedDb);
            db.insertOrUpdateMyPack(item.packId, item.count);
            db.CloseDB();
            return true;
        case RewardItem::Kind::Player: {
            db.OpenDB(data::playersDb);
            data::PlayerRecord card = db.selectSinglePlayer(item.playerKey);
            db.CloseDB();
            if (card.empty() || !card[0])
                return false;
            db.OpenDB(data::savedDb);
            // 0 means "counted up", not failure; failures are logged there.
            db.InsertIntoPlayerSave(card);
            db.CloseDB();
            return true;
        }
        case RewardItem::Kind::Unknown:
            break;
        }
    } catch (const std::exception& e) {
        db.CloseDB();
        log::error("reward " + item.text + ": " + e.what());
    }
    return false;
}

} // namespace tavrin::rewards
