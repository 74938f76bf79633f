// Settling the pending trades of a club (PendingTrade.h) before it trades
// again: for each, a short connection of its own to the room server the
// confirm went to asks what came of it (tradeOutcome with the secret).
//   committed: the trade is carried out here as the commit names it, in the
//              transaction that removes the pending trade (once: a trade
//              applied before only loses its pending row);
//   none:      no commit was sent, nor can be: the pending trade goes;
//   unknown:   the server never saw it since it started, or has forgotten
//              it: it stays, and the player is told once. Once it is older
//              than the time that server keeps an outcome (it says how long),
//              the server can never answer for it: an unknown from the
//              server it was confirmed on then settles it, once, as not
//              carried out (the pending trade goes, nothing moves).
// A server that cannot be reached leaves its pending trades as they were
// (result().unreachable): no new trade should start. A confirm that went to
// another node of a cluster which cannot be reached is asked for at the
// configured server instead, which holds the answer when it is that node and
// says unknown otherwise.
#pragma once

#include "online/PendingTrade.h"
#include "online/TradeExchange.h"
#include "platform/core/Lifetime.h"
#include "platform/room/RoomClient.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::online {

class TradeRecovery : public room::RoomListener {
public:
    struct Result {
        std::vector<ExchangeResult> applied; // commits carried out (or found carried out before)
        int cleared = 0;      // no commit was sent: removed
        int newlyUnknown = 0; // the server could not say: kept, and the player is told now
        int unknown = 0;      // the same, told before
        int expired = 0;      // unknown past the server's keep time: settled as not carried out
        int failed = 0;       // a commit that could not be carried out here
        bool unreachable = false; // some could not be asked about: kept
    };

    // `settings`: how to reach the configured room server (its address is
    // used for a pending trade that names none); `version` goes in the hello.
    TradeRecovery(std::filesystem::path dataFolder, room::ConnectSettings settings, std::string version);
    ~TradeRecovery() override;
    TradeRecovery(const TradeRecovery&) = delete;
    TradeRecovery& operator=(const TradeRecovery&) = delete;

    // Reads the pending trades and starts asking. False when there is none
    // (finished at once, nothing to do) or the club cannot be read (then
    // result().unreachable: nothing may be assumed).
    bool start();
    // Steps the connection; the main loop calls it every frame.
    void poll();
    bool finished() const { return finished_; }
    const Result& result() const { return result_; }
    // Called once, from poll(), when every pending trade was asked about or given up on.
    std::function<void()> onFinished;

    // room::RoomListener
    void onConnectedToMaster() override;
    void onTradeOutcome(const std::string& proof, const std::string& outcome, const std::string& trade,
                        const nlohmann::json& offers, int you, std::int64_t keepMs) override;
    void onError(int code, const std::string& name, const std::string& message) override;
    void onDisconnected(room::DisconnectCause cause, const std::string& detail) override;

private:
    struct Group {
        std::vector<std::string> servers; // to try in turn
        std::vector<PendingTrade> trades; // still to be answered
    };
    void connectNext();
    void answered(const PendingTrade& trade, const std::string& outcome, const std::string& id,
                  const nlohmann::json& offers, int you, std::int64_t keepMs);
    void finish();

    std::filesystem::path dataFolder_;
    room::ConnectSettings settings_;
    std::string version_;
    std::deque<Group> groups_;
    std::unique_ptr<room::RoomClient> client_;
    Lifetime lifetime_;
    std::deque<PendingTrade> asked_; // in the order asked: the server answers in that order
    std::string askingAt_;           // the server of the current connection
    bool groupDone_ = false; // the current connection is finished with
    bool started_ = false;
    bool finished_ = false;
    bool told_ = false;
    Result result_;
};

} // namespace tavrin::online
