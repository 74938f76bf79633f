// The match tests' club: the cards its saved squads name, held in
// saved20.db so the squads can play.
#pragma once

#include "data/Sqlite.h"

#include <filesystem>
#include <string>

namespace tavrin::test {

// Puts cards "first:gr" .. "last:gr" into the club of `dir`.
inline void holdCards(const std::filesystem::path& dir, int first, int last) {
    data::Connection saved(dir / "saved20.db");
    for (int i = first; i <= last; ++i)
        saved.exec("INSERT INTO savedPlayers VALUES (" + std::to_string(i) + ", 'gr', 'Club Player " +
                   std::to_string(i) +
                   "', 75, 'CM', 70, 70, 70, 70, 70, 70, '14', '10', 'f1.png', '13', '2', 1, 0, 1000, 1)");
}

} // namespace tavrin::test
