// The computer as the other member of a duel: this side is the master, the
// computer's calls never come (it starts nothing), and it picks one of each
// round's five cards as the round's timer starts, mostly one of the
// strongest (computerPick). Calls are delivered on the next frame, as a
// room would, so the screen never re-enters itself.
#pragma once

#include "online/DuelLink.h"
#include "online/DuelRules.h"
#include "platform/core/Lifetime.h"

#include <vector>

namespace tavrin::online {

class ComputerOpponent : public DuelLink {
public:
    // `pool` is the dealt pool; `ratings` the rating of each of its cards.
    ComputerOpponent(std::vector<std::string> pool, std::vector<int> ratings, Roll roll, LifetimeRef owner);

    void setHandler(CallHandler handler) override { handler_ = std::move(handler); }
    bool isMaster() const override { return true; }
    int members() const override { return left_ ? 1 : 2; }
    void call(const std::string& name, const nlohmann::json& args) override;
    void publishPicks(const nlohmann::json&) override {}
    nlohmann::json opponentPicks() const override { return picks_; }
    std::string opponentName() const override;
    bool vsComputer() const override { return true; }
    void leave() override { left_ = true; }

private:
    std::vector<std::string> pool_;
    std::vector<int> ratings_;
    Roll roll_;
    LifetimeRef owner_;
    CallHandler handler_;
    nlohmann::json picks_ = nlohmann::json::array();
    bool left_ = false;
};

} // namespace tavrin::online
