// One side of a trade; see TradeSession.h.
#include "online/TradeSession.h"

#include "online/PendingTrade.h"
#include "platform/core/Log.h"

namespace tavrin::online {

TradeSession::TradeSession(room::RoomClient& client, std::filesystem::path dataFolder)
    : client_(client), dataFolder_(std::move(dataFolder)) {
    listener_ = client_.addListener(this, lifetime_.ref());
}

TradeSession::~TradeSession() { client_.removeListener(listener_); }

void TradeSession::publish() {
    client_.setLocalProperties({{"choosenPlayers", writeOffer(mine_)}, {"playerRates", writeRates(myRates_)}});
}

void TradeSession::setOffer(const TradeOffer& offer) {
    mine_ = offer;
    mine_.ready = false;
    confirmSent_ = false;
    publish();
    settleIfDisagreed();
}

void TradeSession::rate(int slot, Verdict verdict) {
    if (slot < 0 || slot >= kTradeSlots) return;
    const bool wasAgreed = agreed();
    myRates_[static_cast<std::size_t>(slot)] = theirs_.players[static_cast<std::size_t>(slot)].empty() ? Verdict::None : verdict;
    publish();
    // A side that is ready and gives the last approval both waited for
    // confirms now: no later update of the other side would make it.
    if (mine_.ready && agreed() && (!wasAgreed || !confirmSent_)) confirmAgain();
    settleIfDisagreed();
}

bool TradeSession::confirm(std::string* why) {
    const bool offersSomething = mine_.coins > 0 || theirs_.coins > 0 ||
                                 std::any_of(mine_.players.begin(), mine_.players.end(), [](const std::string& k) { return !k.empty(); }) ||
                                 std::any_of(theirs_.players.begin(), theirs_.players.end(), [](const std::string& k) { return !k.empty(); });
    if (!offersSomething) {
        if (why) *why = "nothing is offered";
        return false;
    }
    data::dbAccess db(dataFolder_);
    if (!canGive(db, mine_, why)) return false;
    mine_.ready = true;
    publish(); // the ready flag goes before the confirm, which it would clear otherwise
    if (!sendConfirm()) {
        mine_.ready = false;
        publish();
        if (why) *why = "the trade could not be saved";
        return false;
    }
    return true;
}

void TradeSession::unconfirm() {
    mine_.ready = false;
    confirmSent_ = false;
    publish();
    settleIfDisagreed();
}

// Once the sides no longer agree, no confirm of this session can be wanted
// any more: each one recorded is asked about on this connection (after the
// update just sent, which cleared the room's confirmations), and those the
// server says were never committed lose their pending trade at once instead
// of waiting for the next visit. A confirm still standing is withdrawn by
// the ask; with the sides apart it could not be committed anyway.
void TradeSession::settleIfDisagreed() {
    if (agreed() || recorded_.empty() || !client_.inRoom()) return;
    for (const auto& secret : recorded_) {
        const std::string proof = tradeProof(secret);
        if (asking_.count(proof) != 0) continue;
        if (client_.askTradeOutcome(secret)) asking_.emplace(proof, secret);
    }
}

void TradeSession::onTradeOutcome(const std::string& proof, const std::string& outcome, const std::string&,
                                  const nlohmann::json&, int, std::int64_t) {
    auto it = asking_.find(proof);
    if (it == asking_.end()) return;
    const std::string secret = it->second;
    asking_.erase(it);
    // A commit would have come before this answer and settled its pending
    // trade; what the server cannot speak for stays for the next visit.
    if (outcome != "none") return;
    data::dbAccess db(dataFolder_);
    if (clearPendingTrades(db, {secret})) std::erase(recorded_, secret);
}

bool TradeSession::agreed() const { return tradeAgreed(mine_, myRates_, theirs_, theirRates_); }

// Confirms with the room's referee once both sides have agreed (again after
// a reset that changed nothing of the offers).
// Each confirm is recorded as a pending trade first, with a secret of its
// own, so a commit lost on the way can be asked for again (PendingTrade.h).
// False when the record could not be written: then nothing is sent.
bool TradeSession::sendConfirm() {
    if (!agreed()) return true;
    PendingTrade pending;
    pending.secret = newTradeSecret();
    pending.mine = writeOffer(mine_);
    pending.theirs = writeOffer(theirs_);
    pending.server = client_.serverUrl();
    data::dbAccess db(dataFolder_);
    if (!recordPendingTrade(db, pending)) return false;
    recorded_.push_back(pending.secret);
    client_.tradeConfirm(pending.mine, pending.theirs, tradeProof(pending.secret));
    confirmSent_ = true;
    return true;
}

// A confirm sent again by itself: when it cannot be recorded this side is
// no longer ready.
void TradeSession::confirmAgain() {
    if (sendConfirm()) return;
    mine_.ready = false;
    confirmSent_ = false;
    publish();
    if (onChanged) onChanged();
}

void TradeSession::onMemberPropertiesUpdated(const room::Member& target, const room::Properties&) {
    if (target.isLocal) return;
    const auto offer = readOffer(target.props.value("choosenPlayers", nlohmann::json()));
    const auto rates = readRates(target.props.value("playerRates", nlohmann::json()));
    if (!offer.offer || !rates) {
        // The whole update is dropped: the screen keeps the last good offer.
        log::line("trade: an update of the other side was refused: " +
                  (offer.offer ? std::string("its verdicts are not three of a, d, x") : offer.problem));
        if (onChanged) onChanged();
        return;
    }
    const EditEffect edit = compareOffers(theirs_, *offer.offer);
    theirs_ = *offer.offer;
    theirRates_ = *rates;
    if (edit.offerChanged) {
        int withdrawn = 0;
        myRates_ = ratesAfterEdit(myRates_, edit, &withdrawn);
        approvalsWithdrawn_ += withdrawn;
        if (mine_.ready) mine_.ready = false;
        confirmSent_ = false;
        publish();
        settleIfDisagreed();
        if (onChanged) onChanged();
        return;
    }
    if (mine_.ready) confirmAgain();
    settleIfDisagreed();
    if (onChanged) onChanged();
}

void TradeSession::onTradeReset() {
    confirmSent_ = false;
    if (mine_.ready) confirmAgain();
}

void TradeSession::onTradeCommit(const std::string& trade, const nlohmann::json& offers) {
    // Exactly two offers: this member's and the other's, each read whole.
    const room::Member* me = client_.localMember();
    std::string why = "this side is not in the room";
    const auto terms = me ? termsOfCommit(trade, offers, me->actor, &why) : std::nullopt;
    if (!terms) {
        log::line("trade: a commit was ignored: " + why);
        return;
    }
    const TradeOffer& give = terms->give;
    const TradeOffer& get = terms->get;
    if (!(give == mine_) || !(get == theirs_))
        log::line("trade: the commit differs from the offers on screen; it is applied as the referee named it");
    data::dbAccess db(dataFolder_);
    // The commit ends every confirm this session sent before it. A club that
    // could not be written keeps them, to be asked for on the next visit.
    const ExchangeResult result = applyTrade(db, *terms, Settles{recorded_});
    if (result.outcome != ExchangeResult::Outcome::Failed) recorded_.clear();
    if (result.outcome == ExchangeResult::Outcome::Done) ++exchanges_;
    // The trade is done: both sides start again from empty offers.
    mine_ = {};
    theirs_ = {};
    myRates_ = {};
    theirRates_ = {};
    confirmSent_ = false;
    publish();
    if (onExchanged) onExchanged(result, trade);
}

void TradeSession::onMemberLeft(const room::Member&) {
    // Nothing is traded without both: the offers stay as they were. A commit
    // sent before the leave would have come before it; this side's confirms
    // still on their way are withdrawn (the cancel follows them), so no
    // confirm of this session can be committed now and its pending trades go.
    client_.tradeCancel();
    if (!recorded_.empty()) {
        data::dbAccess db(dataFolder_);
        if (clearPendingTrades(db, recorded_)) recorded_.clear();
    }
    mine_.ready = false;
    confirmSent_ = false;
    if (onChanged) onChanged();
}

} // namespace tavrin::online
