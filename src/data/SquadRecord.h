// One squad row, decoded once where it is read: a savedSquads row (the club's
// own squads) or a presavedsquads row (the match opponents, which add the
// reward for beating them). Slots hold player keys, an empty text for an
// empty slot. Which cells were NULL is kept, so a squad read whole can tell a
// missing formation from an empty one.
#pragma once

#include "data/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::data {

struct SquadRecord {
    // The cells in table order; only the decoder and the NULL marks speak of
    // them.
    enum Cell : std::size_t { Name, Formation, Player0, Overall = Player0 + 11, Rewards, cellCount };
    static constexpr std::size_t slots = 11;

    std::string name;
    std::string formation; // a formations name
    std::array<std::string, slots> players; // player keys by slot, "" when empty
    IntegerCell overall;   // saved squads: rating plus chemistry when saved
    std::string rewards;   // opponents only: the reward string for a win
    // Bit i set: cell i was NULL (or the row had no such column).
    std::uint32_t nullCells = 0;

    bool isNull(Cell c) const { return (nullCells >> c) & 1u; }
    bool operator==(const SquadRecord&) const = default;
};

using SquadList = std::vector<SquadRecord>;

inline SquadRecord decodeSquad(const Record& row) {
    SquadRecord s;
    s.name = text(row, SquadRecord::Name);
    s.formation = text(row, SquadRecord::Formation);
    for (std::size_t i = 0; i < SquadRecord::slots; ++i) {
        s.players[i] = text(row, SquadRecord::Player0 + i);
    }
    s.overall = integerCell(row, SquadRecord::Overall);
    s.rewards = text(row, SquadRecord::Rewards);
    for (std::size_t i = 0; i < SquadRecord::cellCount; ++i) {
        if (!has(row, i)) {
            s.nullCells |= 1u << i;
        }
    }
    return s;
}

} // namespace tavrin::data
