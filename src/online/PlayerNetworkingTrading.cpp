// The trade's views; see PlayerNetworkingTrading.h.
#include "online/PlayerNetworkingTrading.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "online/DuelRules.h"
#include "online/TradingPanels.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/room/RoomClient.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/text/RichText.h"
#include "shell/SoundManager.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "squads/playerChooserScript.h"

#include <stdexcept>

namespace tavrin {

namespace {

using online::kTradeSlots;
using online::Verdict;

// Tag for a card that is fading out of its slot. cardIn skips views that carry it, so the slot
// counts as empty at once although the view lives on until its tween ends.
constexpr const char* kLeaving = "leaving";

// Turns an unset layout handle into a startup error that names the field. awake passes the handles
// through here, which is why later methods use get() without a null test.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get()) throw std::runtime_error(std::string("PlayerNetworkingTrading: ") + what + " is not set in the layout");
    return *h.get();
}

// refresh writes the coin labels in this form and showReceipt compares a label's text with
// coinsText(0), so both must keep using this one function.
std::string coinsText(std::int64_t amount) { return online::tradeAmountText(amount) + " <sprite=0>"; }

// Falls back to the view's name when no record or no player name is loaded. For cards this
// controller places, that name is the player key.
std::string cardName(View* card) {
    if (!card) return "";
    auto* loader = card->component<cardLoader>();
    if (!loader || !loader->currentPlayer) return card->name();
    const data::PlayerRecord& record = *loader->currentPlayer;
    return record.isNull(data::PlayerRecord::Name) ? card->name() : record.name;
}

// The saved squads each club card plays in, by player key (a squad named
// once per card however many slots name it).
std::map<std::string, std::vector<std::string>> savedSquadsByCard() {
    // Keyed by player key, the same key markSquadMembers and fillEmptySlot look up. A card that is
    // in no saved squad has no entry.
    std::map<std::string, std::vector<std::string>> out;
    data::dbAccess db;
    try {
        db.OpenDB(data::savedDb);
        // Reads in pages of ten and stops at the first page that is shorter. With 23 squads the
        // offsets are 0, 10 and 20, and the last page of 3 ends the loop; with 20, a third and
        // empty page ends it.
        for (int offset = 0;; offset += 10) {
            const data::SquadList page = db.selectAllSavedSquads(offset);
            for (const auto& squad : page) {
                const std::string name = squad.name;
                for (std::size_t i = 0; i < data::SquadRecord::slots; ++i) {
                    const std::string key = squad.players[i];
                    if (key.empty()) continue;
                    auto& names = out[key];
                    // Comparing with the last name alone is enough because the slots of one squad
                    // are read in a row. Squads are told apart by name only.
                    if (names.empty() || names.back() != name) names.push_back(name);
                }
            }
            if (page.size() < 10) break;
        }
        db.CloseDB();
    } catch (const std::exception& e) {
        // Squads gathered before the failure stay in the map and are still returned, so some cards
        // may keep their marks.
        db.CloseDB();
        // Only the marks are lost: the chooser lists the cards as before.
        log::line(std::string("trade: the saved squads could not be read: ") + e.what());
    }
    return out;
}

} // namespace

// The strings are the names by which a layout sets the fields and triggers the operations, so
// renaming one means changing the layouts too. setPlayer and rateOpponentPlayer receive the slot
// index from the binding.
void PlayerNetworkingTrading::declare(ControllerDecl& s) {
    s.field("myTrade", myTrade);
    s.field("opponentTrade", opponentTrade);
    s.field("tradeConfirm", tradeConfirm);
    s.field("bottomMenu", bottomMenu);
    s.field("connectionObject", connectionObject);
    s.field("statusText", statusText);
    s.field("playerChooser", playerChooser);
    s.field("coinSetter", coinSetter);
    s.field("ratePlayer", ratePlayer);
    s.field("receiptPanel", receiptPanel);
    s.field("coinText", coinText);
    s.field("theirTitle", theirTitle);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("squadMarkPrefab", squadMarkPrefab);
    s.field("cardScale", cardScale);
    s.operation("confirmMyTrade", [this] { confirmMyTrade(); });
    s.operation("unConfirmMyTrade", [this] { unConfirmMyTrade(); });
    s.operation("openCoinSetter", [this] { openCoinSetter(); });
    s.operation("setPlayer", [this](const BindArg& a) { setPlayer(a.asInt()); });
    s.operation("rateOpponentPlayer", [this](const BindArg& a) { rateOpponentPlayer(a.asInt()); });
    s.operation("closeReceipt", [this] { closeReceipt(); });
}

// Checks the layout's structure up front, so a wrong layout fails here with a message rather than
// later in refresh, which indexes children directly. Then it puts the views in the hidden state
// the trade starts from.
void PlayerNetworkingTrading::awake() {
    for (const ViewHandle* side : {&myTrade, &opponentTrade}) {
        View& v = required(*side, side == &myTrade ? "myTrade" : "opponentTrade");
        // Three card slots plus the coin slot make four children; the coin slot sits at index
        // kTradeSlots.
        if (v.childCount() < kTradeSlots + 1) throw std::runtime_error("PlayerNetworkingTrading: an offer needs three slots and a coin slot");
        for (int i = 0; i < kTradeSlots; ++i)
            if (v.child(i)->childCount() < 2) throw std::runtime_error("PlayerNetworkingTrading: a slot needs its button and verdict marker");
        if (!v.child(kTradeSlots)->child(0)) throw std::runtime_error("PlayerNetworkingTrading: the coin slot needs its label");
        v.child(kTradeSlots)->child(0)->require<Label>();
    }
    if (required(tradeConfirm, "tradeConfirm").childCount() < 2) throw std::runtime_error("PlayerNetworkingTrading: tradeConfirm needs two overlays");
    if (required(bottomMenu, "bottomMenu").childCount() < 2) throw std::runtime_error("PlayerNetworkingTrading: bottomMenu needs two buttons");
    required(connectionObject, "connectionObject").require<panelController>();
    required(statusText, "statusText").require<Label>();
    required(theirTitle, "theirTitle").require<Label>();
    required(playerChooser, "playerChooser").require<playerChooserScript>();
    required(coinSetter, "coinSetter").require<TradeCoinSetterController>();
    required(ratePlayer, "ratePlayer").require<RatePlayerController>();
    View& receipt = required(receiptPanel, "receiptPanel");
    receipt.require<panelController>();
    if (!receipt.find("Body/Given") || !receipt.find("Body/Received"))
        throw std::runtime_error("PlayerNetworkingTrading: receiptPanel needs Body/Given and Body/Received");

    // The overlays must start hidden, because overlayShown_ starts as false and setOverlay returns
    // early when the state is unchanged. One left visible here would stay visible until its side
    // had been ready and then not ready.
    for (int i = 0; i < 2; ++i) {
        View& o = *tradeConfirm.get()->child(i);
        auto& g = groupOf(o);
        g.setAlpha(0.f);
        g.setInteractable(false);
        o.setLocalScale(0.9f);
        o.setActive(false);
    }
    // The whole trade view stays invisible and takes no input until tradeStarted fades it in.
    auto& g = groupOf(view());
    g.setAlpha(0.f);
    g.setInteractable(false);
    bottomMenu.get()->child(1)->setActive(false);

    coinSetter.get()->require<TradeCoinSetterController>().onConfirm = [this](std::int64_t c) { fillNewCoinAmmount(c); };
    // The dialog hands back the slot and key it was opened with, so newPlayerRated can tell
    // whether the card is still the same.
    ratePlayer.get()->require<RatePlayerController>().onRated = [this](int slot, const std::string& key, char v) {
        newPlayerRated(slot, key, v);
    };
}

// Creates the session on the shared room client, hooks up its two callbacks and draws the empty
// offers. Trading itself does not begin until tradeStarted.
void PlayerNetworkingTrading::start() {
    currentPlayers = {};
    data::coinManager(coinText).updateCoinText();
    session_ = std::make_unique<online::TradeSession>(room::RoomClient::global());
    ViewHandle self(view());
    // The handle is tested before each use of this, so a call that comes after the view is gone
    // does nothing.
    session_->onChanged = [this, self] {
        if (self.get()) refresh();
    };
    session_->onExchanged = [this, self](const online::ExchangeResult& r, const std::string&) {
        if (self.get()) showReceipt(r);
    };
    refresh();
}

// From here on session_ is null, which refresh, publishOffer and the rating and readiness methods
// test for.
void PlayerNetworkingTrading::onDestroy() { session_.reset(); }

// Marks are looked for from setPlayer until a card is picked. If the chooser is closed without a
// pick, choosingSlot_ stays set and markSquadMembers stops at its isOpen test instead.
void PlayerNetworkingTrading::update(double) {
    if (choosingSlot_ >= 0) markSquadMembers();
}

// The chooser adds its cards one a frame and builds them afresh on every
// filter change, so each frame the cards it shows that play in a saved
// squad and have no mark yet get one.
void PlayerNetworkingTrading::markSquadMembers() {
    if (squadsOf_.empty()) return;
    auto& chooser = playerChooser.get()->require<playerChooserScript>();
    if (!chooser.isOpen()) return;
    View& content = chooser.listContent();
    for (const auto& entry : content.children()) {
        // An entry that already holds a child named SquadMark is skipped. The setName call below
        // is what keeps marks from piling up frame after frame.
        if (entry->destroyed() || entry->find("SquadMark")) continue;
        View* card = entry->find("Card");
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        if (!loader || !loader->currentPlayer) continue;
        const auto it = squadsOf_.find(data::playerKey(*loader->currentPlayer));
        if (it == squadsOf_.end()) continue;
        View* mark = layout::instantiate(squadMarkPrefab.key, *entry);
        mark->setName("SquadMark");
        // One squad gets the plain text; with more, the count goes into it, so a card in three
        // squads is formatted with 3.
        setText(mark->child(0), it->second.size() == 1 ? Texts::global().get("trade in squad")
                                                       : Texts::global().format("trade in squads", it->second.size()));
    }
}

// theirName_ keeps the name unescaped; the markup is escaped only when the name goes into the
// heading, so tags typed into a nickname show as text.
void PlayerNetworkingTrading::showTheirName() {
    for (const auto& m : room::RoomClient::global().members())
        if (!m.isLocal) theirName_ = online::plainPeerText(m.nickname, Texts::global().get("trade other club"));
    // A club that left keeps its name over the offer it left.
    setText(theirTitle.get(), theirName_.empty() ? Texts::global().get("trade their offer")
                                                 : Texts::global().format("trade offer of", escapeMarkup(theirName_)));
}

// Does nothing unless exactly two members are present, and a repeated call during a running trade
// changes nothing.
void PlayerNetworkingTrading::allPlayersConnected(int members) {
    if (members != 2 || tradingActive) return;
    if (auto* p = connectionObject.get()->component<panelController>()) p->closePanel();
    tradeStarted();
}

// The flag is set before the fade, so a second call returns at once. It also opens the way for
// setPlayer, openCoinSetter and confirmMyTrade, while the views accept input only after the 0.3 s
// fade has ended.
void PlayerNetworkingTrading::tradeStarted() {
    if (tradingActive) return;
    tradingActive = true;
    auto& g = groupOf(view());
    ViewHandle self(view());
    tweenFade(g, 1.f, 0.3).onComplete([self] {
        if (View* v = self.get()) groupOf(*v).setInteractable(true);
    });
    refresh();
}

// Children 0 and 1 are the slot's fixed parts, so the search starts at 2. While a removed card is
// still fading, a slot can hold two cards; the leaving one is passed over and the new one
// returned.
View* PlayerNetworkingTrading::cardIn(View& slot) const {
    for (int i = 2; i < slot.childCount(); ++i) {
        View* c = slot.child(i);
        if (!c->destroyed() && !c->hasTag(kLeaving)) return c;
    }
    return nullptr;
}

// Called after each change this side makes to offer_. The session must get the offer before
// refresh runs: refresh takes the session's version when the two differ and this side is not
// ready, which would undo the change on screen.
void PlayerNetworkingTrading::publishOffer() {
    if (!session_) return;
    session_->setOffer(offer_);
    refresh();
}

// Opens the chooser for one empty slot. The slot is remembered in choosingSlot_ because the click
// callback brings only the card.
void PlayerNetworkingTrading::setPlayer(int slot) {
    if (!tradingActive || slot < 0 || slot >= kTradeSlots || cardIn(mySlot(slot))) return;
    choosingSlot_ = slot;
    // Read afresh at each opening and kept until the pick, so update can mark cards without going
    // to the database every frame.
    squadsOf_ = savedSquadsByCard();
    auto& chooser = playerChooser.get()->require<playerChooserScript>();
    chooser.onPlayerClickFunction = [this](View& card) { fillEmptySlot(card); };
    chooser.showPanel(&mySlot(slot), currentPlayers, "ALL", 0.1);
}

// Copies the clicked chooser card into the remembered slot and publishes the offer. The click is
// ignored if the slot has been filled meanwhile or the card is already on offer.
void PlayerNetworkingTrading::fillEmptySlot(View& clickedPlayer) {
    const int slot = choosingSlot_;
    // Reset before anything else, so a second click from the same chooser finds -1 and returns.
    choosingSlot_ = -1;
    auto squads = std::move(squadsOf_);
    // A moved-from map has no guaranteed content, so it is cleared explicitly.
    squadsOf_.clear();
    auto* chosen = clickedPlayer.component<cardLoader>();
    if (slot < 0 || !chosen || !chosen->currentPlayer || cardIn(mySlot(slot))) return;
    const std::string key = data::playerKey(*chosen->currentPlayer);
    if (currentPlayers.contains(key)) return;
    if (const auto it = squads.find(key); it != squads.end())
        shell::toast(Texts::global().format("trade offered squad member", escapeMarkup(it->second.front())));
    View& s = mySlot(slot);
    View* card = layout::instantiate(smallCardPrefab.key, s);
    // The view's name carries the player key; refresh compares it with the offer to decide whether
    // the card stays.
    card->setName(key);
    card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    card->setAnchoredPosition(s.child(0)->anchoredPosition());
    card->setLocalScale(cardScale);
    card->require<cardLoader>().copyPlayer(*chosen, false);
    if (!card->has<Button>()) card->addComponent<Button>();
    card->require<Button>().onClick().set([this, slot] {
        SoundManager::play(SoundManager::Button);
        removePlayerFromTrade(slot);
    });
    // currentPlayers and offer_.players must change together: the first blocks a card from being
    // offered twice, the second holds it at its slot's index for the session.
    currentPlayers.insert(key, *chosen->currentPlayer);
    offer_.players[static_cast<std::size_t>(slot)] = key;
    publishOffer();
}

// Takes the card out of the offer at once and lets its view fade away afterwards.
void PlayerNetworkingTrading::removePlayerFromTrade(int slot) {
    if (slot < 0 || slot >= kTradeSlots) return;
    View* card = cardIn(mySlot(slot));
    if (!card) return;
    // This is a reference into the offer, so clearing it below empties the slot there. The
    // clearing has to wait until the loop has compared against the key.
    auto& key = offer_.players[static_cast<std::size_t>(slot)];
    // currentPlayers is rebuilt from what stays offered.
    data::PlayerMap kept;
    for (const auto& [k, r] : currentPlayers)
        if (k != key) kept.insert(k, r);
    currentPlayers = std::move(kept);
    key.clear();
    // The tag must be set before publishOffer, otherwise refresh would still count the card and
    // keep the add button hidden.
    card->addTag(kLeaving);
    if (auto* b = card->component<Button>()) b->setInteractable(false);
    ViewHandle leaving(*card);
    tweenFade(groupOf(*card), 0.f, 0.3);
    // Shrinks relative to the card's own scale: with cardScale 0.9 the end value is 0.63. This
    // tween's end destroys the view, through a handle in case it has gone earlier.
    tweenScale(*card, 0.7f * cardScale, 0.3).onComplete([leaving] {
        if (View* c = leaving.get()) c->destroy();
    });
    publishOffer();
}

void PlayerNetworkingTrading::openCoinSetter() {
    if (!tradingActive) return;
    coinSetter.get()->require<TradeCoinSetterController>().openPanel(offer_.coins);
}

// Reached through the coin dialog's onConfirm. The amount is clamped before it enters the offer,
// so the label may show a different number from the one confirmed.
void PlayerNetworkingTrading::fillNewCoinAmmount(std::int64_t coinForTrade) {
    offer_.coins = online::clampTradeCoins(coinForTrade, online::kMaxTradeCoins);
    publishOffer();
}

// Opens the verdict dialog with the slot and the card's key; the answer comes back through
// newPlayerRated.
void PlayerNetworkingTrading::rateOpponentPlayer(int slot) {
    if (!session_ || slot < 0 || slot >= kTradeSlots) return;
    View* card = cardIn(theirSlot(slot));
    if (!card) return;
    SoundManager::play(SoundManager::Button);
    ratePlayer.get()->require<RatePlayerController>().openPanel(slot, card->name());
}

void PlayerNetworkingTrading::newPlayerRated(int slot, const std::string& key, char verdict) {
    if (!session_ || slot < 0 || slot >= kTradeSlots) return;
    const View* card = cardIn(theirSlot(slot));
    // The offer can change while the dialog is open, so the key must match both the card on screen
    // and the session's current offer. Otherwise a verdict meant for one card would land on its
    // replacement.
    if (!card || card->name() != key || session_->theirs().players[static_cast<std::size_t>(slot)] != key) {
        log::line("trade: a verdict for a card no longer offered was dropped");
        return;
    }
    // 'a' approves and 'd' denies; any other character resets the verdict to None.
    session_->rate(slot, verdict == 'a' ? Verdict::Approved : verdict == 'd' ? Verdict::Denied : Verdict::None);
    withdrawalHint_ = false;
    refresh();
}

// Asks the session to mark this side ready. On refusal nothing is redrawn and the player gets an
// alert with the reason.
void PlayerNetworkingTrading::confirmMyTrade() {
    if (!session_ || !tradingActive || session_->mine().ready) return;
    std::string why;
    if (!session_->confirm(&why)) {
        log::line("trade: cannot be ready: " + why);
        // The reason is matched by its exact text. A reason worded differently from these two
        // falls through to the general "trade cannot give" message.
        Alerts::global().show("Alert", Texts::global().get(why == "nothing is offered"             ? "trade nothing offered"
                                                           : why == "the trade could not be saved" ? "trade not saved"
                                                                                                   : "trade cannot give"));
        return;
    }
    refresh();
}

void PlayerNetworkingTrading::unConfirmMyTrade() {
    if (!session_ || !session_->mine().ready) return;
    session_->unconfirm();
    refresh();
}

// Shows or hides one readiness overlay, 0 for this side and 1 for the other. Returning early on an
// unchanged state lets refresh call it every time without restarting the animation.
void PlayerNetworkingTrading::setOverlay(int which, bool shown) {
    if (overlayShown_[static_cast<std::size_t>(which)] == shown) return;
    overlayShown_[static_cast<std::size_t>(which)] = shown;
    View& o = *tradeConfirm.get()->child(which);
    auto& g = groupOf(o);
    // A hide still under way would otherwise work against the new fade and, at its end, deactivate
    // an overlay that has just been shown again.
    tweens().killTarget(&g);
    tweens().killTarget(&o);
    g.setInteractable(shown);
    // Showing needs the view active before the fade starts; hiding deactivates it only once the
    // fade is done.
    if (shown) o.setActive(true);
    ViewHandle h(o);
    tweenFade(g, shown ? 1.f : 0.f, 0.5).onComplete([h, shown] {
        if (View* v = h.get())
            if (!shown) v->setActive(false);
    });
    tweenScale(o, shown ? 1.f : 0.9f, 0.5);
}

// Redraws both offers, verdicts, overlays, buttons and hint from the session. It runs after local
// changes and on the session's onChanged, so it must be harmless to repeat: views are built or
// animated only where something differs.
void PlayerNetworkingTrading::refresh() {
    if (!session_) return;
    const auto& mine = session_->mine();
    const auto& theirs = session_->theirs();
    showTheirName();
    // An approval their change took back is told, never dropped silently.
    if (session_->approvalsWithdrawn() > withdrawalsTold_) {
        // Several withdrawals between two refreshes give a single toast: with 1 told and a count
        // of 3, one toast appears and 3 is noted as told.
        withdrawalsTold_ = session_->approvalsWithdrawn();
        withdrawalHint_ = true;
        shell::toast(Texts::global().get("trade approval withdrawn"));
    }
    // A verdict is shown only over a card, so one recorded for an empty slot stays hidden.
    const auto marker = [&](View& slot, Verdict v, bool hasCard) {
        View& m = *slot.child(1);
        const bool shown = hasCard && v != Verdict::None;
        m.setActive(shown);
        if (shown)
            m.require<Picture>().setSpriteKey(v == Verdict::Approved
                                                  ? ratePlayer.get()->require<RatePlayerController>().playerApprovedSprite
                                                  : ratePlayer.get()->require<RatePlayerController>().playerDeniedSprite);
    };

    // This side: after a trade the session starts again from nothing.
    if (mine != offer_ && !mine.ready) {
        // Both copies are compared with ready cleared, so a difference in readiness alone does not
        // reset the screen.
        online::TradeOffer held = mine;
        held.ready = false;
        online::TradeOffer screen = offer_;
        screen.ready = false;
        if (!(held == screen)) {
            offer_ = held;
            data::PlayerMap kept;
            for (int i = 0; i < kTradeSlots; ++i) {
                View* card = cardIn(mySlot(i));
                // A card whose key is no longer in the session's offer goes at once, without the
                // fade. After a restart the keys are empty and match no card's name, so the slots
                // are emptied.
                if (card && card->name() != offer_.players[static_cast<std::size_t>(i)]) {
                    card->destroy();
                    card = nullptr;
                }
                if (card)
                    if (const data::PlayerRecord* r = currentPlayers.find(card->name())) kept.insert(card->name(), *r);
            }
            // Holds just the cards that stayed, which lets the dropped ones be picked again.
            currentPlayers = std::move(kept);
        }
    }
    for (int i = 0; i < kTradeSlots; ++i) {
        View& s = mySlot(i);
        const bool has = cardIn(s) != nullptr;
        s.child(0)->setActive(!has);
        // The markers cross over: this side's cards carry the other side's verdicts, and their
        // cards below carry this side's.
        marker(s, session_->theirRates()[static_cast<std::size_t>(i)], has);
    }
    myTrade.get()->child(kTradeSlots)->child(0)->require<Label>().setText(coinsText(offer_.coins));

    // The other side, as last received (already checked whole).
    for (int i = 0; i < kTradeSlots; ++i) {
        View& s = theirSlot(i);
        const std::string& key = theirs.players[static_cast<std::size_t>(i)];
        View* card = cardIn(s);
        if (card && card->name() != key) {
            card->destroy();
            // Cleared so that the replacement can be built in the same pass.
            card = nullptr;
        }
        if (!card && !key.empty() && theirShown_[static_cast<std::size_t>(i)] != key) {
            // Noted before loading, so a key the catalogue does not know is tried and logged once
            // rather than at every refresh.
            theirShown_[static_cast<std::size_t>(i)] = key;
            View* c = layout::instantiate(smallCardPrefab.key, s);
            c->setName(key);
            c->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            c->setAnchoredPosition(s.child(0)->anchoredPosition());
            c->setLocalScale(cardScale);
            if (!c->require<cardLoader>().setPlayerFromId(key, false, false)) {
                // Not a card of this catalogue: the slot stays empty.
                log::line("trade: the other side offered '" + key + "', which is not in the catalogue");
                c->destroy();
            } else {
                if (!c->has<Button>()) c->addComponent<Button>();
                c->require<Button>().onClick().set([this, i] { rateOpponentPlayer(i); });
                card = c;
            }
        }
        // Forgetting the key when the slot empties lets the same card be built again if it is
        // offered a second time.
        if (key.empty()) theirShown_[static_cast<std::size_t>(i)].clear();
        s.child(0)->setActive(card == nullptr);
        marker(s, session_->myRates()[static_cast<std::size_t>(i)], card != nullptr);
    }
    opponentTrade.get()->child(kTradeSlots)->child(0)->require<Label>().setText(coinsText(theirs.coins));
    // The verdict dialog open on a card that is no longer there closes.
    auto& rater = ratePlayer.get()->require<RatePlayerController>();
    if (rater.ratePlayerSlot >= 0 && theirs.players[static_cast<std::size_t>(rater.ratePlayerSlot)] != rater.ratePlayerKey)
        rater.closeDialog();

    // Readiness.
    setOverlay(0, mine.ready);
    setOverlay(1, theirs.ready);
    // The two buttons swap places: exactly one of them is active, depending on this side's
    // readiness.
    bottomMenu.get()->child(0)->setActive(!mine.ready);
    bottomMenu.get()->child(1)->setActive(mine.ready);
    // The first matching case wins. Readiness outranks the withdrawal hint, so that hint appears
    // only while neither side is ready. With both ready but not agreed, the line asks for
    // approval.
    std::string hint;
    if (mine.ready && theirs.ready)
        hint = session_->agreed() ? "trade completing" : "trade needs approval";
    else if (mine.ready)
        hint = "trade waiting ready";
    else if (theirs.ready)
        hint = "trade they are ready";
    else if (withdrawalHint_)
        hint = "trade approval withdrawn hint";
    else
        hint = "trade hint";
    statusText.get()->require<Label>().setText(Texts::global().get(hint));
}

// Builds the receipt from what the views still show, then redraws. The refresh near the end must
// stay after the reading, since it removes cards and coins the restarted session no longer holds.
void PlayerNetworkingTrading::showReceipt(const online::ExchangeResult& result) {
    if (!result.ok()) {
        log::line("trade: the exchange was not carried out here: " + result.error);
        Alerts::global().show("Alert", Texts::global().get("trade failed"));
        refresh();
        return;
    }
    // The cards still on screen are the ones the trade named.
    std::string given, received;
    for (int i = 0; i < kTradeSlots; ++i) {
        if (View* c = cardIn(mySlot(i))) given += cardName(c) + "\n";
        if (View* c = cardIn(theirSlot(i))) received += cardName(c) + "\n";
    }
    // Zero coins are left out; "0" with its icon would make the text non-empty and suppress the
    // "trade nothing" line below.
    if (offer_.coins > 0) given += coinsText(offer_.coins);
    // The session has started again; the coins label still shows what came.
    const std::string theirCoins = opponentTrade.get()->child(kTradeSlots)->child(0)->require<Label>().text();
    // The label is compared as text, so an amount of zero is recognised by equalling coinsText(0).
    if (theirCoins != coinsText(0)) received += theirCoins;
    if (given.empty()) given = Texts::global().get("trade nothing");
    if (received.empty()) received = Texts::global().get("trade nothing");
    View& panel = *receiptPanel.get();
    panel.get("Body/Given").require<Label>().setText(given);
    panel.get("Body/Received").require<Label>().setText(received);
    // Counts successful exchanges only; the failure branch has returned before this.
    ++receipts_;
    refresh();
    data::coinManager(coinText).updateCoinText();
    panel.require<panelController>().showPanel();
    SoundManager::play(SoundManager::Pack);
}

// Only closes the panel. The offers were already redrawn in showReceipt, and tradingActive stays
// set, so another offer can be made straight away.
void PlayerNetworkingTrading::closeReceipt() { receiptPanel.get()->require<panelController>().closePanel(); }

} // namespace tavrin
