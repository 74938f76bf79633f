// The pick duel's rules; see DuelRules.h.
#include "online/DuelRules.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace tavrin::online {

// The position of the first colon settles the digit count: with one to nine characters before it,
// an index of 0 or above 9 is refused. A second colon would land in the code part and fail the
// letter check.
bool isPlayerKey(std::string_view key) {
    const auto colon = key.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    const std::string_view id = key.substr(0, colon), code = key.substr(colon + 1);
    if (code.empty() || code.size() > 4) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Walks the text one UTF-8 sequence at a time and counts characters, not bytes, so 24 four-byte
// characters take 96 bytes. Dropped bytes don't count towards the limit.
std::string plainPeerText(std::string_view text, std::string_view fallback) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size() && chars < kMaxPeerText;) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that can't start one, such as a
        // stray continuation byte.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test must come before the continuation check, which reads text[i + k] and
        // would otherwise run past the end on a cut-off sequence.
        if (len == 0 || i + len > text.size()) { // a broken sequence: skip the byte
            ++i;
            continue;
        }
        bool whole = true;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) whole = false;
        if (!whole) {
            // Only the lead byte is skipped, so a good character right after it survives: in C3 41
            // the C3 goes and the "A" stays.
            ++i;
            continue;
        }
        if (len == 1 && (c < 0x20 || c == 0x7F || c == '{' || c == '}')) {
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
        ++chars;
    }
    // Trimming follows the cut, so outer spaces have already used up part of the limit.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return std::string(fallback);
    out.erase(0, first);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

const char* toString(PoolProblem problem) {
    switch (problem) {
    case PoolProblem::None: return "ok";
    case PoolProblem::NotAList: return "not a list";
    case PoolProblem::WrongSize: return "not 25 cards";
    case PoolProblem::NotAKey: return "not a player key";
    case PoolProblem::Repeated: return "a card dealt twice";
    case PoolProblem::UnknownCard: return "a card the catalogue does not know";
    }
    return "?";
}

// Stops at the first problem and fills `keys` only at the very end, so a failed check never hands
// out a partial pool.
PoolCheck checkPool(const nlohmann::json& pool, const std::function<bool(const std::string&)>& exists) {
    PoolCheck out;
    if (!pool.is_array()) {
        out.problem = PoolProblem::NotAList;
        return out;
    }
    if (pool.size() != static_cast<std::size_t>(kPoolSize)) {
        out.problem = PoolProblem::WrongSize;
        out.detail = std::to_string(pool.size());
        return out;
    }
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const auto& entry : pool) {
        // The is_string test has to come first, since get_ref throws on an entry of another type.
        if (!entry.is_string() || !isPlayerKey(entry.get_ref<const std::string&>())) {
            out.problem = PoolProblem::NotAKey;
            out.detail = entry.dump().substr(0, 40);
            return out;
        }
        const std::string& key = entry.get_ref<const std::string&>();
        if (!seen.insert(key).second) {
            out.problem = PoolProblem::Repeated;
            out.detail = key;
            return out;
        }
        keys.push_back(key);
    }
    // The catalogue is asked only once the whole list is known to be well formed and free of
    // repeats.
    for (const auto& key : keys)
        if (!exists(key)) {
            out.problem = PoolProblem::UnknownCard;
            out.detail = key;
            return out;
        }
    out.keys = std::move(keys);
    return out;
}

// Round 3, for example, starts at offset 10 and copies entries 10 to 14.
std::vector<std::string> roundCards(const std::vector<std::string>& pool, int round) {
    if (round < 1 || round > kDuelRounds || pool.size() < static_cast<std::size_t>(kPoolSize)) return {};
    const auto first = pool.begin() + (round - 1) * kCardsPerRound;
    return {first, first + kCardsPerRound};
}

std::vector<std::optional<std::string>> readPicks(const nlohmann::json& choosenPlayers,
                                                  const std::vector<std::string>& pool) {
    std::vector<std::optional<std::string>> out(kDuelRounds);
    if (!choosenPlayers.is_array()) return out;
    // Bounded by both the round count and the received length, so surplus entries are ignored and
    // missing ones stay empty.
    for (int r = 1; r <= kDuelRounds && static_cast<std::size_t>(r) <= choosenPlayers.size(); ++r) {
        const auto& entry = choosenPlayers[static_cast<std::size_t>(r - 1)];
        if (!entry.is_string()) continue;
        const auto cards = roundCards(pool, r);
        const std::string& key = entry.get_ref<const std::string&>();
        if (std::find(cards.begin(), cards.end(), key) != cards.end()) out[static_cast<std::size_t>(r - 1)] = key;
    }
    return out;
}

// from_chars stops at the first character that doesn't fit, so `end` must reach the end of the
// text: "87a" gives 0, not 87. An overflowing number gives 0 too.
int ratingOf(std::string_view rating) {
    int value = 0;
    const auto [end, ec] = std::from_chars(rating.data(), rating.data() + rating.size(), value);
    if (ec != std::errc() || end != rating.data() + rating.size() || rating.empty()) return 0;
    return value;
}

RoundResult roundResult(int myRating, int otherRating) {
    if (myRating > otherRating) return RoundResult::Won;
    if (myRating < otherRating) return RoundResult::Lost;
    return RoundResult::Tie;
}

// A tie passes both tests and scores for both sides: two wins, a loss and two ties make 4 to 3.
void DuelScore::add(RoundResult r) {
    if (r != RoundResult::Lost) ++mine;
    if (r != RoundResult::Won) ++theirs;
}

DuelOutcome outcomeOf(const DuelScore& score) {
    if (score.mine > score.theirs) return DuelOutcome::Won;
    if (score.mine < score.theirs) return DuelOutcome::Lost;
    return DuelOutcome::Tie;
}

// Picks "12:ab" and "7:c" give "co#7500/pl#12:ab/pl#7:c"; with no picks only the coins remain.
std::string winReward(const std::vector<std::string>& myPicks) {
    std::string out = "co#" + std::to_string(kDuelWinCoins);
    for (const auto& key : myPicks) out += "/pl#" + key;
    return out;
}

std::string rewardFor(DuelOutcome outcome, const std::vector<std::string>& myPicks) {
    switch (outcome) {
    case DuelOutcome::Won: return winReward(myPicks);
    case DuelOutcome::Tie: return kDuelTieReward;
    case DuelOutcome::Lost: return "";
    }
    return "";
}

int computerPick(const std::vector<int>& ratings, const Roll& roll) {
    if (ratings.empty()) return 0;
    const int best = *std::max_element(ratings.begin(), ratings.end());
    // Weight 2^(5 - gap/2) for a card `gap` points below the best, at least 1:
    // the best card weighs 32, one four points weaker 8, ten or more weaker 1.
    std::vector<int> weights;
    int total = 0;
    for (int r : ratings) {
        // The cap at 10 keeps the shift below from going negative, however weak the card.
        const int gap = std::clamp(best - r, 0, 10);
        const int w = 1 << (5 - gap / 2);
        weights.push_back(w);
        total += w;
    }
    // Ratings 90, 88, 86, 80, 70 weigh 32, 16, 8, 1, 1, total 58. A roll of 50 loses 32, then 16,
    // and the remaining 2 is below 8, so index 2 is picked.
    int pick = roll(0, total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (pick < weights[i]) return static_cast<int>(i);
        pick -= weights[i];
    }
    return 0;
}

// Leaving Waiting is what makes a repeated call fail.
bool DuelFlow::allPlayersConnected(bool fromMaster, int members) {
    if (phase_ != Phase::Waiting || !fromMaster || members != 2) return false;
    phase_ = Phase::Banner;
    round_ = 1;
    return true;
}

bool DuelFlow::nextRoundStarted(bool fromMasterOrAlone, int round) {
    if (!fromMasterOrAlone || pending_) return false;
    if (phase_ == Phase::Banner && round == round_) {
        phase_ = Phase::Picking;
        return true;
    }
    // `round_` stays put here; startNextRound() advances it, so an early start never changes the
    // cards of the round still running.
    if ((phase_ == Phase::RoundOver || phase_ == Phase::Picking) && round == round_ + 1 && round <= kDuelRounds) {
        pending_ = true;
        return true;
    }
    return false;
}

bool DuelFlow::timerEnded() {
    if (phase_ != Phase::Picking) return false;
    phase_ = Phase::RoundOver;
    return true;
}

bool DuelFlow::startNextRound() {
    if (phase_ != Phase::RoundOver || round_ >= kDuelRounds) return false;
    ++round_;
    // `pending_` must be read before it is cleared, or the early start would be lost and the round
    // would wait in Banner.
    phase_ = pending_ ? Phase::Picking : Phase::Banner;
    pending_ = false;
    return true;
}

// True means the call was accepted, not that the duel is over: the phase is Result only if the
// fifth round had already ended here. Otherwise gameOverPending() tells the caller to wait.
bool DuelFlow::gameOver(bool fromMasterOrAlone) {
    if (!fromMasterOrAlone || gameOverPending_) return false;
    if (phase_ == Phase::RoundOver && round_ == kDuelRounds) {
        phase_ = Phase::Result;
        return true;
    }
    const bool inLastRound = round_ == kDuelRounds && (phase_ == Phase::Banner || phase_ == Phase::Picking);
    // In round 4 a pending start proves that round 5 has been started by the sender, so its game
    // over may arrive this early.
    const bool lastRoundComing = round_ == kDuelRounds - 1 && pending_;
    if (!inLastRound && !lastRoundComing) return false;
    gameOverPending_ = true;
    return true;
}

// Takes effect only after timerEnded() has closed round 5; earlier calls leave the pending flag
// set.
bool DuelFlow::takePendingGameOver() {
    if (!gameOverPending_ || phase_ != Phase::RoundOver || round_ != kDuelRounds) return false;
    gameOverPending_ = false;
    phase_ = Phase::Result;
    return true;
}

} // namespace tavrin::online
