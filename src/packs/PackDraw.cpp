// The pack draw; see PackDraw.h.
#include "packs/PackDraw.h"

#include <charconv>
#include <cstdlib>
#include <exception>

namespace tavrin::packs {

namespace {

// Counts, ratings and odds are small: a number past int is as unreadable as text.
std::optional<int> parseInt(std::string_view s) {
    auto v = data::parseInteger(s);
    // The range check comes before the cast because parseInteger can return a value wider than
    // int; out of range gives nullopt, not a wrapped number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
}


// Applies the range rule of parseInt to a cell that is already parsed. A cell without a value
// gives nullopt too, and the caller decides what that means: ratingOf() falls back to 0, while
// drawPack() refuses the pack.
std::optional<int> asInt(const data::IntegerCell& cell) {
    if (!cell.value || *cell.value < INT32_MIN || *cell.value > INT32_MAX) return std::nullopt;
    return static_cast<int>(*cell.value);
}

// A card with an unreadable rating counts as 0, so it cannot meet a positive guarantee rating.
int ratingOf(const PlayerRecord& card) { return asInt(card.rating).value_or(0); }

// Builds the filter part of an error text from the non-empty filters only: nation "52" and
// positions "ST" without a league give "nation 52, positions ST".
std::string describeFilters(std::string_view nation, std::string_view league, std::string_view positions) {
    std::string out;
    auto add = [&](const char* what, std::string_view v) {
        if (v.empty()) return;
        if (!out.empty()) out += ", ";
        out += what;
        out += " ";
        out += v;
    };
    add("nation", nation);
    add("league", league);
    add("positions", positions);
    return out.empty() ? "no filter" : out;
}

} // namespace

std::optional<Odds> parseOdds(std::string_view text) {
    std::array<int, 3> p{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t colon = text.find(':', start);
        bool last = i == 2;
        // The third field must be the last and the first two must not be, so "10:20" fails on the
        // second field (no colon left) and "1:2:3:4" on the third (a colon too many).
        if (last != (colon == std::string_view::npos)) return std::nullopt;
        auto v = parseInt(text.substr(start, last ? std::string_view::npos : colon - start));
        if (!v) return std::nullopt;
        p[static_cast<std::size_t>(i)] = *v;
        // After the last field colon is npos and this sum wraps to 0, which does no harm because
        // the loop ends before start is read again.
        start = colon + 1;
    }
    return Odds{p[0], p[1], p[2]};
}

// The bounds are tested in the order p0, p1, p2 and the first match wins. With 40:240:340, rolls 1
// to 40 give group 0, 41 to 240 group 3, 241 to 340 group 2 and 341 to 400 group 1.
int groupOfRoll(int roll, const Odds& odds) {
    if (roll <= odds.p0) return 0;
    if (roll <= odds.p1) return 3;
    if (roll <= odds.p2) return 2;
    return 1;
}

std::array<double, 4> groupChances(const Odds& odds) {
    std::array<int, 4> hits{};
    // Counting the rolls keeps this exactly the rule of groupOfRoll for
    // bounds out of order or out of range.
    for (int roll = 1; roll <= kOddsRollMax; ++roll) ++hits[static_cast<std::size_t>(groupOfRoll(roll, odds))];
    std::array<double, 4> out{};
    // With odds 40:240:340 the hits are 40, 60, 100 and 200 for groups 0 to 3, so the chances are
    // 0.1, 0.15, 0.25 and 0.5.
    for (std::size_t g = 0; g < 4; ++g) out[g] = hits[g] / static_cast<double>(kOddsRollMax);
    return out;
}

// Compares the text and not a number, so a value such as "01" lands in group 0 with the other
// unlisted ones.
int drawGroupOf(const Record& quality) {
    const std::string sort = data::text(quality, 2);
    if (sort == "-1") return -1;
    if (sort == "1") return 1;
    if (sort == "2") return 2;
    if (sort == "3") return 3;
    return 0;
}

QualityGroups groupQualities(const RecordList& qualities) {
    QualityGroups g;
    for (const auto& q : qualities) {
        int group = drawGroupOf(q);
        // The sign test must come before the cast: -1 turned into an unsigned index would point
        // far outside the four groups.
        if (group >= 0) g.members[static_cast<std::size_t>(group)].push_back(&q);
    }
    return g;
}

const Record* qualitySelect(const QualityGroups& groups, const Odds& odds, const RandomSource& random, int* group) {
    // The upper end of the random source is exclusive, so the + 1 is what lets 400 be rolled.
    int g = groupOfRoll(random(1, kOddsRollMax + 1), odds);
    // Set before the test for an empty group, so that drawPack() can name the empty group in its
    // error.
    if (group) *group = g;
    const auto& members = groups.members[static_cast<std::size_t>(g)];
    if (members.empty()) return nullptr;
    return members[static_cast<std::size_t>(random(0, static_cast<int>(members.size())))];
}

// A card in the list whose NAME is null matches nothing, not even an empty name.
bool sameNamePlayer(const std::vector<PlayerRecord>& cards, std::string_view playerName) {
    for (const auto& c : cards)
        if (!c.isNull(PlayerRecord::Name) && c.name == playerName) return true;
    return false;
}

std::size_t bestCardIndex(const std::vector<PlayerRecord>& cards) {
    std::size_t best = 0;
    double bestWorth = 0.0;
    int bestRating = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // CLASSWORTH is decimal text; anything unreadable counts as no worth.
        double worth = cards[i].classWorth.valueOr(0.0);
        int rating = ratingOf(cards[i]);
        // Rating decides only between equal worths: cards with worth 5, 5 and 4 and ratings 80, 84
        // and 90 give the second card.
        if (worth > bestWorth || (worth == bestWorth && rating > bestRating)) {
            best = i;
            bestWorth = worth;
            bestRating = rating;
        }
    }
    return best;
}

RevealKind revealKindOf(const PlayerRecord& card) {
    const std::string& q = card.quality;
    if (q == "gc") return RevealKind::Plain;
    // An unreadable rating reads as 0 here, so such a "gr" card is Plain.
    if (q == "gr" && ratingOf(card) <= 86) return RevealKind::Plain;
    return RevealKind::Walkout;
}

CardGrid gridFor(int cardCount) {
    // The flow lays cards out by their unscaled 300 x 420 size, so each
    // spacing makes room for the scaled card plus a small gap; the grid is
    // 1060 wide, which holds 3 cards a row for 6 and 9 and 4 for 12.
    if (cardCount == 6) return {1.1f, 44.f, 56.f};
    if (cardCount == 9) return {0.95f, 0.f, -8.f};
    // Every size other than 6 and 9 gets the layout made for 12 cards.
    return {0.8f, -47.f, -70.f};
}

// Checks the whole pack row first, then fills the slots one by one, and applies the rating
// guarantee only when no drawn card met it.
PackDraw drawPack(const PackRecord& pack, const QualityGroups& groups, CardSource& source, const RandomSource& random,
                  DrawLimits limits) {
    using namespace data;
    PackDraw out;
    const std::string name = "pack " + (pack.id.empty() ? std::string("''") : pack.id);
    auto fail = [&](int slot, std::string why) {
        // Only the cards are dropped on failure; rolled and redraws keep what happened up to then.
        out.cards.clear();
        out.failedSlot = slot;
        out.error = slot > 0 ? name + " slot " + std::to_string(slot) + ": " + why : name + ": " + why;
        return out;
    };
    auto count = asInt(pack.cardCount);
    if (!count || *count <= 0) return fail(-1, "card count '" + pack.cardCount.text + "' is not a positive number");
    auto odds = parseOdds(pack.odds);
    if (!odds) return fail(-1, "odds '" + pack.odds + "' are not three numbers p0:p1:p2");
    // An empty guarantee rating means no guarantee, but text that is not a number fails the pack.
    auto guaranteeRating = pack.guaranteeRating.text.empty() ? std::optional<int>(0) : asInt(pack.guaranteeRating);
    if (!guaranteeRating) return fail(-1, "guarantee rating '" + pack.guaranteeRating.text + "' is not a number");
    const int R = *guaranteeRating;
    const std::string& Q = pack.guaranteeQuality;
    if (R != 0 && Q.empty()) return fail(-1, "guarantee rating " + std::to_string(R) + " names no quality");
    const std::string& nation = pack.nationFilter;
    const std::string& positions = pack.positionFilter;
    const std::string& league = pack.leagueFilter;

    const int N = *count;
    const int drawsPerSlot = limits.drawsPerSlot > 0 ? limits.drawsPerSlot : 1;
    out.cards.reserve(static_cast<std::size_t>(N));
    out.rolled.reserve(static_cast<std::size_t>(N) + 4);
    // Declared outside the try so that the catch below can name the slot being filled when the
    // source threw.
    int slot = 0;
    try {
        for (slot = 1; slot <= N; ++slot) {
            bool filled = false;
            // Each attempt rolls the quality again as well as the card, so a redraw can end in
            // another quality.
            for (int attempt = 0; attempt < drawsPerSlot && !filled; ++attempt) {
                int group = 0;
                const Record* quality = qualitySelect(groups, *odds, random, &group);
                if (!quality) return fail(slot, "draw group " + std::to_string(group) + " holds no quality");
                const std::string code = text(*quality, 0);
                // Recorded before the name check, so a filled pack has its card count plus redraws
                // entries here.
                out.rolled.push_back(code);
                auto card = source.randomCard(code, nation, league, positions);
                if (!card)
                    return fail(slot, "no drawable " + code + " card matches (" +
                                          describeFilters(nation, league, positions) + ")");
                if (sameNamePlayer(out.cards, card->name)) {
                    ++out.redraws;
                    continue;
                }
                out.cards.push_back(std::move(*card));
                filled = true;
                // The card has been moved into the list by now, so the guarantee check reads it
                // there and not through the moved-from optional.
                const PlayerRecord& added = out.cards.back();
                if (R != 0 && !out.guaranteeMet && ratingOf(added) >= R && added.quality == Q)
                    out.guaranteeMet = true;
            }
            if (!filled)
                return fail(slot, "every one of " + std::to_string(drawsPerSlot) +
                                      " draws repeated a name already in the pack");
        }
        if (R != 0 && !out.guaranteeMet) {
            // Replaces a uniformly chosen card, 0 to N - 1. guaranteeMet stays false in this case
            // and replacedSlot records the change.
            int index = random(0, N);
            // Errors count slots from 1, so a failure while replacing index 3 is reported as slot
            // 4.
            slot = index + 1;
            auto card = source.guaranteedCard(Q, R);
            if (!card || card->isNull(PlayerRecord::Id))
                return fail(slot, "no drawable " + Q + " card rated " + std::to_string(R) + " to " +
                                      std::to_string(overrideUpperRating(Q, R)) + " for the guarantee");
            out.cards[static_cast<std::size_t>(index)] = std::move(*card);
            out.replacedSlot = index;
        }
    } catch (const std::exception& e) {
        return fail(slot, e.what());
    }
    return out;
}

PackDraw drawPack(const std::optional<PackRecord>& pack, const QualityGroups& groups, CardSource& source,
                  const RandomSource& random, DrawLimits limits) {
    if (pack) return drawPack(*pack, groups, source, random, limits);
    PackDraw out;
    // failedSlot keeps its default of -1, which marks a fault of the pack row.
    out.error = "pack '': not in the catalogue";
    return out;
}

PackDraw drawFromOpenCatalogue(data::dbAccess& players, const PackRecord& pack, const QualityGroups& groups,
                               const RandomSource& random, DrawLimits limits) {
    CatalogueCardSource source(players);
    data::Transaction read(players.dbcon(), data::Transaction::Kind::Read);
    PackDraw d = drawPack(pack, groups, source, random, limits);
    // Reached after a failed draw as well, because drawPack() turns standard exceptions into an
    // error in its result.
    read.commit();
    return d;
}

std::optional<PlayerRecord> CatalogueCardSource::randomCard(std::string_view quality, std::string_view nation,
                                                            std::string_view league, std::string_view positions) {
    auto list = db_.selectRandomSinglePlayer(quality, nation, league, positions);
    if (list.empty()) return std::nullopt;
    return std::move(list.front());
}

std::optional<PlayerRecord> CatalogueCardSource::guaranteedCard(std::string_view quality, int rating) {
    return db_.selectRandomSinglePlayerOverride(quality, rating);
}

} // namespace tavrin::packs
