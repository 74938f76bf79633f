// The club file at the start of the game: what SQLite recovers by itself is
// recovered, single odd cells are mended in place, and only a file that is
// still unreadable after that is set aside, with everything that can be read
// of it carried into the new club.
//
// The order matters. A kill in the middle of a write leaves saved20.db with a
// hot rollback journal beside it; only a read-write connection rolls it back,
// and a read-only check before that fails ("attempt to write a readonly
// database") on a club that is whole. So the first thing done with the file
// is a read on a read-write connection, under the game's own folder lock
// (FolderLock), which rolls the journal back; every check runs after it.
//
// What is never a reason to set a club aside:
//   - another program holding a lock on the file: after the busy timeout the
//     game says the club is in use and stops without touching it;
//   - a file the game may not read or write (permissions, a full disk while
//     a journal is rolled back): said, and left as it is;
//   - the integrity check's complaints about single cells (a number stored
//     in a text column, a NULL where a default exists, a negative count):
//     mended in place by repairClubCells and repairNegativeCounts.
#pragma once

#include "data/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::data {

struct ClubFileCheck {
    enum class State {
        Missing,      // no saved20.db
        NoClub,       // empty, or a database without a single row
        Sound,        // readable in today's layout
        OlderLayout,  // readable rows in a layout that lacks tables or columns
        Damaged,      // unreadable after recovery: salvage it
        InUse,        // another program holds a lock past the busy timeout
        Inaccessible, // cannot be opened or rolled back (permissions, disk)
    };
    State state = State::Missing;
    std::string problem; // why, for the log and the player; empty when Sound
    // Integrity-check lines about single cells ("NUMERIC value in
    // savedPlayers.CLUB"), mended by repairClubCells.
    std::vector<std::string> cellIssues;
};

// Opens saved20.db read-write and reads it once, which rolls back a hot
// journal: Missing, InUse, Inaccessible, Damaged (not a database at all) or
// Sound, which here only says that it could be read. Must be called under
// the data folder's lock; the game does it before anything else of the club.
ClubFileCheck recoverClubFile(const std::filesystem::path& saved);

// Opens saved20.db read-write (rolling back a hot journal), runs the
// integrity check and compares the tables with the schema. Never changes a
// row and never moves the file. Must be called under the data folder's lock.
ClubFileCheck checkClubFile(const std::filesystem::path& saved);

// Mends the cells named by the integrity check in one transaction: a value
// stored against its column's type is stored again through the column's
// affinity (a number in a text column becomes its text), a NULL in a NOT
// NULL column with a default takes the default, and a count table's failed
// CHECK (a negative count stored past it) goes to repairNegativeCounts.
// Returns the number of cells mended; what it cannot mend is logged and
// left as it is.
int repairClubCells(const Connection& saved, const std::vector<std::string>& cellIssues);

// Negative counts (a card at -5, an owned pack at -3) are set right in the
// caller's transaction: an owned pack's count becomes 0, a card row with a
// negative count goes; each change is written to the club log ("repaired")
// so the log still accounts for the club. Returns the rows repaired.
int repairNegativeCounts(const Connection& saved);

// What a salvage kept, for the player and the log.
struct SalvageResult {
    bool ok = false;
    std::filesystem::path damagedKeptAs; // the unreadable file, kept whole
    std::int64_t coins = 0;
    bool coinsKnown = false;      // from the club row or the ledger
    bool coinsFromLedger = false; // the club row was lost: the ledger's sum
    std::int64_t cards = 0;       // copies
    std::int64_t ownedPacks = 0;
    std::int64_t savedPacks = 0;
    std::int64_t squads = 0;
    std::int64_t rowsKept = 0;
    std::int64_t rowsLost = 0; // rows, or stretches of rows, that could not be read
    std::string problem;       // when !ok
};

// Builds a new club from `packagedClub` (the empty club of the package) with
// every row of `saved` that can still be read, table by table and row by
// row (a row that cannot be read or stored is left out, never the reason to
// drop the rest), takes its balance from the club row or else from the
// ledger's sum, and writes a ledger row and club log rows that account for
// what was lost, so the ledger sums to the balance and the log to the club.
// The damaged file (and its journal) is kept whole under a dated name beside
// it, then the new club replaces it; a kill at any point leaves either the
// damaged file in place (salvaged again at the next start) or the new club.
// On failure nothing is moved and `problem` says why.
SalvageResult salvageClub(const std::filesystem::path& saved, const std::filesystem::path& packagedClub);

// "saved20.db.damaged-20261224-043512", numbered when taken.
std::filesystem::path asideName(const std::filesystem::path& file);

// What the player is told after a salvage.
std::string salvagedClubMessage(const SalvageResult& r);

} // namespace tavrin::data
