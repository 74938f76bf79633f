// A saved squad against the club; see SavedSquadCheck.h.
#include "squads/SavedSquadCheck.h"

#include "data/dbAccess.h"

namespace tavrin::squads {

// Looks up each card a saved squad names and settles the overall it can claim now. With no card
// missing the saved overall is returned and the formation is never read; otherwise the cards still
// held are rated again through squadUpdate. clubCards supplies the map of club cards from the
// database.
SavedSquadState checkSavedSquad(const data::SquadRecord& squad, const data::PlayerMap& club,
                                const data::RecordMap& formations) {
    SavedSquadState state;
    std::array<SquadCard, kSlots> cards;
    Pitch pitch{};
    for (int i = 0; i < kSlots; ++i) {
        const std::string& key = squad.players[static_cast<std::size_t>(i)];
        if (key.empty())
            continue;
        ++state.filled;
        const data::PlayerRecord* card = club.find(key);
        if (!card) {
            state.missing.push_back(i);
            continue;
        }
        // The pitch points into this local array, so the copies must stay in place until
        // squadUpdate has run.
        cards[static_cast<std::size_t>(i)] = squadCard(*card);
        pitch[static_cast<std::size_t>(i)] = &cards[static_cast<std::size_t>(i)];
    }
    if (state.missing.empty()) {
        // The club's cards never change, so the overall saved with them stands.
        state.overall = static_cast<int>(squad.overall.valueOr(0));
        return state;
    }
    const data::Record* row = formations.find(squad.formation);
    // An unknown or unreadable formation leaves the overall at 0.
    std::optional<Formation> formation = row ? parseFormation(*row) : std::nullopt;
    if (formation)
        state.overall = squadUpdate(*formation, pitch).overall();
    return state;
}

data::PlayerMap clubCards() {
    data::dbAccess db;
    data::PlayerMap out;
    try {
        db.OpenDB("saved20.db");
        for (auto& card : db.selectAllSavedPlayers()) {
            std::string key = data::playerKey(card); // before the record moves
            out.insert(std::move(key), std::move(card));
        }
        db.CloseDB();
    } catch (...) {
        // Closes the database before the error goes on to the caller.
        db.CloseDB();
        throw;
    }
    return out;
}

} // namespace tavrin::squads
