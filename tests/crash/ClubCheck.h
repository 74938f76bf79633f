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
CheckReport checkClubFolder(const std::filesystem::path& dataFolder);

} // namespace tavrin::crash
