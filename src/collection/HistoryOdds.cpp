// The odds check of the pack history; see HistoryOdds.h.
#include "collection/HistoryOdds.h"

#include "packs/PackDraw.h"

#include <algorithm>
#include <cmath>

namespace tavrin::collection {

// Compares the chances a pack's odds text states with the cards counted from it. packOdds turns
// one tally into lines, first by draw group and then by quality; wilson95 gives each line the
// range its drawn count allows, and judge places the stated chance against that range. Nothing is
// stored between calls.
Range wilson95(std::int64_t k, std::int64_t n) {
    if (n <= 0)
        return {0.0, 1.0};
    // A count outside 0..n would make p * (1 - p) negative and could put a negative number under
    // the root.
    k = std::clamp<std::int64_t>(k, 0, n);
    const double z = 1.959963984540054;
    const double nn = static_cast<double>(n);
    const double p = static_cast<double>(k) / nn;
    const double z2 = z * z;
    // For 3 drawn of 30, p is 0.1, the centre moves to about 0.145 and half is about 0.111, so the
    // range is roughly 0.035 to 0.256.
    const double centre = (p + z2 / (2.0 * nn)) / (1.0 + z2 / nn);
    const double half = z * std::sqrt(p * (1.0 - p) / nn + z2 / (4.0 * nn * nn)) / (1.0 + z2 / nn);
    // At k = 0 or k = n one end is exactly 0 or 1; rounding must not leave it
    // a hair inside.
    return {k == 0 ? 0.0 : std::max(0.0, centre - half), k == n ? 1.0 : std::min(1.0, centre + half)};
}

namespace {

// The verdict is told from the draws' side: a stated chance below the whole range means more was
// drawn than stated.
Verdict judge(double stated, const Range& r, bool enough) {
    if (!enough)
        return Verdict::TooFew;
    // A hair of slack for chances printed as exact fractions of 400.
    const double eps = 1e-9;
    if (stated < r.low - eps)
        return Verdict::MoreThanStated;
    if (stated > r.high + eps)
        return Verdict::LessThanStated;
    return Verdict::AsStated;
}

} // namespace

PackOdds packOdds(const data::PackTally& t, const data::RecordList& qualities) {
    PackOdds out;
    out.packId = t.packId;
    out.odds = t.odds;
    out.packs = t.packs;
    out.walkouts = t.walkouts;
    out.cards = t.cards;
    out.enough = t.cards >= kMinCardsToJudge;
    auto parsed = packs::parseOdds(t.odds);
    out.oddsReadable = parsed.has_value();
    // The chances stay 0 when the text does not parse, so just the lines with drawn cards are kept
    // below.
    std::array<double, 4> chances{};
    if (parsed)
        chances = packs::groupChances(*parsed);
    const packs::QualityGroups groups = packs::groupQualities(qualities);

    // This order is also the order of the chart's columns and of the group rows on the screen.
    for (int g : {0, 3, 2, 1}) {
        const auto gi = static_cast<std::size_t>(g);
        OddsLine line;
        line.key = std::to_string(g);
        for (const data::Record* q : groups.members[gi])
            line.label += (line.label.empty() ? "" : ", ") + data::text(*q, 1);
        // A group with no quality cannot be drawn, whatever the text says.
        line.stated = groups.members[gi].empty() ? 0.0 : chances[gi];
        line.drawn = t.groupCards[gi];
        line.of = t.cards;
        // A group that can't be drawn and wasn't is left out rather than shown as an empty line.
        if (line.stated <= 0.0 && line.drawn == 0)
            continue;
        line.range = wilson95(line.drawn, line.of);
        line.verdict = judge(line.stated, line.range, out.enough);
        out.groups.push_back(std::move(line));
    }
    for (const data::Record& q : qualities) {
        const int g = packs::drawGroupOf(q);
        OddsLine line;
        line.key = data::text(q, 0);
        line.label = data::text(q, 1);
        // A quality outside the draw groups keeps a stated chance of 0 and is listed if cards of
        // it were drawn. Otherwise a group chance of 0.9 over three qualities gives 0.3 each.
        if (g >= 0) {
            const auto& members = groups.members[static_cast<std::size_t>(g)];
            line.stated = chances[static_cast<std::size_t>(g)] / static_cast<double>(members.size());
        }
        for (const auto& [code, n] : t.qualityCards)
            if (code == line.key)
                line.drawn = n;
        line.of = t.cards;
        if (line.stated <= 0.0 && line.drawn == 0)
            continue;
        line.range = wilson95(line.drawn, line.of);
        line.verdict = judge(line.stated, line.range, out.enough);
        out.qualities.push_back(std::move(line));
    }
    return out;
}

} // namespace tavrin::collection
