// The match rules as tables: the result by overall difference over many
// seeded matches, the minutes of events, and the commentary of each event.
#include "matches/MatchRules.h"

#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrin::matches {
namespace {

// The roll holds the generator by reference, so `r` must outlive it, and successive matches made
// from one generator carry on its sequence instead of repeating the first match.
Roll seeded(Random& r) {
    return [&r](int lo, int hi) { return r.range(lo, hi); };
}

TEST(MatchRules, ResultByOverallDifference) {
    struct Case {
        int you, opponent;
        bool winPossible, drawPossible, lossPossible;
        int maxWinMargin; // only checked for wins
    };
    // The rows pin both edges of each band of you minus opponent: -5 and lower loses, -4 and -3
    // lose or draw, -2 and -1 allow anything, 0 to +2 win or draw, +3 and up win. The winning
    // margin is capped at 3 up to +4 and at 4 from +5.
    const Case cases[] = {
        {180, 186, false, false, true, 0}, // 6 behind: always a loss
        {181, 186, false, false, true, 0}, // 5 behind
        {183, 186, false, true, true, 0},  // 3 behind: a draw at best
        {182, 186, false, true, true, 0},  // 4 behind
        {185, 186, true, true, true, 3},   // 1 behind: anything
        {184, 186, true, true, true, 3},
        {186, 186, true, true, false, 3},  // level: never a loss
        {188, 186, true, true, false, 3},
        {189, 186, true, false, false, 3}, // 3 ahead: always a win
        {190, 186, true, false, false, 3}, // 4 ahead
        {191, 186, true, false, false, 4}, // 5 ahead
        {250, 100, true, false, false, 4},
    };
    for (const auto& c : cases) {
        // Each row starts again from the same seed, so adding or moving a row does not change what
        // the others see.
        Random random(11);
        std::set<Outcome> seen;
        for (int i = 0; i < 2000; ++i) {
            MatchPlan plan = planMatch(c.you, c.opponent, seeded(random));
            seen.insert(outcomeOf(plan));
            ASSERT_GE(plan.yourGoals, 0);
            ASSERT_GE(plan.opponentGoals, 0);
            if (outcomeOf(plan) == Outcome::Win) {
                // This is an upper bound only: at 190 v 186 a win by 3 passes and one by 4 fails,
                // but a cap that is never reached goes unnoticed.
                ASSERT_LE(plan.yourGoals - plan.opponentGoals, c.maxWinMargin) << c.you << " v " << c.opponent;
            }
        }
        SCOPED_TRACE(std::to_string(c.you) + " v " + std::to_string(c.opponent));
        // A set counts 0 or 1, so each check works both ways: a possible outcome must turn up at
        // least once in the 2000 matches, an impossible one not at all.
        EXPECT_EQ(seen.count(Outcome::Win) == 1, c.winPossible);
        EXPECT_EQ(seen.count(Outcome::Draw) == 1, c.drawPossible);
        EXPECT_EQ(seen.count(Outcome::Loss) == 1, c.lossPossible);
    }
}

TEST(MatchRules, EveryEventHasItsOwnMinuteNeverOneOrHalfTime) {
    Random random(5);
    for (int i = 0; i < 3000; ++i) {
        // Your overall runs from 200 down to 171 and starts over, so the difference goes from +14
        // to -15 and passes through every band of the result table, 100 matches for each value.
        MatchPlan plan = planMatch(200 - i % 30, 186, seeded(random));
        ASSERT_GE(plan.yourChances, 1);
        ASSERT_LE(plan.yourChances, 4);
        ASSERT_GE(plan.opponentChances, 1);
        ASSERT_LE(plan.opponentChances, 4);
        // Indexed by the numeric value of `Side`: 1 is yours, 2 is the opponent's, and slot 0 is
        // not compared. An event of a kind other than a goal is counted as a chance.
        int goals[3] = {0, 0, 0}, chances[3] = {0, 0, 0};
        for (const auto& [minute, event] : plan.events) {
            ASSERT_GE(minute, 2);
            ASSERT_LE(minute, 89);
            ASSERT_NE(minute, kHalfTimeMinute);
            (event.kind == EventKind::Goal ? goals : chances)[static_cast<int>(event.side)]++;
        }
        // One event per goal and per chance: none was lost to a taken minute.
        ASSERT_EQ(goals[1], plan.yourGoals);
        ASSERT_EQ(goals[2], plan.opponentGoals);
        ASSERT_EQ(chances[1], plan.yourChances);
        ASSERT_EQ(chances[2], plan.opponentChances);
    }
}

TEST(MatchRules, SameSeedSameMatch) {
    // Two generators with equal seeds are needed here; a shared one would go on from where the
    // first match stopped.
    Random a(42), b(42);
    MatchPlan x = planMatch(185, 186, seeded(a)), y = planMatch(185, 186, seeded(b));
    EXPECT_EQ(x.yourGoals, y.yourGoals);
    EXPECT_EQ(x.opponentGoals, y.opponentGoals);
    EXPECT_EQ(x.events, y.events);
}

TEST(MatchRules, EventCodes) {
    // The code is a letter for the kind, a colon and the number of the side. The extra parentheses
    // keep the macro from splitting the braces at their comma.
    EXPECT_EQ((MatchEvent{EventKind::KickOff, Side::None}).code(), "s:0");
    EXPECT_EQ((MatchEvent{EventKind::HalfTime, Side::None}).code(), "h:0");
    EXPECT_EQ((MatchEvent{EventKind::FullTime, Side::None}).code(), "e:0");
    EXPECT_EQ((MatchEvent{EventKind::Goal, Side::You}).code(), "g:1");
    EXPECT_EQ((MatchEvent{EventKind::Chance, Side::Opponent}).code(), "o:2");
}

TEST(MatchRules, AttackingPositions) {
    for (const char* code : {"CF", "ST", "RW", "LW", "RF", "LF", "CAM", "RM", "LM", "RWB", "LWB"})
        EXPECT_TRUE(isAttackingPosition(code)) << code;
    // The comparison is exact, so "st" fails where "ST" passes, and an empty code is no position.
    for (const char* code : {"GK", "CB", "RB", "LB", "CDM", "CM", "", "st"})
        EXPECT_FALSE(isAttackingPosition(code)) << code;
}

// Returning the key as its own text lets the test see which line was chosen. Only keys that start
// with "matchchance" get a placeholder; "matchteamchance" does not start that way and stays plain.
std::string fakeText(const std::string& key) {
    // A colon in a plain line must not make it a goal.
    if (key.rfind("matchchance", 0) == 0) return key + ": {0} runs";
    return key;
}

TEST(MatchRules, CommentaryLinesPerEvent) {
    const std::vector<Attacker> attackers{{"Ana Vell", "p101"}, {"Ben Orr", "77"}};
    struct Case {
        MatchEvent event;
        std::vector<Attacker> attackers;
        std::size_t lines;
        bool lastIsGoal;
    };
    const Case cases[] = {
        {{EventKind::KickOff, Side::None}, attackers, 1, false},
        {{EventKind::HalfTime, Side::None}, attackers, 1, false},
        {{EventKind::FullTime, Side::None}, attackers, 1, false},
        {{EventKind::Goal, Side::You}, attackers, 3, true},
        {{EventKind::Chance, Side::Opponent}, attackers, 3, false},
        {{EventKind::Goal, Side::Opponent}, {}, 3, true},
        {{EventKind::Chance, Side::You}, {}, 3, false},
    };
    for (const auto& c : cases) {
        Random random(3);
        auto lines = commentaryFor(c.event, c.attackers, "Harbour Town", seeded(random), fakeText);
        SCOPED_TRACE(c.event.code());
        // This has to stop the test on a mismatch, because `back()` on an empty list is undefined.
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.back().goal, c.lastIsGoal);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_FALSE(lines[i].goal);
        if (c.lines == 3) {
            EXPECT_EQ(lines[1].text, "matchshoot");
            if (c.attackers.empty()) {
                EXPECT_EQ(lines[0].text, "matchteamchance");
                EXPECT_EQ(lines.back().face, "");
            } else {
                // Either attacker will do, so the check does not depend on whom the seed picks.
                const bool named = lines[0].text.find("Ana Vell") != std::string::npos ||
                                   lines[0].text.find("Ben Orr") != std::string::npos;
                EXPECT_TRUE(named) << lines[0].text;
                EXPECT_EQ(lines[0].text.find("{0}"), std::string::npos);
            }
            if (c.lastIsGoal && !c.attackers.empty()) {
                EXPECT_FALSE(lines.back().face.empty());
            }
            if (!c.lastIsGoal) {
                EXPECT_EQ(lines.back().text.rfind("matchmiss", 0), 0u);
            }
        }
    }
}

// The last case guards against searching text that was just put in: with the name "{0}" such a
// search would find a new placeholder each time and never end.
TEST(MatchRules, PutNameReplacesEveryPlaceholder) {
    EXPECT_EQ(putName("{0} and {0}", "Ana"), "Ana and Ana");
    EXPECT_EQ(putName("no name", "Ana"), "no name");
    EXPECT_EQ(putName("{0}", "{0}"), "{0}"); // a name holding the placeholder is put in once
}

} // namespace
} // namespace tavrin::matches
