// One row of the catalogue's packs table, decoded once where it is read:
// codes and texts as texts (an absent cell reads as empty), number columns
// as numbers. A number cell also keeps the text it was read from, so a pack
// whose cell holds no number can be named with what it holds.
#pragma once

#include "data/Records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::data {

struct PackRecord {
    std::string id;               // the key other tables and the texts use ("pack<id>_Name")
    std::string image;            // sprite "Packs/pack<image>"
    IntegerCell cardCount;
    std::string guaranteeQuality; // a quality code; empty: no guarantee
    IntegerCell guaranteeRating;  // 0 or empty: no guarantee
    IntegerCell price;            // coins; 0 free, -1 limited (free by video)
    std::string odds;             // "p0:p1:p2", read by the draw
    std::string nationFilter;     // a nation code, empty for any
    std::string positionFilter;   // quoted position codes ("'ST','CF'"), empty for any
    std::string leagueFilter;     // a league code, empty for any
    IntegerCell labelY;           // the name label's height on the pack picture
    std::string labelColor;       // "#RRGGBB", empty for the default
    std::string weekday;          // the day it is on sale as a promo, empty for every day
};

using PackMap = KeyedRows<PackRecord>;

// The packs table's columns in table order (schema.sql).
inline constexpr std::size_t packColumns = 13;

inline PackRecord decodePack(const Record& r) {
    PackRecord p;
    p.id = text(r, 0);
    p.image = text(r, 1);
    p.cardCount = integerCell(r, 2);
    p.guaranteeQuality = text(r, 3);
    p.guaranteeRating = integerCell(r, 4);
    p.price = integerCell(r, 5);
    p.odds = text(r, 6);
    p.nationFilter = text(r, 7);
    p.positionFilter = text(r, 8);
    p.leagueFilter = text(r, 9);
    p.labelY = integerCell(r, 10);
    p.labelColor = text(r, 11);
    p.weekday = text(r, 12);
    return p;
}

} // namespace tavrin::data
