// The duel's rules as tables: keys and peer texts, the pool check, the deal,
// picks read against the deal, results and rewards, the computer's picks,
// and the order of calls (each taken once, from its sender, in its state).
#include "online/DuelRules.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tavrin::online {
namespace {

// Odd numbers end in ":gr" and even ones in ":gc", so the keys are "1:gr", "2:gc" up to "25:gr".
// Round r holds the numbers 5r - 4 to 5r; round 4 has 16 to 20. The tables below rely on this.
std::vector<std::string> pool25() {
    std::vector<std::string> keys;
    for (int i = 1; i <= kPoolSize; ++i) keys.push_back(std::to_string(i) + (i % 2 ? ":gr" : ":gc"));
    return keys;
}

// Takes the place of a catalogue lookup. "99:gr" has the form of a key but is no card, which keeps
// the unknown-card problem apart from a badly formed key.
bool known(const std::string& key) { return key != "99:gr"; }

// The cases sit on both sides of each limit: nine digits pass and ten fail, four letters pass and
// five fail. Capitals, spaces, a second colon and anything before or after the key are refused.
TEST(DuelRules, PlayerKeys) {
    struct Case {
        const char* key;
        bool ok;
    } cases[] = {
        {"12:gr", true},        {"1:ic", true},          {"123456789:abcd", true}, {"", false},
        {":gr", false},         {"12:", false},          {"12", false},            {"12:GR", false},
        {"1234567890:gr", false}, {"12:abcde", false},   {"12:g r", false},        {"a1:gr", false},
        {"12:gr'--", false},    {"<b>1</b>:gr", false},  {"1:2:gr", false},        {"../1:gr", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPlayerKey(c.key), c.ok) << c.key;
}

// Angle brackets stay, since names are shown literally, while braces, control characters and
// broken UTF-8 are dropped. A text with nothing left but blanks gives way to the fallback.
TEST(DuelRules, PeerTextsArePlainAndBounded) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Ana", "Ana"},
        {"<color=red>Bo</color>", "<color=red>Bo</color>"}, // shown literally
        {"Owls <3", "Owls <3"},
        {"  ", "Opponent"},
        {"", "Opponent"},
        {"line\nbreak\t", "linebreak"},
        {std::string(40, 'x'), std::string(kMaxPeerText, 'x')},
        {"J\xC3\xBCrgen", "J\xC3\xBCrgen"},
        {"bad\xC3", "bad"},
        {"{0}{1}", "01"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainPeerText(c.in, "Opponent"), c.out) << c.in;
    // Cut by characters, never inside one.
    std::string wide;
    // Each of these characters takes two bytes in UTF-8, so thirty of them are 60 bytes.
    for (int i = 0; i < 30; ++i) wide += "\xC3\xA9";
    // The limit counts characters, so the kept text is twice that many bytes. A cut by bytes would
    // give half the size and could split a character.
    EXPECT_EQ(plainPeerText(wide, "-").size(), kMaxPeerText * 2);
}

TEST(DuelRules, PoolCheck) {
    const auto good = pool25();
    // Works on a copy, so each case has one fault and `good` stays whole. Putting "1:gr" at 24,
    // for example, repeats entry 0 while the size stays at 25.
    auto with = [&](std::size_t at, nlohmann::json value) {
        nlohmann::json p = good;
        p[at] = std::move(value);
        return p;
    };
    nlohmann::json shortPool = good;
    shortPool.erase(shortPool.end() - 1);
    nlohmann::json longPool = good;
    // The added key is well formed and not a repeat, so the size is the one thing wrong with this
    // pool.
    longPool.push_back("26:gr");
    struct Case {
        const char* what;
        nlohmann::json pool;
        PoolProblem problem;
    } cases[] = {
        {"good", good, PoolProblem::None},
        {"absent", nullptr, PoolProblem::NotAList},
        {"an object", nlohmann::json::object(), PoolProblem::NotAList},
        {"24 cards", shortPool, PoolProblem::WrongSize},
        {"26 cards", longPool, PoolProblem::WrongSize},
        {"a number", with(3, 7), PoolProblem::NotAKey},
        {"not a key", with(24, "x"), PoolProblem::NotAKey},
        {"a repeat", with(24, "1:gr"), PoolProblem::Repeated},
        {"an unknown card", with(10, "99:gr"), PoolProblem::UnknownCard},
    };
    for (const auto& c : cases) {
        const auto check = checkPool(c.pool, known);
        EXPECT_EQ(check.problem, c.problem) << c.what;
        // The keys are handed out for a good pool alone; with a problem the list is empty, not cut
        // down to the entries that passed.
        EXPECT_EQ(check.keys.size(), c.problem == PoolProblem::None ? 25u : 0u) << c.what;
    }
}

TEST(DuelRules, EachRoundDealsItsFiveCardsInHolderOrder) {
    const auto pool = pool25();
    for (int r = 1; r <= kDuelRounds; ++r) {
        const auto cards = roundCards(pool, r);
        ASSERT_EQ(cards.size(), 5u);
        // Round r starts at pool entry 5(r - 1): round 1 takes entries 0 to 4, round 5 takes 20 to
        // 24.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(cards[i], pool[static_cast<std::size_t>(5 * (r - 1) + i)]);
    }
    // Rounds count from 1, so 0 and 6 are outside. These, and a pool too short for the round, give
    // an empty list, which callers must check before indexing.
    EXPECT_TRUE(roundCards(pool, 0).empty());
    EXPECT_TRUE(roundCards(pool, 6).empty());
    EXPECT_TRUE(roundCards({"1:gr"}, 1).empty());
}

// A pick counts by its position: entry 0 must be a card of round 1, so "6:gc" there is refused
// although round 2 deals it. A refused entry becomes empty and does not shift the later ones, and
// the answer has five places whatever was sent.
TEST(DuelRules, PicksAreTakenOnlyFromTheirRound) {
    const auto pool = pool25();
    struct Case {
        const char* what;
        nlohmann::json sent;
        std::vector<std::optional<std::string>> read;
    } cases[] = {
        {"five good picks", {"1:gr", "7:gr", "13:gr", "16:gc", "25:gr"}, {"1:gr", "7:gr", "13:gr", "16:gc", "25:gr"}},
        {"nothing sent", nullptr, {{}, {}, {}, {}, {}}},
        {"a text, not a list", "1:gr", {{}, {}, {}, {}, {}}},
        {"two picks only", {"2:gc", "10:gc"}, {"2:gc", "10:gc", {}, {}, {}}},
        {"a card of another round", {"6:gc", "7:gr", "13:gr", "16:gc", "25:gr"}, {{}, "7:gr", "13:gr", "16:gc", "25:gr"}},
        {"a card never dealt", {"1:gr", "99:gr", "13:gr", "16:gc", "25:gr"}, {"1:gr", {}, "13:gr", "16:gc", "25:gr"}},
        {"not texts", {1, nullptr, {"a"}, "16:gc", "25:gr"}, {{}, {}, {}, "16:gc", "25:gr"}},
        {"more than five", {"1:gr", "7:gr", "13:gr", "16:gc", "25:gr", "24:gc"}, {"1:gr", "7:gr", "13:gr", "16:gc", "25:gr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(readPicks(c.sent, pool), c.read) << c.what;
}

// A rating counts when the whole text is a number that fits. "8x" and " 88" are not read in part,
// and 99999999999 is too big for a 32-bit int; all of these give 0.
TEST(DuelRules, RatingsRoundsAndOutcomes) {
    struct Rating {
        const char* text;
        int value;
    } ratings[] = {{"88", 88}, {"0", 0}, {"", 0}, {"8x", 0}, {"x", 0}, {" 88", 0}, {"99999999999", 0}};
    for (const auto& r : ratings) EXPECT_EQ(ratingOf(r.text), r.value) << r.text;

    // A tie gives a point to each side, even at 0 against 0. A side whose rating reads as 0 loses
    // to any card rated above that.
    struct Round {
        int mine, theirs;
        RoundResult result;
        int myPoints, theirPoints;
    } rounds[] = {{88, 85, RoundResult::Won, 1, 0}, {85, 88, RoundResult::Lost, 0, 1},
                  {85, 85, RoundResult::Tie, 1, 1}, {60, 0, RoundResult::Won, 1, 0}, {0, 0, RoundResult::Tie, 1, 1}};
    for (const auto& r : rounds) {
        EXPECT_EQ(roundResult(r.mine, r.theirs), r.result);
        DuelScore s;
        s.add(r.result);
        EXPECT_EQ(s.mine, r.myPoints);
        EXPECT_EQ(s.theirs, r.theirPoints);
    }
    // The totals alone decide. They can exceed five rounds because ties pay both: two wins, two
    // losses and a tie make 3 - 3, and five ties make 5 - 5.
    struct Outcome {
        DuelScore score;
        DuelOutcome outcome;
    } outcomes[] = {{{3, 2}, DuelOutcome::Won}, {{2, 3}, DuelOutcome::Lost}, {{3, 3}, DuelOutcome::Tie},
                    {{5, 5}, DuelOutcome::Tie}};
    for (const auto& o : outcomes) EXPECT_EQ(outcomeOf(o.score), o.outcome);
}

// Parts are joined by "/", coins first and then the picks in round order. A loss gives an empty
// text, and a win without picks gives the coins with no trailing separator.
TEST(DuelRules, Rewards) {
    const std::vector<std::string> picks{"1:gr", "7:gr", "13:gr", "16:gc", "25:gr"};
    EXPECT_EQ(winReward(picks), "co#7500/pl#1:gr/pl#7:gr/pl#13:gr/pl#16:gc/pl#25:gr");
    EXPECT_EQ(rewardFor(DuelOutcome::Won, picks), winReward(picks));
    EXPECT_EQ(rewardFor(DuelOutcome::Tie, picks), "co#5000/pa#2:1");
    EXPECT_EQ(rewardFor(DuelOutcome::Lost, picks), "");
    EXPECT_EQ(winReward({}), "co#7500");
}

TEST(DuelRules, TheComputerMostlyPicksTheStrongest) {
    // The fixed seed repeats the same draws from run to run, so the counts below do not vary by
    // chance.
    std::mt19937 rng(11);
    // `hi` is exclusive for a Roll but inclusive for the distribution, hence the - 1.
    const Roll roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
    // From strongest to weakest the holders are 3 (86), 1 (84), 2 (76), 0 (70) and 4 (60). The
    // strongest is neither first nor last, so a pick by position would not pass.
    const std::vector<int> ratings{70, 84, 76, 86, 60};
    std::map<int, int> taken;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const int pick = computerPick(ratings, roll);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 5);
        ++taken[pick];
    }
    // The strongest most often, the second next, every card now and then.
    EXPECT_GT(taken[3], n * 45 / 100);
    EXPECT_GT(taken[3], taken[1]);
    EXPECT_GT(taken[1], taken[2]);
    EXPECT_GT(taken[2], taken[0]);
    // Reading a missing entry of the map gives 0, so a holder that was not picked at all fails
    // here.
    for (int i = 0; i < 5; ++i) EXPECT_GT(taken[i], 0) << i;
    // Equal cards are equally likely; an empty round gives holder 0.
    std::map<int, int> even;
    for (int i = 0; i < n; ++i) ++even[computerPick({80, 80}, roll)];
    // Each of the two should get about 2000 of the 4000 draws; 400 either way is allowed.
    EXPECT_NEAR(even[0], n / 2, n / 10);
    EXPECT_EQ(computerPick({}, roll), 0);
}

// Drives a whole duel through the flow: every call arrives once, in order.
TEST(DuelFlow, AWholeDuelTakesEachCallOnce) {
    DuelFlow f;
    // The arguments are whether the master sent the call and how many members the room has. A
    // refused call leaves the flow as it was, so the right one is still accepted afterwards.
    EXPECT_FALSE(f.allPlayersConnected(true, 1)) << "alone in the room";
    EXPECT_FALSE(f.allPlayersConnected(false, 2)) << "not from the master";
    ASSERT_TRUE(f.allPlayersConnected(true, 2));
    EXPECT_FALSE(f.allPlayersConnected(true, 2)) << "a repeat would charge the fee again";
    for (int r = 1; r <= kDuelRounds; ++r) {
        EXPECT_EQ(f.phase(), DuelFlow::Phase::Banner);
        EXPECT_EQ(f.round(), r);
        if (r < kDuelRounds) {
            EXPECT_FALSE(f.gameOver(true)) << "a game over before the end";
        }
        EXPECT_FALSE(f.nextRoundStarted(false, r)) << "not from the master";
        // During the banner just this round's own start is accepted. The next round's start can be
        // held once the round is running, as the tests below show.
        EXPECT_FALSE(f.nextRoundStarted(true, r + 1)) << "another round's start";
        ASSERT_TRUE(f.nextRoundStarted(true, r));
        EXPECT_FALSE(f.nextRoundStarted(true, r)) << "a second timer in the same round";
        EXPECT_EQ(f.phase(), DuelFlow::Phase::Picking);
        EXPECT_TRUE(f.timerEnded());
        // The timer ends once per round; a second end must not move the flow on.
        EXPECT_FALSE(f.timerEnded());
        if (r < kDuelRounds) {
            EXPECT_FALSE(f.gameOver(true)) << "round " << r;
            // With no start waiting, this moves to the next round's banner, which the top of the
            // loop checks.
            ASSERT_TRUE(f.startNextRound());
        }
    }
    // The last round's timer has ended, so the one step left is the master's game over.
    EXPECT_FALSE(f.startNextRound()) << "there is no sixth round";
    EXPECT_FALSE(f.nextRoundStarted(true, 6));
    EXPECT_FALSE(f.gameOver(false)) << "not from the master";
    ASSERT_TRUE(f.gameOver(true));
    EXPECT_FALSE(f.gameOver(true)) << "a second game over would pay twice";
    EXPECT_EQ(f.phase(), DuelFlow::Phase::Result);
}

TEST(DuelFlow, AStartOfTheNextRoundDuringTheClockTurnWaitsForItsBanner) {
    DuelFlow f;
    ASSERT_TRUE(f.allPlayersConnected(true, 2));
    ASSERT_TRUE(f.nextRoundStarted(true, 1));
    ASSERT_TRUE(f.timerEnded());
    // The master is ahead: its round 2 starts while this side turns round 1's clock.
    EXPECT_FALSE(f.nextRoundStarted(true, 3));
    ASSERT_TRUE(f.nextRoundStarted(true, 2));
    EXPECT_TRUE(f.pendingStart());
    EXPECT_FALSE(f.nextRoundStarted(true, 2)) << "taken once";
    // As round 2's start is already held, this goes straight to Picking and uses the held start
    // up. Without it the flow would stop at the banner and wait for the call.
    ASSERT_TRUE(f.startNextRound());
    EXPECT_EQ(f.round(), 2);
    EXPECT_EQ(f.phase(), DuelFlow::Phase::Picking);
    EXPECT_FALSE(f.pendingStart());
    // Round 2 is running now, so a late repeat of its start must not set a second timer.
    EXPECT_FALSE(f.nextRoundStarted(true, 2));
}

TEST(DuelFlow, ASideBehindTheMasterCatchesUpAndEndsOnTheSameRounds) {
    DuelFlow f;
    ASSERT_TRUE(f.allPlayersConnected(true, 2));
    // Plays three rounds in step and leaves the flow at round 4's banner.
    for (int r = 1; r <= 3; ++r) {
        ASSERT_TRUE(f.nextRoundStarted(true, r));
        ASSERT_TRUE(f.timerEnded());
        ASSERT_TRUE(f.startNextRound());
    }
    // Round 4 still picking here while the master starts round 5.
    ASSERT_TRUE(f.nextRoundStarted(true, 4));
    EXPECT_FALSE(f.nextRoundStarted(true, 6));
    // The start is held while round 4 is still picking, not just after its timer has ended.
    ASSERT_TRUE(f.nextRoundStarted(true, 5));
    EXPECT_TRUE(f.pendingStart());
    // ... and ends the duel before round 5 began here.
    EXPECT_FALSE(f.gameOver(false)) << "not from the master";
    // Accepted in round 4 because the last round's start is already held. Without that start an
    // early game over is refused, as the next test shows.
    ASSERT_TRUE(f.gameOver(true));
    EXPECT_FALSE(f.gameOver(true)) << "taken once";
    EXPECT_TRUE(f.gameOverPending());
    // Accepting is not the same as ending: the result must wait until round 5 has been played
    // here, or this side would score fewer rounds than the master.
    EXPECT_NE(f.phase(), DuelFlow::Phase::Result);
    EXPECT_FALSE(f.takePendingGameOver()) << "round 4 is not over";
    ASSERT_TRUE(f.timerEnded());
    ASSERT_TRUE(f.startNextRound());
    EXPECT_EQ(f.round(), 5);
    EXPECT_EQ(f.phase(), DuelFlow::Phase::Picking);
    // The held game over is given out when the last round's timer has ended, so it can be asked
    // for at any time before that without harm to the flow.
    EXPECT_FALSE(f.takePendingGameOver()) << "round 5 is still picking";
    ASSERT_TRUE(f.timerEnded());
    ASSERT_TRUE(f.takePendingGameOver());
    EXPECT_EQ(f.phase(), DuelFlow::Phase::Result);
    // Once the result is reached, a further game over is refused, whether the first one was held
    // or not.
    EXPECT_FALSE(f.gameOver(true));
}

TEST(DuelFlow, AGameOverBeforeTheLastRoundIsRefused) {
    DuelFlow f;
    ASSERT_TRUE(f.allPlayersConnected(true, 2));
    ASSERT_TRUE(f.nextRoundStarted(true, 1));
    EXPECT_FALSE(f.gameOver(true));
    // A refused game over is not kept for later either, so it cannot end the duel by itself after
    // a timer.
    EXPECT_FALSE(f.gameOverPending());
    ASSERT_TRUE(f.timerEnded());
    // The end of round 1's timer makes no difference: the duel has rounds left and no start of the
    // last one is held.
    EXPECT_FALSE(f.gameOver(true));
    EXPECT_FALSE(f.takePendingGameOver());
}

TEST(DuelFlow, CallsBeforeTheStartAreRefused) {
    DuelFlow f;
    EXPECT_FALSE(f.nextRoundStarted(true, 1));
    EXPECT_FALSE(f.timerEnded());
    EXPECT_FALSE(f.startNextRound());
    EXPECT_FALSE(f.gameOver(true));
    // None of the refused calls may move the flow, so a duel can still start normally afterwards.
    EXPECT_EQ(f.phase(), DuelFlow::Phase::Waiting);
}

} // namespace
} // namespace tavrin::online
