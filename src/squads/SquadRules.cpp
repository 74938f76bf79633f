// The shared squad rules: formation rows, the line pass, position fit, card
// and squad chemistry, the squad rating and the badges.
#include "squads/SquadRules.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace tavrin::squads {

namespace {

// Splitting never drops a part: "3:7:" gives three parts with the last one empty, and an empty
// text gives one empty part, so callers can check a format by counting parts. The parts are views
// into `s`, so the text behind it must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// The whole text as a number, a leading '+' allowed; a float must be finite.
template <typename T>
bool parseNumber(std::string_view s, T& out) {
    if (s.empty()) {
        return false;
    }
    // from_chars takes a leading '-' but no '+', so the plus is stepped over by hand.
    const char* first = s.data();
    if (*first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), out);
    // Stopping short of the end is a failure: "84.5" read as an int stops at the dot and is
    // refused. `out` may already have been written by then, so its value only counts when the
    // answer is true. A number too large for T fails through `ec`.
    if (ec != std::errc() || end != s.data() + s.size()) {
        return false;
    }
    // from_chars also reads "inf" and "nan" as floats, and a slot placed there would spoil every
    // distance and angle computed from it.
    if constexpr (std::is_floating_point_v<T>) {
        return std::isfinite(out);
    }
    return true;
}

// Whether the comma-separated group names `code` exactly.
bool groupHas(std::string_view group, std::string_view code) {
    std::size_t start = 0;
    while (start <= group.size()) {
        std::size_t at = group.find(',', start);
        std::size_t end = at == std::string_view::npos ? group.size() : at;
        if (group.substr(start, end - start) == code) {
            return true;
        }
        if (at == std::string_view::npos) {
            return false;
        }
        start = at + 1;
    }
    return false;
}

// Both codes must stand in the same group; sharing a neighbour is not enough. CDM goes with CM and
// CM with CAM, yet CDM and CAM meet only in a group of their own.
template <std::size_t N>
bool anyGroupHasBoth(const std::array<std::string_view, N>& groups, std::string_view p, std::string_view s) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](std::string_view g) { return groupHas(g, p) && groupHas(g, s); });
}

} // namespace

std::optional<Formation> parseFormation(const data::Record& row, std::string* error) {
    const std::string name = data::text(row, 0);
    // Every failure leaves through here, so the error text starts with the formation's name each
    // time and is written only when the caller asked for it.
    auto fail = [&](const std::string& why) -> std::optional<Formation> {
        if (error) {
            *error = "formation '" + name + "': " + why;
        }
        return std::nullopt;
    };
    // Field 0 is the name, 1 to 11 the slots and 12 the links. This check covers all the reads
    // below; further fields are ignored.
    if (row.size() < 13) {
        return fail("the row has " + std::to_string(row.size()) + " fields, 13 are needed");
    }
    Formation f;
    f.name = name;
    for (int i = 0; i < kSlots; ++i) {
        // Kept in a named local because `parts` holds views into it.
        const std::string text = data::text(row, static_cast<std::size_t>(i + 1));
        auto parts = split(text, ':');
        FormationSlot& slot = f.slots[static_cast<std::size_t>(i)];
        if (parts.size() != 3 || parts[2].empty()) {
            return fail("slot " + std::to_string(i + 1) + " '" + text + "' is not x:y:POS");
        }
        if (!parseNumber(parts[0], slot.x) || !parseNumber(parts[1], slot.y)) {
            return fail("slot " + std::to_string(i + 1) + " '" + text + "' has no numeric place");
        }
        slot.position = std::string(parts[2]);
    }
    const std::string links = data::text(row, 12);
    if (!links.empty()) {
        // One bad pair rejects the whole formation. That includes the empty pair left by a
        // trailing '/', which splits into a single part and fails the count below.
        for (std::string_view pair : split(links, '/')) {
            auto ab = split(pair, ':');
            FormationLink link;
            if (ab.size() != 2 || !parseNumber(ab[0], link.a) || !parseNumber(ab[1], link.b)) {
                return fail("link '" + std::string(pair) + "' is not a:b");
            }
            // squadUpdate indexes its arrays with these numbers without checking them again, so
            // the range has to be settled here.
            if (link.a < 0 || link.a >= kSlots || link.b < 0 || link.b >= kSlots) {
                return fail("link '" + std::string(pair) + "' names a slot outside 0 to 10");
            }
            if (link.a == link.b) {
                return fail("link '" + std::string(pair) + "' joins a slot to itself");
            }
            // Copied into a string, since `pair` is a view into the local `links` and would dangle
            // once the formation is returned.
            link.pair = std::string(pair);
            f.links.push_back(std::move(link));
        }
    }
    return f;
}

std::optional<Formation> formationNamed(const data::RecordMap& formations, const std::string& name) {
    const data::Record* row = formations.find(name);
    if (!row) {
        log::error("ERROR:Formation " + name + ": no such formation");
        return std::nullopt;
    }
    // parseFormation reports only through `why` and logs nothing itself, so the failure is logged
    // here.
    std::string why;
    auto f = parseFormation(*row, &why);
    if (!f) {
        log::error("ERROR:Formation " + name + ": " + why);
    }
    return f;
}

// With a at (0, 0) and b at (0, 100) the length is 100 and the angle 90. Swapping the slots keeps
// the length and turns the line by 180 degrees, so the order of the link matters.
LineGeometry lineGeometry(const FormationSlot& a, const FormationSlot& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return {std::hypot(dx, dy), std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float>};
}

SquadCard squadCard(const data::PlayerRecord& card) {
    SquadCard c;
    c.key = data::playerKey(card);
    c.quality = card.quality;
    c.name = card.name;
    const std::string& rating = card.rating.text;
    // An empty rating and a malformed one are kept apart: the first merely leaves the card out of
    // the squad rating, the second makes squadUpdate withhold the rating altogether.
    if (!rating.empty()) {
        int value = 0;
        if (parseNumber(rating, value)) {
            c.rating = value;
        } else {
            c.ratingMalformed = true;
        }
    }
    c.position = card.position;
    c.nation = card.nation;
    c.club = card.club;
    c.league = card.league;
    return c;
}

bool isSpecialQuality(std::string_view quality) {
    return quality == "ic" || quality == "im";
}

Rgba lineRgba(LineColour colour) {
    switch (colour) {
    case LineColour::Green:
        return {0, 1, 0, 1};
    case LineColour::Orange:
        return {1, 0.6f, 0, 1};
    case LineColour::Red:
        break;
    }
    return {1, 0, 0, 1};
}

// Without the empty check two cards that both lack a club would count as clubmates.
bool shares(std::string_view a, std::string_view b) {
    return !a.empty() && a == b;
}

// The order carries the meaning, since later tests rely on earlier ones having failed. Two cards
// of one nation and one league but different clubs stop at rule 4 with strength 2; tested later,
// they would match rule 6 and get only 1.
LineLink linkRule(bool shareClub, bool shareNation, bool shareLeague, bool anySpecial) {
    if (shareClub && shareNation) {
        return {2, LineColour::Green, 3};
    }
    if (shareClub) {
        return {3, LineColour::Green, 2};
    }
    if (shareNation && shareLeague) {
        return {4, LineColour::Green, 2};
    }
    if (shareNation && anySpecial) {
        return {5, LineColour::Green, 2};
    }
    if (shareLeague) {
        return {6, LineColour::Orange, 1};
    }
    if (shareNation) {
        return {7, LineColour::Orange, 1};
    }
    if (anySpecial) {
        return {8, LineColour::Orange, 1};
    }
    return {9, LineColour::Red, 0};
}

// Strength -1 marks a line that does not count, unlike the 0 of rule 9, which counts and pulls the
// average down.
LineLink linkBetween(const SquadCard* a, const SquadCard* b) {
    if (!a || !b) {
        return {1, LineColour::Red, -1};
    }
    return linkRule(shares(a->club, b->club), shares(a->nation, b->nation), shares(a->league, b->league),
                    isSpecialQuality(a->quality) || isSpecialQuality(b->quality));
}

const std::array<std::string_view, 10> verySimilarPositions{
    "RB,RWB", "LB,LWB", "CDM,CM", "CAM,CM", "CAM,CF", "RM,RW", "LM,LW", "CF,ST", "RF,RW", "LF,LW"};

const std::array<std::string_view, 13> someSimilarPositions{
    "RB,CM,LB", "RWB,RB,RM,RW", "CB,CDM", "LWB,LB,LM,LW", "RWB,LWB", "CDM,CAM", "RM,LM,CM",
    "RM,LM",    "RW,LW",        "CF,RF,LF", "RF,RM",     "LF,LM",   "ST,RF,LF"};

int positionFit(std::string_view cardPosition, std::string_view slotPosition) {
    if (cardPosition == slotPosition) {
        return 3;
    }
    // The closer groups must be tried first because some pairs stand in both tables: RB and RWB
    // would otherwise drop from 2 to 1.
    if (anyGroupHasBoth(verySimilarPositions, cardPosition, slotPosition)) {
        return 2;
    }
    if (anyGroupHasBoth(someSimilarPositions, cardPosition, slotPosition)) {
        return 1;
    }
    return 0;
}

int linkChemistry(int positionFit, int linkSum, int linkCount) {
    const int fit = std::clamp(positionFit, 0, 3);
    if (linkCount <= 0) {
        return fit;
    }
    static constexpr int bands[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 7}, {5, 6, 9, 10}, {3, 6, 10, 10}};
    // The band edges compare the fraction sum / count without dividing:
    // avg < 0.3 <=> 10 sum < 3 count, and so on.
    const long long s = linkSum;
    // Whole numbers keep the band edges exact, and the wide type keeps the products from
    // overflowing. A sum of 4 over 3 lines gives 40 < 48, so band 2, and a fit of 2 then yields 9;
    // a sum of 5 gives 50, so band 3 and 10.
    const long long n = linkCount;
    const int band = 10 * s < 3 * n ? 0 : s < n ? 1 : 10 * s < 16 * n ? 2 : 3;
    return bands[band][fit];
}

// Ten cards of 80 and one of 91 sum to 891, average 81; the 91 adds 10 extra, so R1 is 901 and 901
// / 11 = 81.9 rounds to 82. Missing cards weigh as zeros: a lone 88 averages 8, adds 80 and ends
// at 15.
int squadRating(const std::vector<int>& ratings, int* r1) {
    long long sum = 0;
    for (int r : ratings) {
        sum += r;
    }
    const float fsum = static_cast<float>(sum);
    const float avg = fsum / 11.0f;
    float extra = 0.0f;
    for (int r : ratings) {
        if (static_cast<float>(r) > avg) {
            extra += static_cast<float>(r) - avg;
        }
    }
    // nearbyint rounds halves to even under the default rounding mode.
    const float total = fsum + extra;
    const long long R1 = std::llrint(total);
    if (r1) {
        *r1 = static_cast<int>(R1);
    }
    return static_cast<int>(std::llrint(static_cast<float>(R1) / 11.0f));
}

SquadUpdate squadUpdate(const Formation& formation, const Pitch& pitch) {
    SquadUpdate u;
    u.lines.reserve(formation.links.size());
    std::array<int, kSlots> sum{};
    std::array<int, kSlots> count{};
    for (const FormationLink& link : formation.links) {
        LineLink l = linkBetween(pitch[static_cast<std::size_t>(link.a)], pitch[static_cast<std::size_t>(link.b)]);
        // Lines with an empty end are left out of both sum and count, so an empty neighbour does
        // not lower a card's average.
        if (l.strength >= 0) {
            sum[static_cast<std::size_t>(link.a)] += l.strength;
            sum[static_cast<std::size_t>(link.b)] += l.strength;
            ++count[static_cast<std::size_t>(link.a)];
            ++count[static_cast<std::size_t>(link.b)];
        }
        // Pushed even when not counted, so that lines[i] keeps belonging to links[i].
        u.lines.push_back(l);
    }

    std::vector<int> ratings;
    ratings.reserve(kSlots);
    for (std::size_t i = 0; i < kSlots; ++i) {
        const SquadCard* c = pitch[i];
        if (!c) {
            continue;
        }
        // Only the first malformed card in slot order is named.
        if (c->ratingMalformed && u.ratingError.empty()) {
            u.ratingError = "card " + c->key + " in slot " + std::to_string(i + 1) + " has a rating that is no number";
        }
        if (c->rating) {
            ratings.push_back(*c->rating);
        }
    }
    if (u.ratingError.empty()) {
        u.rating = squadRating(ratings);
    }

    int total = 0;
    // The line pass must be complete before this loop, as a slot's sum and count can still change
    // up to the last link.
    for (std::size_t i = 0; i < kSlots; ++i) {
        const SquadCard* c = pitch[i];
        if (!c) {
            continue;
        }
        u.positionChem[i] = positionFit(c->position, formation.slots[i].position);
        u.linkChem[i] = linkChemistry(u.positionChem[i], sum[i], count[i]);
        total += u.linkChem[i];
    }
    u.chemistry = std::min(total, kMaxChemistry);
    return u;
}

namespace {

Badge badgeWith(int value, int green, int red, int full) {
    Badge b;
    b.value = value;
    // Both limits belong to the better colour: for the rating badge 80 is already green and 50
    // already orange.
    if (value >= green) {
        b.colourName = "green";
        b.colour = {0, 128.0f / 255.0f, 0, 1};
    } else if (value < red) {
        b.colourName = "red";
        b.colour = {1, 0, 0, 1};
    } else {
        b.colourName = "orange";
        b.colour = {1, 165.0f / 255.0f, 0, 1};
    }
    // The casts keep the division from being a whole-number one, which would give 0 for every
    // value from 0 up to just below `full`.
    b.fill = std::clamp(static_cast<float>(value) / static_cast<float>(full), 0.0f, 1.0f);
    return b;
}

} // namespace

Badge badge(int value) {
    return badgeWith(value, 80, 50, 100);
}

Badge overallBadge(int overall) {
    return badgeWith(overall, 175, 150, kMaxOverall);
}

FormationMove moveToFormation(const Formation& from, const Formation& to,
                              const std::array<std::string, kSlots>& cardPositions) {
    FormationMove move;
    // The default of 0 would be a real slot, so every entry starts as -1.
    move.to.fill(-1);
    std::array<bool, kSlots> taken{};
    std::array<bool, kSlots> placed{};
    // Same position, k-th to k-th.
    for (int i = 0; i < kSlots; ++i) {
        if (cardPositions[static_cast<std::size_t>(i)].empty())
            continue;
        // This pass goes by the slot's position, not the card's, so a card played out of position
        // stays where it was put.
        const std::string& pos = from.slots[static_cast<std::size_t>(i)].position;
        // Empty slots are counted in the rank too. With CB in slots 2 and 3 and slot 2 empty, the
        // card in slot 3 has rank 1 and goes to the second CB of `to`; if there is only one, it
        // waits for the next pass. Ranks within a position differ, so no two cards claim the same
        // slot.
        int rank = 0;
        for (int j = 0; j < i; ++j)
            if (from.slots[static_cast<std::size_t>(j)].position == pos)
                ++rank;
        for (int j = 0; j < kSlots; ++j) {
            if (to.slots[static_cast<std::size_t>(j)].position != pos)
                continue;
            if (rank-- == 0) {
                move.to[static_cast<std::size_t>(i)] = j;
                taken[static_cast<std::size_t>(j)] = true;
                placed[static_cast<std::size_t>(i)] = true;
                break;
            }
        }
    }
    // The rest: best fit, then nearest.
    for (int i = 0; i < kSlots; ++i) {
        const std::string& card = cardPositions[static_cast<std::size_t>(i)];
        if (card.empty() || placed[static_cast<std::size_t>(i)])
            continue;
        const FormationSlot& old = from.slots[static_cast<std::size_t>(i)];
        int best = -1, bestFit = 0;
        float bestDistance = 0;
        for (int j = 0; j < kSlots; ++j) {
            if (taken[static_cast<std::size_t>(j)])
                continue;
            const FormationSlot& slot = to.slots[static_cast<std::size_t>(j)];
            const int fit = positionFit(card, slot.position);
            const float dx = slot.x - old.x, dy = slot.y - old.y;
            // The squared distance orders slots just as the real one does, so no root is needed.
            const float distance = dx * dx + dy * dy;
            // `bestFit` starts at 0, so a slot with fit 0 is never taken. Distance decides only
            // between equal fits, and on an exact tie the lower slot number stays.
            if (fit > bestFit || (fit == bestFit && fit > 0 && distance < bestDistance)) {
                best = j;
                bestFit = fit;
                bestDistance = distance;
            }
        }
        if (best < 0) {
            move.dropped.push_back(i);
            continue;
        }
        move.to[static_cast<std::size_t>(i)] = best;
        taken[static_cast<std::size_t>(best)] = true;
    }
    return move;
}

} // namespace tavrin::squads
