// Pack analysis shared by the generator and the validator (see PackMath.h).
#include "PackMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "SquadMath.h"

namespace tavrin::content {

// Estimates what the cards of a pack would fetch at quick sale and collects the reasons its
// settings cannot work. The odds become a chance for each draw group, qualities are sorted into
// those groups, and the matching cards of each quality are averaged into the value of one slot.
// That value is scaled by the card count, and the guarantee is added last. Problems are gathered
// in the result rather than thrown; only unreadable odds end the analysis early, since everything
// after depends on them.
std::vector<std::string> parsePositionFilter(const std::string& filter, bool& ok) {
    ok = true;
    std::vector<std::string> out;
    if (filter.empty()) return out;
    for (const auto& item : split(filter, ',')) {
        // The shortest valid item is one letter between two quotes. A badly quoted item discards
        // the whole list, while a wrong character further down only clears ok and keeps the code.
        if (item.size() < 3 || item.front() != '\'' || item.back() != '\'') {
            ok = false;
            return {};
        }
        std::string code = item.substr(1, item.size() - 2);
        for (char c : code)
            if (c < 'A' || c > 'Z') ok = false;
        out.push_back(code);
    }
    return out;
}

// The top is inclusive: a rating of 80 gives 93 for "ic", 100 for "ts" and "ty", and 84 for the
// rest.
int guaranteeBandTop(const std::string& quality, int rating) {
    if (quality == "ic") return rating + 13;
    if (quality == "ts" || quality == "ty") return rating + 20;
    return rating + 4;
}

// A fifth of the value, rounded up to a whole hundred: 1200 gives 240, which is 2.4 hundreds, so
// 300.
long long quickSale(long long value) {
    // Single precision as the market computes it.
    float v = static_cast<float>(value) * 0.2f / 100.0f;
    // Rounding up turns the smallest excess over a whole hundred into another 100, so a change of
    // precision above could change the result.
    return static_cast<long long>(std::ceil(v)) * 100;
}

namespace {

// Any other text falls into group 0. The caller leaves out "-1" before asking.
int groupOf(const std::string& sortQuality) {
    if (sortQuality == "1") return 1;
    if (sortQuality == "2") return 2;
    if (sortQuality == "3") return 3;
    return 0;
}

bool parseOdds(const std::string& text, std::array<int, 3>& p) {
    auto parts = split(text, ':');
    if (parts.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        try {
            std::size_t used = 0;
            p[static_cast<std::size_t>(i)] = std::stoi(parts[static_cast<std::size_t>(i)], &used);
            // stoi stops at the first character it cannot use, so "12x" reads as 12 with two of
            // three characters used and is refused. Empty or oversized numbers throw and are
            // refused below.
            if (used != parts[static_cast<std::size_t>(i)].size()) return false;
        } catch (...) {
            return false;
        }
    }
    return true;
}

} // namespace

PackAnalysis analysePack(const PackDraw& pack, const std::vector<PoolQuality>& qualities,
                         const std::map<std::string, std::vector<PoolCard>>& cards) {
    PackAnalysis a;
    std::array<int, 3> p{};
    if (!parseOdds(pack.odds, p)) {
        a.errors.push_back("odds '" + pack.odds + "' are not three integers p0:p1:p2");
        return a;
    }
    // Cumulative bounds of a roll of 1..400: the draw copes with others, but
    // a catalogue that states them says something it does not mean.
    if (p[0] < 0 || p[0] > p[1] || p[1] > p[2] || p[2] > 400)
        a.errors.push_back("odds '" + pack.odds + "' are not bounds 0 <= p0 <= p1 <= p2 <= 400");
    for (int roll = 1; roll <= 400; ++roll) {
        // The bounds are tested in order, and the groups follow as 0, 3, 2, 1. Odds of 200:300:380
        // give them 0.5, 0.25, 0.2 and 0.05. Each roll lands in exactly one group, so the chances
        // sum to one even when the bounds were reported as wrong.
        int g = roll <= p[0] ? 0 : roll <= p[1] ? 3 : roll <= p[2] ? 2 : 1;
        a.groupChance[static_cast<std::size_t>(g)] += 1.0 / 400.0;
    }
    bool posOk = true;
    auto positions = parsePositionFilter(pack.positions, posOk);
    if (!posOk) a.errors.push_back("position filter '" + pack.positions + "' is not a list of quoted codes");
    std::set<std::string> posSet(positions.begin(), positions.end());
    // An empty filter does not restrict, but a card must be active and drawable in every case.
    auto matches = [&](const PoolCard& c) {
        if (!c.active || !c.drawable) return false;
        if (!pack.nation.empty() && c.nation != pack.nation) return false;
        if (!pack.league.empty() && c.league != pack.league) return false;
        if (!posSet.empty() && !posSet.count(c.position)) return false;
        return true;
    };
    std::array<std::vector<std::string>, 4> groups;
    for (const auto& q : qualities)
        if (q.sortQuality != "-1") groups[static_cast<std::size_t>(groupOf(q.sortQuality))].push_back(q.code);

    // Names are gathered across all reachable groups, so a name present in several qualities
    // counts once.
    std::set<std::string> names;
    double slotSale = 0;
    for (std::size_t g = 0; g < 4; ++g) {
        // A group that no roll reaches may lack qualities or cards without that being an error.
        if (a.groupChance[g] <= 0) continue;
        if (groups[g].empty()) {
            a.errors.push_back("odds reach draw group " + std::to_string(g) + ", which has no quality");
            continue;
        }
        double groupSale = 0;
        for (const auto& code : groups[g]) {
            auto it = cards.find(code);
            // Two sums are kept, over all matching cards and over those with an ID above 30; the
            // second is used for "gr" alone.
            double sumAll = 0, sumHigh = 0;
            int nAll = 0, nHigh = 0;
            if (it != cards.end()) {
                for (const auto& c : it->second) {
                    if (!matches(c)) continue;
                    names.insert(c.name);
                    double s = static_cast<double>(quickSale(c.value));
                    sumAll += s;
                    ++nAll;
                    if (c.id > 30) {
                        sumHigh += s;
                        ++nHigh;
                    }
                }
            }
            // This also guards the division below. The quality then adds nothing, yet still counts
            // in the group's size.
            if (nAll == 0) {
                a.errors.push_back("quality " + code + " (draw group " + std::to_string(g) +
                                   ") has no drawable card for the pack's filters");
                continue;
            }
            double mean = sumAll / nAll;
            if (code == "gr") {
                // Most draws of this table leave out its first thirty cards.
                if (nHigh == 0) {
                    a.errors.push_back("quality gr has no drawable card above ID 30 for the pack's filters");
                    continue;
                }
                // The weights sum to one. With a mean of 200 over all cards and 300 over the high
                // ones, the result is about 264.6.
                mean = 35.0 / 99.0 * mean + 64.0 / 99.0 * (sumHigh / nHigh);
            }
            // Qualities of a group are taken as equally likely, so each adds its mean divided by
            // their number.
            groupSale += mean / static_cast<double>(groups[g].size());
        }
        slotSale += a.groupChance[g] * groupSale;
    }
    if (static_cast<int>(names.size()) < pack.count)
        a.errors.push_back("only " + std::to_string(names.size()) + " distinct names can be drawn for " +
                           std::to_string(pack.count) + " cards");
    a.expectedSale = slotSale * pack.count;

    // A rating of 0 means the pack has no guarantee.
    if (pack.guaranteeRating != 0) {
        if (pack.guaranteeQuality.empty()) {
            a.errors.push_back("guarantee rating " + std::to_string(pack.guaranteeRating) + " has no quality");
        } else {
            // The band is inclusive at both ends: "ic" at 80 accepts ratings 80 to 93. The pack's
            // nation, league and position filters are not applied to these cards.
            int top = guaranteeBandTop(pack.guaranteeQuality, pack.guaranteeRating);
            auto it = cards.find(pack.guaranteeQuality);
            double sum = 0;
            int n = 0;
            if (it != cards.end())
                for (const auto& c : it->second)
                    if (c.active && c.drawable && c.rating >= pack.guaranteeRating && c.rating <= top) {
                        sum += static_cast<double>(quickSale(c.value));
                        ++n;
                    }
            if (n == 0)
                a.errors.push_back("guarantee " + pack.guaranteeQuality + " " + std::to_string(pack.guaranteeRating) +
                                   " has no drawable card rated " + std::to_string(pack.guaranteeRating) + " to " +
                                   std::to_string(top));
            // The replacement is a uniform draw from the band; counting it on
            // top of the drawn cards (instead of in place of one) bounds the
            // pack's expectation from above.
            if (n > 0) a.expectedSale += sum / n;
        }
    }
    return a;
}

} // namespace tavrin::content
