// The checks the crash-injection tool runs on a data folder after each kill:
// every database passes SQLite's integrity check, the preferences open
// (neither copy lost), the ledger sums to the balance, and the club accounts
// for itself: every coin paid for packs has its packs, every owned pack and
// every card came from a recorded change (clubLog), and the reverse; every
// pack opened is in the pack history with its cards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::crash {

struct CheckReport {
    std::vector<std::string> problems; // empty when the folder is sound
    bool corruptDatabase = false;      // an integrity check failed
    bool accountingFault = false;      // coins, packs or cards lost or made
};

// Reads (and, as SQLite does on opening, rolls back an interrupted commit of)
// the databases of `dataFolder`; opens the preferences with the folder's
// key. A folder without a club yet (a kill before the install step) passes.
// Run it only after the game itself started again on the folder: opened
// first by a checker, a journal a kill left is rolled back here and the game
// never meets it.
CheckReport checkClubFolder(const std::filesystem::path& dataFolder);

// The club's history as it stood before a run: every ledger and club log
// row, and the names of the files set aside so far.
struct ClubSnapshot {
    bool club = false; // a club file with a ledger was there
    std::vector<std::string> ledger; // "id|amount|reason|paidFor"
    std::vector<std::string> log;    // "id|reason|packId|packs|cards"
    std::vector<std::string> setAside;
};
ClubSnapshot snapshotClub(const std::filesystem::path& dataFolder);

// The club is still the club: no file was set aside since the snapshot, and
// every ledger and club log row of the snapshot is still there as it was
// (a run adds rows; a club set aside, restarted or rolled back past a
// commit loses them). The problems found; empty when it holds.
std::vector<std::string> continuityProblems(const ClubSnapshot& before,
                                            const std::filesystem::path& dataFolder);

} // namespace tavrin::crash
