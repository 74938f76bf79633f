// The catalogue validator: reads the catalogue databases of a folder and
// checks everything the game relies on but cannot check itself. The content
// tool runs it on what it builds; the game runs it on a downloaded or packaged
// catalogue before installing it and on the installed one at start-up. It checks the schema
// and column orders, that every id, key and reward resolves, that every pack
// slot can be drawn, that every challenge's witness squad still meets it,
// that prices, values, ratings, counts, rewards and odds lie in their ranges,
// that formations and opponents are consistent, that no store pack is worth
// more on a quick sale than it costs and, on request, that every picture the
// catalogue names exists. Each error names the file, table and row.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "SchemaFile.h"

namespace tavrin::content {

// The table the validator re-checks challenge witnesses from; it lives in
// "info20.db" next to the challenges and is never read by the game's screens.
inline constexpr const char* kWitnessTable = "sbcwitness";

struct ValidationReport {
    std::vector<std::string> errors;
    std::size_t cards = 0, qualities = 0, nations = 0, leagues = 0, clubs = 0, packs = 0, formations = 0,
                challenges = 0, opponents = 0, pictures = 0;
    bool ok() const { return errors.empty(); }
    // One line: what was checked, or how many errors were found.
    std::string summary() const;
};

struct ValidateOptions {
    bool checkPictures = false;  // the art has been built into the folder
    bool checkSaved = true;      // a saved20.db beside the catalogue must be the empty packaged one
};

// Upper bounds of the catalogue's numbers: far above anything the shipped
// catalogue holds, low enough that no sum the game forms can overflow.
inline constexpr long long kMaxCoinAmount = 100'000'000;  // a pack price, a card value, a coin reward
inline constexpr long long kMaxRewardPacks = 1'000;       // packs in one reward item

// Never throws for content faults; an unreadable file is reported as an error.
ValidationReport validateFolder(const std::filesystem::path& dir, const SchemaFile& schema,
                                const ValidateOptions& options = {});

} // namespace tavrin::content
