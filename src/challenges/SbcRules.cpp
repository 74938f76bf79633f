// Challenge objectives: reading, measuring, judging.
#include "challenges/SbcRules.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavrin::challenges {

// Turns a challenge row into objectives and presets, then measures and judges those objectives on
// a pitch. parseChallenge walks a fixed table of cells, splits the list cells and hands each piece
// to readObjective, which separates code, count and target; a malformed piece is kept but can
// never be met. evaluate works on the parsed result: it takes rating and chemistry from the squad
// rules, counts cards for the other kinds, and passes each measure through compare. No state is
// kept between calls, so one parsed challenge can be judged on many pitches.
Comparison comparisonOf(std::string_view code) {
    if (code == "mi")
        return Comparison::Min;
    if (code == "ma")
        return Comparison::Max;
    if (code == "ex")
        return Comparison::Exactly;
    return Comparison::Unknown;
}

// The measured value stands on the left: with Min 3, 3 and 4 pass and 2 fails; with Max 3, 0
// passes too, so a count can meet a Max objective on an empty pitch.
bool compare(Comparison c, int measured, int required) {
    switch (c) {
    case Comparison::Min:
        return measured >= required;
    case Comparison::Max:
        return measured <= required;
    case Comparison::Exactly:
        return measured == required;
    case Comparison::Unknown:
        return false;
    }
    // Reached only if c holds a value outside the enum, which is then judged not met, like
    // Unknown.
    return false;
}

std::string comparisonLabelKey(Comparison c) {
    switch (c) {
    case Comparison::Min:
        return "min";
    case Comparison::Max:
        return "max";
    case Comparison::Exactly:
        return "exactly";
    case Comparison::Unknown:
        break;
    }
    log::line("WRONG objective targer");
    return "";
}

// parseChallenge splits the cells of these kinds on '/'. PlayerName also needs a target but is
// left out, so its cell is read as one objective and a '/' in it splits nothing.
bool isListKind(ObjectiveKind kind) {
    return kind == ObjectiveKind::Quality || kind == ObjectiveKind::League || kind == ObjectiveKind::Nation ||
           kind == ObjectiveKind::Club;
}

// Changes only the bytes a to z and ignores the locale. The bytes of an accented UTF-8 letter stay
// as they are, so such letters match only in the same case.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

namespace {

// Ties a position in the sbcinfo row to the key its objectives get and to the kind that decides
// how the cell is read and measured.
struct Cell {
    std::size_t index;
    const char* key;
    ObjectiveKind kind;
};

// The sbcinfo cells that hold objectives, in the order they are listed.
constexpr std::array<Cell, 14> kCells{{
    {2, "playerNumObjective", ObjectiveKind::PlayerNum},
    {3, "playerQualityObjective", ObjectiveKind::Quality},
    {4, "ratingObjective", ObjectiveKind::Rating},
    {5, "chemistryObjective", ObjectiveKind::Chemistry},
    {6, "differentLeagueObjective", ObjectiveKind::DifferentLeague},
    {7, "sameLeagueObjective", ObjectiveKind::SameLeague},
    {8, "leagueObjective", ObjectiveKind::League},
    {9, "differentNationObjective", ObjectiveKind::DifferentNation},
    {10, "sameNationObjective", ObjectiveKind::SameNation},
    {11, "nationObjective", ObjectiveKind::Nation},
    {12, "differentClubObjective", ObjectiveKind::DifferentClub},
    {13, "sameClubObjective", ObjectiveKind::SameClub},
    {14, "clubObjective", ObjectiveKind::Club},
    {15, "playerNameObjective", ObjectiveKind::PlayerName},
}};

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty piece, so
// callers skip them. The pieces are views into text, which must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Splits one item, so "mi:3.13" gives code "mi", required 3 and target "13". Bad text still
// returns an Objective, because dropping it would let the challenge pass without it.
Objective readObjective(const std::string& id, const std::string& key, ObjectiveKind kind, std::string_view text) {
    Objective o;
    o.key = key;
    o.kind = kind;
    const std::size_t colon = text.find(':');
    // With no colon, substr takes the whole text as the code, and value below is left empty.
    o.code = std::string(text.substr(0, colon));
    o.comparison = comparisonOf(o.code);
    const std::string where = "challenge " + id + " " + key + " '" + std::string(text) + "'";
    if (o.comparison == Comparison::Unknown)
        log::line("WRONG objective targer: " + where + " has the unknown code '" + o.code + "'");
    std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    const std::size_t dot = value.find('.');
    // With no dot, substr(0, npos) takes the whole value, so "80" and the "3" of "3.13" are read
    // by the same line.
    auto count = data::parseInteger(value.substr(0, dot));
    // The range is checked before the narrowing cast; 0 and 1000 are both accepted. On failure
    // required stays 0, which any count would satisfy under Min, so valid has to be tested as
    // well.
    if (!count || *count < 0 || *count > 1000) {
        o.valid = false;
        log::warning(where + " has no count; it can never be met");
    } else {
        o.required = static_cast<int>(*count);
    }
    // A target is stored for whatever kind carries one, though evaluate reads it only for the list
    // kinds and PlayerName.
    if (dot != std::string_view::npos)
        o.target = std::string(value.substr(dot + 1));
    if ((isListKind(kind) || kind == ObjectiveKind::PlayerName) && o.target.empty()) {
        o.valid = false;
        log::warning(where + " has no target; it can never be met");
    }
    return o;
}

} // namespace

Challenge parseChallenge(const data::SbcInfoRecord& row) {
    Challenge c;
    c.id = data::text(row, 0);
    c.formation = data::text(row, 1);
    for (const Cell& cell : kCells) {
        // Held in a local because the pieces from splitAt point into it during the loop below.
        const std::string text = data::text(row, cell.index);
        if (text.empty())
            continue;
        if (isListKind(cell.kind)) {
            int i = 0;
            for (std::string_view item : splitAt(text, '/')) {
                if (item.empty())
                    continue;
                // The number counts kept items, not positions: "mi:1.5//mi:2.7" gives keys ending
                // in 0 and 1, since the empty piece is skipped before i goes up.
                c.objectives.push_back(readObjective(c.id, cell.key + std::to_string(i++), cell.kind, item));
            }
        } else {
            c.objectives.push_back(readObjective(c.id, cell.key, cell.kind, text));
        }
    }
    const std::string presets = data::text(row, 16);
    // Slots already claimed; the first preset for a slot wins.
    std::set<int> seen;
    if (!presets.empty()) {
        for (std::string_view item : splitAt(presets, '/')) {
            if (item.empty())
                continue;
            const std::size_t dot = item.find('.');
            auto slot = data::parseInteger(item.substr(0, dot));
            // The insert must come last: the earlier tests short-circuit, so a rejected item
            // claims no slot and *slot is read only when it holds a value.
            if (dot == std::string_view::npos || !slot || *slot < 0 || *slot >= kSlots ||
                !seen.insert(static_cast<int>(*slot)).second) {
                log::warning("challenge " + c.id + ": preset '" + std::string(item) +
                             "' names no free slot 0..10; left out");
                continue;
            }
            Preset p;
            p.slot = static_cast<int>(*slot);
            std::string_view holder = item.substr(dot + 1);
            // A holder without a colon, such as an empty one, leaves playerKey empty, which makes
            // the preset a locked slot.
            if (holder.find(':') != std::string_view::npos)
                p.playerKey = std::string(holder);
            c.presets.push_back(p);
        }
    }
    return c;
}

// The upper-case name is worked out once per card here, so evaluate need not convert it for every
// pitch it judges.
SbcCard sbcCard(const data::PlayerRecord& card) {
    SbcCard c;
    c.squad = squads::squadCard(card);
    c.name = card.name;
    c.upperName = upperAscii(c.name);
    return c;
}

namespace {

// Distinct values and the size of the largest group among the filled slots.
struct Spread {
    int distinct = 0;
    int largest = 0;
};

// Sorts the values so that equal ones are neighbours, then measures each run. Leagues 13, 7, 13, 4
// sort as text to 13, 13, 4, 7, giving distinct 3 and largest 2. The views from field are held
// until the end, so they must point into the card, not at a temporary.
template <typename Field>
Spread spreadOf(const SbcPitch& pitch, Field field) {
    std::array<std::string_view, kSlots> values{};
    int n = 0;
    for (const SbcCard* card : pitch)
        if (card)
            values[static_cast<std::size_t>(n++)] = field(*card);
    // Only the first n entries are filled; sorting or counting the rest would add a group of
    // blanks.
    std::sort(values.begin(), values.begin() + n);
    Spread s;
    for (int i = 0; i < n;) {
        // j ends one past the run, so j - i is its size. The run holds at least entry i, so the
        // outer loop moves on each time.
        int j = i;
        while (j < n && values[static_cast<std::size_t>(j)] == values[static_cast<std::size_t>(i)])
            ++j;
        ++s.distinct;
        s.largest = std::max(s.largest, j - i);
        i = j;
    }
    return s;
}

template <typename Field>
int countOf(const SbcPitch& pitch, Field field, std::string_view target) {
    int n = 0;
    for (const SbcCard* card : pitch)
        if (card && field(*card) == target)
            ++n;
    return n;
}

} // namespace

// An objective adds to solved only when it is valid and compare accepts its measure, so a single
// invalid one keeps submittable() false.
Evaluation evaluate(const Challenge& challenge, const squads::Formation& formation, const SbcPitch& pitch) {
    Evaluation e;
    squads::Pitch squadPitch{};
    int filled = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
        squadPitch[i] = pitch[i] ? &pitch[i]->squad : nullptr;
        filled += pitch[i] ? 1 : 0;
    }
    e.update = squads::squadUpdate(formation, squadPitch);
    // A missing rating becomes 0 and then goes through compare like any other value.
    e.rating = e.update.rating.value_or(0);
    e.chemistry = e.update.chemistry;

    auto league = [](const SbcCard& c) -> std::string_view { return c.squad.league; };
    auto nation = [](const SbcCard& c) -> std::string_view { return c.squad.nation; };
    auto club = [](const SbcCard& c) -> std::string_view { return c.squad.club; };
    auto quality = [](const SbcCard& c) -> std::string_view { return c.squad.quality; };
    auto upperName = [](const SbcCard& c) -> std::string_view { return c.upperName; };

    // Each spread is computed when the first objective asks for it and then shared, since the
    // "different" and "same" kinds of one field read two numbers of the same result. A cache must
    // always be paired with its own field.
    std::optional<Spread> leagues, nations, clubs;
    auto spread = [&](std::optional<Spread>& cache, auto field) -> const Spread& {
        if (!cache)
            cache = spreadOf(pitch, field);
        return *cache;
    };

    e.measured.reserve(challenge.objectives.size());
    e.done.reserve(challenge.objectives.size());
    for (const Objective& o : challenge.objectives) {
        int m = 0;
        switch (o.kind) {
        case ObjectiveKind::PlayerNum: m = filled; break;
        case ObjectiveKind::Quality: m = countOf(pitch, quality, o.target); break;
        case ObjectiveKind::Rating: m = e.rating; break;
        case ObjectiveKind::Chemistry: m = e.chemistry; break;
        case ObjectiveKind::DifferentLeague: m = spread(leagues, league).distinct; break;
        case ObjectiveKind::SameLeague: m = spread(leagues, league).largest; break;
        case ObjectiveKind::League: m = countOf(pitch, league, o.target); break;
        case ObjectiveKind::DifferentNation: m = spread(nations, nation).distinct; break;
        case ObjectiveKind::SameNation: m = spread(nations, nation).largest; break;
        case ObjectiveKind::Nation: m = countOf(pitch, nation, o.target); break;
        case ObjectiveKind::DifferentClub: m = spread(clubs, club).distinct; break;
        case ObjectiveKind::SameClub: m = spread(clubs, club).largest; break;
        case ObjectiveKind::Club: m = countOf(pitch, club, o.target); break;
        // The temporary from upperAscii lives until countOf returns, so the view of it stays valid
        // during the count.
        case ObjectiveKind::PlayerName: m = countOf(pitch, upperName, upperAscii(o.target)); break;
        }
        const bool met = o.valid && compare(o.comparison, m, o.required);
        // Pushed for invalid objectives too, so measured and done keep the same indexes as the
        // objectives.
        e.measured.push_back(m);
        e.done.push_back(met);
        e.solved += met ? 1 : 0;
    }
    return e;
}

} // namespace tavrin::challenges
