// Settling pending trades; see TradeRecovery.h.
#include "online/TradeRecovery.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace tavrin::online {

// Asks room servers, one connection at a time, what became of trades whose end this club never
// saw, and acts on each answer. The pending trades are grouped by server, and the work is always
// on the front group: connecting sends its questions, and each answer applies, clears or keeps one
// trade and takes it off the group. Callbacks do not drop the client; they set groupDone_, and the
// next poll disconnects and moves to another address or group. So start comes first and poll must
// keep running until finished.
TradeRecovery::TradeRecovery(std::filesystem::path dataFolder, room::ConnectSettings settings, std::string version)
    : dataFolder_(std::move(dataFolder)), settings_(std::move(settings)), version_(std::move(version)) {}

TradeRecovery::~TradeRecovery() {
    if (client_) client_->disconnect();
}

// Both early returns set finished_ directly and do not call onFinished, so the caller has to go by
// the return value. Once groups exist, the end is reported from poll.
bool TradeRecovery::start() {
    started_ = true;
    const auto pending = pendingTrades(dataFolder_);
    if (!pending) {
        result_.unreachable = true;
        finished_ = true;
        return false;
    }
    if (pending->empty()) {
        finished_ = true;
        return false;
    }
    for (const PendingTrade& p : *pending) {
        const std::string server = p.server.empty() ? settings_.serverUrl : p.server;
        // A group is known by its first address, which is still in place here because connectNext
        // takes addresses off only later. With configured server C, trades naming nothing, A and C
        // form two groups: C with two trades, and A with one trade and C as its second address.
        auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.servers.front() == server; });
        if (it == groups_.end()) {
            Group g;
            g.servers.push_back(server);
            if (server != settings_.serverUrl) g.servers.push_back(settings_.serverUrl);
            groups_.push_back(std::move(g));
            it = std::prev(groups_.end());
        }
        it->trades.push_back(p);
    }
    log::line("trade: settling " + std::to_string(pending->size()) + " pending trade(s)");
    connectNext();
    return true;
}

// The next server to ask: the current group's next address, or the next
// group's first; finishes when there is none.
void TradeRecovery::connectNext() {
    while (!groups_.empty() && (groups_.front().trades.empty() || groups_.front().servers.empty())) {
        if (!groups_.front().trades.empty()) result_.unreachable = true; // every address failed
        groups_.pop_front();
    }
    if (groups_.empty()) {
        finish();
        return;
    }
    Group& g = groups_.front();
    room::ConnectSettings there = settings_;
    there.serverUrl = g.servers.front();
    askingAt_ = there.serverUrl;
    g.servers.erase(g.servers.begin());
    asked_.clear();
    groupDone_ = false;
    client_ = std::make_unique<room::RoomClient>();
    client_->setNickname("guest");
    client_->setGameVersion(version_);
    client_->addListener(this, lifetime_.ref());
    if (!client_->connect(there)) groupDone_ = true;
}

void TradeRecovery::poll() {
    if (!started_ || finished_) return;
    if (client_) client_->poll();
    if (!groupDone_) return;
    // The connection is finished with: dropped here, never inside its own callback.
    if (client_) {
        client_->disconnect();
        client_.reset();
    }
    connectNext();
}

void TradeRecovery::onConnectedToMaster() {
    // On a group's second address these are just the trades the first one left unanswered.
    for (const PendingTrade& p : groups_.front().trades) {
        asked_.push_back(p);
        client_->askTradeOutcome(p.secret);
    }
}

void TradeRecovery::onTradeOutcome(const std::string& proof, const std::string& outcome, const std::string& trade,
                                   const nlohmann::json& offers, int you, std::int64_t keepMs) {
    auto it = std::find_if(asked_.begin(), asked_.end(), [&](const PendingTrade& p) { return tradeProof(p.secret) == proof; });
    if (it == asked_.end()) return;
    const PendingTrade p = *it;
    asked_.erase(it);
    answered(p, outcome, trade, offers, you, keepMs);
}

void TradeRecovery::onError(int code, const std::string& name, const std::string&) {
    // A server that does not know the question (an older one) cannot say.
    if (asked_.empty()) return;
    log::line("trade: a server refused to say what came of a trade (" + std::to_string(code) + " " + name + ")");
    const PendingTrade p = asked_.front();
    asked_.pop_front();
    answered(p, "unknown", {}, nlohmann::json(), 0, 0);
}

void TradeRecovery::onDisconnected(room::DisconnectCause cause, const std::string& detail) {
    // poll disconnects with groupDone_ already set, so a call caused by that changes nothing.
    if (groupDone_ || groups_.empty()) return;
    // What was not answered is tried at the group's next address, if any.
    log::line(std::string("trade: a pending trade could not be asked about (") + room::toString(cause) + " " + detail + ")");
    // Only the list of open questions is emptied; the trades themselves stay in the group for its
    // next address.
    asked_.clear();
    groupDone_ = true;
}

void TradeRecovery::answered(const PendingTrade& p, const std::string& outcome, const std::string& id,
                             const nlohmann::json& offers, int you, std::int64_t keepMs) {
    auto& trades = groups_.front().trades;
    std::erase_if(trades, [&](const PendingTrade& t) { return t.secret == p.secret; });
    data::dbAccess db(dataFolder_);
    if (outcome == "committed") {
        std::string why;
        const auto terms = termsOfCommit(id, offers, you, &why);
        if (!terms) {
            log::line("trade: the commit of a pending trade does not read: " + why);
            ++result_.failed;
        } else {
            const ExchangeResult r = applyTrade(db, *terms, Settles{{p.secret}});
            if (r.ok()) {
                log::line("trade " + id + " settled: " + (r.outcome == ExchangeResult::Outcome::Done ? "carried out" : "carried out before"));
                result_.applied.push_back(r);
            } else {
                ++result_.failed;
            }
        }
    } else if (outcome == "none") {
        if (clearPendingTrades(db, {p.secret})) ++result_.cleared;
        else ++result_.failed;
    } else if (outcome == "unknown" && keepMs > 0 && askingAt_ == (p.server.empty() ? settings_.serverUrl : p.server) &&
               pendingAgeMs(p).value_or(0) > keepMs + 1000) {
        // The server it was confirmed on keeps outcomes for keepMs and holds
        // none for it: it never will. Taken as not carried out, once. (Its
        // age is to the second, so a second more is waited.)
        log::line("trade: a pending trade older than its server keeps outcomes was settled as not carried out");
        if (clearPendingTrades(db, {p.secret})) ++result_.expired;
        else ++result_.failed;
    } else {
        // "unknown", or an answer this game does not know: kept.
        if (!p.told && markPendingTold(db, p.secret)) ++result_.newlyUnknown;
        else ++result_.unknown;
    }
    if (trades.empty()) {
        groups_.front().servers.clear();
        groupDone_ = true;
    }
}

void TradeRecovery::finish() {
    if (finished_) return;
    // Set before the callback, so that finished() is already true for whoever is called.
    finished_ = true;
    if (onFinished) onFinished();
}

} // namespace tavrin::online
