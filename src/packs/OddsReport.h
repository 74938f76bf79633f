// The odds report (`tavrin --odds PACK_ID [--packs N]`): draws many packs of
// one kind on the packaged catalogue with the game's own draw and prints, for
// each draw group and quality, the share the pack's odds text states against
// the shares observed, plus how often the best card gets a walkout and how
// the rating guarantee was met. Players and reviewers can check the odds.
// Only the packaged catalogue files are read; no user data is touched.
#pragma once

#include "packs/PackDraw.h"

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tavrin::packs {

struct OddsTally {
    int packs = 0;          // packs filled
    int failed = 0;         // packs that could not be filled
    std::string firstError; // of the first failed pack
    long long cards = 0;
    long long rolls = 0;
    long long redraws = 0;
    int walkouts = 0;       // packs whose best card gets the walkout
    int guaranteeMet = 0;   // packs whose drawn cards met the guarantee
    int guaranteeReplaced = 0;
    int holdGuarantee = 0;  // packs holding a card of the quality at the rating
    std::array<long long, 4> groupCards{};
    std::array<long long, 4> groupRolls{};
    // Per quality row, in table order.
    std::vector<long long> qualityCards;
    std::vector<long long> qualityRolls;
};

// Draws `packs` packs and counts. `qualities` are the playerquality rows;
// `source` gives the cards.
OddsTally tallyPacks(const PackRecord& pack, const RecordList& qualities, CardSource& source,
                     const RandomSource& random, int packs);

// Prints the report of a tally.
void printOddsReport(const PackRecord& pack, const RecordList& qualities, const OddsTally& tally, std::ostream& out);

// The whole command over the catalogue files of `catalogueFolder` (the
// packaged folder), with the game's random source. Returns the exit code: 0
// after a report, 1 when the pack is unknown, the files are missing or no
// pack could be filled (the reason goes to `err`).
int runOddsReport(const std::filesystem::path& catalogueFolder, const std::string& packId, int packs,
                  std::ostream& out, std::ostream& err);

} // namespace tavrin::packs
