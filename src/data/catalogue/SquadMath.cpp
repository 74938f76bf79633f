// Squad rules shared by the generator and the validator (see SquadMath.h).
#include "SquadMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace tavrin::content {

// Keeps empty pieces and returns at least one: "a//b" gives "a", "" and "b", and an empty text
// gives one empty piece. Callers rely on this when they read piece 0 without a size test, and must
// skip empty cells themselves when empty means "no items".
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

namespace {

// Accepts digits with an optional leading minus and nothing else, so "+3", "-" and " 3" fail.
// `out` is written only on success.
bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    out = std::stoi(s);
    return true;
}

// stod stops at the first character it cannot use, so comparing `used` with the length rejects
// "12abc". Empty and out-of-range texts make it throw, which is turned into false.
bool parseNumber(const std::string& s, double& out) {
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// Pairs that fit at level 2. Membership does not chain: CDM and CAM each pair with CM here, yet
// CDM against CAM is only found in the level 1 groups.
const std::vector<std::vector<std::string>>& verySimilar() {
    static const std::vector<std::vector<std::string>> g{
        {"RB", "RWB"}, {"LB", "LWB"}, {"CDM", "CM"}, {"CAM", "CM"}, {"CAM", "CF"},
        {"RM", "RW"},  {"LM", "LW"},  {"CF", "ST"},  {"RF", "RW"},  {"LF", "LW"}};
    return g;
}

// Groups that fit at level 1. Some pairs, such as RB and RWB, are in both tables; positionFit asks
// verySimilar first, so they keep the better level.
const std::vector<std::vector<std::string>>& someSimilar() {
    static const std::vector<std::vector<std::string>> g{
        {"RB", "CM", "LB"}, {"RWB", "RB", "RM", "RW"}, {"CB", "CDM"}, {"LWB", "LB", "LM", "LW"},
        {"RWB", "LWB"},     {"CDM", "CAM"},            {"RM", "LM", "CM"}, {"RM", "LM"},
        {"RW", "LW"},       {"CF", "RF", "LF"},        {"RF", "RM"},  {"LF", "LM"},
        {"ST", "RF", "LF"}};
    return g;
}

bool inGroup(const std::vector<std::string>& g, const std::string& p) {
    return std::find(g.begin(), g.end(), p) != g.end();
}

// Two empty fields are no match, so cards without a club, nation or league do not link through the
// gap.
bool share(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

bool special(const SquadCard& c) { return c.quality == "ic" || c.quality == "im"; }

// Rows are bands of the average line strength, columns the position fit 0 to 3. Each limit belongs
// to the band above it: an average of exactly 1.0 is band 1.0 to 1.6, which with fit 2 gives 9.
int chemFromTable(double avg, int fit) {
    static const int table[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 7}, {5, 6, 9, 10}, {3, 6, 10, 10}};
    int band = avg < 0.3 ? 0 : avg < 1.0 ? 1 : avg < 1.6 ? 2 : 3;
    return table[band][fit];
}

} // namespace

// Stops at the first bad cell and describes it in `error`; on success `error` is left as it was.
// Columns past the thirteenth are ignored.
std::optional<FormationShape> parseFormation(const std::vector<std::string>& row, std::string& error) {
    if (row.size() < 13) {
        error = "has " + std::to_string(row.size()) + " columns, needs 13";
        return std::nullopt;
    }
    FormationShape f;
    f.name = row[0];
    for (int i = 0; i < 11; ++i) {
        auto parts = split(row[static_cast<std::size_t>(i + 1)], ':');
        // The size test must stay first, since the later conditions read parts 0 to 2. Column 0 is
        // the name, so slot i is read from column i + 1.
        if (parts.size() != 3 || !parseNumber(parts[0], f.slots[static_cast<std::size_t>(i)].x) ||
            !parseNumber(parts[1], f.slots[static_cast<std::size_t>(i)].y) || parts[2].empty()) {
            error = "slot " + std::to_string(i + 1) + " '" + row[static_cast<std::size_t>(i + 1)] +
                    "' is not x:y:POS";
            return std::nullopt;
        }
        f.slots[static_cast<std::size_t>(i)].position = parts[2];
    }
    // A formation without links is accepted here. Splitting the empty cell would give one empty
    // pair and fail.
    if (!row[12].empty()) {
        for (const auto& pair : split(row[12], '/')) {
            auto ab = split(pair, ':');
            int a = 0, b = 0;
            // squadChemistry indexes the squad with these numbers without a further test, so the
            // range 0 to 10 has to be enforced here.
            if (ab.size() != 2 || !parseInt(ab[0], a) || !parseInt(ab[1], b) || a < 0 || a > 10 ||
                b < 0 || b > 10) {
                error = "link '" + pair + "' is not a pair of slots 0 to 10";
                return std::nullopt;
            }
            f.links.emplace_back(a, b);
        }
    }
    return f;
}

// The tests run from strongest to weakest, and the first that holds decides. Same club with
// different nations gives 2, same nation alone gives 1, and same nation with an ic or im card at
// either end gives 2. Such a card also lifts a pair that shares nothing from 0 to 1.
int linkStrength(const SquadCard* a, const SquadCard* b) {
    if (!a || !b) return -1;
    bool club = share(a->club, b->club), nation = share(a->nation, b->nation),
         league = share(a->league, b->league), anySpecial = special(*a) || special(*b);
    if (club && nation) return 3;
    if (club) return 2;
    if (nation && league) return 2;
    if (nation && anySpecial) return 2;
    if (league || nation || anySpecial) return 1;
    return 0;
}

// Tries the exact match, then the close groups, then the wide ones, so the best level wins when a
// pair is in several. CF in an ST slot gives 2, CB in a CDM slot gives 1, and GK in an ST slot
// gives 0. Swapping card and slot changes nothing.
int positionFit(const std::string& p, const std::string& s) {
    if (p == s) return 3;
    for (const auto& g : verySimilar())
        if (inGroup(g, p) && inGroup(g, s)) return 2;
    for (const auto& g : someSimilar())
        if (inGroup(g, p) && inGroup(g, s)) return 1;
    return 0;
}

// Works out each line's strength once, in link order, then lets every card average the lines that
// touch its slot. The average and the position fit together pick the card's chemistry.
int squadChemistry(const FormationShape& formation, const Squad& squad) {
    std::vector<int> strength;
    for (auto [a, b] : formation.links)
        strength.push_back(linkStrength(squad[static_cast<std::size_t>(a)], squad[static_cast<std::size_t>(b)]));
    int total = 0;
    for (int i = 0; i < 11; ++i) {
        const SquadCard* card = squad[static_cast<std::size_t>(i)];
        if (!card) continue;
        int fit = positionFit(card->position, formation.slots[static_cast<std::size_t>(i)].position);
        int sum = 0, count = 0;
        for (std::size_t l = 0; l < formation.links.size(); ++l) {
            // A line to an empty slot is left out of the average instead of counting as 0, so a
            // gap does not pull its neighbours down.
            if (strength[l] < 0) continue;
            // A card counts a line when it sits at either end; the same card
            // object at both ends cannot happen on a pitch.
            if (formation.links[l].first == i || formation.links[l].second == i) {
                sum += strength[l];
                ++count;
            }
        }
        total += count == 0 ? fit : chemFromTable(static_cast<double>(sum) / count, fit);
    }
    // Eleven cards at 10 each would reach 110.
    return std::min(total, 100);
}

// Adds to the sum what each card has above the average, then divides by eleven. Ten cards of 80
// and one of 91 sum to 891, average 81; the 91 adds 10 more, and 901 / 11 = 81.9 rounds to 82.
// Empty slots add nothing but still count in the divisor, so they lower the average.
int squadRating(const Squad& squad) {
    int sum = 0;
    for (const SquadCard* c : squad)
        if (c) sum += c->rating;
    float avg = static_cast<float>(sum) / 11.0f;
    float extra = 0.0f;
    for (const SquadCard* c : squad)
        if (c && static_cast<float>(c->rating) > avg) extra += static_cast<float>(c->rating) - avg;
    // nearbyint rounds halves to the even neighbour in the default mode.
    float r1 = std::nearbyint(static_cast<float>(sum) + extra);
    // This is a second rounding, of the already rounded total. Merging the two steps can change
    // the result at a half.
    return static_cast<int>(std::nearbyint(r1 / 11.0f));
}

bool objectiveMet(const std::string& code, int measured, int required) {
    if (code == "mi") return measured >= required;
    if (code == "ma") return measured <= required;
    if (code == "ex") return measured == required;
    return false;
}

// The column number decides what a cell means: 1 is the formation, 2 to 15 are objectives and 16
// holds the presets. Objectives are stored in column order, and empty cells add none. The first
// malformed cell ends the reading with `error` set.
std::optional<ChallengeRules> parseChallenge(const std::vector<std::string>& row, std::string& error) {
    if (row.size() < 17) {
        error = "has " + std::to_string(row.size()) + " columns, needs 17";
        return std::nullopt;
    }
    // Key for a column that holds one requirement, indexed by column number. A null entry means
    // the column is not of that kind.
    static const char* single[17] = {nullptr,
                                     nullptr,
                                     "playerNumObjective",
                                     nullptr,
                                     "ratingObjective",
                                     "chemistryObjective",
                                     "differentLeagueObjective",
                                     "sameLeagueObjective",
                                     nullptr,
                                     "differentNationObjective",
                                     "sameNationObjective",
                                     nullptr,
                                     "differentClubObjective",
                                     "sameClubObjective",
                                     nullptr,
                                     "playerNameObjective",
                                     nullptr};
    // Key stem for a column that holds several requirements separated by "/". Between them the two
    // tables cover columns 2 to 15, each column in just one.
    static const char* list[17] = {nullptr, nullptr, nullptr, "playerQualityObjective", nullptr,
                                   nullptr, nullptr, nullptr, "leagueObjective", nullptr, nullptr,
                                   "nationObjective", nullptr, nullptr, "clubObjective", nullptr, nullptr};
    ChallengeRules challenge;
    challenge.formation = row[1];
    // Splits "mi:3.13" into code "mi", required count 3 and target "13". The code itself is not
    // checked here; an unknown one is stored and objectiveMet later answers false for it.
    auto parseRequirement = [&](const std::string& text, const std::string& key, bool needsTarget) -> bool {
        auto parts = split(text, ':');
        if (parts.size() < 2) {
            error = key + " '" + text + "' has no comparison code";
            return false;
        }
        Objective o;
        o.key = key;
        o.code = parts[0];
        auto value = split(parts[1], '.');
        if (!parseInt(value[0], o.required)) {
            error = key + " '" + text + "' has no count";
            return false;
        }
        if (value.size() > 1) o.target = value[1];
        if (needsTarget && o.target.empty()) {
            error = key + " '" + text + "' has no target";
            return false;
        }
        challenge.objectives.push_back(o);
        return true;
    };
    for (std::size_t c = 2; c <= 15; ++c) {
        const std::string& cell = row[c];
        if (cell.empty()) continue;
        if (single[c]) {
            // Column 15, the player name, is the one single column whose requirement is useless
            // without a target.
            if (!parseRequirement(cell, single[c], c == 15)) return std::nullopt;
        } else if (list[c]) {
            auto items = split(cell, '/');
            // The item number is added to the stem, so two leagues become leagueObjective0 and
            // leagueObjective1. That keeps the keys distinct, and measure finds them by their
            // prefix.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!parseRequirement(items[i], list[c] + std::to_string(i), true)) return std::nullopt;
        }
    }
    if (!row[16].empty()) {
        for (const auto& item : split(row[16], '/')) {
            auto dot = item.find('.');
            Preset p;
            // substr needs a real dot position, so the npos test comes first. The slot range
            // matters because the slot later indexes an array of eleven.
            if (dot == std::string::npos || !parseInt(item.substr(0, dot), p.slot) || p.slot < 0 ||
                p.slot > 10) {
                error = "preset '" + item + "' has no slot 0 to 10";
                return std::nullopt;
            }
            std::string rest = item.substr(dot + 1);
            // "4.12:gr" presets card 12:gr in slot 4. A remainder without ":" is no card key and
            // leaves the key empty, which marks the slot as locked.
            if (rest.find(':') != std::string::npos) p.key = rest;
            challenge.presets.push_back(p);
        }
    }
    return challenge;
}

// Collects league, nation and club of the filled slots once, then turns each objective's key into
// a count. The result has the same length and order as the objectives, so callers can pair the two
// by index.
std::vector<int> measure(const ChallengeRules& challenge, const FormationShape& formation, const Squad& squad) {
    std::vector<std::string> leagues, nations, clubs;
    int filled = 0;
    for (const SquadCard* c : squad) {
        if (!c) continue;
        ++filled;
        leagues.push_back(c->league);
        nations.push_back(c->nation);
        clubs.push_back(c->club);
    }
    // Takes a copy because it sorts, and unique only drops equal neighbours. The leagues "13",
    // "4", "13" give 2; an empty field counts as one more value.
    auto distinct = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return static_cast<int>(std::unique(v.begin(), v.end()) - v.begin());
    };
    // Size of the biggest group of equal values: "A", "B", "A" gives 2. An empty squad gives 0.
    auto largest = [](const std::vector<std::string>& v) {
        std::map<std::string, int> n;
        int best = 0;
        for (const auto& s : v) best = std::max(best, ++n[s]);
        return best;
    };
    auto countOf = [](const std::vector<std::string>& v, const std::string& t) {
        return static_cast<int>(std::count(v.begin(), v.end(), t));
    };
    auto startsWith = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
    std::vector<int> out;
    for (const auto& o : challenge.objectives) {
        // A key that no branch knows measures 0 but is still pushed, which keeps the results lined
        // up with the objectives.
        int v = 0;
        if (o.key == "playerNumObjective") {
            v = filled;
        } else if (o.key == "ratingObjective") {
            v = squadRating(squad);
        } else if (o.key == "chemistryObjective") {
            v = squadChemistry(formation, squad);
        } else if (o.key == "playerNameObjective") {
            // Both sides are raised to upper case, so the letter case of the target does not
            // matter.
            for (const SquadCard* c : squad)
                if (c && upper(c->name) == upper(o.target)) ++v;
        } else if (startsWith(o.key, "playerQualityObjective")) {
            for (const SquadCard* c : squad)
                if (c && c->quality == o.target) ++v;
        } else if (o.key == "differentLeagueObjective") {
            v = distinct(leagues);
        } else if (o.key == "sameLeagueObjective") {
            v = largest(leagues);
        } else if (startsWith(o.key, "leagueObjective")) {
            v = countOf(leagues, o.target);
        } else if (o.key == "differentNationObjective") {
            v = distinct(nations);
        } else if (o.key == "sameNationObjective") {
            v = largest(nations);
        } else if (startsWith(o.key, "nationObjective")) {
            v = countOf(nations, o.target);
        } else if (o.key == "differentClubObjective") {
            v = distinct(clubs);
        } else if (o.key == "sameClubObjective") {
            v = largest(clubs);
        } else if (startsWith(o.key, "clubObjective")) {
            v = countOf(clubs, o.target);
        }
        out.push_back(v);
    }
    return out;
}

} // namespace tavrin::content
