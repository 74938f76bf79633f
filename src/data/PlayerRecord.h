// One player card, decoded once where its row is read: a players20.db row (one
// table per quality code) or a club row of saved20.db, which adds the copy
// count. Codes and names are texts, number columns numbers. A number cell
// keeps the text it was read from as well: the card shows its attributes as
// stored, and a card written to the club goes back cell for cell. Which cells
// were NULL is kept too, so a NULL stays a NULL on the way through the club
// (the club's lists leave out cards without a name).
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::data {

struct PlayerRecord {
    // The cells in table order; only the decoder, the encoder and the NULL
    // marks speak of them.
    enum Cell : std::size_t {
        Id,
        Quality,
        Name,
        Rating,
        Position,
        Pace,
        Shoot,
        Passing,
        Dribbling,
        Defending,
        Physical,
        Nation,
        Club,
        Face,
        League,
        ClassWorth,
        Active,
        Drawable,
        Value,
        Count,
        cellCount
    };
    // A players table row has every cell but Count; a club row all of them.
    static constexpr std::size_t catalogueCells = Count;

    std::string id;       // the card's number within its quality
    std::string quality;  // quality code (CLASSID), also its table's name
    std::string name;
    IntegerCell rating;
    std::string position; // "GK", "CB", ...
    // Pace, shooting, passing, dribbling, defending, physical (a keeper:
    // diving, handling, kicking, reflexes, speed, positioning).
    std::array<IntegerCell, 6> attributes;
    std::string nation;   // nation code
    std::string club;     // club code
    std::string face;     // face picture file name
    std::string league;   // league code
    DecimalCell classWorth; // ranks the qualities: the best card of a pack, club order
    IntegerCell active;   // 1: in circulation (drawn, sold in bulk)
    IntegerCell drawable; // 1: packs may draw it
    IntegerCell value;    // coins: the market's buying price
    IntegerCell count;    // copies owned; absent on a catalogue card
    // Bit i set: cell i was NULL (a card made in code has none).
    std::uint32_t nullCells = 0;

    bool isNull(Cell c) const { return (nullCells >> c) & 1u; }
    void setNull(Cell c) { nullCells |= 1u << c; }
    // "ID:CLASSID", the key squads, packs and messages carry.
    std::string key() const { return id + ":" + quality; }
    bool isActive() const { return active.text == "1"; }
    bool operator==(const PlayerRecord&) const = default;
};

// The card's key (the design's helper; the same as card.key()).
inline std::string playerKey(const PlayerRecord& card) { return card.key(); }

using PlayerList = std::vector<PlayerRecord>;
using PlayerMap = KeyedRows<PlayerRecord>;

// A players-table or club row, as many cells as the row has (fewer than a
// club row reads the rest as NULL).
PlayerRecord decodePlayer(const Record& row);
// The catalogue cells (all but Count) in table order, NULL where marked.
Record encodePlayer(const PlayerRecord& card);

} // namespace tavrin::data
