// One side of a trade over the room service, without any view: this side's
// offer and verdicts, the other side's as last received (checked whole
// before they are taken), readiness, the confirmation sent to the room's
// referee, and the exchange carried out on this club when the referee's
// commit arrives. The trading screen turns these into views; the tests and
// tools drive it directly.
//
// Rules kept here: any change of the other side's offer ends this side's
// readiness, takes back this side's approvals and clears the verdicts of
// its changed slots; a side that no longer holds an offered card or the
// coins cannot confirm; only the server's commit (never a member's call)
// carries out a trade, exactly as it names it, once.
#pragma once

#include "online/TradeExchange.h"
#include "online/TradeRules.h"
#include "platform/core/Lifetime.h"
#include "platform/room/RoomClient.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavrin::online {

class TradeSession : public room::RoomListener {
public:
    // `dataFolder`: the club to trade from (empty: the game's data folder).
    TradeSession(room::RoomClient& client, std::filesystem::path dataFolder = {});
    ~TradeSession() override;
    TradeSession(const TradeSession&) = delete;
    TradeSession& operator=(const TradeSession&) = delete;

    const TradeOffer& mine() const { return mine_; }
    const TradeOffer& theirs() const { return theirs_; }
    const TradeRates& myRates() const { return myRates_; }     // on their slots
    const TradeRates& theirRates() const { return theirRates_; } // on mine

    // A new offer of this side (the ready flag is ignored: an edit ends it).
    void setOffer(const TradeOffer& offer);
    void rate(int slot, Verdict verdict);
    // Ready: refused (false, with the reason) when this club cannot give the
    // offer or nothing is offered at all.
    bool confirm(std::string* why = nullptr);
    void unconfirm();
    bool agreed() const;

    // Called on the main thread when the trade was carried out here.
    std::function<void(const ExchangeResult&, const std::string& trade)> onExchanged;
    // Anything of the other side arrived (an update taken or refused and
    // logged, its leaving), or an edit ended readiness: views show it again.
    std::function<void()> onChanged;
    int exchanges() const { return exchanges_; }
    // Approvals this side gave that a change of the other side's offer took
    // back, counted over the session (the screen tells the player of each).
    int approvalsWithdrawn() const { return approvalsWithdrawn_; }

    // room::RoomListener
    void onMemberPropertiesUpdated(const room::Member& target, const room::Properties& changed) override;
    void onTradeCommit(const std::string& trade, const nlohmann::json& offers) override;
    void onTradeReset() override;
    void onMemberLeft(const room::Member& member) override;
    void onTradeOutcome(const std::string& proof, const std::string& outcome, const std::string& trade,
                        const nlohmann::json& offers, int you, std::int64_t keepMs) override;

private:
    void publish();
    bool sendConfirm();
    void confirmAgain();
    void settleIfDisagreed();

    room::RoomClient& client_;
    std::filesystem::path dataFolder_;
    Lifetime lifetime_;
    int listener_ = 0;
    TradeOffer mine_, theirs_;
    TradeRates myRates_{}, theirRates_{};
    bool confirmSent_ = false;
    int exchanges_ = 0;
    int approvalsWithdrawn_ = 0;
    std::vector<std::string> recorded_; // secrets of the pending trades this session wrote
    std::map<std::string, std::string> asking_; // proof -> secret, asked about on this connection
};

} // namespace tavrin::online
