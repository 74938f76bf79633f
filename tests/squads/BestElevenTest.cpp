// Best XI on small clubs: where the best squad is known by trying every
// choice it finds it, it keeps the placed cards, never picks two cards of a
// name or one named like a placed card, and never lowers the overall.
#include "squads/BestEleven.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace tavrin::squads {
namespace {

Formation formation() {
    data::Record r{"4-4-2"};
    const char* pos[] = {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"};
    for (int i = 0; i < kSlots; ++i)
        r.push_back(std::to_string(i * 10) + ":0:" + pos[i]);
    r.push_back("0:2/0:3/1:2/1:5/2:3/2:6/3:4/3:7/4:8/5:6/5:9/6:7/6:9/7:8/7:10/8:10/9:10");
    return *parseFormation(r);
}

const char* kPositions[] = {"GK", "LB", "CB", "RB", "LM", "CM", "RM", "ST", "CF", "CDM", "LW", "RWB"};

std::vector<SquadCard> randomClub(std::mt19937& rng, int n, int groups) {
    std::vector<SquadCard> club;
    for (int i = 0; i < n; ++i) {
        SquadCard c;
        c.key = std::to_string(i) + ":gr";
        c.name = "Player " + std::to_string(rng() % (n * 2 / 3 + 1)); // some names twice
        c.quality = rng() % 9 == 0 ? "ic" : "gr";
        c.rating = 55 + static_cast<int>(rng() % 40);
        c.position = kPositions[rng() % std::size(kPositions)];
        c.nation = "N" + std::to_string(rng() % groups);
        c.club = "C" + std::to_string(rng() % (groups + 2));
        c.league = "L" + std::to_string(rng() % 2);
        club.push_back(c);
    }
    return club;
}

int overallOf(const Formation& f, const Pitch& p) {
    return squadUpdate(f, p).overall();
}

// The best score over every way to fill the free slots (names unique).
int bruteForce(const Formation& f, Pitch pitch, const std::vector<SquadCard>& club, std::vector<int> freeSlots,
               std::set<std::string>& names) {
    if (freeSlots.empty())
        return bestElevenScore(f, pitch);
    int slot = freeSlots.back();
    freeSlots.pop_back();
    int best = -1; // every slot is filled when the club has the cards
    for (const auto& c : club) {
        if (names.count(c.name))
            continue;
        names.insert(c.name);
        pitch[static_cast<std::size_t>(slot)] = &c;
        best = std::max(best, bruteForce(f, pitch, club, freeSlots, names));
        names.erase(c.name);
    }
    return best;
}

void checkSound(const Formation& f, const Pitch& placed, const std::vector<SquadCard>& club,
                const BestElevenResult& r) {
    std::set<std::string> names;
    Pitch result = placed;
    for (int s = 0; s < kSlots; ++s) {
        if (placed[static_cast<std::size_t>(s)]) {
            EXPECT_EQ(r.chosen[static_cast<std::size_t>(s)], -1) << "placed slot " << s << " was changed";
            names.insert(placed[static_cast<std::size_t>(s)]->name);
        }
    }
    for (int s = 0; s < kSlots; ++s) {
        int c = r.chosen[static_cast<std::size_t>(s)];
        if (c < 0)
            continue;
        const SquadCard& card = club[static_cast<std::size_t>(c)];
        EXPECT_TRUE(names.insert(card.name).second) << "two cards named " << card.name;
        result[static_cast<std::size_t>(s)] = &card;
    }
    EXPECT_GE(r.after, r.before);
    EXPECT_GE(r.scoreAfter, r.scoreBefore);
    EXPECT_EQ(r.after, overallOf(f, result));
    EXPECT_EQ(r.before, overallOf(f, placed));
    EXPECT_EQ(r.scoreAfter, bestElevenScore(f, result));
}

TEST(BestEleven, FindsTheBestSquadOfSmallClubs) {
    const Formation f = formation();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const int freeCount = seed % 2 ? 3 : 4;
        std::mt19937 rng(seed);
        std::vector<SquadCard> placedCards = randomClub(rng, 8, 3);
        for (std::size_t i = 0; i < placedCards.size(); ++i) {
            placedCards[i].key = "p" + std::to_string(i) + ":gr";
            placedCards[i].name = "Placed " + std::to_string(i);
        }
        std::vector<SquadCard> club = randomClub(rng, 14, 3);
        Pitch placed{};
        // Seeds differ in which slots are free: three or four of them.
        std::vector<int> slots{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        std::shuffle(slots.begin(), slots.end(), rng);
        std::vector<int> freeSlots(slots.begin(), slots.begin() + freeCount);
        for (int k = freeCount; k < kSlots; ++k)
            placed[static_cast<std::size_t>(slots[static_cast<std::size_t>(k)])] =
                &placedCards[static_cast<std::size_t>(k - freeCount)];
        std::set<std::string> names;
        for (const auto* c : placed)
            if (c)
                names.insert(c->name);
        int best = bruteForce(f, placed, club, freeSlots, names);
        BestElevenResult r = bestEleven(f, placed, club);
        checkSound(f, placed, club, r);
        EXPECT_EQ(r.scoreAfter, best) << "seed " << seed;
    }
}

TEST(BestEleven, FillsAnEmptyPitchFromAClubOfLinkedCards) {
    // Eleven cards of one club and nation in their positions, and stronger
    // loners who link with nobody.
    const Formation f = formation();
    std::vector<SquadCard> club;
    const char* pos[] = {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"};
    for (int i = 0; i < kSlots; ++i) {
        SquadCard c;
        c.key = "t" + std::to_string(i) + ":gr";
        c.name = "Team " + std::to_string(i);
        c.rating = 80;
        c.position = pos[i];
        c.nation = "N";
        c.club = "C";
        c.league = "L";
        club.push_back(c);
    }
    for (int i = 0; i < 30; ++i) {
        SquadCard c;
        c.key = "x" + std::to_string(i) + ":gr";
        c.name = "Loner " + std::to_string(i);
        c.rating = 90;
        c.position = pos[i % kSlots];
        c.nation = "M" + std::to_string(i);
        c.club = "D" + std::to_string(i);
        c.league = "K" + std::to_string(i);
        club.push_back(c);
    }
    BestElevenResult r = bestEleven(f, Pitch{}, club);
    checkSound(f, Pitch{}, club, r);
    EXPECT_EQ(r.before, 0);
    // The linked eleven gives 80 + 100; the cap leaves room for a loner or
    // two, but a fill that starts from the strongest cards alone ends far
    // below.
    EXPECT_GE(r.after, 80 + 100);
}

TEST(BestEleven, AStrikerPlaysUpFrontRatherThanAWellLinkedFullBack) {
    // A linked eleven with two spare full backs of the same club, and a 78
    // striker who links with nobody: the chemistry is capped at 100 either
    // way, so only the cost of a misfit keeps the full backs out of attack.
    const Formation f = formation();
    std::vector<SquadCard> club;
    const char* pos[] = {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "LB", "RB"};
    for (int i = 0; i < 12; ++i) {
        SquadCard c;
        c.key = "t" + std::to_string(i) + ":gr";
        c.name = "Team " + std::to_string(i);
        c.rating = i >= 10 ? 84 : i == 1 || i == 4 ? 86 : 80; // the spares lose their own places
        c.position = pos[i];
        c.nation = "N";
        c.club = "C";
        c.league = "L";
        club.push_back(c);
    }
    SquadCard striker;
    striker.key = "s:gr";
    striker.name = "Lone Striker";
    striker.rating = 78;
    striker.position = "ST";
    striker.nation = "M";
    striker.club = "D";
    striker.league = "K";
    club.push_back(striker);
    BestElevenResult r = bestEleven(f, Pitch{}, club);
    checkSound(f, Pitch{}, club, r);
    std::vector<std::string> chosen;
    for (int s = 0; s < kSlots; ++s) {
        ASSERT_GE(r.chosen[static_cast<std::size_t>(s)], 0) << "slot " << s;
        const SquadCard& c = club[static_cast<std::size_t>(r.chosen[static_cast<std::size_t>(s)])];
        EXPECT_GT(positionFit(c.position, f.slots[static_cast<std::size_t>(s)].position), 0)
            << c.name << " (" << c.position << ") in a " << f.slots[static_cast<std::size_t>(s)].position << " slot";
        chosen.push_back(c.key);
    }
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), "s:gr"), chosen.end()) << "the striker is benched";
}

TEST(BestEleven, KeepsPlacedCardsLeavesTheirNamesOutAndNeverLowersTheOverall) {
    const Formation f = formation();
    for (unsigned seed = 20; seed < 40; ++seed) {
        std::mt19937 rng(seed);
        std::vector<SquadCard> club = randomClub(rng, 60, 4);
        Pitch placed{};
        int placedCount = static_cast<int>(rng() % 11);
        for (int k = 0; k < placedCount; ++k)
            placed[rng() % kSlots] = &club[rng() % club.size()];
        // A placed card may share a name with another placed one only if the
        // player put it there; the pitch here keeps names unique.
        std::set<std::string> seen;
        for (auto& c : placed)
            if (c && !seen.insert(c->name).second)
                c = nullptr;
        BestElevenResult r = bestEleven(f, placed, club);
        checkSound(f, placed, club, r);
        for (int s = 0; s < kSlots; ++s) {
            int c = r.chosen[static_cast<std::size_t>(s)];
            if (c < 0)
                continue;
            for (const auto* p : placed) {
                if (p) {
                    EXPECT_NE(club[static_cast<std::size_t>(c)].key, p->key);
                }
            }
        }
    }
}

TEST(BestEleven, NothingToDo) {
    const Formation f = formation();
    std::mt19937 rng(3);
    std::vector<SquadCard> club = randomClub(rng, 11, 2);
    for (int i = 0; i < kSlots; ++i)
        club[static_cast<std::size_t>(i)].name = "Unique " + std::to_string(i);
    Pitch full{};
    for (int s = 0; s < kSlots; ++s)
        full[static_cast<std::size_t>(s)] = &club[static_cast<std::size_t>(s)];
    BestElevenResult r = bestEleven(f, full, club);
    EXPECT_FALSE(r.improved());
    EXPECT_EQ(r.after, r.before);

    BestElevenResult none = bestEleven(f, Pitch{}, {});
    EXPECT_FALSE(none.improved());
    EXPECT_EQ(none.after, 0);

    // Only the placed card's namesakes in the club: nothing can be added.
    SquadCard a = club[0];
    SquadCard twin = a;
    twin.key = "99:gc";
    Pitch one{};
    one[0] = &a;
    BestElevenResult same = bestEleven(f, one, {a, twin});
    EXPECT_FALSE(same.improved());
}

} // namespace
} // namespace tavrin::squads
