// The computer as a duel's other member; see ComputerOpponent.h.
#include "online/ComputerOpponent.h"

#include "platform/services/Texts.h"
#include "platform/task/TaskScheduler.h"

namespace tavrin::online {

namespace {
// Fills the second seat of a duel locally: each call the screen makes comes back to its own
// handler one frame later, flagged as allowed. A "nextRoundStarted" call also adds a pick, and the
// length of the pick array doubles as the count of rounds already answered.
Task deliver(DuelLink::CallHandler handler, std::string name, nlohmann::json args) {
    // The parameters are copies because this coroutine outlives call(); references to the caller's
    // name and args could dangle when it resumes.
    co_await nextFrame();
    if (handler) handler(name, args, true);
}
} // namespace

ComputerOpponent::ComputerOpponent(std::vector<std::string> pool, std::vector<int> ratings, Roll roll,
                                   LifetimeRef owner)
    : pool_(std::move(pool)), ratings_(std::move(ratings)), roll_(std::move(roll)), owner_(std::move(owner)) {}

void ComputerOpponent::call(const std::string& name, const nlohmann::json& args) {
    if (left_) return;
    if (name == "nextRoundStarted" && args.is_array() && !args.empty() && args[0].is_number_integer()) {
        const int round = args[0].get<int>();
        // With two picks recorded only round 3 is answered; a repeated round 2 or a skipped round
        // 4 adds nothing.
        if (round == static_cast<int>(picks_.size()) + 1 && round <= kDuelRounds) {
            std::vector<int> ratings;
            for (int i = 0; i < kCardsPerRound; ++i) {
                const std::size_t at = static_cast<std::size_t>((round - 1) * kCardsPerRound + i);
                ratings.push_back(at < ratings_.size() ? ratings_[at] : 0);
            }
            const auto cards = roundCards(pool_, round);
            if (!cards.empty()) picks_.push_back(cards[static_cast<std::size_t>(computerPick(ratings, roll_))]);
        }
    }
    tasks().start(owner_, deliver(handler_, name, args));
}

std::string ComputerOpponent::opponentName() const { return Texts::global().get("computer opponent"); }

} // namespace tavrin::online
