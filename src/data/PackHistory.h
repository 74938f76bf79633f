// The pack history: every pack the club opened, kept in saved20.db with the
// cards it gave, so a player can look back at their packs and hold the odds
// a pack states against what they drew. A pack is recorded inside the
// transaction that pays for it and adds its cards (see packs/PackConsume.h),
// so the history never lists a pack the club did not get, nor misses one it
// did.
//
// Tables (schema.sql): `packHistory` holds one row per opened pack (local
// time, pack id, how it was had, the odds text it was drawn with, the best
// card, whether it got the walkout); `packHistoryCards` one row per card in
// draw order, with the draw group the card came from and whether it was the
// card the pack's guarantee put in (that one does not follow the odds).
#pragma once

#include "data/Sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::data {

// How a pack was had when it was opened.
inline constexpr std::string_view kPackFree = "free";     // a free pack of the store
inline constexpr std::string_view kPackOwned = "owned";   // one of the club's packs: bought or won
inline constexpr std::string_view kPackAdvert = "advert"; // unlocked by a rewarded advert

struct OpenedCard {
    std::string key;     // PlayerKey
    std::string quality; // quality code
    std::string name;
    int rating = 0;
    int drawGroup = -1;      // the group its quality was drawn from, -1 unknown
    bool guaranteed = false; // put in by the pack's guarantee
};

struct OpenedPack {
    std::string packId;
    std::string source; // kPackFree, kPackOwned or kPackAdvert
    std::string odds;   // the pack's odds text when it was drawn
    std::vector<OpenedCard> cards;
    std::size_t best = 0; // index of the best card
    bool walkout = false;
};

// Appends the pack and its cards; returns its history id. Must be called
// inside a Transaction on `saved` (throws DbError otherwise, writing
// nothing), the transaction of the change that pays for the pack. Throws
// DbError for a pack without cards or a best index outside them.
std::int64_t recordOpenedPack(const Connection& saved, const OpenedPack& pack);

// One opened pack as the history lists it.
struct HistoryEntry {
    std::int64_t id = 0;
    std::string at; // "YYYY-MM-DD HH:MM:SS", local time
    std::string packId;
    std::string source;
    OpenedCard best;
    bool walkout = false;
    int cardCount = 0;
};

// The page of `limit` packs from `offset` on, newest first.
std::vector<HistoryEntry> packHistoryPage(const Connection& saved, int offset, int limit);
// The cards of one opened pack in draw order (empty for an unknown id).
std::vector<OpenedCard> packHistoryCards(const Connection& saved, std::int64_t historyId);
std::int64_t packHistoryCount(const Connection& saved);

// What the club drew from one kind of pack (one pack id with one odds text):
// the cards that followed the odds (the guarantee's card left out), by draw
// group and by quality.
struct PackTally {
    std::string packId;
    std::string odds;
    std::int64_t packs = 0;
    std::int64_t walkouts = 0;
    std::int64_t cards = 0;                                        // counted cards
    std::int64_t groupCards[4] = {0, 0, 0, 0};                     // by draw group 0..3
    std::vector<std::pair<std::string, std::int64_t>> qualityCards; // by quality code, most first
};

// Every kind of pack opened at least once, most opened first.
std::vector<PackTally> packTallies(const Connection& saved);

} // namespace tavrin::data
