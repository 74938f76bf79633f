// The pick duel without any view: the dealt pool and its check, which five
// cards a round shows, the opponent's picks read against them, round and
// duel results, the winner's reward, the computer opponent's pick, and the
// duel's order of calls. The other side of a duel is never trusted: every
// key, pick and call it sends is checked here before the screen uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::online {

inline constexpr int kDuelRounds = 5;
inline constexpr int kCardsPerRound = 5;
inline constexpr int kPoolSize = kDuelRounds * kCardsPerRound;
inline constexpr std::int64_t kDuelFee = 20000;
inline constexpr std::int64_t kDuelWinCoins = 7500;
inline constexpr const char* kDuelTieReward = "co#5000/pa#2:1";
inline constexpr double kPickSeconds = 6.0;
// How long the waiting panel waits for a second player before it offers the
// duel against the computer.
inline constexpr double kComputerOfferSeconds = 20.0;
// The longest name or text taken from the other side.
inline constexpr std::size_t kMaxPeerText = 24;

// A uniform integer in [minInclusive, maxExclusive).
using Roll = std::function<int(int minInclusive, int maxExclusive)>;

// "ID:CODE": 1 to 9 digits, ":", 1 to 4 lower-case letters. Anything else
// (markup, quotes, a path, an empty part) is not a key.
bool isPlayerKey(std::string_view key);

// A name or text from the other side, fit for one line: control characters
// and placeholder braces dropped, broken UTF-8 skipped, cut to kMaxPeerText
// characters (whole sequences); `fallback` when nothing is left. Markup
// characters stay: labels show the name literally (Label::setLiteralText).
std::string plainPeerText(std::string_view text, std::string_view fallback);

enum class PoolProblem { None, NotAList, WrongSize, NotAKey, Repeated, UnknownCard };
const char* toString(PoolProblem problem);

struct PoolCheck {
    PoolProblem problem = PoolProblem::None;
    std::vector<std::string> keys; // the 25 keys, only when problem is None
    std::string detail;            // the offending entry
    bool ok() const { return problem == PoolProblem::None; }
};

// A dealt pool as received: a list of exactly 25 distinct player keys each
// of which `exists` (the catalogue) knows. Checked before any fee is taken.
PoolCheck checkPool(const nlohmann::json& pool, const std::function<bool(const std::string&)>& exists);

// The five keys round `round` (1 to 5) shows, holder 0 first: entries
// 5 x (round - 1) to 5 x (round - 1) + 4. Empty for a round out of range or
// a pool that is too short.
std::vector<std::string> roundCards(const std::vector<std::string>& pool, int round);

// The other side's "choosenPlayers" read against the pool: entry k is its
// pick of round k + 1 when that is one of round k + 1's five cards, else
// nothing (a missing, foreign or malformed pick loses that round). Always
// kDuelRounds entries; never reads past what was sent.
std::vector<std::optional<std::string>> readPicks(const nlohmann::json& choosenPlayers,
                                                  const std::vector<std::string>& pool);

// A card's rating text as a number; 0 when it is not a whole number.
int ratingOf(std::string_view rating);

enum class RoundResult { Won, Lost, Tie };
// Higher wins; equal is a tie (a point each). A missing pick has rating 0
// on its side, so it loses to any pick and ties with another missing one.
RoundResult roundResult(int myRating, int otherRating);

struct DuelScore {
    int mine = 0;
    int theirs = 0;
    void add(RoundResult r);
};

enum class DuelOutcome { Won, Lost, Tie };
DuelOutcome outcomeOf(const DuelScore& score);

// "co#7500" followed by "/pl#" + key for each pick, in round order.
std::string winReward(const std::vector<std::string>& myPicks);
// What the duel pays: the win reward, the tie reward, or nothing.
std::string rewardFor(DuelOutcome outcome, const std::vector<std::string>& myPicks);

// The computer opponent's pick among a round's cards (their ratings, holder
// order): mostly one of the strongest, sometimes another. Each card's weight
// grows steeply with its rating (the strongest of five is taken about half
// the time, the weakest rarely), so the computer is a fair match for a
// player who looks at the ratings. Returns an index into `ratings`; 0 for
// an empty list.
int computerPick(const std::vector<int>& ratings, const Roll& roll);

// The order of a duel's calls. The member that opened the room (the master)
// starts the duel, every round's timer and the result; a member left alone
// in the room makes those calls to itself. Each call is taken once, in its
// state and from its sender; anything else is refused (the screen logs it
// and does nothing).
class DuelFlow {
public:
    enum class Phase {
        Waiting,    // for the second member
        Banner,     // round `round`'s banner shows; its timer is not started
        Picking,    // round `round`'s timer runs
        RoundOver,  // round `round`'s timer ended
        Result,     // the result is shown
    };

    Phase phase() const { return phase_; }
    int round() const { return round_; }

    // "allPlayersConnected": from the master, with two members, while
    // waiting. True once: that is when the fee is charged and round 1 starts.
    bool allPlayersConnected(bool fromMaster, int members);
    // "nextRoundStarted" for round `round`: from the master (or from this
    // member itself when alone), once per round: for the round whose banner
    // shows (start its timer now), or for the next round while this side
    // still picks in or turns the clock of the round before (a master ahead
    // by the network delay or a slow frame): taken, and pendingStart() is
    // true until startNextRound(). A side that is behind ends its round at
    // once to catch up.
    bool nextRoundStarted(bool fromMasterOrAlone, int round);
    // A timer start that arrived before this side's banner of that round.
    bool pendingStart() const { return pending_; }
    // The local timer of the round ended; true when it was running.
    bool timerEnded();
    // The local start of the next round's banner, after round k's timer
    // ended and k < 5. When the master's start of that round came early, the
    // round goes straight to Picking (the screen then starts the timer
    // after its banner instead of waiting).
    bool startNextRound();
    // "gameOver": from the master (or itself when alone), once, after the
    // fifth round's timer ended. One that arrives while this side is still
    // in the fifth round (or about to start it: its start pending) is taken
    // too, as pending: gameOverPending() is true until the fifth round's
    // timer ends here and takePendingGameOver() ends the duel, so both sides
    // end on the same five rounds however far apart their clocks run.
    bool gameOver(bool fromMasterOrAlone);
    bool gameOverPending() const { return gameOverPending_; }
    // After the fifth round's timer ended with a game over pending: the
    // result. False otherwise.
    bool takePendingGameOver();

private:
    Phase phase_ = Phase::Waiting;
    int round_ = 0;
    bool pending_ = false;
    bool gameOverPending_ = false;
};

} // namespace tavrin::online
