// One transaction for paying a pack and adding its cards; see PackConsume.h.
#include "packs/PackConsume.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "packs/PackDraw.h"
#include "platform/core/Log.h"

#include <exception>
#include <optional>

namespace tavrin::packs {

namespace {

// Pays for a pack, adds its cards, logs the opening and credits coins inside one changeClub
// callback, so these changes stand or fall together. The owned count is checked before the pack is
// removed, with a missing row counting as zero, and openedPackOf turns the cards and the note into
// the history entry. The flags for new cards are collected along the way but reach the caller only
// if the whole change succeeded.
std::int64_t ownedCount(const data::RecordMap& owned, const std::string& packId) {
    const data::Record* row = owned.find(packId);
    if (!row) return 0;
    return data::integerOr(*row, 1, 0);
}

} // namespace

data::OpenedPack openedPackOf(std::string_view packId, bool ownedPack,
                              const std::vector<data::PlayerRecord>& cards, const OpeningNote& note) {
    data::OpenedPack out;
    out.packId = std::string(packId);
    // A source named in the note wins; only an empty one is derived from ownedPack.
    out.source = !note.source.empty() ? note.source
                 : ownedPack          ? std::string(data::kPackOwned)
                                      : std::string(data::kPackFree);
    out.odds = note.odds;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const data::PlayerRecord& card = cards[i];
        data::OpenedCard c;
        c.key = data::playerKey(card);
        c.quality = card.quality;
        c.name = card.name;
        c.rating = static_cast<int>(card.rating.valueOr(0));
        auto g = note.drawGroups.find(c.quality);
        // A quality missing from the note gets -1, because 0 is itself a draw group.
        c.drawGroup = g == note.drawGroups.end() ? -1 : g->second;
        // A negative slot matches no card, so a pack without a replacement marks none as
        // guaranteed.
        c.guaranteed = static_cast<int>(i) == note.guaranteedSlot;
        out.cards.push_back(std::move(c));
    }
    // Picking a best card needs at least one card; without any, best and walkout keep their
    // defaults.
    if (!cards.empty()) {
        out.best = bestCardIndex(cards);
        out.walkout = revealKindOf(cards[out.best]) == RevealKind::Walkout;
    }
    return out;
}

ConsumeResult consumePackAndAddCards(data::dbAccess& db, std::string_view packId, bool ownedPack,
                                     const std::vector<data::PlayerRecord>& cards,
                                     std::int64_t coinsEarned, const OpeningNote& note) {
    ConsumeResult out;
    const std::string id(packId);
    std::vector<bool> isNew;
    isNew.reserve(cards.size());
    data::ClubChangeResult change = data::changeClub(db, [&](data::dbAccess& club) {
        if (ownedPack) {
            // Checked inside the change, so the count tested is the one the removal acts on; the
            // throw abandons the opening before any card is added.
            if (ownedCount(club.selectAllMySavedPacks(), id) < 1)
                throw data::DbError("no pack " + id + " left to open");
            club.removeMySavedPack(id);
        }
        // Flags are pushed in card order, which lets callers match them to cards by index.
        for (const auto& card : cards) isNew.push_back(club.InsertIntoPlayerSave(card) == 1);
        // An owned pack with five cards logs -1 pack and 5 cards; a pack that was not owned logs 0
        // instead of -1.
        data::logClubChange(club.dbcon(), "opened", id, ownedPack ? -1 : 0,
                            static_cast<std::int64_t>(cards.size()));
        // Throws for a pack without cards, which rolls everything back.
        data::recordOpenedPack(club.dbcon(), openedPackOf(id, ownedPack, cards, note));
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
    // coinsEarned was set inside the callback, before the change was known to hold, so a failure
    // must reset it to 0.
    if (out.ok) out.isNew = std::move(isNew);
    else out.coinsEarned = 0;
    return out;
}

} // namespace tavrin::packs
