// The odds report; see OddsReport.h.
#include "packs/OddsReport.h"

#include "platform/core/Random.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <ostream>

namespace tavrin::packs {

namespace {

// Draws a pack many times over, counts what was rolled and what ended up in the packs, and prints
// those counts as shares beside the ones the odds text states. runOddsReport reads the pack and
// quality rows, closes that database, then opens the players and lets tallyPacks do all the
// drawing before printOddsReport formats the result. The per-quality counters are indexed by
// position in the quality rows, so the tally and the report must be given the same list in the
// same order.
std::string percent(double share) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6.2f%%", share * 100.0);
    return buf;
}

// Text already at or over the width comes back uncut, so a long label pushes its row's columns
// right instead of losing characters.
std::string padRight(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A pack without a rating reads as 0, which the tally and the report both take to mean that it has
// no guarantee.
int guaranteeRatingOf(const PackRecord& pack) {
    return static_cast<int>(pack.guaranteeRating.valueOr(0));
}

// Looks at the finished cards rather than the draw's own flags, so it counts a qualifying card
// however it got there. Quality and rating must match on the same card.
bool holdsGuarantee(const std::vector<PlayerRecord>& cards, const std::string& quality, int rating) {
    for (const auto& c : cards) {
        const std::string& r = c.rating.text;
        int v = 0;
        auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), v);
        // from_chars leaves v at 0 when the text has no leading number, so the ec test keeps such
        // a card from passing for a real rating.
        if (ec == std::errc() && v >= rating && c.quality == quality) return true;
    }
    return false;
}

} // namespace

// Rolls are added before the failure test and cards after it, so a pack that could not be filled
// still contributes to the rolled shares but not to the pack shares. A count of zero or less
// returns an empty tally.
OddsTally tallyPacks(const PackRecord& pack, const RecordList& qualities, CardSource& source,
                     const RandomSource& random, int packs) {
    OddsTally t;
    t.qualityCards.assign(qualities.size(), 0);
    t.qualityRolls.assign(qualities.size(), 0);
    const QualityGroups groups = groupQualities(qualities);
    // Maps a quality code to its row number; the first row wins if a code repeats, and -1 marks a
    // code with no row.
    auto indexOf = [&](const std::string& code) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < qualities.size(); ++i)
            if (data::text(qualities[i], 0) == code) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    const std::string& Q = pack.guaranteeQuality;
    const int R = guaranteeRatingOf(pack);
    for (int n = 0; n < packs; ++n) {
        PackDraw d = drawPack(pack, groups, source, random);
        // The total includes codes that have no quality row, so the printed shares can add up to
        // less than 100%.
        t.rolls += static_cast<long long>(d.rolled.size());
        for (const auto& code : d.rolled) {
            auto i = indexOf(code);
            if (i < 0) continue;
            ++t.qualityRolls[static_cast<std::size_t>(i)];
            // A negative group means the quality belongs to no draw group: it is counted under its
            // quality but must not index the four-element group array.
            int g = drawGroupOf(qualities[static_cast<std::size_t>(i)]);
            if (g >= 0) ++t.groupRolls[static_cast<std::size_t>(g)];
        }
        if (!d.ok()) {
            // The post-increment compares the old count, so just the first failure stores its
            // message.
            if (t.failed++ == 0) t.firstError = d.error;
            continue;
        }
        ++t.packs;
        t.redraws += d.redraws;
        t.cards += static_cast<long long>(d.cards.size());
        for (const auto& card : d.cards) {
            auto i = indexOf(card.quality);
            if (i < 0) continue;
            ++t.qualityCards[static_cast<std::size_t>(i)];
            int g = drawGroupOf(qualities[static_cast<std::size_t>(i)]);
            if (g >= 0) ++t.groupCards[static_cast<std::size_t>(g)];
        }
        if (revealKindOf(d.cards[bestCardIndex(d.cards)]) == RevealKind::Walkout) ++t.walkouts;
        // Three separate questions: did the draw meet the guarantee, was a slot replaced, and does
        // the final pack hold such a card. All three stay 0 for a pack without a guarantee.
        if (R != 0) {
            if (d.guaranteeMet) ++t.guaranteeMet;
            if (d.replacedSlot >= 0) ++t.guaranteeReplaced;
            if (holdsGuarantee(d.cards, Q, R)) ++t.holdGuarantee;
        }
    }
    return t;
}

void printOddsReport(const PackRecord& pack, const RecordList& qualities, const OddsTally& t, std::ostream& out) {
    const std::string& id = pack.id;
    const std::string& oddsText = pack.odds;
    // Odds text that cannot be parsed falls back to a default Odds, so the report still prints
    // with whatever chances that gives.
    const auto odds = parseOdds(oddsText).value_or(Odds{});
    const auto chances = groupChances(odds);
    const QualityGroups groups = groupQualities(qualities);
    const std::string& Q = pack.guaranteeQuality;
    const int R = guaranteeRatingOf(pack);

    out << "Odds of pack " << id << " \"" << Texts::global().get("pack" + id + "_Name") << "\": "
        << pack.cardCount.text << " cards, odds " << oddsText;
    if (R != 0) out << ", guarantee " << Q << " " << R << "+";
    out << "\n";
    out << formatGrouped(static_cast<std::int64_t>(t.packs)) << " packs drawn";
    if (t.failed) out << ", " << formatGrouped(static_cast<std::int64_t>(t.failed)) << " could not be filled";
    out << "\n";
    if (t.failed) out << "first failure: " << t.firstError << "\n";
    out << "\"stated\" is the odds text's share of a slot's roll; \"rolled\" counts every roll (same-name\n"
           "redraws roll again); \"in packs\" counts the cards the packs hold (after redraws and the\n"
           "guarantee).\n\n";

    // With nothing counted the divisor becomes 1, which prints 0.00% instead of dividing zero by
    // zero.
    const double rolls = t.rolls > 0 ? static_cast<double>(t.rolls) : 1.0;
    const double cards = t.cards > 0 ? static_cast<double>(t.cards) : 1.0;
    out << padRight("group", 28) << "   stated    rolled  in packs\n";
    for (int g : {0, 3, 2, 1}) {
        const auto gi = static_cast<std::size_t>(g);
        std::string label = "group " + std::to_string(g) + " (";
        // The space goes before every member but the first, giving "group 2 (A B)" for codes A and
        // B. A group without members still gets its row, labelled "empty".
        for (std::size_t m = 0; m < groups.members[gi].size(); ++m)
            label += (m ? " " : "") + data::text(*groups.members[gi][m], 0);
        label += groups.members[gi].empty() ? "empty)" : ")";
        out << padRight(label, 28) << "  " << percent(chances[gi]) << "  " << percent(t.groupRolls[gi] / rolls)
            << "  " << percent(t.groupCards[gi] / cards) << "\n";
    }
    out << "\n" << padRight("quality", 28) << "   stated    rolled  in packs\n";
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        const int g = drawGroupOf(qualities[i]);
        // Qualities outside the draw groups have no stated share to compare with, so they get no
        // row even if the tally counted them.
        if (g < 0) continue;
        const auto gi = static_cast<std::size_t>(g);
        // A group's chance is split evenly among its members: 30% over three qualities states 10%
        // for each. The division relies on groupQualities having placed this row in the group.
        const double stated = chances[gi] / static_cast<double>(groups.members[gi].size());
        std::string label = data::text(qualities[i], 0) + " " + data::text(qualities[i], 1);
        out << padRight(label, 28) << "  " << percent(stated) << "  " << percent(t.qualityRolls[i] / rolls) << "  "
            << percent(t.qualityCards[i] / cards) << "\n";
    }
    // Failed packs stay out of this divisor: 200 attempts with 10 failures and 19 walkouts print
    // 19 / 190, or 10%.
    const double filled = t.packs > 0 ? static_cast<double>(t.packs) : 1.0;
    out << "\nbest card is a walkout: " << percent(t.walkouts / filled) << " of packs\n";
    if (R != 0) {
        out << "guarantee " << Q << " " << R << "+: met by the drawn cards in " << percent(t.guaranteeMet / filled)
            << " of packs, a slot replaced in " << percent(t.guaranteeReplaced / filled)
            << ", held by " << percent(t.holdGuarantee / filled) << "\n";
    } else {
        out << "guarantee: none\n";
    }
    out << "same-name redraws: " << (t.packs ? static_cast<double>(t.redraws) / filled : 0.0) << " per pack\n";
}

int runOddsReport(const std::filesystem::path& folder, const std::string& packId, int packs, std::ostream& out,
                  std::ostream& err) {
    for (const char* file : {"info20.db", "players20.db"}) {
        std::error_code ec;
        // The error_code overload reports a failed lookup as false instead of throwing, which
        // matters because this loop runs outside the try block.
        if (!std::filesystem::is_regular_file(folder / file, ec)) {
            err << "odds: no catalogue file " << (folder / file).string() << "\n";
            return 1;
        }
    }
    if (packs <= 0) {
        err << "odds: --packs needs a positive number\n";
        return 1;
    }
    RandomSource random = [](int lo, int hi) { return Random::global().range(lo, hi); };
    try {
        // Both results are held in locals because the draws and the report still need them after
        // this database is closed.
        data::dbAccess info(folder, random);
        info.OpenDB("info20.db");
        std::optional<PackRecord> pack = info.selectSinglePack(packId);
        RecordList qualities = info.selectAllPlayerQualities();
        info.CloseDB();
        if (!pack) {
            err << "odds: no pack " << packId << " in the catalogue\n";
            return 1;
        }
        data::dbAccess players(folder, random);
        players.OpenDB("players20.db");
        CatalogueCardSource source(players);
        // The transaction has to begin after OpenDB and be committed before CloseDB. If a draw
        // throws, it is destroyed before the source and the database access declared above it, and
        // the catch below returns 1 without a report.
        data::Transaction read(players.dbcon(), data::Transaction::Kind::Read); // one read lock for every draw
        OddsTally tally = tallyPacks(*pack, qualities, source, random, packs);
        read.commit();
        players.CloseDB();
        printOddsReport(*pack, qualities, tally, out);
        // Tested after printing, so the failure count and first error still appear in the report
        // when the exit code is 1.
        if (tally.packs == 0) {
            err << "odds: no pack could be filled: " << tally.firstError << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        err << "odds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace tavrin::packs
