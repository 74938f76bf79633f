// The duel's rounds; see PlayerNetworking.h.
#include "online/PlayerNetworking.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "online/playerChooserButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "rewards/RewardString.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavrin {

namespace {

using online::DuelFlow;

// awake passes the layout's handles through here, which is why the later methods dereference them
// without checking again. The message names the field that is missing.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get()) throw std::runtime_error(std::string("PlayerNetworking: ") + what + " is not set in the layout");
    return *h.get();
}

std::string upper(std::string s) {
    // The unsigned char parameter matters: toupper on a negative char is undefined, and bytes of
    // UTF-8 letters beyond ASCII can be negative.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string roundWord(int round) { return upper(Texts::global().get("round")) + " " + std::to_string(round); }

// Removes from the end. The loop relies on destroy lowering childCount at once.
void clearChildren(View& v) {
    while (v.childCount() > 0) v.child(v.childCount() - 1)->destroy();
}

// Null when the container is empty or its first child is not a card; callers then skip the card
// and carry on.
cardLoader* cardIn(View& container) {
    View* c = container.child(0);
    return c ? c->component<cardLoader>() : nullptr;
}

std::string scoreText(const online::DuelScore& s) { return std::to_string(s.mine) + " - " + std::to_string(s.theirs); }

const char* roundWordKey(online::RoundResult r) {
    return r == online::RoundResult::Won ? "duel round won" : r == online::RoundResult::Lost ? "duel round lost" : "duel round tie";
}

// Good, bad and gold, as every result badge shows them.
constexpr Color kGood{0.239f, 0.863f, 0.518f, 1.f}, kBad{1.f, 0.302f, 0.302f, 1.f}, kGold{1.f, 0.859f, 0.341f, 1.f},
    kSecondary{0.663f, 0.722f, 0.831f, 1.f};

Color resultColor(online::RoundResult r) {
    return r == online::RoundResult::Won ? kGood : r == online::RoundResult::Lost ? kBad : kGold;
}

} // namespace

// These strings are the names the layout binds by, so renaming one means changing the layout too.
// clickPack receives the index of the card holder as its argument.
void PlayerNetworking::declare(ControllerDecl& s) {
    s.field("connectionObject", connectionObject);
    s.field("roundObject", roundObject);
    s.field("roundTextFull", roundTextFull);
    s.field("timeSlider", timeSlider);
    s.field("gameOverObject", gameOverObject);
    s.field("gameOverRounds", gameOverRounds);
    s.field("myGameOverScore", myGameOverScore);
    s.field("opponentGameOverScore", opponentGameOverScore);
    s.field("myNickname", myNickname);
    s.field("opponentNickname", opponentNickname);
    s.field("resultPanel", resultPanel);
    s.field("coinText", coinText);
    s.field("roundReveal", roundReveal);
    s.field("tally", tally);
    s.field("breakdownDone", breakdownDone);
    s.field("smallCardPrefab", smallCardPrefab);
    s.operation("clickPack", [this](const BindArg& a) { clickPack(a.asInt()); });
    s.operation("resultButton", [this] { resultButton(); });
    s.operation("doneClick", [this] { doneClick(); });
}

// Checks up front what the rounds later use without asking, so a broken layout fails here and not
// in the middle of a paid duel. After the checks it puts the hidden starting state in place.
void PlayerNetworking::awake() {
    required(connectionObject, "connectionObject");
    required(roundObject, "roundObject").child(0)->require<Label>();
    required(roundTextFull, "roundTextFull").require<Label>();
    required(timeSlider, "timeSlider").require<Picture>();
    if (!timeSlider.get()->child(1)) throw std::runtime_error("PlayerNetworking: timeSlider needs a clock icon as child 1");
    required(gameOverObject, "gameOverObject");
    View& rounds = required(gameOverRounds, "gameOverRounds");
    if (rounds.childCount() != online::kDuelRounds)
        throw std::runtime_error("PlayerNetworking: gameOverRounds needs five entries");
    for (const auto& entry : rounds.children())
        if (entry->childCount() < 4) throw std::runtime_error("PlayerNetworking: a round entry needs four children");
    required(myGameOverScore, "myGameOverScore").require<Label>();
    required(opponentGameOverScore, "opponentGameOverScore").require<Label>();
    required(myNickname, "myNickname").require<Label>();
    required(opponentNickname, "opponentNickname").require<Label>();
    View& panel = required(resultPanel, "resultPanel");
    panel.require<panelController>();
    panel.require<rewardsPanelScript>();
    if (!panel.find("Body/Title") || !panel.find("Body/Score") || !panel.find("Body/Subtitle") ||
        !panel.find("Body/Button/Label"))
        throw std::runtime_error("PlayerNetworking: resultPanel needs Body/Title, Body/Score, Body/Subtitle and Body/Button/Label");
    if (!panel.require<rewardsPanelScript>().tiles() || !panel.require<rewardsPanelScript>().tiles()->component<FlowLayout>())
        throw std::runtime_error("PlayerNetworking: the result panel's tiles need a flow layout");
    View& reveal = required(roundReveal, "roundReveal");
    for (const char* part : {"Title", "MyName", "TheirName", "Mine", "Theirs", "Result"})
        if (!reveal.find(part)) throw std::runtime_error(std::string("PlayerNetworking: roundReveal needs ") + part);
    View& board = required(tally, "tally");
    for (const char* part : {"MyName", "Score", "TheirName"})
        if (!board.find(part)) throw std::runtime_error(std::string("PlayerNetworking: tally needs ") + part);
    required(breakdownDone, "breakdownDone");
    if (smallCardPrefab.empty()) throw std::runtime_error("PlayerNetworking: smallCardPrefab must be set");
    // The card holders are the first children of this view, and holder(i) finds them by index, so
    // nothing may be placed in front of them.
    if (view().childCount() < online::kCardsPerRound)
        throw std::runtime_error("PlayerNetworking: the duel panel needs its five card holders first");
    for (int i = 0; i < online::kCardsPerRound; ++i) {
        View& h = holder(i);
        // Cards are made once. startRound puts new players into the same cards instead of building
        // them again.
        if (h.childCount() == 0) {
            View* card = layout::instantiate(smallCardPrefab.key, h);
            card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            card->setAnchoredPosition({0.f, 0.f});
            // The card's picture takes no touches, so it does not block the holder under it.
            if (auto* pic = card->component<Picture>()) pic->setRaycastTarget(false);
        }
    }
    auto& g = groupOf(view());
    // The cards are hidden by opacity while the view itself stays active; startTimer fades them in
    // and allows input.
    g.setAlpha(0.f);
    g.setInteractable(false);
    roundObject.get()->setActive(false);
    gameOverObject.get()->setActive(false);
    reveal.setActive(false);
    board.setActive(false);
    breakdownDone.get()->setActive(false);
    timeSlider.get()->require<Picture>().setFillAmount(0.f);
}

View& PlayerNetworking::holder(int i) const { return *view().child(i); }

void PlayerNetworking::attach(std::unique_ptr<online::DuelLink> link, nlohmann::json pool, std::string myName) {
    link_ = std::move(link);
    // Kept unchecked until startDuel, which turns it into pool_ or refuses the duel.
    rawPool_ = std::move(pool);
    myName_ = std::move(myName);
    ViewHandle self(view());
    // The link may call after the view is gone. The handle is tested first, so the captured this
    // is not touched then.
    link_->setHandler([this, self](const std::string& name, const nlohmann::json& args, bool fromMaster) {
        if (self.get()) onCall(name, args, fromMaster);
    });
}

// Each known call is offered to flow_ first, which decides by sender, phase and round whether it
// counts. A refused call is logged and changes nothing else here. Once leaving_ is set, calls are
// dropped without a log line.
void PlayerNetworking::onCall(const std::string& name, const nlohmann::json& args, bool fromMaster) {
    if (leaving_ || !link_) return;
    if (name == "allPlayersConnected") {
        if (!flow_.allPlayersConnected(fromMaster, link_->members())) {
            log::line("duel: allPlayersConnected refused (master " + std::to_string(fromMaster) + ", " +
                      std::to_string(link_->members()) + " members, phase " +
                      std::to_string(static_cast<int>(flow_.phase())) + ")");
            return;
        }
        startDuel();
    } else if (name == "nextRoundStarted") {
        // A missing or non-integer argument becomes round 0, so a malformed message reaches flow_
        // as a plain number instead of throwing in get.
        const int round = args.is_array() && !args.empty() && args[0].is_number_integer() ? args[0].get<int>() : 0;
        if (!flow_.nextRoundStarted(fromMaster, round)) {
            log::line("duel: nextRoundStarted for round " + std::to_string(round) + " refused in round " +
                      std::to_string(flow_.round()));
            return;
        }
        if (flow_.pendingStart()) {
            // The master is a round ahead: end this round now to catch up.
            if (timerRunning_) timerLeft_ = 0;
        } else if (flow_.phase() == DuelFlow::Phase::Picking) {
            // Does nothing while this side's banner is still up; banner calls startTimer again
            // when it ends, so whichever comes second starts the clock.
            startTimer();
        }
    } else if (name == "gameOver") {
        if (!flow_.gameOver(fromMaster)) {
            log::line("duel: gameOver refused in round " + std::to_string(flow_.round()));
            return;
        }
        // If this side's round is still running, flow_ keeps the game over as pending and
        // roundClock picks it up after its clock turn.
        if (flow_.phase() == DuelFlow::Phase::Result) {
            showResult();
        } else if (timerRunning_) {
            // The master's last round is over: so is this side's.
            timerLeft_ = 0;
        }
    } else {
        log::line("duel: unknown call '" + online::plainPeerText(name, "?") + "' ignored");
    }
}

void PlayerNetworking::leaveWith(const std::string& message) {
    if (leaving_) return;
    // Set before the link is left, so that calls or a departure reported during leave are already
    // ignored. It also keeps a second failure from raising a second alert.
    leaving_ = true;
    if (link_) link_->leave();
    // The alert can be answered after this screen is gone, so it holds a handle to the root and
    // not a pointer.
    ViewHandle root(view().root());
    Alerts::global().show("Alert", message, [root] {
        if (View* r = root.get())
            if (auto* b = r->component<playerChooserButtonController>()) b->noInternetDisconnect();
    });
}

void PlayerNetworking::startDuel() {
    // The pool first: a bad deal charges nothing.
    data::dbAccess db;
    online::PoolCheck check;
    // The same db object is closed on both paths because changeClub uses it again below for the
    // fee.
    try {
        db.OpenDB(data::playersDb);
        check = online::checkPool(rawPool_, [&](const std::string& key) {
            return db.selectSinglePlayer(key).has_value();
        });
        db.CloseDB();
    } catch (const std::exception& e) {
        db.CloseDB();
        log::line(std::string("duel: cannot read the catalogue: ") + e.what());
        // A catalogue that cannot be read is treated like an unknown card, so the duel ends
        // through the same refusal, before the fee.
        check.problem = online::PoolProblem::UnknownCard;
    }
    if (!check.ok()) {
        log::line(std::string("duel: the dealt cards were refused: ") + online::toString(check.problem) + " " +
                  check.detail);
        leaveWith(Texts::global().get("duel bad deal"));
        return;
    }
    pool_ = check.keys;
    const std::string against = link_->vsComputer() ? "duel against the computer" : "duel online";
    // The fee is a negative coin movement inside one club change. If that change fails the duel
    // does not start, and paid.refused separates too few coins from a failed save.
    const auto paid = data::changeClub(db, [&](data::dbAccess& club) {
        data::moveCoins(club.dbcon(), -online::kDuelFee, "duel fee", against);
    });
    if (!paid.ok) {
        log::line("duel: the fee was not taken: " + paid.error);
        leaveWith(paid.refused ? std::string("Not enough coins!") : Texts::global().get("duel fee failed"));
        return;
    }
    // From here a departure of the other side matters; before this, opponentLeft only notes it.
    feePaid_ = true;
    data::coinManager(coinText).updateCoinText();
    if (View* c = connectionObject.get()) {
        if (auto* pc = c->component<panelController>()) pc->closePanel();
        else c->setActive(false);
    }
    // Names as their players chose them: never read as markup.
    setLiteralText(myNickname.get(), myName_);
    const std::string theirName = online::plainPeerText(link_->opponentName(), Texts::global().get("opponent"));
    setLiteralText(opponentNickname.get(), theirName);
    for (View* v : {roundReveal.get(), tally.get()}) {
        setLiteralText(v->find("MyName"), myName_);
        setLiteralText(v->find("TheirName"), theirName);
    }
    // running_ is the tally shown during play, added to by resolveRounds. The final result uses
    // score_, which scores counts afresh, so the two must not be mixed.
    setText(tally.get()->find("Score"), scoreText(running_));
    tally.get()->setActive(true);
    startRound();
}

// Expects flow_ to stand on the new round already. Clearing bannerDone_ holds startTimer back
// until this round's banner has finished, even if the master's start arrives early.
void PlayerNetworking::startRound() {
    const int round = flow_.round();
    bannerDone_ = false;
    auto& g = groupOf(view());
    g.setAlpha(0.f);
    g.setInteractable(false);
    timeSlider.get()->require<Picture>().setFillAmount(0.f);
    timeSlider.get()->child(1)->setRotation(0.f);
    const auto cards = online::roundCards(pool_, round);
    for (int i = 0; i < online::kCardsPerRound; ++i) {
        View& h = holder(i);
        // Undoes what clickPack did to the last round's cards: holders scaled to 1.12 or 0.92 and
        // unpicked cards faded to 0.45.
        h.setLocalScale(1.f);
        if (auto* pic = h.component<Picture>()) pic->setAlpha(1.f);
        if (cardLoader* card = cardIn(h)) {
            card->setPlayerFromId(cards[static_cast<std::size_t>(i)], false, false);
            card->view().setLocalScale(1.f);
            groupOf(card->view()).setAlpha(1.f);
        }
    }
    setText(roundTextFull.get(), roundWord(round) + "/" + std::to_string(online::kDuelRounds));
    // The round number also tells banner what to do afterwards; rounds count from 1, which leaves
    // 0 free for the game-over banner.
    tasks().start(view().ref(), banner(roundWord(round), round));
}

// Lasts two seconds: the text stands for 1.0, then starts to grow, at 1.7 the banner begins to
// fade, and at 2.0 it is hidden. What follows depends on round: the scores or an early finish for
// 0, otherwise the start of the picking time.
Task PlayerNetworking::banner(std::string text, int round) {
    View& b = *roundObject.get();
    View& label = *b.child(0);
    b.setActive(true);
    groupOf(b).setAlpha(1.f);
    label.setLocalScale(1.f);
    setText(&label, text);
    ViewHandle labelHandle(label);
    co_await waitSeconds(1.0);
    if (View* l = labelHandle.get()) tweenScale(*l, 1.5f, 1.0);
    co_await waitSeconds(0.7);
    tweenFade(groupOf(b), 0.f, 0.3);
    co_await waitSeconds(0.3);
    b.setActive(false);
    label.setLocalScale(1.f);
    if (round == 0) { // the game-over banner
        // members() counts this side too, so more than 1 means the other is still there.
        // opponentGone_ covers a departure that was already reported.
        if (link_->members() > 1 && !opponentGone_) {
            tasks().start(view().ref(), scores());
        } else {
            // Alone at the end: the other side left, this side wins.
            link_->leave();
            // Without a breakdown the reward is this side's own picks so far, gathered in
            // rewardString_ by clickPack. The last argument is false because score_ was never
            // counted.
            finish(Texts::global().get("opponentdisconnected"), rewardString_, true, false);
        }
        co_return;
    }
    bannerDone_ = true;
    if (flow_.phase() == DuelFlow::Phase::Picking) startTimer(); // the master's start came during the banner
    else masterDuties();
}

// Asked again whenever something it depends on changes: a banner ends, the last clock ends, or the
// other side leaves. The role is read each time, so a side that has become master by then sends
// the call that is due. In other phases it does nothing.
void PlayerNetworking::masterDuties() {
    if (leaving_ || !link_ || !link_->isMaster()) return;
    if (flow_.phase() == DuelFlow::Phase::Banner && bannerDone_)
        link_->call("nextRoundStarted", nlohmann::json::array({flow_.round()}));
    else if (flow_.phase() == DuelFlow::Phase::RoundOver && flow_.round() == online::kDuelRounds && clockDone_)
        link_->call("gameOver");
}

void PlayerNetworking::startTimer() {
    // The timer waits for this side's own banner; it starts once both are there.
    if (!bannerDone_ || timerRunning_) return;
    timerRunning_ = true;
    // The last round's picks give way to this round's cards.
    revealing_ = 0;
    // With revealing_ at 0, resolveRounds can still score a late pick of the last round, but it
    // only changes the tally and adds no card here.
    roundReveal.get()->setActive(false);
    // With the game over already called, the round ends at once.
    timerLeft_ = flow_.gameOverPending() ? 0.0 : online::kPickSeconds;
    auto& g = groupOf(view());
    tweenFade(g, 1.f, 0.3);
    g.setInteractable(true);
    // The round is passed by value because flow_ may move on while the clock task is waiting.
    tasks().start(view().ref(), roundClock(flow_.round()));
}

void PlayerNetworking::update(double dt) {
    // A pick of the other side that came after its round ended.
    if (!resultShown_) resolveRounds();
    if (!timerRunning_) return;
    // Clamped at 0, which keeps the bar's fill at 1 or less and gives roundClock the value it
    // waits for.
    timerLeft_ = std::max(0.0, timerLeft_ - dt);
    const float t = static_cast<float>(1.0 - timerLeft_ / online::kPickSeconds);
    auto& bar = timeSlider.get()->require<Picture>();
    bar.setFillAmount(t);
    // Green to amber to red as the time runs out.
    const Color green{0.29f, 0.85f, 0.45f, 1.f}, amber{1.f, 0.78f, 0.2f, 1.f}, red{0.93f, 0.26f, 0.26f, 1.f};
    auto mix = [](Color a, Color b, float k) {
        return Color{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1.f};
    };
    // Each half of the time has its own blend. At t = 0.25 the factor is 0.5, halfway from green
    // to amber, so red is 0.29 + 0.71 * 0.5 = 0.645; at t = 0.75 it is halfway from amber to red.
    bar.setColor(t < 0.5f ? mix(green, amber, t * 2.f) : mix(amber, red, (t - 0.5f) * 2.f));
}

// Takes one round from its running timer to the next banner or to the end of the duel. The order
// matters: the pick must exist before the reveal, and flow_ must move on before startRound reads
// the round from it.
Task PlayerNetworking::roundClock(int round) {
    // Time running out is one way to get here; onCall also sets timerLeft_ to 0 when the master is
    // already ahead.
    co_await waitUntil([this] { return timerLeft_ <= 0.0; });
    timerRunning_ = false;
    // picks_[r - 1] is the pick of round r, so a round must not end without an entry; a gap would
    // shift every later pick by one round.
    if (static_cast<int>(picks_.size()) < round) forcedClickPack();
    groupOf(view()).setInteractable(false);
    // Set before revealRound, which ends in resolveRounds, and that scores rounds only up to
    // roundsEnded_.
    roundsEnded_ = round;
    revealRound(round);
    View& clock = *timeSlider.get()->child(1);
    tweenRotation(clock, -360.f, kClockTurnSeconds);
    co_await waitSeconds(kClockTurnSeconds);
    clock.setRotation(0.f);
    // The duel may have been left during the wait, so nothing is advanced or sent after that.
    if (leaving_) co_return;
    flow_.timerEnded();
    if (round < online::kDuelRounds) {
        flow_.startNextRound();
        startRound();
    } else {
        // Lets masterDuties send the game over, which it holds back until the last clock has
        // turned. If the master's call came earlier, the result is shown at once instead.
        clockDone_ = true;
        if (flow_.takePendingGameOver()) showResult();
        else masterDuties();
    }
}

void PlayerNetworking::clickPack(int i) {
    const int round = flow_.round();
    // The size check allows one pick a round: in round 3, two picks are there before the click and
    // three after it, so a second click is turned away. The index is checked because it comes from
    // the layout's argument.
    if (flow_.phase() != DuelFlow::Phase::Picking || !timerRunning_ || static_cast<int>(picks_.size()) >= round ||
        i < 0 || i >= online::kCardsPerRound)
        return;
    if (SoundManager* s = SoundManager::Instance()) s->PlayPlayerSound();
    const std::string key = online::roundCards(pool_, round)[static_cast<std::size_t>(i)];
    picks_.push_back(key);
    // Grows by one card each round, so picks a and b give "/pl#a/pl#b". It is paid out only if the
    // other side is gone at the end.
    rewardString_ += "/pl#" + key;
    groupOf(view()).setInteractable(false);
    // Sends the whole list each time and not just the new key. A pick's place in the list tells
    // its round, which is how resolveRounds and scores read the other side's.
    if (link_) link_->publishPicks(nlohmann::json(picks_));
    // The round's entry of the result view.
    View& entry = *gameOverRounds.get()->child(round - 1);
    setText(entry.child(0), roundWord(round));
    View& mine = *entry.child(1);
    clearChildren(mine);
    if (cardLoader* from = cardIn(holder(i))) {
        // A half-size copy is made now because startRound will put other players into the holder's
        // card.
        View* copy = layout::instantiate(smallCardPrefab.key, mine);
        copy->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        copy->setAnchoredPosition({0.f, 0.f});
        copy->setLocalScale(0.5f);
        copy->require<cardLoader>().copyPlayer(*from, false);
    }
    // The picked card stands out, the others fade back.
    for (int k = 0; k < online::kCardsPerRound; ++k) {
        View& h = holder(k);
        tweenScale(h, k == i ? 1.12f : 0.92f, 0.5);
        if (View* card = h.child(0)) tweenFade(groupOf(*card), k == i ? 1.f : 0.45f, 0.5);
    }
}

// Picks the first card for a player who chose none. Going through clickPack means it is published,
// rewarded and shown like a pick of their own.
void PlayerNetworking::forcedClickPack() {
    timerRunning_ = true; // a pick is taken only while the round runs
    clickPack(0);
    timerRunning_ = false;
}

void PlayerNetworking::opponentLeft() {
    if (resultShown_ || leaving_ || opponentGone_) return;
    // Kept for the rest of the duel: scores stops waiting for picks, and the game-over banner
    // takes the early finish.
    opponentGone_ = true;
    log::line("duel: the opponent left in round " + std::to_string(flow_.round()));
    // Only a round still waiting for its other pick gets this text; a result already on show
    // stays.
    if (revealing_ > 0 && !roundResults_[static_cast<std::size_t>(revealing_ - 1)])
        setText(roundReveal.get()->find("Result"), Texts::global().get("opponentdisconnected"));
    if (!feePaid_) return; // before the start: the waiting panel goes on waiting
    // The duel is not cut short. This side plays its remaining rounds, and if it is now the
    // master, the call that was due goes out here.
    masterDuties();
}

// The round's picks side by side: this side's at once, the other's when it
// is known (resolveRounds fills it in then). Shown only once this side's
// own timer has ended, so a pick never shows while it could still be
// answered.
void PlayerNetworking::revealRound(int round) {
    // Guards the read of picks_[round - 1] below as well as the round's range.
    if (round < 1 || round > online::kDuelRounds || static_cast<int>(picks_.size()) < round) return;
    View& reveal = *roundReveal.get();
    setText(reveal.find("Title"), roundWord(round));
    // Both sides are emptied because the last reveal's cards are still in there; the panel was
    // only hidden.
    for (const char* side : {"Mine", "Theirs"}) clearChildren(*reveal.find(side));
    View* mine = layout::instantiate(smallCardPrefab.key, *reveal.find("Mine"));
    mine->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    mine->setAnchoredPosition({0.f, 0.f});
    if (auto* pic = mine->component<Picture>()) pic->setRaycastTarget(false);
    mine->require<cardLoader>().setPlayerFromId(picks_[static_cast<std::size_t>(round - 1)], false, false);
    View& result = *reveal.find("Result");
    setText(&result, Texts::global().get(opponentGone_ ? "opponentdisconnected" : "duel waiting pick"));
    result.require<Label>().setColor(kSecondary);
    revealing_ = round;
    reveal.setActive(true);
    groupOf(reveal).setAlpha(0.f);
    tweenFade(groupOf(reveal), 1.f, 0.2);
    // Comes last because it needs revealing_ and the waiting text in place: if the other pick is
    // already known, it replaces that text at once.
    resolveRounds();
}

// Scores every ended round whose two picks are now both known, once: the
// running score and, for the round on show, the other side's card and the
// round's result.
void PlayerNetworking::resolveRounds() {
    if (!link_ || roundsEnded_ == 0) return;
    bool open = false;
    // update calls this every frame, so the common case, with each ended round already scored,
    // returns before the other side's picks are parsed.
    for (int r = 0; r < roundsEnded_; ++r) open = open || !roundResults_[static_cast<std::size_t>(r)];
    if (!open) return;
    // Gives an optional pick for each round, empty where none has come or the card was not dealt,
    // so unusable data just leaves the round open.
    const auto theirs = online::readPicks(link_->opponentPicks(), pool_);
    for (int r = 1; r <= roundsEnded_; ++r) {
        auto& shown = roundResults_[static_cast<std::size_t>(r - 1)];
        const auto& pick = theirs[static_cast<std::size_t>(r - 1)];
        // A round that already has a result is skipped, which keeps it from being added to
        // running_ twice.
        if (shown || !pick || static_cast<int>(picks_.size()) < r) continue;
        const auto res = online::roundResult(ratingOf(picks_[static_cast<std::size_t>(r - 1)]), ratingOf(*pick));
        shown = res;
        running_.add(res);
        setText(tally.get()->find("Score"), scoreText(running_));
        // A round no longer on show changes only the tally. If the pick of round 1 arrives while
        // round 2 is being played, the score moves but no card appears.
        if (r != revealing_) continue;
        View& reveal = *roundReveal.get();
        View* card = layout::instantiate(smallCardPrefab.key, *reveal.find("Theirs"));
        card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        card->setAnchoredPosition({0.f, 0.f});
        if (auto* pic = card->component<Picture>()) pic->setRaycastTarget(false);
        card->require<cardLoader>().setPlayerFromId(*pick, false, false);
        View& result = *reveal.find("Result");
        setText(&result, Texts::global().get(roundWordKey(res)));
        result.require<Label>().setColor(resultColor(res));
    }
}

// Looks in ratings_ before opening the catalogue, so repeated scoring does not read the database
// again. A card that is not found is rated from an empty text, and that answer is kept; a failed
// read gives 0 and is not kept.
int PlayerNetworking::ratingOf(const std::string& key) {
    if (const auto it = ratings_.find(key); it != ratings_.end()) return it->second;
    data::dbAccess db;
    int rating = 0;
    try {
        db.OpenDB(data::playersDb);
        const auto card = db.selectSinglePlayer(key);
        db.CloseDB();
        rating = online::ratingOf(card ? card->rating.text : "");
    } catch (const std::exception& e) {
        db.CloseDB();
        log::line(std::string("duel: cannot read a rating: ") + e.what());
        return 0; // not kept: the next look may read it
    }
    ratings_[key] = rating;
    return rating;
}

// Clears the playing view and hands over to the game-over banner. Its round 0 makes banner go on
// to scores, or to finish if this side is alone.
void PlayerNetworking::showResult() {
    roundTextFull.get()->setActive(false);
    timeSlider.get()->setActive(false);
    revealing_ = 0;
    roundReveal.get()->setActive(false);
    tally.get()->setActive(false);
    tasks().start(view().ref(), banner(upper(Texts::global().get("gameover")), 0));
}

Task PlayerNetworking::scores() {
    View& result = *gameOverObject.get();
    result.setActive(true);
    groupOf(view()).setAlpha(0.f);
    // The other side's last pick may still be on its way: both sides score
    // the same ten picks, so wait for it a moment (a pick that never comes
    // counts as none).
    {
        // The wait ends at the first of four things: all picks are there, the other side is gone,
        // this side is leaving, or kPicksWaitSeconds have passed.
        const double until = Engine::current().time() + kPicksWaitSeconds;
        co_await waitUntil([this, until] {
            const auto picks = online::readPicks(link_->opponentPicks(), pool_);
            const bool all = std::all_of(picks.begin(), picks.end(), [](const auto& p) { return p.has_value(); });
            return all || opponentGone_ || leaving_ || Engine::current().time() >= until;
        });
        if (leaving_) co_return;
    }
    // Read once after the wait and used for the cards and the scoring alike, so both agree. A pick
    // that arrives later no longer counts.
    const auto theirs = online::readPicks(link_->opponentPicks(), pool_);
    View& rounds = *gameOverRounds.get();
    for (int r = 0; r < online::kDuelRounds; ++r) {
        View& entry = *rounds.child(r);
        // Every entry is filled while invisible and slightly small; the second loop then brings
        // them in one by one.
        groupOf(entry).setAlpha(0.f);
        entry.setLocalScale(0.8f);
        setText(entry.child(0), roundWord(r + 1));
        View& other = *entry.child(2);
        clearChildren(other);
        const auto& pick = theirs[static_cast<std::size_t>(r)];
        if (pick) {
            View* copy = layout::instantiate(smallCardPrefab.key, other);
            copy->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            copy->setAnchoredPosition({0.f, 0.f});
            copy->setLocalScale(0.5f);
            copy->require<cardLoader>().setPlayerFromId(*pick, false, false);
        } else {
            log::line("duel: the opponent's pick of round " + std::to_string(r + 1) + " is missing or not dealt");
        }
    }
    for (int r = 0; r < online::kDuelRounds; ++r) {
        co_await waitSeconds(r == 0 ? 0.5 : kEntryGap - 2.0);
        if (leaving_) co_return;
        View& entry = *rounds.child(r);
        // A missing pick counts as rating 0 on either side and the round is still compared, so
        // every round adds a result to score_.
        const int mine = static_cast<std::size_t>(r) < picks_.size() ? ratingOf(picks_[static_cast<std::size_t>(r)]) : 0;
        const auto& pick = theirs[static_cast<std::size_t>(r)];
        const int their = pick ? ratingOf(*pick) : 0;
        const auto res = online::roundResult(mine, their);
        score_.add(res);
        const char* word = res == online::RoundResult::Won ? "matchwon" : res == online::RoundResult::Lost ? "matchlost" : "matchtie";
        setText(entry.child(3), Texts::global().get(word));
        // The loser's card is dimmed: this side's on a loss, the other's on a win, and neither on
        // a tie. The card may be missing, hence the check.
        if (View* c = entry.child(1)->child(0)) groupOf(*c).setAlpha(res == online::RoundResult::Lost ? 0.45f : 1.f);
        if (View* c = entry.child(2)->child(0)) groupOf(*c).setAlpha(res == online::RoundResult::Won ? 0.45f : 1.f);
        tweenScale(entry, 1.f, 0.5);
        tweenFade(groupOf(entry), 1.f, 0.5);
        co_await waitSeconds(1.5);
        // The totals change 1.5 seconds after the entry starts to appear, well after its
        // half-second tween has ended.
        setText(myGameOverScore.get(), std::to_string(score_.mine));
        setText(opponentGameOverScore.get(), std::to_string(score_.theirs));
    }
    co_await waitSeconds(1.0);
    if (leaving_) co_return;
    const auto outcome = online::outcomeOf(score_);
    const std::string title = Texts::global().get(outcome == online::DuelOutcome::Won    ? "matchwon"
                                                  : outcome == online::DuelOutcome::Lost ? "matchlost"
                                                                                         : "matchtie");
    // A loss leaves the mark empty, and finish does not fill it in because pays is false then.
    rewardMark_ = outcome == online::DuelOutcome::Won ? "duel won" : outcome == online::DuelOutcome::Tie ? "duel tie" : "";
    // Left before finish because the result is settled and nothing more is needed from the other
    // side.
    if (link_) link_->leave();
    finish(title, online::rewardFor(outcome, picks_), outcome != online::DuelOutcome::Lost, true);
}

// Shows the result panel and pays out, whether the duel was scored or the other side left.
// resultShown_ lets the first call through and turns away any other, so the reward is not granted
// twice from here; it also stops resolveRounds in update.
void PlayerNetworking::finish(const std::string& title, const std::string& reward, bool pays, bool scored) {
    if (resultShown_) return;
    resultShown_ = true;
    timerRunning_ = false;
    // The early finish from banner arrives without a mark, so it is recorded as a win.
    if (rewardMark_.empty() && pays) rewardMark_ = "duel won";
    // An empty reward_ also tells resultButton and doneClick that there is nothing to save before
    // leaving.
    reward_ = pays ? reward : "";
    View& panel = *resultPanel.get();
    auto& tiles = panel.require<rewardsPanelScript>();
    tiles.fillRewardsScroll(reward_);
    Texts& t = Texts::global();
    setText(panel.find("Body/Title"), title);
    // The final score stays in sight over the rewards (none when the other
    // side left before the end: no rounds were scored against it). The other
    // side may well leave while this one still counts: it finished first.
    setText(panel.find("Body/Score"), scored ? scoreText(score_) : "");
    setText(panel.find("Body/Subtitle"), t.get(pays ? "duelrewards" : "duelnorewards"));
    setText(panel.find("Body/Button/Label"), t.get(pays ? "collect" : "return"));
    // Comes after the tiles are filled, since their rows decide the panel's height.
    fitResultPanel();
    // Must follow the button's text: when saving fails, grant replaces that label with the one for
    // trying again.
    if (pays) grant();
    // Under the panel: the way out once it is closed; the breakdown stays.
    breakdownDone.get()->setActive(true);
    panel.setActive(true);
    panel.require<panelController>().showPanel(0.5);
}

// The tiles wrap into rows of the panel's width; the panel grows or shrinks
// to hold them between the texts above and the button below, so every
// reward the duel gives (none, the draw's two, the win's six) sits inside.
void PlayerNetworking::fitResultPanel() {
    View& panel = *resultPanel.get();
    View& body = *panel.find("Body");
    View& tiles = *panel.require<rewardsPanelScript>().tiles();
    const View& button = *body.find("Button");
    // The tiles' y is negative below the top edge, so negating it gives the space taken by the
    // texts above.
    const float top = -tiles.anchoredPosition().y;
    // The button's centre plus half its height gives its upper edge: at y 70 and height 80 that is
    // 110.
    const float bottom = button.anchoredPosition().y + button.size().y * 0.5f;
    constexpr float kGap = 28.f;
    const float rows = tiles.require<FlowLayout>().preferredSize().y;
    tiles.setHeight(std::max(rows, 0.f));
    // With top 200, rows 150 and bottom 110 the height is 200 + 150 + 28 + 110 + 28 = 516. Without
    // rows their gap goes too: 200 + 110 + 28 = 338.
    body.setHeight(top + (rows > 0.f ? rows + kGap : 0.f) + bottom + kGap);
}

bool PlayerNetworking::grant() {
    // The reward and its mark in one club transaction: a kill at any moment
    // leaves the duel either paid with its mark or not paid at all.
    const std::vector<rewards::RewardItem> items = rewards::parseRewardString(reward_);
    bool ok = false;
    try {
        data::dbAccess catalogue;
        // The cards are read before the club change begins, so a catalogue that fails to read
        // leaves the club untouched.
        const auto cards = rewards::rewardCards(items, catalogue);
        data::dbAccess db;
        const auto done = data::changeClub(db, [&](data::dbAccess& club) {
            rewards::grantRewardsInside(items, cards, club, "duel reward", rewardMark_);
            data::logClubChange(club.dbcon(), rewardMark_, "", 0, 0);
        });
        ok = done.ok;
        if (!ok) log::line("duel: the rewards could not be saved: " + done.error);
    } catch (const std::exception& e) {
        log::line(std::string("duel: the reward cards could not be read: ") + e.what());
    }
    // Checked by both buttons before they call grant again, so a saved reward is not given a
    // second time.
    rewardGranted_ = ok;
    data::coinManager(coinText).updateCoinText();
    if (!ok) {
        Alerts::global().show("Alert", Texts::global().get("match rewards failed"));
        setText(resultPanel.get()->find("Body/Button/Label"), Texts::global().get("try again"));
    }
    return ok;
}

void PlayerNetworking::resultButton() {
    if (leaving_) return;
    // With a reward still unsaved the press is another try, and a failed try keeps the panel open.
    if (!reward_.empty() && !rewardGranted_ && !grant()) return;
    auto& pc = resultPanel.get()->require<panelController>();
    // Only scores activates this object, so its state tells whether the duel ended with a
    // breakdown.
    if (!gameOverObject.get()->activeSelf()) {
        // No breakdown to go back to (the other side left before the end).
        leaving_ = true;
        ViewHandle root(view().root());
        pc.closeFunction = [root] {
            if (View* r = root.get())
                if (auto* b = r->component<playerChooserButtonController>()) b->noInternetDisconnect();
        };
    }
    pc.closePanel();
}

void PlayerNetworking::doneClick() {
    // Before the result is shown there is nothing to finish, so the button has no effect.
    if (leaving_ || !resultShown_) return;
    // A reward whose saving failed is tried once more before the duel is left.
    if (!reward_.empty() && !rewardGranted_ && !grant()) return;
    leaving_ = true;
    if (auto* b = view().root().component<playerChooserButtonController>()) b->noInternetDisconnect();
}

} // namespace tavrin
