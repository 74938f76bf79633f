// A club's data folder in the online tests: cards put in, and what it holds
// read back (copies of a card, all cards, coins).
#pragma once

#include "data/ClubLedger.h"
#include "data/Records.h"
#include "data/Sqlite.h"
#include "data/dbAccess.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrin::test {

inline void addCards(const std::filesystem::path& dir, const std::string& key, int n = 1) {
    data::dbAccess db(dir);
    db.OpenDB(data::playersDb);
    const data::PlayerRecord card = db.selectSinglePlayer(key).value();
    db.CloseDB();
    db.OpenDB(data::savedDb);
    for (int i = 0; i < n; ++i) db.InsertIntoPlayerSave(card);
    db.CloseDB();
}

inline std::int64_t copiesOf(const std::filesystem::path& dir, const std::string& key) {
    data::dbAccess db(dir);
    db.OpenDB(data::savedDb);
    const auto card = db.selectSingleSavedPlayer(key);
    const std::int64_t n = card ? card->count.valueOr(0) : 0;
    db.CloseDB();
    return n;
}

inline std::int64_t cardsIn(const std::filesystem::path& dir) {
    data::Connection saved(dir / data::savedDb);
    data::Statement s(saved, "SELECT COALESCE(SUM(COUNT), 0) FROM savedPlayers");
    return s.step() ? s.columnInt(0) : 0;
}

inline std::int64_t coinsOf(const std::filesystem::path& dir) {
    data::Connection saved(dir / data::savedDb);
    return data::clubBalance(saved);
}

} // namespace tavrin::test
