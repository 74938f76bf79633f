// The catalogue generator (see Generator.h). The world is built top-down:
// leagues with a home nation and a strength, clubs graded within their league,
// squads of made-up players graded within their club, then a card per player
// in the quality its rating earns, and upgraded cards (in-forms, team of the
// season and year, reward cards) of the best of them. Packs, challenges and
// opponents are built last from the finished card pool, so everything they
// name exists.
#include "Generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "NameBank.h"
#include "PackMath.h"
#include "Rng.h"
#include "SquadMath.h"

namespace tavrin::content {

// Writes one table row: the name, one "x:y:position" cell per slot, then all links in a single
// cell. The left back of 4-4-2 becomes "-330:-320:LB". The links cell is appended even when there
// are no links, so the column count does not depend on them.
Row Formation::toRow() const {
    Row r{name};
    for (const auto& s : slots) r.push_back(std::to_string(s.x) + ":" + std::to_string(s.y) + ":" + s.position);
    std::string l;
    for (auto [a, b] : links) {
        if (!l.empty()) l += "/";
        l += std::to_string(a) + ":" + std::to_string(b);
    }
    r.push_back(l);
    return r;
}

// Prices a card from its quality and rating. Each rating band has its own base curve, the quality
// multiplies it, and the result is rounded to a step that grows with the price. A "gr" card rated
// 80 has base 750 * 1.31^5, about 2893; times 1.7 that is about 4919, which rounds to 4900.
long long cardValue(const std::string& q, int rating) {
    double base;
    if (rating <= 64) {
        // Ratings below 45 all share the base of 100. Without the max, the term would turn
        // negative and pull the base under it.
        base = 100 + std::max(0, rating - 45) * 16.0;
    } else if (rating <= 74) {
        int d = rating - 65;
        base = 350 + d * 45.0 + d * d * 9.0;
    } else {
        base = 750 * std::pow(1.31, rating - 75);
    }
    // Multipliers on the rating's base value, keyed by the codes of qualitySeeds(). A new quality
    // needs an entry here too, since an unknown code is priced silently at 1.0.
    static const std::map<std::string, double> factor{
        {"bc", 1.0}, {"sc", 1.0}, {"gc", 1.0}, {"br", 1.6}, {"sr", 1.6}, {"gr", 1.7}, {"si", 2.2},
        {"gi", 2.4}, {"ts", 3.5}, {"ty", 5.0}, {"ic", 4.0}, {"im", 5.0}, {"rw", 1.5}};
    auto it = factor.find(q);
    double v = base * (it == factor.end() ? 1.0 : it->second);
    // The step is chosen from the unrounded value, so rounding may land on the next band's edge:
    // 9990 uses step 100 and becomes 10000.
    long long step = v < 1000 ? 50 : v < 10000 ? 100 : v < 100000 ? 500 : 1000;
    long long r = static_cast<long long>(std::llround(v / static_cast<double>(step))) * step;
    // With bases of at least 100 and multipliers of at least 1.0 this floor changes nothing today.
    // It would start to matter if a multiplier below 1.0 were added.
    return std::max(r, 100LL);
}

namespace {

// ---------------------------------------------------------------- world

struct LeagueSeed {
    int id;
    const char* name;
    const char* nation;
    // Strength of the first and of the last club, and how many clubs lie between them, both ends
    // counted. The top value also becomes the league's topRating, which later picks the share of
    // home players and the team of the season quota.
    int top, bottom, clubs;
};

// The order matters: club ids are handed out and random draws are made in this sequence, so moving
// or inserting a league changes the world built from a given seed. Packs and challenges refer to
// ids such as 13, 53 and 31 by number, and each nation must be a name that nationId() can find.
const std::vector<LeagueSeed>& leagueSeeds() {
    static const std::vector<LeagueSeed> l{
        {13, "Premier Crown League", "England", 87, 78, 20},
        {53, "Liga Soberana", "Spain", 87, 76, 20},
        {19, "Bundesklasse", "Germany", 86, 75, 18},
        {31, "Serie Aurea", "Italy", 86, 75, 20},
        {16, "Ligue Etoile", "France", 85, 74, 20},
        {308, "Primeira Atlantica", "Portugal", 82, 71, 18},
        {10, "Lage Landen Divisie", "Netherlands", 81, 70, 18},
        {4, "Kanaal Pro League", "Belgium", 79, 69, 18},
        {68, "Anatolia Premier", "Turkey", 80, 70, 18},
        {61, "Serie Ouro", "Brazil", 80, 70, 20},
        {60, "Liga Austral", "Argentina", 79, 69, 20},
        {39, "North Atlantic Premier", "United States", 77, 67, 20},
        {14, "Crown Championship", "England", 75, 66, 20},
        {20, "Serie Cadetta", "Italy", 73, 64, 20},
        {65, "Adriatic Superliga", "Croatia", 73, 63, 18},
        {50, "Nordic Elite", "Sweden", 71, 62, 18},
    };
    return l;
}

// Marks the league and club that hold the icons. Code that deals with ordinary players tests for
// this league to leave them out. Ordinary club ids come from clubId * 3 + 1 and end at 919 for the
// 306 seeded clubs, far below the Legends club's id.
constexpr int kLegendsLeague = 2118;
constexpr int kLegendsClub = 112658;

// One made-up player, the source of each card that shows him. The rating here is his base rating;
// upgraded cards are made from copies with a higher rating, and the shared id ties them together
// and names the face picture.
struct Person {
    int id = 0;
    std::string name;
    int nation = 0, club = 0, league = 0;
    std::string position;
    int rating = 0;
};

// The weights add up to 100, so each one reads as a percentage. LF and RF have weight 0 and cannot
// come from weightedPosition(); makeBasePlayers() adds them by a separate draw.
const std::vector<std::pair<const char*, int>>& positionWeights() {
    static const std::vector<std::pair<const char*, int>> w{
        {"GK", 10}, {"CB", 17}, {"LB", 7}, {"RB", 7}, {"LWB", 1}, {"RWB", 1}, {"CDM", 7}, {"CM", 12},
        {"CAM", 7}, {"LM", 5}, {"RM", 5}, {"LW", 4}, {"RW", 4}, {"CF", 2}, {"ST", 11}, {"LF", 0}, {"RF", 0}};
    return w;
}

std::string weightedPosition(Rng& rng) {
    int total = 0;
    for (auto& [p, w] : positionWeights()) total += w;
    // The draw lies between 1 and the total, and the loop subtracts weights until it reaches zero
    // or less. A draw of 27 loses 10 for GK and 17 for CB, reaches 0 and gives CB; 28 would go on
    // to LB. Starting at 1 keeps each share equal to its weight.
    int r = rng.between(1, total);
    for (auto& [p, w] : positionWeights()) {
        r -= w;
        if (r <= 0) return p;
    }
    return "CM";
}

// Offsets from the rating for the six attributes, by position.
std::array<int, 6> attributeProfile(const std::string& p) {
    static const std::map<std::string, std::array<int, 6>> m{
        {"ST", {4, 5, -9, 1, -46, 2}},    {"CF", {3, 3, -2, 4, -45, -6}},   {"LF", {6, 1, -3, 5, -47, -10}},
        {"RF", {6, 1, -3, 5, -47, -10}},  {"LW", {8, -2, -3, 5, -48, -13}}, {"RW", {8, -2, -3, 5, -48, -13}},
        {"LM", {5, -6, 0, 3, -30, -8}},   {"RM", {5, -6, 0, 3, -30, -8}},   {"CAM", {0, 0, 3, 5, -40, -12}},
        {"CM", {-5, -7, 3, 1, -8, -2}},   {"CDM", {-10, -16, -2, -5, 3, 4}}, {"LB", {4, -26, -5, -4, 0, -4}},
        {"RB", {4, -26, -5, -4, 0, -4}},  {"LWB", {6, -22, -3, -2, -3, -5}}, {"RWB", {6, -22, -3, -2, -3, -5}},
        {"CB", {-12, -40, -18, -20, 4, 4}}, {"GK", {1, -1, -8, 3, -32, -1}}};
    auto it = m.find(p);
    // An unknown position gets six zero offsets, so its attributes simply scatter around the
    // rating.
    return it == m.end() ? std::array<int, 6>{} : it->second;
}

// Each attribute is the rating plus the position's offset plus a random -4 to 4, held within 20 to
// 99. A striker rated 80 has offset 4 on the first attribute and gets 76 + 4 to 84 + 4, that is 80
// to 88. A centre back rated 60 has offset -40 on the second, so a low draw stops at 20.
std::array<int, 6> makeAttributes(const std::string& pos, int rating, Rng& rng) {
    auto prof = attributeProfile(pos);
    std::array<int, 6> a{};
    for (std::size_t i = 0; i < 6; ++i)
        a[i] = std::clamp(rating + prof[i] + rng.between(-4, 4), 20, 99);
    return a;
}

// Display and sorting data of one quality, all kept as text and passed on unchanged.
// makeQualities() copies the members by position, so their order here has to stay in step with
// that call.
struct QualitySeed {
    const char* code;
    const char* name;
    const char* sort;
    const char* hidden;
    const char* text;
    const char* line;
    const char* worth;
};

// The codes are the keys of the card tables and are repeated as literals in cardValue(), in the
// pack list and in the challenges. The worth of "gi" is also written out in buildUpdate(), so a
// change here has to be made there as well.
const std::vector<QualitySeed>& qualitySeeds() {
    static const std::vector<QualitySeed> q{
        {"bc", "Bronze", "1", "#C8945E", "#3B2716", "#7A5230", "1.0"},
        {"br", "Rare Bronze", "2", "#B97A43", "#2E1C0E", "#5E3A1C", "1.5"},
        {"sc", "Silver", "1", "#C9CED6", "#2B2F36", "#6D747E", "2.0"},
        {"sr", "Rare Silver", "2", "#B4BBC5", "#1F2329", "#59606A", "2.5"},
        {"gc", "Gold", "1", "#E6C76A", "#3B2E0A", "#8C6B1C", "3.0"},
        {"gr", "Rare Gold", "2", "#E0B848", "#2C2005", "#7A5A10", "4.0"},
        {"si", "Silver In-Form", "3", "#23262B", "#E6E9EE", "#9BA3AE", "4.5"},
        {"gi", "In-Form", "3", "#17150F", "#F2D27A", "#C9A544", "5.0"},
        {"rw", "Challenge Reward", "-1", "#6E1A26", "#FFFFFF", "#E8B4BC", "5.5"},
        {"ts", "Team of the Season", "0", "#12307A", "#FFFFFF", "#7FB2FF", "7.0"},
        {"ic", "Icon", "0", "#F1E9D2", "#3A2E10", "#B39B5C", "8.0"},
        {"im", "Icon Moments", "0", "#E7E0FA", "#2A1A5E", "#8A74D6", "9.0"},
        {"ty", "Team of the Year", "0", "#0A1B45", "#F5D77A", "#F5D77A", "10.0"},
    };
    return q;
}

// Picks the common or rare version of the rating's colour: bronze to 64, silver to 74, gold above.
// The chance of a rare card rises in a straight line inside the band. A 70 gives t = 5/9 and a
// chance of 0.15 + 0.35 * 0.56, about 34 percent.
std::string baseQuality(int rating, Rng& rng) {
    auto rare = [&](int lo, int hi, double from, double slope) {
        // The clamp keeps the chance within its band's limits, so a rating under 45 still has the
        // 10 percent of the lowest bronze.
        double t = std::clamp((rating - lo) / static_cast<double>(hi - lo), 0.0, 1.0);
        return rng.chance(from + slope * t);
    };
    if (rating <= 64) return rare(45, 64, 0.10, 0.35) ? "br" : "bc";
    if (rating <= 74) return rare(65, 74, 0.15, 0.35) ? "sr" : "sc";
    // The world's best players are always on rare cards.
    if (rating >= 87) return "gr";
    // Only 75 to 86 arrive here, so the chance runs from 18 percent to about 66 percent at 86; the
    // full 70 percent belongs to 87, which has already returned.
    return rare(75, 87, 0.18, 0.52) ? "gr" : "gc";
}


// ---------------------------------------------------------------- builder

class Builder {
public:
    explicit Builder(std::uint64_t seed) : rng_(seed) {}

    // Runs the stages in dependency order: leagues look up nations, cards need people, packs and
    // squads need the numbered card tables, and challenges and opponents need the formations.
    // Stages that share a fork also share its draws, so one more draw in makeIcons() shifts
    // makeUpgrades(). Packs, challenges and opponents each have a fork of their own, so an extra
    // draw in one does not shift the random stream of another.
    Catalogue build(int version) {
        cat_.version = version;
        Rng world = rng_.fork(1);
        makeNations();
        makeQualities();
        makeLeaguesAndClubs(world);
        makeBasePlayers(world);
        Rng cards = rng_.fork(2);
        makeBaseCards(cards);
        makeIcons(cards);
        makeUpgrades(cards);
        numberTables(cards);
        cat_.formations = makeFormations();
        Rng packs = rng_.fork(3);
        makePacks(packs);
        Rng sbc = rng_.fork(4);
        makeChallenges(sbc);
        Rng opp = rng_.fork(5);
        makeOpponents(opp);
        // Moves the finished catalogue out, because returning a member by name would copy it. The
        // builder is spent afterwards and build() must not be called on it a second time.
        return std::move(cat_);
    }

private:
    Rng rng_;
    Catalogue cat_;
    // Holds the club players first; makeIcons() appends the icons once the base cards are done.
    // makeUpgrades() keeps pointers to these elements, so nothing may be added while it runs.
    std::vector<Person> people_;
    // Surnames used alone and full names, shared by club players and icons. Uniqueness matters
    // because fill() and buildUpdate() recognise a player by his name.
    std::set<std::string> usedNames_;
    std::map<std::string, std::vector<Card>> pending_;  // cards before numbering
    std::map<int, const Nation*> nationById_;

    // ---- nations, qualities, leagues, clubs

    void makeNations() {
        // Id 1 is a placeholder with weight 0, so the weighted nation draw passes over it. It
        // serves as the nation of the Legends league. Real nations are numbered from 2 in seed
        // order.
        cat_.nations.push_back({1, "Unassigned", 0, 0});
        int id = 2;
        for (const auto& n : nationSeeds()) cat_.nations.push_back({id++, n.name, n.culture, n.weight});
    }

    // Throws on an unknown name, so a misspelt nation in a league, pack or challenge stops the
    // build instead of yielding an empty filter.
    int nationId(const std::string& name) const {
        for (const auto& n : cat_.nations)
            if (n.name == name) return n.id;
        throw std::runtime_error("unknown nation " + name);
    }

    const Nation& nation(int id) const {
        for (const auto& n : cat_.nations)
            if (n.id == id) return n;
        throw std::runtime_error("unknown nation id");
    }

    void makeQualities() {
        for (const auto& q : qualitySeeds())
            cat_.qualities.push_back({q.code, q.name, q.sort, q.hidden, q.text, q.line, q.worth});
    }

    std::string worthOf(const std::string& q) const {
        for (const auto& x : cat_.qualities)
            if (x.code == q) return x.worth;
        return "0.0";
    }

    // Creates the clubs of each league from strongest to weakest. For a top of 87 and a bottom of
    // 78 with 20 clubs, the first is 87, the second 87 - 9 * sqrt(1/19), about 85, the sixth 82
    // and the last 78. clubsOf() returns this order, so index 0 there is the league's strongest
    // club.
    void makeLeaguesAndClubs(Rng& rng) {
        std::set<std::string> clubNames;
        int clubId = 1;
        for (const auto& ls : leagueSeeds()) {
            League l{ls.id, ls.name, nationId(ls.nation), ls.top};
            cat_.leagues.push_back(l);
            const Culture& culture = cultures()[static_cast<std::size_t>(nation(l.nation).culture)];
            for (int i = 0; i < ls.clubs; ++i) {
                std::string name;
                // Draws again until the name is new in the whole world, not just in this league.
                // Each repeat uses up random draws, so a changed name bank shifts what follows.
                do {
                    name = makeClubName(culture, rng);
                } while (clubNames.count(name));
                clubNames.insert(name);
                // Runs from 0 for the first club to 1 for the last. The test avoids dividing by
                // zero in a league with a single club.
                double t = ls.clubs > 1 ? static_cast<double>(i) / (ls.clubs - 1) : 0.0;
                // Strength falls faster at the top: a few big clubs, a long middle.
                int strength = static_cast<int>(std::lround(ls.top - (ls.top - ls.bottom) * std::sqrt(t)));
                cat_.clubs.push_back({clubId * 3 + 1, l.id, name, strength});
                ++clubId;
            }
        }
        // Legends has to stay the last entry of both lists: random picks of an ordinary club or
        // league elsewhere use size() - 2 as their highest index to leave it out.
        cat_.leagues.push_back({kLegendsLeague, "Legends", 1, 95});
        cat_.clubs.push_back({kLegendsClub, kLegendsLeague, "Legends", 95});
    }

    // Weighted draw over all nations. The league's own nation is not excluded, so the real share
    // of home players ends up somewhat above homeShare.
    int pickForeignNation(Rng& rng) {
        int total = 0;
        for (const auto& n : cat_.nations) total += n.weight;
        int r = rng.between(1, total);
        for (const auto& n : cat_.nations) {
            r -= n.weight;
            if (r <= 0 && n.weight > 0) return n.id;
        }
        return cat_.nations.back().id;
    }

    // Prefers a surname alone and falls back to a first name plus surname, trying up to 200 times.
    // The surname alone and the full name are recorded as separate entries, so a player known by
    // one surname may coexist with another who carries it behind a first name.
    std::string uniqueName(const Culture& c, Rng& rng) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string surname = makeSurname(c, rng);
            if (surname.size() < 3) continue;
            // The cast to unsigned char is needed because toupper() is undefined for negative
            // values, which a plain char may hold for bytes outside ASCII.
            surname[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(surname[0])));
            // The chance is drawn only when the surname is still free. One time in five a free
            // surname is passed over, so some players have a full name even while short names
            // remain.
            if (!usedNames_.count(surname) && rng.chance(0.8)) {
                usedNames_.insert(surname);
                return surname;
            }
            // Where the surname part already holds the given name, a first
            // name in front would make three names: draw again instead.
            if (std::find(c.surnameEnd.begin(), c.surnameEnd.end(), c.first.front()) != c.surnameEnd.end()) continue;
            std::string full = rng.pick(c.first) + " " + surname;
            if (!usedNames_.count(full)) {
                usedNames_.insert(full);
                return full;
            }
        }
        // Failing here is deliberate: returning a repeated name would make two different players
        // count as one when squads are filled.
        throw std::runtime_error("name banks exhausted");
    }

    // Builds each club's squad position by position. A player's rating is the club's strength less
    // an offset that grows with his place in the queue for that position, plus normal noise. Star
    // and academy rules then adjust it. People are numbered in club order from 100001, well clear
    // of the icons, who start at 900001.
    void makeBasePlayers(Rng& rng) {
        int personId = 100001;
        for (const auto& club : cat_.clubs) {
            if (club.league == kLegendsLeague) continue;
            const League& league = *std::find_if(cat_.leagues.begin(), cat_.leagues.end(),
                                                 [&](const League& l) { return l.id == club.league; });
            // The weaker the league, the more players come from its own nation: 55 percent at a
            // top of 84 or more, 62 percent from 76, and 72 percent below.
            double homeShare = league.topRating >= 84 ? 0.55 : league.topRating >= 76 ? 0.62 : 0.72;
            // The fixed list below has 28 entries, so 14 to 20 more are drawn by weight. The
            // possible LF or RF comes on top, which makes 49 the largest squad.
            int size = rng.between(42, 48);
            // Enough of every line for a matchday squad, the rest by weight.
            std::vector<std::string> positions{"GK", "GK", "GK", "CB", "CB", "CB", "CB", "CB", "LB", "LB",
                                               "RB", "RB", "CDM", "CDM", "CM", "CM", "CM", "CM", "CAM",
                                               "CAM", "LM", "RM", "LW", "RW", "ST", "ST", "ST", "CF"};
            while (static_cast<int>(positions.size()) < size) positions.push_back(weightedPosition(rng));
            // This is where base players with position LF or RF come from, since both have weight
            // 0 in the general draw.
            if (rng.chance(0.35)) positions.push_back(rng.chance(0.5) ? "LF" : "RF");
            // Academy players, bronze at every club however big.
            int youth = rng.between(3, 5);
            std::map<std::string, int> seen;
            // Number of players lifted clearly above their club: one to three for a strength of 83
            // or more, at most one from 78, none below.
            int stars = club.strength >= 83 ? rng.between(1, 3) : club.strength >= 78 ? rng.between(0, 1) : 0;
            for (const auto& pos : positions) {
                // Counts the players already made for this position: 0 is the first choice, 1 the
                // deputy, 2 and above the reserves. It relies on the list being walked once in
                // order.
                int order = seen[pos]++;
                // Places in the queue cost rating: 0 to 2 points for the first choice, 1 to 5 for
                // the second, 2 to 12 after that. At a club of strength 80, a deputy with offset 3
                // and a noise draw of 0.4 comes to 80 - 3 + 1, so 78.
                int offset = order == 0 ? rng.between(0, 2) : order == 1 ? rng.between(1, 5) : rng.between(2, 12);
                int rating = static_cast<int>(std::lround(club.strength - offset + rng.gauss() * 2.5));
                // Only a first choice outside goal can become a star, with a 40 percent chance
                // each, so a club may finish with stars left over. The lift comes before the clamp
                // and therefore cannot pass 93.
                if (order == 0 && stars > 0 && pos != "GK" && rng.chance(0.4)) {
                    rating += rng.between(3, 7);
                    --stars;
                }
                // The upper limit of 93 leaves room for upgraded cards to stand above the base
                // card before they reach 99.
                rating = std::clamp(rating, 46, 93);
                // Replaces the computed rating, so it must follow the clamp and the star lift. The
                // fixed list alone offers six outfield places of order 2 or more (three CB, two
                // CM, one ST), enough for the at most five academy players. They go to the
                // earliest of these, starting with the third CB.
                if (youth > 0 && pos != "GK" && order >= 2) {
                    rating = rng.between(50, 64);
                    --youth;
                }
                int nat = rng.chance(homeShare) ? league.nation : pickForeignNation(rng);
                // Keeps players out of the placeholder nation, whatever the draw returned.
                if (nat == 1) nat = league.nation;
                const Culture& c = cultures()[static_cast<std::size_t>(nation(nat).culture)];
                // Members of a braced list are evaluated from left to right, so the id is taken
                // before the name is drawn. The rating is the final one; baseQuality() later
                // derives the card's colour from it.
                Person p{personId++, uniqueName(c, rng), nat, club.id, club.league, pos, rating};
                people_.push_back(p);
            }
        }
    }

    // ---- cards

    Card cardFor(const Person& p, const std::string& q, int rating, Rng& rng, bool largeFace) {
        // Turns a person into a card of the given quality and rating. Position, nation, club and
        // league come from the person passed in, so a caller that wants them different changes a
        // copy first. The id is left for numberTables() to set, and the active and drawable flags
        // for the caller.
        Card c;
        c.quality = q;
        c.name = p.name;
        c.rating = rating;
        c.position = p.position;
        c.attributes = makeAttributes(p.position, rating, rng);
        c.nation = p.nation;
        c.club = p.club;
        c.league = p.league;
        // The picture is named after the person, not the card: person 100001 has "100001.png" on
        // ordinary cards and "p100001.png" on those with a large face. Different qualities of one
        // player therefore share their pictures.
        c.face = (largeFace ? "p" : "") + std::to_string(p.id) + ".png";
        c.worth = worthOf(q);
        c.value = cardValue(q, rating);
        c.person = p.id;
        return c;
    }

    // Gives each person one card. It has to run before makeIcons() appends the icons to the
    // people, or they would receive base cards as well. About 1 percent of the cards are made
    // inactive and 2 percent not drawable, in two independent draws.
    void makeBaseCards(Rng& rng) {
        for (const auto& p : people_) {
            std::string q = baseQuality(p.rating, rng);
            Card c = cardFor(p, q, p.rating, rng, false);
            c.active = !rng.chance(0.01);
            c.drawable = !rng.chance(0.02);
            pending_[q].push_back(c);
        }
    }

    void makeIcons(Rng& rng) {
        static const std::vector<std::string> heartlands{
            "England", "Spain", "Germany", "France", "Italy", "Brazil", "Argentina", "Portugal", "Netherlands",
            "Uruguay", "Croatia", "Belgium", "Scotland", "Denmark", "Sweden", "Nigeria", "Ghana", "Mexico",
            "Czech Republic", "Poland", "Cameroon", "Ivory Coast", "Colombia", "Serbia"};
        static const std::vector<std::string> iconPositions{
            "ST", "ST", "ST", "CF", "CAM", "CAM", "CM", "CM", "CM", "CDM", "LW", "RW", "LM", "RM",
            "CB", "CB", "CB", "LB", "RB", "GK", "GK"};
        std::vector<Person> icons;
        int personId = 900001;
        for (int i = 0; i < 120; ++i) {
            // The first nations of the list are the great football nations.
            const std::string& nat = heartlands[static_cast<std::size_t>(
                i < 60 ? i % 9 : rng.between(0, static_cast<int>(heartlands.size()) - 1))];
            int nid = nationId(nat);
            const Culture& c = cultures()[static_cast<std::size_t>(nation(nid).culture)];
            // Positions repeat in a cycle of 21, so the 120 icons get a full spread of them
            // instead of a random one. Nations work in a similar way for the first 60 icons, which
            // cycle through nine countries; the others draw from all 24.
            Person p{personId++, uniqueName(c, rng), nid, kLegendsClub, kLegendsLeague,
                     iconPositions[static_cast<std::size_t>(i) % iconPositions.size()], rng.between(85, 93)};
            icons.push_back(p);
            Card card = cardFor(p, "ic", p.rating, rng, true);
            pending_["ic"].push_back(card);
        }
        // Icon moments: the best seasons of half of the icons.
        for (std::size_t i = 0; i < icons.size(); i += 2) {
            const Person& p = icons[i];
            // Stands 2 to 6 points above the same person's icon card and is capped at 99. Both
            // cards carry one name, so a squad can hold only one of them.
            pending_["im"].push_back(cardFor(p, "im", std::min(99, p.rating + rng.between(2, 6)), rng, true));
        }
        // Appended last, because the loop above reads its own list and the base cards are already
        // made. makeUpgrades() leaves these people out again by their league.
        for (auto& p : icons) people_.push_back(p);
    }

    void makeUpgrades(Rng& rng) {
        // Candidates by quality: base persons of gold and silver cards.
        std::vector<const Person*> gold, silver;
        // Splits people by base rating: 75 and above is gold, 65 to 74 silver, and anything lower
        // gets no upgrade. The lists store pointers into people_, which stay valid as long as that
        // vector does not grow.
        for (const auto& p : people_) {
            if (p.league == kLegendsLeague) continue;
            if (p.rating >= 75) gold.push_back(&p);
            else if (p.rating >= 65) silver.push_back(&p);
        }
        // The id breaks ties, which gives a strict order with no equal elements. std::sort does
        // not promise an order for equals, so without it the result could differ between standard
        // libraries.
        auto byRating = [](const Person* a, const Person* b) {
            return a->rating != b->rating ? a->rating > b->rating : a->id < b->id;
        };
        std::sort(gold.begin(), gold.end(), byRating);

        auto upgradeOf = [&](const Person& p, const std::string& q, int rating, bool large) {
            // Works on a copy, so a changed position or club stays on this one card. The id is
            // kept, so the card still points to the same person and face.
            Person v = p;
            // Most upgrades keep position and club; a few moved on or were
            // played further forward in their big week.
            if (rng.chance(0.06)) {
                static const std::map<std::string, std::string> shift{
                    {"CM", "CAM"}, {"CAM", "CF"}, {"LM", "LW"}, {"RM", "RW"}, {"CF", "ST"}, {"CDM", "CM"},
                    {"LB", "LWB"}, {"RB", "RWB"}};
                // Positions missing from the table, such as GK, CB and ST, stay as they are even
                // when the 6 percent draw succeeds.
                auto it = shift.find(v.position);
                if (it != shift.end()) v.position = it->second;
            }
            // Team of the year and season cards always keep their club, so the league a season
            // card was chosen for is also the one it shows. For them the chance is not drawn at
            // all.
            if (q != "ty" && q != "ts" && rng.chance(0.05)) {
                // size() - 2 leaves out the last club, Legends. The draw may return the player's
                // own club, in which case nothing changes.
                const Club& other = cat_.clubs[static_cast<std::size_t>(rng.between(0, static_cast<int>(cat_.clubs.size()) - 2))];
                v.club = other.id;
                v.league = other.league;
            }
            return cardFor(v, q, std::min(99, rating), rng, large);
        };

        // Team of the year: the 33 best players of the world.
        for (std::size_t i = 0; i < 33 && i < gold.size(); ++i)
            pending_["ty"].push_back(upgradeOf(*gold[i], "ty", std::max(gold[i]->rating + 6, 94), true));
        // Team of the season: the best players of each strong league.
        std::map<int, int> perLeague;
        for (const Person* p : gold) {
            const League& l = *std::find_if(cat_.leagues.begin(), cat_.leagues.end(),
                                            [&](const League& x) { return x.id == p->league; });
            // Because gold is sorted best first, taking players until the league is full yields
            // its best 50, 30 or 15. The number depends on the league's top strength.
            int quota = l.topRating >= 84 ? 50 : l.topRating >= 76 ? 30 : 15;
            if (perLeague[p->league] >= quota) continue;
            ++perLeague[p->league];
            pending_["ts"].push_back(upgradeOf(*p, "ts", p->rating + rng.between(4, 8), true));
        }
        // In-forms: many weeks of standout performances, weighted to the better players.
        std::vector<const Person*> pool = gold;
        // Shuffles the copy. gold itself must stay sorted, since the reward cards below take its
        // first 900 entries as the best players.
        rng.shuffle(pool);
        int gi = 0;
        for (const Person* p : pool) {
            if (gi >= 950) break;
            // The chance climbs 4 points per rating: 25 percent at 75, 65 percent at 85 and 97
            // percent at 93, the highest base rating.
            double chance = 0.25 + 0.04 * (p->rating - 75);
            if (!rng.chance(chance)) continue;
            Card c = upgradeOf(*p, "gi", p->rating + rng.between(1, 4), false);
            // Earlier weeks leave packs; a few are out of circulation.
            c.drawable = !rng.chance(0.12);
            c.active = !rng.chance(0.04);
            pending_["gi"].push_back(c);
            ++gi;
        }
        // Silver in-forms have no such weighting: after the shuffle, the first 320 players get one
        // whatever their rating.
        rng.shuffle(silver);
        for (std::size_t i = 0; i < 320 && i < silver.size(); ++i) {
            Card c = upgradeOf(*silver[i], "si", silver[i]->rating + rng.between(1, 3), false);
            c.drawable = !rng.chance(0.08);
            pending_["si"].push_back(c);
        }
        // Reward cards: granted by challenges and opponents only.
        std::vector<const Person*> rewardPool(gold.begin(), gold.begin() + std::min<std::size_t>(gold.size(), 900));
        // Draws 150 people at random from the 900 best, so reward cards are spread over the top
        // players and do not simply repeat the very best.
        rng.shuffle(rewardPool);
        for (std::size_t i = 0; i < 150 && i < rewardPool.size(); ++i) {
            Card c = upgradeOf(*rewardPool[i], "rw", rewardPool[i]->rating + rng.between(2, 5), false);
            // Keeps reward cards out of the draws. obtainable() also rejects the quality itself,
            // so no challenge is built on them.
            c.drawable = false;
            pending_["rw"].push_back(c);
        }
    }

    // Gives each quality's cards the ids 1, 2, 3 and so on, which makes an id unique only within
    // its quality. The table of rare golds is rearranged first. Nothing may be reordered after
    // this step, as keys, presets and squads refer to the numbers.
    void numberTables(Rng&) {
        for (auto& entry : pending_) {
            const auto& q = entry.first;
            auto& v = entry.second; // a plain reference: lambdas below capture it
            if (q == "gr") {
                // Cards 1 to 30 of this table are its best: the draw holds them back.
                std::vector<std::size_t> idx(v.size());
                for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
                // Sorts positions instead of the cards, so the original order stays available for
                // the rest. The stable sort lets the earlier card win among equal ratings.
                std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
                    return v[a].rating > v[b].rating;
                });
                std::vector<Card> ordered;
                std::vector<bool> taken(v.size(), false);
                // Puts the 30 highest rated cards in front, best first. The others follow in
                // creation order, not by rating, so id 31 is merely the first card that was left
                // over.
                for (std::size_t i = 0; i < 30 && i < idx.size(); ++i) {
                    ordered.push_back(v[idx[i]]);
                    taken[idx[i]] = true;
                }
                for (std::size_t i = 0; i < v.size(); ++i)
                    if (!taken[i]) ordered.push_back(v[i]);
                v = std::move(ordered);
            }
            // A card at index i gets id i + 1. buildUpdate() relies on these numbers running
            // without gaps when it appends new cards.
            int id = 1;
            for (auto& c : v) c.id = id++;
        }
        // From here on the card tables in the catalogue stay as they are during the build, so the
        // pointers that cardsWhere() hands out remain valid.
        cat_.cards = pending_;
    }

    // ---- packs

    std::vector<PoolQuality> poolQualities() const {
        std::vector<PoolQuality> q;
        for (const auto& x : cat_.qualities) q.push_back({x.code, x.sortQuality});
        return q;
    }

    // Flattens the card tables into the form analysePack() takes. Nation and league become text
    // because a pack stores its filters as text. Inactive and undrawable cards are included with
    // their flags, not filtered out here.
    std::map<std::string, std::vector<PoolCard>> poolCards() const {
        std::map<std::string, std::vector<PoolCard>> m;
        for (const auto& [q, v] : cat_.cards)
            for (const auto& c : v)
                m[q].push_back({c.id, c.name, c.position, c.rating, std::to_string(c.nation),
                                std::to_string(c.league), c.active, c.drawable, c.value});
        return m;
    }

    // Lists the members in the order PackDraw declares them. The weekday is not passed on, so a
    // pack sold on one day is analysed like any other.
    static PackDraw drawOf(const Pack& p) {
        return {std::to_string(p.id), p.count, p.guaranteeQuality, p.guaranteeRating, p.price,
                p.odds, p.nation, p.positions, p.league};
    }

    // Returns the first step of the ladder strictly above v: 4000 gives 5000, not 4000. Past the
    // ladder's end it uses whole millions, so 2000000 gives ceil(2) + 1, that is 3000000.
    static long long nicePriceAtLeast(double v) {
        static const std::vector<long long> ladder{
            250, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 7500, 10000, 12500, 15000,
            20000, 25000, 30000, 40000, 50000, 60000, 75000, 100000, 125000, 150000, 200000, 250000,
            300000, 400000, 500000, 750000, 1000000, 1500000, 2000000};
        for (long long s : ladder)
            if (static_cast<double>(s) > v) return s;
        return static_cast<long long>(std::ceil(v / 1000000.0) + 1) * 1000000;
    }

    // Each pack goes through the same path: copy the definition, drop odds that cannot be met,
    // analyse the result, fail on what remains, then raise the price if it is too low. The cards
    // must already be numbered, as the analysis reads the finished tables.
    void makePacks(Rng& rng) {
        struct Def {
            int id, count;
            // Three rising limits, "a:b:c". As the repair below shows, a is the share of draw
            // group 0 and b - a that of group 3, so "12:70:350" gives them 12 and 58.
            const char* odds;
            const char* gq;
            int gr;
            // The free pack has 0 and the one earned by watching a video has -1. Both are exempt
            // from the price check, which looks at prices above 0 only.
            long long price;
            // Filters are empty when the pack draws from everything. Positions are a comma
            // separated list in single quotes, and weekdays count from "1" for Sunday to "7" for
            // Saturday.
            std::string nation, positions, league, weekday;
            const char* name;
            const char* description;
            const char* colour;
        };
        auto nat = [&](const char* n) { return std::to_string(nationId(n)); };
        std::vector<Def> defs{
            {1, 6, "0:2:40", "", 0, 0, "", "", "", "", "Starter Pack",
             "Six players to get your club going. Free, whenever you like.", "#FFFFFF"},
            {70, 6, "1:8:90", "", 0, -1, "", "", "", "", "Daily Free Pack",
             "Watch a short video and open six players on us. Three times a day.", "#FFE08A"},
            {2, 6, "0:3:60", "", 0, 1000, "", "", "", "", "Club Pack",
             "Six players from every league in the world.", "#FFFFFF"},
            {4, 12, "0:3:60", "", 0, 2500, "", "", "", "", "Jumbo Club Pack",
             "Twelve players from every league: double the Club Pack.", "#FFFFFF"},
            {3, 9, "1:10:170", "", 0, 5000, "", "", "", "", "Rare Pack",
             "Nine players with a far better chance of rare cards.", "#FFE08A"},
            {5, 12, "2:16:220", "", 0, 15000, "", "", "", "", "Premium Rare Pack",
             "Twelve players, most of them rare.", "#FFE08A"},
            {6, 9, "1:10:170", "gr", 84, 25000, "", "", "", "", "Rare Gold Guarantee",
             "Nine players and at least one rare gold rated 84 or more.", "#FFD34D"},
            {7, 12, "4:26:270", "gr", 86, 50000, "", "", "", "", "Elite Pack",
             "Twelve players, a rare gold 86 or better guaranteed.", "#FFD34D"},
            {8, 12, "6:40:310", "", 0, 75000, "", "", "", "", "Mega Pack",
             "Twelve players with the best odds of in-forms outside a promo.", "#FFFFFF"},
            {9, 12, "12:70:350", "gr", 88, 150000, "", "", "", "", "Ultimate Pack",
             "Twelve players, a rare gold 88 or better and the best odds in the store.", "#FFD34D"},
            {20, 9, "2:60:200", "gi", 80, 40000, "", "", "", "", "In-Form Pack",
             "Nine players and an in-form rated 80 or more guaranteed.", "#F2D27A"},
            {21, 12, "10:60:300", "", 0, 60000, "", "", "", "", "Special Pack",
             "Twelve players with boosted odds of special cards.", "#9FD3FF"},
            {22, 6, "60:120:300", "ic", 86, 500000, "", "", "", "", "Icon Pack",
             "Six players and one Icon rated 86 or more: a legend joins your club.", "#F1E9D2"},
            {23, 9, "40:120:320", "ts", 88, 400000, "", "", "", "", "Team of the Season Pack",
             "Nine players and a Team of the Season card rated 88 or more.", "#7FB2FF"},
            {30, 9, "2:14:180", "", 0, 10000, nat("England"), "", "", "", "England Pack",
             "Nine English players from every league.", "#FFFFFF"},
            {31, 9, "2:14:180", "", 0, 10000, nat("Spain"), "", "", "", "Spain Pack",
             "Nine Spanish players from every league.", "#FFFFFF"},
            {32, 9, "2:14:180", "", 0, 10000, nat("Germany"), "", "", "", "Germany Pack",
             "Nine German players from every league.", "#FFFFFF"},
            {33, 9, "2:14:180", "", 0, 10000, nat("France"), "", "", "", "France Pack",
             "Nine French players from every league.", "#FFFFFF"},
            {34, 9, "2:14:180", "", 0, 10000, nat("Brazil"), "", "", "", "Brazil Pack",
             "Nine Brazilian players from every league.", "#FFFFFF"},
            {40, 9, "0:10:180", "", 0, 12500, "", "", "13", "", "Premier Crown Pack",
             "Nine players from the Premier Crown League.", "#FFFFFF"},
            {41, 9, "0:10:180", "", 0, 12500, "", "", "53", "", "Liga Soberana Pack",
             "Nine players from the Liga Soberana.", "#FFFFFF"},
            {42, 9, "0:10:180", "", 0, 12500, "", "", "31", "", "Serie Aurea Pack",
             "Nine players from the Serie Aurea.", "#FFFFFF"},
            {50, 6, "1:10:170", "", 0, 7500, "", "'ST','CF'", "", "", "Strikers Pack",
             "Six strikers and centre forwards. Goals guaranteed, probably.", "#FFFFFF"},
            {51, 6, "1:10:170", "", 0, 7500, "", "'CM','CAM','CDM'", "", "", "Midfield Maestros",
             "Six central midfielders to run your game.", "#FFFFFF"},
            {52, 6, "1:10:170", "", 0, 7500, "", "'CB','LB','RB'", "", "", "Back Line Pack",
             "Six defenders to keep it tight at the back.", "#FFFFFF"},
            {53, 6, "0:8:160", "", 0, 5000, "", "'GK'", "", "", "Safe Hands Pack",
             "Six goalkeepers. Every club needs one.", "#FFFFFF"},
            {60, 12, "4:30:260", "", 0, 30000, "", "", "", "1", "Sunday League Pack",
             "Sundays only: twelve players with rare odds.", "#FFE08A"},
            {61, 9, "3:40:220", "gi", 78, 25000, "", "", "", "2", "Monday Boost",
             "Mondays only: nine players and an in-form guaranteed.", "#F2D27A"},
            {62, 9, "2:20:260", "", 0, 20000, "", "", "", "3", "Tuesday Rares",
             "Tuesdays only: nine players, nearly all rare.", "#FFE08A"},
            {63, 12, "6:40:300", "", 0, 60000, "", "", "", "4", "Midweek Special",
             "Wednesdays only: twelve players with special odds.", "#9FD3FF"},
            {64, 6, "30:90:300", "ts", 86, 250000, "", "", "", "5", "Thursday Thunder",
             "Thursdays only: six players and a Team of the Season card.", "#7FB2FF"},
            {65, 9, "4:50:250", "gi", 82, 60000, "", "", "", "6", "Friday Night Pack",
             "Fridays only: nine players and an in-form 82 or more.", "#F2D27A"},
            {66, 12, "20:80:320", "ty", 94, 1500000, "", "", "", "7", "Saturday Showdown",
             "Saturdays only: twelve players and a Team of the Year card.", "#F5D77A"},
        };
        // Built once for all packs, as the loop changes packs but no cards.
        auto qualities = poolQualities();
        auto cards = poolCards();
        for (const auto& d : defs) {
            Pack p;
            p.id = d.id;
            p.image = d.id;
            p.count = d.count;
            p.guaranteeQuality = d.gq;
            p.guaranteeRating = d.gr;
            p.price = d.price;
            p.odds = d.odds;
            p.nation = d.nation;
            p.positions = d.positions;
            p.league = d.league;
            p.weekday = d.weekday;
            p.labelY = -205 + rng.between(0, 2) * 5;
            p.labelColour = d.colour;
            p.name = d.name;
            p.description = d.description;
            // A group whose qualities are missing for the filters is dropped
            // from the odds, so every slot can always be drawn.
            for (int attempt = 0; attempt < 3; ++attempt) {
                // Analyses again after each repair, because new odds can bring a different error
                // to light. The loop ends as soon as a pass changes nothing.
                PackAnalysis a = analysePack(drawOf(p), qualities, cards);
                bool fixed = false;
                for (const auto& e : a.errors) {
                    // Split again for each error, since an earlier one in the same pass may have
                    // changed the odds. With both groups missing, "10:60:300" first becomes
                    // "0:60:300" and then "0:0:300".
                    auto parts = split(p.odds, ':');
                    // Recognises the group by the wording of the message, so the text that
                    // analysePack() produces must keep this phrase. The second test stops a limit
                    // that is already zero from counting as repaired over and over.
                    if (e.find("(draw group 0)") != std::string::npos && parts[0] != "0") {
                        p.odds = "0:" + parts[1] + ":" + parts[2];
                        fixed = true;
                    } else if (e.find("(draw group 3)") != std::string::npos && parts[1] != parts[0]) {
                        // Making the second limit equal to the first leaves group 3 no width,
                        // while the first and third limits stay put.
                        p.odds = parts[0] + ":" + parts[0] + ":" + parts[2];
                        fixed = true;
                    }
                }
                if (!fixed) break;
            }
            // Runs on the final odds, since the loop may have ended right after a repair. An error
            // still left stops the build. The expected sale found here also sets the lowest price:
            // 4600 requires more than 5290, so a price of 5000 would go up to 6000.
            PackAnalysis a = analysePack(drawOf(p), qualities, cards);
            if (!a.errors.empty())
                throw std::runtime_error("pack " + std::to_string(p.id) + ": " + a.errors.front());
            // Store prices stay above what a quick sale of the contents brings.
            if (p.price > 0 && static_cast<double>(p.price) <= a.expectedSale * 1.15)
                p.price = nicePriceAtLeast(a.expectedSale * 1.15);
            cat_.packs.push_back(p);
        }
    }

    // ---- squads shared by challenges and opponents

    static SquadCard squadCard(const Card& c) {
        return {c.quality, c.name, c.position, std::to_string(c.nation), std::to_string(c.club),
                std::to_string(c.league), c.rating};
    }

    static FormationShape shapeOf(const Formation& f) {
        // The squad mathematics works with this shape instead of Formation, with coordinates as
        // doubles. Slot order is kept, because links refer to slots by index.
        FormationShape s;
        s.name = f.name;
        for (std::size_t i = 0; i < 11; ++i)
            s.slots[i] = {static_cast<double>(f.slots[i].x), static_cast<double>(f.slots[i].y), f.slots[i].position};
        s.links = f.links;
        return s;
    }

    struct Built {
        // Null for a locked slot, and also for slots not reached when filling fails. Check ok
        // before relying on the cards.
        std::array<const Card*, 11> cards{};
        bool ok = false;
    };

    // Fills the slots from a pool: for each slot the card that fits its
    // position best, the higher `score` first; no name twice. `fixed` slots
    // are given (a preset card, or nullptr with `locked` for a locked slot).
    Built fill(const Formation& f, const std::vector<const Card*>& pool,
               const std::function<double(const Card&)>& score,
               const std::map<int, const Card*>& fixed = {}, const std::set<int>& locked = {}) {
        // Works greedily, slot by slot from the goalkeeper forward, without going back. Position
        // fit decides first and the score only ranks cards of equal fit, so even a very high score
        // cannot beat a better fitting card.
        Built b;
        std::set<std::string> names;
        // Fixed cards are placed first and their names reserved, so no other card of the same
        // player can be chosen for an earlier slot. The card pointers in this map must not be
        // null; a closed slot belongs in `locked` alone.
        for (auto& [slot, card] : fixed) {
            b.cards[static_cast<std::size_t>(slot)] = card;
            names.insert(card->name);
        }
        std::vector<std::pair<double, const Card*>> ranked;
        // Scores each card once before sorting. Many scores contain a random part, and calling
        // them from the comparison would give it contradictory answers, which std::stable_sort
        // does not permit.
        for (const Card* c : pool) ranked.emplace_back(score(*c), c);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        for (int s = 0; s < 11; ++s) {
            if (fixed.count(s) || locked.count(s)) continue;
            const Card* best = nullptr;
            // Starting at -1 means that a card with fit 0 is still accepted when nothing better is
            // free.
            int bestFit = -1;
            for (const auto& [sc, c] : ranked) {
                if (names.count(c->name)) continue;
                int fit = positionFit(c->position, f.slots[static_cast<std::size_t>(s)].position);
                // The strict comparison keeps the first card among equal fits, which is the one
                // with the highest score. Fit 3 counts as perfect and ends the search.
                if (fit > bestFit) {
                    bestFit = fit;
                    best = c;
                    if (fit == 3) break;
                }
            }
            // No card with an unused name is left. The squad goes back incomplete with ok still
            // false, and the caller decides whether to retry, skip or fail.
            if (!best) return b;
            b.cards[static_cast<std::size_t>(s)] = best;
            names.insert(best->name);
        }
        b.ok = true;
        return b;
    }

    // Returns pointers into the catalogue's card tables, ordered by quality code and then by id.
    // They hold for as long as these tables are not changed.
    std::vector<const Card*> cardsWhere(const std::function<bool(const Card&)>& pred) const {
        std::vector<const Card*> out;
        for (const auto& [q, v] : cat_.cards)
            for (const auto& c : v)
                if (pred(c)) out.push_back(&c);
        return out;
    }

    // Cards a challenge may be built on: in circulation, found in draws and not a reward card.
    // Opponents use a looser test, since nobody has to collect their squads.
    static bool obtainable(const Card& c) { return c.active && c.drawable && c.quality != "rw"; }

    // ---- challenges

    enum class Kind { Num, Quality, Rating, Chem, DiffLeague, SameLeague, League, DiffNation, SameNation,
                      Nation, DiffClub, SameClub, Club, Name };

    // One intended objective. The code is "mi" for at least, "ma" for at most and "ex" for
    // exactly; the target names the quality, league, nation, club or player where the kind needs
    // one. The desired number is a goal, and addChallenge() may replace it with what the witness
    // reaches.
    struct Want {
        Kind kind;
        std::string code;
        int desired;
        std::string target;
    };

    // The keys ending in 0 belong to kinds that can occur several times in a challenge;
    // addChallenge() swaps that last digit for the item's index.
    static std::string keyOf(Kind k) {
        switch (k) {
        case Kind::Num: return "playerNumObjective";
        case Kind::Quality: return "playerQualityObjective0";
        case Kind::Rating: return "ratingObjective";
        case Kind::Chem: return "chemistryObjective";
        case Kind::DiffLeague: return "differentLeagueObjective";
        case Kind::SameLeague: return "sameLeagueObjective";
        case Kind::League: return "leagueObjective0";
        case Kind::DiffNation: return "differentNationObjective";
        case Kind::SameNation: return "sameNationObjective";
        case Kind::Nation: return "nationObjective0";
        case Kind::DiffClub: return "differentClubObjective";
        case Kind::SameClub: return "sameClubObjective";
        case Kind::Club: return "clubObjective0";
        case Kind::Name: return "playerNameObjective";
        }
        return "";
    }

    // Column of the objective in the challenge's info row. Cells 0 and 1 hold the id and the
    // formation and cell 16 the presets, so objectives occupy 2 to 15.
    static std::size_t cellOf(Kind k) {
        switch (k) {
        case Kind::Num: return 2;
        case Kind::Quality: return 3;
        case Kind::Rating: return 4;
        case Kind::Chem: return 5;
        case Kind::DiffLeague: return 6;
        case Kind::SameLeague: return 7;
        case Kind::League: return 8;
        case Kind::DiffNation: return 9;
        case Kind::SameNation: return 10;
        case Kind::Nation: return 11;
        case Kind::DiffClub: return 12;
        case Kind::SameClub: return 13;
        case Kind::Club: return 14;
        case Kind::Name: return 15;
        }
        return 2;
    }

    // Filled by position in the calls below: title, description, picture, pool, score, wants,
    // presets, locked slots, reward, formation. The last member has a default, so most calls leave
    // it out; a new member placed before it would shift the values.
    struct ChallengeDef {
        std::string title, description, picture;
        std::vector<const Card*> pool;
        std::function<double(const Card&)> score;
        std::vector<Want> wants;
        std::map<int, const Card*> presets;
        std::set<int> locked;
        std::string reward;
        std::string formation;  // empty: a random one
        const Card* mustInclude = nullptr;  // in the witness, not a preset
    };

    // Challenge ids count up from here in the order of the calls, so inserting a challenge
    // renumbers the ones after it. Groups share the same table with ids up to 22 and stay below
    // this start.
    int sbcSerial_ = 101;

    // Builds the witness, measures it, and writes the objectives so that the
    // witness meets every one of them ("mi" never above, "ma" never below,
    // "ex" exactly what it measures).
    void addChallenge(const std::string& group, ChallengeDef d, Rng& rng) {
        // Stays null if the definition names no formation or one that does not exist; the code
        // below then picks one at random.
        const Formation* f = nullptr;
        if (!d.formation.empty()) {
            for (const auto& x : cat_.formations)
                if (x.name == d.formation) f = &x;
        }
        // Copied because the named player is added to it for the witness only. The definition's
        // own presets are what the challenge publishes.
        std::map<int, const Card*> fixed = d.presets;
        if (!f && d.mustInclude) {
            // A formation with a slot for the player the challenge names.
            int start = rng.between(0, static_cast<int>(cat_.formations.size()) - 1);
            // Starts at a random formation and walks round the list once, until one has a slot of
            // exactly this position. The player is fixed there, so each try includes him. He does
            // not appear in the published presets, which would give the answer away.
            for (std::size_t k = 0; k < cat_.formations.size() && !f; ++k) {
                const Formation& x = cat_.formations[(static_cast<std::size_t>(start) + k) % cat_.formations.size()];
                for (int s = 0; s < 11; ++s)
                    if (x.slots[static_cast<std::size_t>(s)].position == d.mustInclude->position) {
                        f = &x;
                        fixed[s] = d.mustInclude;
                        break;
                    }
            }
        }
        if (!f) f = &cat_.formations[static_cast<std::size_t>(rng.between(0, static_cast<int>(cat_.formations.size()) - 1))];
        ChallengeRules challenge;
        challenge.formation = f->name;
        // Several wants of one list kind become items 0, 1, ... of its cell.
        std::map<std::size_t, int> listIndex;
        std::vector<std::size_t> cellOfWant;
        for (const auto& w : d.wants) {
            Objective o;
            o.key = keyOf(w.kind);
            std::size_t cell = cellOf(w.kind);
            if (w.kind == Kind::Quality || w.kind == Kind::League || w.kind == Kind::Nation || w.kind == Kind::Club) {
                // Two quality wants become playerQualityObjective0 and playerQualityObjective1,
                // and both are written to cell 3, joined by a slash.
                int i = listIndex[cell]++;
                o.key = o.key.substr(0, o.key.size() - 1) + std::to_string(i);
            }
            o.code = w.code;
            o.target = w.target;
            challenge.objectives.push_back(o);
            cellOfWant.push_back(cell);
        }
        // Random picks differ from try to try: keep the squad that reaches
        // the most of the intended numbers, so the objectives read as designed.
        Built b;
        std::vector<int> measured;
        int bestScore = -1;
        // Stops at the first squad that meets all wants and otherwise after 40 tries. Since
        // bestScore starts at -1, the first complete squad is kept even if it meets none of them.
        for (int attempt = 0; attempt < 40 && bestScore < static_cast<int>(d.wants.size()); ++attempt) {
            Built tryB = fill(*f, d.pool, d.score, fixed, d.locked);
            if (!tryB.ok) continue;
            std::array<SquadCard, 11> sc;
            // Starts with null pointers, and locked slots stay that way, so the measurement sees
            // them as empty. The pointers refer to sc, which has to live as long as the squad
            // does.
            Squad squad{};
            for (std::size_t i = 0; i < 11; ++i)
                if (tryB.cards[i]) {
                    sc[i] = squadCard(*tryB.cards[i]);
                    squad[i] = &sc[i];
                }
            auto m = measure(challenge, shapeOf(*f), squad);
            int score = 0;
            for (std::size_t i = 0; i < d.wants.size(); ++i) {
                const Want& w = d.wants[i];
                // An "ex" want always counts as met, since its number is taken from the witness
                // afterwards.
                score += w.code == "mi" ? m[i] >= w.desired : w.code == "ma" ? m[i] <= w.desired : 1;
            }
            if (score > bestScore) {
                bestScore = score;
                b = tryB;
                measured = m;
            }
        }
        if (!b.ok) throw std::runtime_error("no witness squad for challenge '" + d.title + "'");
        SbcInfo info;
        std::string id = std::to_string(sbcSerial_++);
        info.cells[0] = id;
        info.cells[1] = f->name;
        for (std::size_t i = 0; i < d.wants.size(); ++i) {
            const Want& w = d.wants[i];
            int m = measured[i];
            // Fits the number to the witness. A wish for chemistry 70 is written as 62 if the
            // squad reaches 62, and stays 70 if it reaches 81. "ma" works the other way round and
            // can only rise. For "ex" the measured number is used and the desired one is ignored.
            int n = w.code == "mi" ? std::min(m, w.desired) : w.code == "ma" ? std::max(m, w.desired) : m;
            // At least 0 would be met by any squad, so an objective that the witness does not
            // touch at all points to an unsuitable pool and stops the build.
            if (w.code == "mi" && n <= 0) throw std::runtime_error("challenge '" + d.title + "': the witness measures 0 on " + challenge.objectives[i].key);
            std::string text = w.code + ":" + std::to_string(n) + (w.target.empty() ? "" : "." + w.target);
            std::string& cell = info.cells[cellOfWant[i]];
            // Items of one cell are joined with a slash, for example "mi:2.gr/mi:3.sr" for two
            // qualities.
            cell += (cell.empty() ? "" : "/") + text;
        }
        std::string presets;
        // Presets are written as "slot.key" and closed slots as "slot.lock", again joined by
        // slashes. buildUpdate() takes this text apart at the first dot.
        for (auto& [slot, card] : d.presets)
            presets += (presets.empty() ? "" : "/") + std::to_string(slot) + "." + card->key();
        for (int slot : d.locked) presets += (presets.empty() ? "" : "/") + std::to_string(slot) + ".lock";
        info.cells[16] = presets;
        Witness wit;
        wit.id = id;
        // A locked slot leaves an empty key, so the index of a key still equals its slot.
        for (std::size_t i = 0; i < 11; ++i) wit.keys[i] = b.cards[i] ? b.cards[i]->key() : "";
        // A challenge leaves the category empty and names its group; addGroup() does the reverse
        // in the same table. That is what tells the two kinds of row apart.
        cat_.sbc.push_back({id, d.picture, d.title, d.description, "", group, d.reward});
        cat_.sbcInfo.push_back(info);
        cat_.witnesses.push_back(wit);
    }

    void addGroup(const std::string& id, const std::string& category, const std::string& picture,
                  const std::string& title, const std::string& description, const std::string& reward) {
        cat_.sbc.push_back({id, picture, title, description, category, "", reward});
    }

    // The id must exist, since the search result is used without a check for a miss.
    const League& league(int id) const {
        return *std::find_if(cat_.leagues.begin(), cat_.leagues.end(), [&](const League& l) { return l.id == id; });
    }

    std::vector<const Club*> clubsOf(int leagueId) const {
        std::vector<const Club*> out;
        for (const auto& c : cat_.clubs)
            if (c.league == leagueId) out.push_back(&c);
        return out;
    }

    std::string randomCardKey(const std::string& q, Rng& rng, int minRating) {
        const auto& v = cat_.cards.at(q);
        for (int i = 0; i < 1000; ++i) {
            const Card& c = v[static_cast<std::size_t>(rng.between(0, static_cast<int>(v.size()) - 1))];
            if (c.rating >= minRating) return c.key();
        }
        return v.front().key();
    }

    // Adds the groups with their challenges in a fixed order, as ids and random draws depend on
    // it. Each challenge chooses a pool that can meet its wants and a score that steers fill()
    // towards them; addChallenge() then sets the numbers by what the squad really reaches.
    void makeChallenges(Rng& rng) {
        // Ranks the pool differently on each try, which gives addChallenge() a choice of squads.
        // Being captured by reference, the generator moves on with each call; a copy would repeat
        // the same ranking.
        auto randomScore = [&rng](const Card&) { return rng.unit(); };
        // The rating leads and the random fraction only mixes cards of equal rating, so these
        // squads are close to the strongest the pool offers.
        auto ratingScore = [&rng](const Card& c) { return c.rating + rng.unit(); };
        auto quality = [&](std::initializer_list<const char*> qs) {
            std::set<std::string> s(qs.begin(), qs.end());
            return cardsWhere([s](const Card& c) { return obtainable(c) && s.count(c.quality) > 0; });
        };
        auto base = [&] { return quality({"bc", "br", "sc", "sr", "gc", "gr"}); };

        // Category 1: the basics.
        addGroup("1", "1", "r#basics", "First Steps", "Learn how challenges work.", "co#2000/pa#2:1");
        // In rewards, "co#500" pays coins, "pa#2:1" gives pack 2, and "pl#" followed by a key
        // gives a card. Several are joined with a slash. Pack numbers must match the ids in
        // makePacks().
        addChallenge("1", {"Full House", "Fill every slot of the pitch.", "r#squad", base(), randomScore,
                           {{Kind::Num, "ex", 11, ""}}, {}, {}, "co#500", ""}, rng);
        addChallenge("1", {"Silver Lining", "Bring silver players together.", "r#silver", quality({"sc", "sr"}), randomScore,
                           {{Kind::Quality, "mi", 6, "sc"}, {Kind::Num, "ex", 11, ""}}, {}, {}, "co#1000", ""}, rng);
        addChallenge("1", {"Going for Gold", "Five or more gold players.", "r#gold", quality({"gc"}), randomScore,
                           {{Kind::Quality, "mi", 5, "gc"}, {Kind::Rating, "mi", 76, ""}}, {}, {}, "co#1500", ""}, rng);
        addChallenge("1", {"Rare Finds", "Rare cards from two colours.", "r#rare", quality({"gr", "sr"}), randomScore,
                           {{Kind::Quality, "mi", 2, "gr"}, {Kind::Quality, "mi", 3, "sr"}}, {}, {}, "pa#2:1", ""}, rng);

        addGroup("2", "1", "r#chemistry", "Building Chemistry", "Players who know each other play better.",
                 "pa#3:1");
        {
            // The fourth strongest club of league 13. The whole pool comes from it, so the witness
            // has eleven players of one club and easily covers the five that are asked for.
            const Club* club = clubsOf(13)[3];
            int cid = club->id;
            addChallenge("2", {"Club Spirit", "Five players from the same club.", "c#" + std::to_string(cid),
                               cardsWhere([cid](const Card& c) { return obtainable(c) && c.club == cid; }), ratingScore,
                               {{Kind::SameClub, "mi", 5, ""}, {Kind::Chem, "mi", 70, ""}}, {}, {}, "co#2000", ""}, rng);
        }
        addChallenge("2", {"League Mates", "Eight players from one league.", "l#53",
                           cardsWhere([](const Card& c) { return obtainable(c) && c.league == 53; }), randomScore,
                           {{Kind::SameLeague, "mi", 8, ""}, {Kind::Chem, "mi", 50, ""}}, {}, {}, "co#2000", ""}, rng);
        {
            int fr = nationId("France");
            addChallenge("2", {"National Pride", "Six players of one nation.", "n#" + std::to_string(fr),
                               cardsWhere([fr](const Card& c) { return obtainable(c) && c.nation == fr; }), randomScore,
                               {{Kind::SameNation, "mi", 6, ""}, {Kind::DiffClub, "mi", 4, ""}}, {}, {}, "co#2500", ""}, rng);
        }
        {
            const Club* club = clubsOf(31)[6];
            int cid = club->id;
            addChallenge("2", {"Team Talk", "A squad with real understanding.", "r#chemistry",
                               cardsWhere([cid](const Card& c) { return obtainable(c) && c.club == cid; }), ratingScore,
                               {{Kind::Chem, "mi", 85, ""}, {Kind::Num, "ex", 11, ""}}, {}, {}, "pa#2:1", ""}, rng);
        }

        addGroup("3", "1", "r#rating", "Rating Ladder", "Climb the ratings one step at a time.", "pa#5:1");
        addChallenge("3", {"Seventy Club", "A squad rated 70 or more.", "t#70", quality({"sc", "sr", "gc"}), ratingScore,
                           {{Kind::Rating, "mi", 70, ""}}, {}, {}, "co#1500", ""}, rng);
        addChallenge("3", {"Seventy-Five Up", "A squad rated 75 or more.", "t#75", quality({"gc", "gr", "sr"}), randomScore,
                           {{Kind::Rating, "mi", 75, ""}, {Kind::Num, "ex", 11, ""}}, {}, {}, "co#3000", ""}, rng);
        addChallenge("3", {"Eighty Plus", "A squad rated 80 or more.", "t#80",
                           cardsWhere([](const Card& c) { return obtainable(c) && (c.quality == "gr" || c.quality == "gc") && c.rating >= 79; }),
                           randomScore, {{Kind::Rating, "mi", 80, ""}}, {}, {}, "pa#3:1", ""}, rng);
        addChallenge("3", {"Top Drawer", "Rated 84 with an in-form in the side.", "t#84",
                           cardsWhere([](const Card& c) { return obtainable(c) && (c.quality == "gr" || c.quality == "gi") && c.rating >= 83; }),
                           ratingScore, {{Kind::Rating, "mi", 84, ""}, {Kind::Quality, "mi", 1, "gi"}}, {}, {}, "pa#20:1", ""}, rng);

        addGroup("4", "1", "r#bronze", "Humble Beginnings", "Every great club started somewhere.", "pa#2:2");
        // The pool ends at 58 to leave a margin under the limit of 60, so the "ma" number does not
        // have to be raised.
        addChallenge("4", {"Bronze Brigade", "Eight bronze players, nobody above 60.", "r#bronze",
                           cardsWhere([](const Card& c) { return obtainable(c) && c.quality == "bc" && c.rating <= 58; }), randomScore,
                           {{Kind::Quality, "mi", 8, "bc"}, {Kind::Rating, "ma", 60, ""}}, {}, {}, "co#800", ""}, rng);
        addChallenge("4", {"Under the Radar", "A full squad rated 65 or less.", "r#squad",
                           quality({"bc", "br", "sc"}), randomScore,
                           {{Kind::Num, "ex", 11, ""}, {Kind::Rating, "ma", 65, ""}}, {}, {}, "co#1000", ""}, rng);

        // Category 2: leagues.
        std::string groupId;
        // Follows the four groups above. The leagues take 5 to 9, the nations 10 to 13 and the two
        // advanced groups 14 and 15. It must stay below the fixed ids 21 and 22 used further down.
        int gid = 5;
        for (int lid : {13, 53, 31, 19, 16}) {
            const League& l = league(lid);
            groupId = std::to_string(gid++);
            addGroup(groupId, "2", "l#" + std::to_string(lid), l.name, "Challenges of the " + l.name + ".",
                     lid == 13 ? "pa#40:1" : lid == 53 ? "pa#41:1" : lid == 31 ? "pa#42:1" : "pa#3:1");
            auto inLeague = cardsWhere([lid](const Card& c) { return obtainable(c) && c.league == lid; });
            addChallenge(groupId, {std::string(l.name) + " Starter", "A full side from the " + l.name + ".",
                                   "l#" + std::to_string(lid), inLeague, randomScore,
                                   {{Kind::League, "mi", 11, std::to_string(lid)}, {Kind::Rating, "mi", 68, ""}}, {}, {},
                                   "co#2000", ""}, rng);
            // One of the six strongest clubs, as clubsOf() lists them by strength.
            const Club* club = clubsOf(lid)[static_cast<std::size_t>(rng.between(0, 5))];
            int cid = club->id;
            // The bonus of 100 exceeds any rating, so this club's cards rank before all others in
            // the league and the witness gets its core from them. Slots where another card fits
            // better can still go elsewhere.
            auto clubFirst = [cid, &rng](const Card& c) { return (c.club == cid ? 100.0 : 0.0) + c.rating + rng.unit(); };
            addChallenge(groupId, {club->name + " Core", "Build around three players of " + club->name + ".",
                                   "c#" + std::to_string(cid), inLeague, clubFirst,
                                   {{Kind::Club, "mi", 3, std::to_string(cid)}, {Kind::League, "mi", 6, std::to_string(lid)},
                                    {Kind::DiffClub, "ma", 4, ""}}, {}, {}, "co#3000", ""}, rng);
            addChallenge(groupId, {std::string(l.name) + " Elite", "The best of the " + l.name + ".",
                                   "l#" + std::to_string(lid), inLeague, ratingScore,
                                   {{Kind::League, "mi", 7, std::to_string(lid)}, {Kind::Rating, "mi", 82, ""},
                                    {Kind::Chem, "mi", 70, ""}}, {}, {}, "pa#5:1", ""}, rng);
        }

        // Category 4: nations.
        for (const char* n : {"England", "Spain", "France", "Brazil"}) {
            int nid = nationId(n);
            groupId = std::to_string(gid++);
            addGroup(groupId, "4", "n#" + std::to_string(nid), std::string(n) + " Call-Up",
                     std::string("Challenges for ") + n + ".", nid == nationId("England") ? "pa#30:1" : "pa#3:1");
            auto ofNation = cardsWhere([nid](const Card& c) { return obtainable(c) && c.nation == nid; });
            addChallenge(groupId, {std::string(n) + " Trialists", "Five players of " + std::string(n) + ".",
                                   "n#" + std::to_string(nid), ofNation, randomScore,
                                   {{Kind::Nation, "mi", 5, std::to_string(nid)}, {Kind::Num, "ex", 11, ""}}, {}, {},
                                   "co#1500", ""}, rng);
            // Draws from the base cards of all nations but ranks this one first, in random order.
            // The leagues therefore mix by themselves, which the second objective needs.
            auto nationFirst = [nid, &rng](const Card& c) { return (c.nation == nid ? 50.0 : 0.0) + rng.unit(); };
            addChallenge(groupId, {std::string(n) + " Abroad", "Players of " + std::string(n) + " from three leagues or more.",
                                   "n#" + std::to_string(nid), base(), nationFirst,
                                   {{Kind::Nation, "mi", 3, std::to_string(nid)}, {Kind::DiffLeague, "mi", 3, ""}}, {}, {},
                                   "co#2500", ""}, rng);
            addChallenge(groupId, {std::string(n) + " First Team", "Eight of " + std::string(n) + "'s best.",
                                   "n#" + std::to_string(nid), ofNation, ratingScore,
                                   {{Kind::Nation, "mi", 8, std::to_string(nid)}, {Kind::Rating, "mi", 80, ""}}, {}, {},
                                   "pa#5:1", ""}, rng);
        }

        // Category 5: advanced.
        groupId = std::to_string(gid++);
        addGroup(groupId, "5", "r#hybrid", "Hybrids", "Mix leagues, nations and clubs.", "pa#21:1");
        auto gold = quality({"gc", "gr"});
        addChallenge(groupId, {"Five Leagues", "Players from five leagues or more.", "r#hybrid", gold, randomScore,
                               {{Kind::DiffLeague, "mi", 5, ""}, {Kind::Rating, "mi", 78, ""}}, {}, {}, "co#3000", ""}, rng);
        addChallenge(groupId, {"Six Nations", "Players of six nations or more.", "r#hybrid", gold, randomScore,
                               {{Kind::DiffNation, "mi", 6, ""}, {Kind::SameNation, "ma", 3, ""}}, {}, {}, "co#3000", ""}, rng);
        {
            // Counts how many cards of a nation have been scored. In the first try, a nation's
            // first card scores between 0 and 1 and its second about 10 less, so the ranking
            // brings one card of each nation before any second one. This depends on fill() scoring
            // each card just once per squad.
            std::map<int, int> perNation;
            auto worldPool = gold;
            addChallenge(groupId, {"World Tour", "Eleven players, eleven nations.", "r#world", worldPool,
                                   [&rng, &perNation](const Card& c) { return rng.unit() - 10.0 * perNation[c.nation]++; },
                                   {{Kind::DiffNation, "mi", 9, ""}, {Kind::SameNation, "ma", 2, ""}}, {}, {}, "pa#3:1", ""}, rng);
        }
        addChallenge(groupId, {"Spread the Load", "No more than two players of one club.", "r#hybrid", gold, randomScore,
                               {{Kind::SameClub, "ma", 2, ""}, {Kind::DiffClub, "mi", 8, ""}}, {}, {}, "co#4000", ""}, rng);
        addChallenge(groupId, {"One League Only", "All eleven from a single league.", "l#19",
                               cardsWhere([](const Card& c) { return obtainable(c) && c.league == 19; }), ratingScore,
                               {{Kind::DiffLeague, "ex", 1, ""}, {Kind::Rating, "mi", 80, ""}}, {}, {}, "pa#3:1", ""}, rng);
        {
            const Club* club = clubsOf(53)[1];
            int cid = club->id;
            addChallenge(groupId, {"Compact Clubs", "Three clubs at most, chemistry 85.", "c#" + std::to_string(cid),
                                   cardsWhere([cid](const Card& c) { return obtainable(c) && c.club == cid; }), ratingScore,
                                   {{Kind::DiffClub, "ma", 3, ""}, {Kind::Chem, "mi", 85, ""}}, {}, {}, "pa#5:1", ""}, rng);
        }

        groupId = std::to_string(gid++);
        addGroup(groupId, "5", "r#stars", "Star Power", "Challenges around the game's biggest names.", "pa#9:1");
        {
            // A named player: one of the best rare golds.
            const Card& star = cat_.cards.at("gr")[static_cast<std::size_t>(rng.between(30, 60))];
            // Indexes 30 to 60 lie just behind the 30 cards that numberTables() puts in front, so
            // the named player is none of those. The table must hold at least 61 rare golds. The
            // name is the target of the objective, while the pointer to the card makes the witness
            // include him.
            std::string name = star.name;
            auto pool = gold;
            addChallenge(groupId, {"Name on the Sheet", "Bring " + star.name + " and a strong supporting cast.",
                                   "p#" + star.key(), pool,
                                   [&rng](const Card& c) { return c.rating + rng.unit(); },
                                   {{Kind::Name, "ex", 1, name}, {Kind::Rating, "mi", 82, ""}}, {}, {}, "co#10000", "", &star},
                         rng);
        }
        {
            const Card& captain = cat_.cards.at("gr")[static_cast<std::size_t>(rng.between(40, 120))];
            int lid = captain.league;
            // The captain's own league supplies the team-mates, so the league objective can be met
            // with him on the pitch. In 4-4-2 the slots 9 and 10 are the two strikers: he takes
            // the first whatever his position, and the second is closed. That leaves ten players.
            auto pool = cardsWhere([lid](const Card& c) { return obtainable(c) && c.league == lid; });
            addChallenge(groupId, {"Preset Captain", "Your captain is picked; one slot is closed.", "p#" + captain.key(),
                                   pool, ratingScore,
                                   {{Kind::Num, "ex", 10, ""}, {Kind::League, "mi", 6, std::to_string(lid)},
                                    {Kind::Rating, "mi", 72, ""}},
                                   {{9, &captain}}, {10}, "pa#5:1", "4-4-2"}, rng);
        }
        addChallenge(groupId, {"Legend in the Side", "An Icon leads a squad rated 85.", "r#icon",
                               cardsWhere([](const Card& c) { return obtainable(c) && (c.quality == "ic" || (c.quality == "gr" && c.rating >= 84)); }),
                               ratingScore, {{Kind::Quality, "mi", 1, "ic"}, {Kind::Rating, "mi", 85, ""}}, {}, {}, "pa#22:1", ""}, rng);
        addChallenge(groupId, {"Season's Finest", "Two Team of the Season players with chemistry.", "r#season",
                               cardsWhere([](const Card& c) { return obtainable(c) && (c.quality == "ts" || (c.league == 13 && c.rating >= 80)); }),
                               [&rng](const Card& c) { return (c.quality == "ts" && c.league == 13 ? 50.0 : 0.0) + c.rating + rng.unit(); },
                               {{Kind::Quality, "mi", 2, "ts"}, {Kind::Chem, "mi", 60, ""}, {Kind::Rating, "mi", 84, ""}},
                               {}, {}, "pa#23:1", ""}, rng);
        // Closing slots 4 and 7 leaves nine places to fill. The formation is random, so the
        // positions behind these numbers vary with the seed.
        addChallenge(groupId, {"Locked Out", "Nine players, two slots closed, rated 75.", "r#locked", quality({"gc", "gr"}), ratingScore,
                               {{Kind::Num, "ex", 9, ""}, {Kind::Rating, "mi", 75, ""}, {Kind::SameLeague, "ma", 5, ""}},
                               {}, {4, 7}, "co#5000", ""}, rng);

        // Category 3: upgrades, repeatable.
        addGroup("21", "3", "r#upgrade", "Player Upgrades", "Trade eleven players for a pack. Repeatable.", "");
        // The pool holds one quality only, so the witness meets "eleven of it" by itself. A rating
        // want is added only when a rating is given, as for gold with 77.
        auto upgrade = [&](const char* title, const char* desc, const char* q, const char* reward, int rating) {
            std::vector<Want> w{{Kind::Quality, "mi", 11, q}, {Kind::Num, "ex", 11, ""}};
            if (rating > 0) w.push_back({Kind::Rating, "mi", rating, ""});
            addChallenge("21", {title, desc, "r#upgrade", quality({q}), randomScore, w, {}, {}, reward, ""}, rng);
        };
        upgrade("Bronze Upgrade", "Eleven bronze players for a Club Pack.", "bc", "pa#2:1", 0);
        upgrade("Rare Bronze Upgrade", "Eleven rare bronze players for a Jumbo Club Pack.", "br", "pa#4:1", 0);
        upgrade("Silver Upgrade", "Eleven silver players for a Jumbo Club Pack.", "sc", "pa#4:1", 0);
        upgrade("Rare Silver Upgrade", "Eleven rare silver players for a Rare Pack.", "sr", "pa#3:1", 0);
        upgrade("Gold Upgrade", "Eleven gold players rated 77 for a Rare Pack.", "gc", "pa#3:1", 77);
        addGroup("22", "3", "r#swap", "Pack Swaps", "Swap a strong squad for a premium pack. Repeatable.", "");
        addChallenge("22", {"Rare Gold Swap", "Six rare golds, rated 83.", "r#swap", gold, ratingScore,
                            {{Kind::Quality, "mi", 6, "gr"}, {Kind::Rating, "mi", 83, ""}}, {}, {}, "pa#5:1", ""}, rng);
        addChallenge("22", {"In-Form Swap", "Two in-forms in a squad rated 84.", "r#swap",
                            cardsWhere([](const Card& c) { return obtainable(c) && (c.quality == "gi" || c.quality == "gr") && c.rating >= 82; }),
                            ratingScore, {{Kind::Quality, "mi", 2, "gi"}, {Kind::Rating, "mi", 84, ""}}, {}, {}, "pa#20:1", ""}, rng);
        {
            // The strongest club of league 13, mixed with cards of 87 or more from anywhere. The
            // bonus of 20 in the score favours the club for the sake of chemistry, while the
            // rating still ranks players within each part.
            const Club* club = clubsOf(13)[0];
            int cid = club->id;
            addChallenge("22", {"Mega Swap", "Rated 86 with chemistry 80.", "r#swap",
                                cardsWhere([cid](const Card& c) { return obtainable(c) && (c.club == cid || c.rating >= 87); }),
                                [cid, &rng](const Card& c) { return (c.club == cid ? 20.0 : 0.0) + c.rating + rng.unit(); },
                                {{Kind::Rating, "mi", 86, ""}, {Kind::Chem, "mi", 80, ""}}, {}, {}, "pa#21:1", ""}, rng);
        }
        // Reward cards arrive through the last challenge of each category's best group.
        const auto& rw = cat_.cards.at("rw");
        // Finds its challenges by title, so a renamed title would lose its reward card without any
        // error. The card is appended to the existing reward and does not replace it.
        for (auto& s : cat_.sbc) {
            if (s.title == "Top Drawer" || s.title == "Name on the Sheet" || s.title == "Mega Swap")
                s.reward += "/pl#" + rw[static_cast<std::size_t>(rng.between(0, static_cast<int>(rw.size()) - 1))].key();
        }
    }

    // ---- opponents

    void makeOpponents(Rng& rng) {
        struct Candidate {
            std::string name, formation;
            std::array<const Card*, 11> cards{};
            int overall = 0;
        };
        std::vector<Candidate> candidates;
        // Builds one side in a random formation and files it with its measured strength. A pool
        // too small for eleven different names is skipped without an error, so the number of
        // candidates is not fixed.
        auto consider = [&](const std::string& name, const std::vector<const Card*>& pool,
                            const std::function<double(const Card&)>& score) {
            const Formation& f =
                cat_.formations[static_cast<std::size_t>(rng.between(0, static_cast<int>(cat_.formations.size()) - 1))];
            Built b = fill(f, pool, score);
            if (!b.ok) return;
            std::array<SquadCard, 11> sc;
            Squad squad{};
            for (std::size_t i = 0; i < 11; ++i) {
                sc[i] = squadCard(*b.cards[i]);
                squad[i] = &sc[i];
            }
            // Strength is squad rating plus chemistry, which is why the scale for opponents runs
            // well past 99. All eleven cards exist at this point, as no slot was locked.
            Candidate c{name, f.name, b.cards, squadRating(squad) + squadChemistry(shapeOf(f), squad)};
            candidates.push_back(c);
        };
        // Requires an active card but not a drawable one, so an opponent may field players that
        // packs do not contain.
        auto baseCard = [](const Card& c) {
            return c.active && (c.quality == "bc" || c.quality == "br" || c.quality == "sc" || c.quality == "sr" ||
                                c.quality == "gc" || c.quality == "gr");
        };
        // Club first elevens and reserve sides.
        for (const auto& club : cat_.clubs) {
            if (club.league == kLegendsLeague || !rng.chance(0.25)) continue;
            int cid = club.id;
            auto pool = cardsWhere([&](const Card& c) { return baseCard(c) && c.club == cid; });
            consider(club.name, pool, [&rng](const Card& c) { return c.rating + rng.unit(); });
            // Turning the sign of the rating round ranks the weakest players first, so the same
            // pool gives a second and much weaker side.
            consider(club.name + " Reserves", pool, [&rng](const Card& c) { return -c.rating + rng.unit(); });
        }
        // Scratch sides thrown together from a league: little chemistry.
        for (const auto& l : cat_.leagues) {
            if (l.id == kLegendsLeague) continue;
            int lid = l.id;
            auto pool = cardsWhere([&](const Card& c) { return baseCard(c) && c.league == lid; });
            consider(l.name + " Select XI", pool, [&rng](const Card&) { return rng.unit(); });
        }
        // Invitation sides of one tier drawn from one to four leagues: the
        // more leagues, the fewer links, so they fill the middle of the range.
        {
            static const std::vector<std::vector<std::string>> tiers{
                {"bc", "br"}, {"bc", "br", "sc"}, {"sc", "sr"}, {"sc", "sr", "gc"}, {"gc"}, {"gc", "gr"}, {"gr"}};
            static const std::vector<std::string> kinds{"Sunday Club", "Invitational", "Select", "Athletic",
                                                        "Barnstormers", "Harriers", "Old Boys", "Casuals"};
            for (int i = 0; i < 80; ++i) {
                // Goes through the seven tiers in turn, which gives each of them eleven or twelve
                // of the 80 sides.
                const auto& tier = tiers[static_cast<std::size_t>(i) % tiers.size()];
                std::set<int> ls;
                // Makes one to five draws. The set drops repeats, so a side may come from fewer
                // leagues than were drawn, and size() - 2 leaves out Legends.
                int nLeagues = rng.between(1, 5);
                for (int k = 0; k < nLeagues; ++k)
                    ls.insert(cat_.leagues[static_cast<std::size_t>(rng.between(0, static_cast<int>(cat_.leagues.size()) - 2))].id);
                auto pool = cardsWhere([&](const Card& c) {
                    return c.active && ls.count(c.league) && std::find(tier.begin(), tier.end(), c.quality) != tier.end();
                });
                const Culture& cu = cultures()[static_cast<std::size_t>(rng.between(0, static_cast<int>(cultures().size()) - 1))];
                consider(makeTown(cu, rng) + " " + rng.pick(kinds), pool, [&rng](const Card&) { return rng.unit(); });
            }
            // Park sides: the weakest bronze players of the whole world.
            auto weakest = cardsWhere([](const Card& c) { return c.active && c.quality == "bc" && c.rating <= 57; });
            // All twelve use the same pool of bronze cards up to 57; random ranking and formations
            // make them differ.
            for (int i = 0; i < 12; ++i) {
                const Culture& cu = cultures()[static_cast<std::size_t>(rng.between(0, static_cast<int>(cultures().size()) - 1))];
                consider(makeTown(cu, rng) + " Park Rangers", weakest, [&rng](const Card&) { return rng.unit(); });
            }
        }
        for (const char* n : {"England", "Spain", "Germany", "France", "Italy", "Brazil", "Argentina", "Netherlands"}) {
            int nid = nationId(n);
            auto pool = cardsWhere([&](const Card& c) { return baseCard(c) && c.nation == nid; });
            consider(std::string(n) + " All-Stars", pool, [&rng](const Card& c) { return c.rating + rng.unit(); });
        }
        consider("Team of the Year", cardsWhere([](const Card& c) { return c.quality == "ty"; }),
                 [&rng](const Card& c) { return c.rating + rng.unit(); });
        consider("Season Champions", cardsWhere([](const Card& c) { return c.quality == "ts"; }),
                 [&rng](const Card& c) { return c.rating + rng.unit(); });
        consider("Icon Legends", cardsWhere([](const Card& c) { return c.quality == "ic"; }),
                 [&rng](const Card& c) { return c.rating + rng.unit(); });
        consider("Immortals", cardsWhere([](const Card& c) { return c.quality == "im" || c.quality == "ic"; }),
                 [&rng](const Card& c) { return (c.quality == "im" ? 10.0 : 0.0) + c.rating + rng.unit(); });

        // Thirty opponents spread evenly from 100 to 199.
        std::set<std::size_t> used;
        std::set<std::string> names;
        for (int i = 0; i < 30; ++i) {
            // Integer steps from 100 to 199: i = 1 gives 100 + 99 / 29 = 103, i = 10 gives 134 and
            // i = 29 gives 199.
            int target = 100 + (99 * i) / 29;
            std::size_t best = candidates.size();
            int bestDiff = 1 << 30;
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                // A candidate is used once, and so is a name, because two random town names may
                // coincide.
                if (used.count(k) || names.count(candidates[k].name)) continue;
                int diff = std::abs(candidates[k].overall - target);
                // The nearest free candidate wins, however far off it is, and the earlier one wins
                // a tie. The strength actually stored can therefore differ from the target.
                if (diff < bestDiff) {
                    bestDiff = diff;
                    best = k;
                }
            }
            // No candidate with an unused name is left, so the list ends with fewer than thirty.
            if (best == candidates.size()) break;
            used.insert(best);
            names.insert(candidates[best].name);
            const Candidate& c = candidates[best];
            PresavedSquad s;
            s.name = c.name;
            s.formation = c.formation;
            for (std::size_t k = 0; k < 11; ++k) s.keys[k] = c.cards[k]->key();
            s.overall = c.overall;
            // Pays 60 coins for each point above 90, cut down to whole hundreds and never less
            // than 200. A strength of 133 gives 43 * 60 = 2580, so 2500.
            int coins = std::max(200, ((c.overall - 90) * 60) / 100 * 100);
            s.rewards = "co#" + std::to_string(coins);
            if (c.overall >= 195) s.rewards += "/pa#22:1";
            else if (c.overall >= 185) s.rewards += "/pa#21:1";
            else if (c.overall >= 170) s.rewards += "/pa#5:1";
            else if (c.overall >= 150) s.rewards += "/pa#3:1";
            else if (c.overall >= 125) s.rewards += "/pa#2:1";
            cat_.presaved.push_back(s);
        }
        // The targets rise, but the nearest candidates need not, so the order has to be restored.
        // Equal strengths keep the order in which they were picked.
        std::stable_sort(cat_.presaved.begin(), cat_.presaved.end(),
                         [](const PresavedSquad& a, const PresavedSquad& b) { return a.overall < b.overall; });
    }
};

// ------------------------------------------------------------- formations

struct FormationSeed {
    const char* name;
    // Needs eleven entries, since makeFormations() reads indexes 0 to 10 without checking. The
    // index is the slot number that links, presets and locks refer to.
    std::vector<std::tuple<int, int, const char*>> slots;
};

// Links: neighbours within a line, and each slot to the nearest slot of the
// line behind and in front when it is not too far across, as a coach would
// draw the passing lanes.
std::vector<std::pair<int, int>> autoLinks(const std::array<Slot, 11>& s) {
    // Slots less than 90 units apart from front to back form one line.
    std::vector<int> order(11);
    // Sorts slot numbers instead of the slots themselves, because the links must carry the
    // original numbers.
    for (int i = 0; i < 11; ++i) order[static_cast<std::size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return s[static_cast<std::size_t>(a)].y < s[static_cast<std::size_t>(b)].y; });
    std::vector<std::vector<int>> lines;
    for (int i : order) {
        // Measures from the first and rearmost slot of the line, not from the previous one, so a
        // line cannot stretch step by step. In 4-5-1 the midfield at -60 and 20 is one line, but
        // the CAM at 60 is 120 away from its start and opens a new one.
        if (lines.empty() || s[static_cast<std::size_t>(i)].y - s[static_cast<std::size_t>(lines.back().front())].y > 90)
            lines.emplace_back();
        lines.back().push_back(i);
    }
    // Lines were collected from back to front. Neighbours can be linked pairwise only once the
    // slots run from left to right.
    for (auto& v : lines)
        std::sort(v.begin(), v.end(), [&](int a, int b) { return s[static_cast<std::size_t>(a)].x < s[static_cast<std::size_t>(b)].x; });
    std::set<std::pair<int, int>> links;
    // Stores the smaller number first, so a link found from both ends enters the set just once.
    auto add = [&](int a, int b) { links.insert({std::min(a, b), std::max(a, b)}); };
    for (const auto& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) add(line[i - 1], line[i]);
    for (std::size_t l = 1; l < lines.size(); ++l) {
        // With equal distances the leftmost slot stays chosen, because a later one must be
        // strictly closer. From the goalkeeper at 0, centre backs at -115 and 115 are equally near
        // and the left one is picked.
        auto nearest = [&](int from, const std::vector<int>& to) {
            int best = to[0];
            for (int t : to)
                if (std::abs(s[static_cast<std::size_t>(t)].x - s[static_cast<std::size_t>(from)].x) <
                    std::abs(s[static_cast<std::size_t>(best)].x - s[static_cast<std::size_t>(from)].x))
                    best = t;
            return best;
        };
        // Looks from the front line back. In 4-4-2 both centre backs are 115 from the goalkeeper
        // and get a link, while the full backs at 330 exceed the limit of 260 and do not.
        for (int a : lines[l]) {
            int b = nearest(a, lines[l - 1]);
            if (std::abs(s[static_cast<std::size_t>(a)].x - s[static_cast<std::size_t>(b)].x) <= 260) add(a, b);
        }
        // The same from the back line forward. Both passes are needed: with only the first, a slot
        // that is nobody's nearest would have no link to the line in front, such as a wide
        // midfielder behind two strikers.
        for (int a : lines[l - 1]) {
            int b = nearest(a, lines[l]);
            if (std::abs(s[static_cast<std::size_t>(a)].x - s[static_cast<std::size_t>(b)].x) <= 260) add(a, b);
        }
    }
    return {links.begin(), links.end()};
}

} // namespace

// Supplies the fixed list of formations. Only the slots are written down; the links follow from
// the coordinates, so moving a slot can change the links and with them a squad's chemistry. The
// name "4-4-2" is also used by a challenge.
std::vector<Formation> makeFormations() {
    // Pitch units: x from -380 (left touchline side) to 380, y from -560 (own
    // goal) to 460 (the opponent's box). Slots run from the goalkeeper forward,
    // left to right within a line.
    static const std::vector<FormationSeed> seeds{
        {"4-4-2", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                   {-330, -20, "LM"}, {-115, -60, "CM"}, {115, -60, "CM"}, {330, -20, "RM"}, {-120, 330, "ST"}, {120, 330, "ST"}}},
        {"4-3-3", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                   {-200, -60, "CM"}, {0, -100, "CM"}, {200, -60, "CM"}, {-300, 280, "LW"}, {0, 340, "ST"}, {300, 280, "RW"}}},
        {"4-2-3-1", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {-120, -130, "CDM"}, {120, -130, "CDM"}, {-290, 110, "LM"}, {0, 110, "CAM"}, {290, 110, "RM"}, {0, 360, "ST"}}},
        {"3-5-2", {{0, -560, "GK"}, {-220, -360, "CB"}, {0, -380, "CB"}, {220, -360, "CB"},
                   {-130, -140, "CDM"}, {130, -140, "CDM"}, {-340, 0, "LM"}, {0, 80, "CAM"}, {340, 0, "RM"},
                   {-120, 340, "ST"}, {120, 340, "ST"}}},
        {"5-3-2", {{0, -560, "GK"}, {-345, -230, "LWB"}, {-190, -350, "CB"}, {0, -370, "CB"}, {190, -350, "CB"},
                   {345, -230, "RWB"}, {-210, -40, "CM"}, {0, -80, "CM"}, {210, -40, "CM"}, {-120, 330, "ST"}, {120, 330, "ST"}}},
        {"4-1-2-1-2", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                       {0, -170, "CDM"}, {-220, -20, "CM"}, {220, -20, "CM"}, {0, 130, "CAM"}, {-120, 350, "ST"}, {120, 350, "ST"}}},
        {"4-5-1", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                   {-330, 20, "LM"}, {-160, -60, "CM"}, {0, 60, "CAM"}, {160, -60, "CM"}, {330, 20, "RM"}, {0, 360, "ST"}}},
        {"3-4-3", {{0, -560, "GK"}, {-220, -360, "CB"}, {0, -380, "CB"}, {220, -360, "CB"},
                   {-330, -60, "LM"}, {-110, -100, "CM"}, {110, -100, "CM"}, {330, -60, "RM"},
                   {-290, 270, "LW"}, {0, 340, "ST"}, {290, 270, "RW"}}},
        {"4-3-2-1", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {-220, -100, "CM"}, {0, -130, "CM"}, {220, -100, "CM"}, {-150, 150, "CF"}, {150, 150, "CF"}, {0, 370, "ST"}}},
        {"4-4-1-1", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {-330, -40, "LM"}, {-115, -80, "CM"}, {115, -80, "CM"}, {330, -40, "RM"}, {0, 150, "CF"}, {0, 370, "ST"}}},
        {"4-1-4-1", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {0, -170, "CDM"}, {-330, 40, "LM"}, {-115, 20, "CM"}, {115, 20, "CM"}, {330, 40, "RM"}, {0, 360, "ST"}}},
        {"3-4-1-2", {{0, -560, "GK"}, {-220, -360, "CB"}, {0, -380, "CB"}, {220, -360, "CB"},
                     {-330, -60, "LM"}, {-110, -100, "CM"}, {110, -100, "CM"}, {330, -60, "RM"},
                     {0, 130, "CAM"}, {-120, 350, "ST"}, {120, 350, "ST"}}},
        {"4-2-2-2", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {-120, -130, "CDM"}, {120, -130, "CDM"}, {-250, 120, "CAM"}, {250, 120, "CAM"},
                     {-120, 350, "ST"}, {120, 350, "ST"}}},
        {"5-4-1", {{0, -560, "GK"}, {-345, -230, "LWB"}, {-190, -350, "CB"}, {0, -370, "CB"}, {190, -350, "CB"},
                   {345, -230, "RWB"}, {-300, 20, "LM"}, {-110, -30, "CM"}, {110, -30, "CM"}, {300, 20, "RM"}, {0, 350, "ST"}}},
        {"4-3-1-2", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                     {-220, -90, "CM"}, {0, -130, "CM"}, {220, -90, "CM"}, {0, 130, "CAM"}, {-120, 350, "ST"}, {120, 350, "ST"}}},
        {"4-2-4", {{0, -560, "GK"}, {-330, -320, "LB"}, {-115, -360, "CB"}, {115, -360, "CB"}, {330, -320, "RB"},
                   {-120, -90, "CM"}, {120, -90, "CM"}, {-320, 230, "LW"}, {-110, 340, "ST"}, {110, 340, "ST"}, {320, 230, "RW"}}},
    };
    std::vector<Formation> out;
    for (const auto& seed : seeds) {
        Formation f;
        f.name = seed.name;
        for (std::size_t i = 0; i < 11; ++i) {
            auto [x, y, p] = seed.slots[i];
            f.slots[i] = {x, y, p};
        }
        // Must come after the loop, as the links are worked out from all eleven slots.
        f.links = autoLinks(f.slots);
        out.push_back(f);
    }
    return out;
}

// Uses a fresh builder for each call, so no names or ids carry over from one catalogue to the
// next.
Catalogue buildCatalogue(std::uint64_t seed, int version) { return Builder(seed).build(version); }

// Derives a later version from a copy and leaves the base as it is. It adds in-forms, raises some
// base cards, withdraws older in-forms and then reprices the packs. The cards that stored squads,
// rewards and presets rely on are collected first, so that the changes can pass them by.
Catalogue buildUpdate(const Catalogue& base, std::uint64_t seed, int version) {
    Catalogue c = base;
    c.version = version;
    // Altering the seed gives this generator a different start from one made with the plain seed,
    // so the update does not replay those draws.
    Rng rng(seed ^ 0x5EA50Full);
    // Cards that witnesses and opponents name keep every field.
    std::set<std::string> pinned;
    // Gathers keys from four places: witnesses, opponents, reward cards and presets. Locked slots
    // contribute an empty key.
    for (const auto& w : c.witnesses)
        for (const auto& k : w.keys) pinned.insert(k);
    for (const auto& s : c.presaved)
        for (const auto& k : s.keys) pinned.insert(k);
    for (const auto& s : c.sbc)
        for (const auto& item : split(s.reward, '/'))
            if (item.rfind("pl#", 0) == 0) pinned.insert(item.substr(3));
    for (const auto& i : c.sbcInfo)
        for (const auto& item : split(i.cells[16], '/')) {
            // Takes what follows the first dot, so "9." plus a key yields the key. A closed slot
            // yields the word "lock" instead of one.
            auto dot = item.find('.');
            if (dot != std::string::npos) pinned.insert(item.substr(dot + 1));
        }

    // A new week of in-forms: upgrades of gold players not yet in form.
    std::set<std::string> inForm;
    // Compares by name, which works because names are unique to a person. It keeps a player from
    // getting a second in-form card.
    for (const auto& g : c.cards["gi"]) inForm.insert(g.name);
    auto& gi = c.cards["gi"];
    // Continues the numbering of numberTables(), which runs from 1 to the table size. New cards go
    // to the end, so the existing keys stay as they are.
    int nextId = static_cast<int>(gi.size()) + 1;
    std::vector<Card> fresh;
    for (const char* q : {"gr", "gc"})
        for (const auto& card : c.cards[q])
            if (card.rating >= 78 && card.active && !inForm.count(card.name) && rng.chance(0.12) && fresh.size() < 60) {
                // At most 60 players are chosen, rare golds before common ones, with a 12 percent
                // chance for each active card from 78 up. The copy keeps person, face, club and
                // position; rating, attributes, value and id are set anew.
                Card u = card;
                u.quality = "gi";
                u.rating = std::min(99, card.rating + rng.between(2, 4));
                u.value = cardValue("gi", u.rating);
                for (auto& a : u.attributes) a = std::min(99, a + rng.between(1, 3));
                // Has to match the worth that qualitySeeds() gives to "gi", because the copied
                // card brings that of its old quality.
                u.worth = "5.0";
                u.id = nextId++;
                fresh.push_back(u);
                inForm.insert(u.name);
            }
    for (auto& u : fresh) gi.push_back(u);
    // Late-season form: some base cards are re-rated, their values follow.
    int changed = 0;
    for (const char* q : {"gc", "sc", "bc"})
        for (auto& card : c.cards[q]) {
            // Stops after 90 changes and leaves pinned cards alone, since a new rating would alter
            // squads that have already been measured. The 1 percent chance is drawn only for cards
            // that pass both tests.
            if (changed >= 90 || pinned.count(card.key()) || !rng.chance(0.01)) continue;
            int before = card.rating;
            // Keeps a card inside its colour: a bronze card at 64 cannot become 65, which would be
            // silver. Such a card does not change and is not counted.
            int bandTop = std::string(q) == "bc" ? 64 : std::string(q) == "sc" ? 74 : 99;
            card.rating = std::min(bandTop, card.rating + 1);
            if (card.rating == before) continue;
            for (auto& a : card.attributes) a = std::min(99, a + 1);
            card.value = cardValue(q, card.rating);
            ++changed;
        }
    // Older in-forms leave the packs.
    int retired = 0;
    for (auto& card : gi)
        if (card.drawable && !pinned.count(card.key()) && retired < 80 && card.id <= 300 && rng.chance(0.3)) {
            // Affects at most 80 unpinned cards with ids up to 300, so with 300 or more in-forms
            // in the base the new ones are left out. The card stays active and merely leaves the
            // draws, so copies already owned remain usable.
            card.drawable = false;
            ++retired;
        }
    // Id 24 is free in makePacks(). The pack is added last, after its price has been checked
    // against the updated cards.
    Pack winter;
    winter.id = 24;
    winter.image = 24;
    winter.count = 9;
    winter.odds = "4:80:240";
    winter.guaranteeQuality = "gi";
    winter.guaranteeRating = 83;
    winter.price = 75000;
    winter.labelY = -205;
    winter.labelColour = "#F2D27A";
    winter.name = "Winter Form Pack";
    winter.description = "Nine players and an in-form rated 83 or more from the newest week.";
    // Price it above the quick-sale value of its contents like every store pack.
    std::vector<PoolQuality> qs;
    // The pool has to be built after the changes above, so that new, re-rated and withdrawn cards
    // count in the prices.
    for (const auto& q : c.qualities) qs.push_back({q.code, q.sortQuality});
    std::map<std::string, std::vector<PoolCard>> pool;
    for (const auto& [q, v] : c.cards)
        for (const auto& card : v)
            pool[q].push_back({card.id, card.name, card.position, card.rating, std::to_string(card.nation),
                               std::to_string(card.league), card.active, card.drawable, card.value});
    // Checks the old packs again, because the changed cards alter what their contents sell for. An
    // expected sale of 5000 requires more than 5750, so a price of 5500 becomes 6000. The new
    // price covers 1.2 times the sale, which means that prices can only go up here.
    for (auto& p : c.packs) {
        PackAnalysis a = analysePack({std::to_string(p.id), p.count, p.guaranteeQuality, p.guaranteeRating, p.price,
                                      p.odds, p.nation, p.positions, p.league},
                                     qs, pool);
        if (p.price > 0 && static_cast<double>(p.price) <= a.expectedSale * 1.15)
            p.price = static_cast<long long>(std::ceil(a.expectedSale * 1.2 / 1000.0)) * 1000;
    }
    // The three empty texts are the nation, position and league filters: this pack draws from all
    // of them. The odds and the guarantee must be set before this call.
    PackAnalysis a = analysePack({"24", winter.count, winter.guaranteeQuality, winter.guaranteeRating, winter.price,
                                  winter.odds, "", "", ""},
                                 qs, pool);
    if (static_cast<double>(winter.price) <= a.expectedSale * 1.15)
        winter.price = static_cast<long long>(std::ceil(a.expectedSale * 1.2 / 1000.0)) * 1000;
    c.packs.push_back(winter);
    return c;
}

} // namespace tavrin::content
