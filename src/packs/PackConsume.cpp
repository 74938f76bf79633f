// One transaction for paying a pack and adding its cards; see PackConsume.h.
#include "packs/PackConsume.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "platform/core/Log.h"

#include <charconv>
#include <exception>
#include <optional>

namespace tavrin::packs {

namespace {

std::int64_t ownedCount(const data::RecordMap& owned, const std::string& packId) {
    const data::Record* row = owned.find(packId);
    if (!row) return 0;
    const std::string count = data::text(*row, 1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), v);
    return ec == std::errc() && end == count.data() + count.size() ? v : 0;
}

} // namespace

ConsumeResult consumePackAndAddCards(data::dbAccess& db, std::string_view packId, bool ownedPack,
                                     const std::vector<data::PlayerRecord>& cards,
                                     std::int64_t coinsEarned) {
    ConsumeResult out;
    const std::string id(packId);
    std::vector<bool> isNew;
    isNew.reserve(cards.size());
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        if (ownedPack) {
            if (ownedCount(club.selectAllMySavedPacks(), id) < 1)
                throw data::DbError("no pack " + id + " left to open");
            club.removeMySavedPack(id);
        }
        for (const auto& card : cards) isNew.push_back(club.InsertIntoPlayerSave(card) == 1);
        data::logClubChange(club.dbcon(), "opened", id, ownedPack ? -1 : 0,
                            static_cast<std::int64_t>(cards.size()));
        if (coinsEarned == 0) return;
        // The pack is free: at the top of the balance its cards still come,
        // only the coins are refused.
        if (data::clubBalance(club.dbcon()) + coinsEarned > data::kMaxBalance) {
            log::warning("pack " + id + ": " + std::to_string(coinsEarned) +
                         " coins refused, the balance is at its bound");
            return;
        }
        data::moveCoins(club.dbcon(), coinsEarned, "pack reward", "pack " + id + " opened");
        out.coinsEarned = coinsEarned;
    });
    out.ok = change.ok;
    out.error = change.error;
    if (out.ok) out.isNew = std::move(isNew);
    else out.coinsEarned = 0;
    return out;
}

} // namespace tavrin::packs
