// The trading screen's dialogs; see TradingPanels.h.
#include "online/TradingPanels.h"

#include "cards/cardLoader.h"
#include "data/coinManager.h"
#include "online/TradeRules.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "shell/panelController.h"

#include <charconv>
#include <stdexcept>

namespace tavrin {

namespace {

// Runs the two dialogs of the trading screen, each of which collects one choice and hands it on
// through a callback. The coin dialog reads the balance and the offered amount in openPanel();
// after that, edits end in ammountSetter(), which clamps the amount, writes the label and
// refreshes the buttons through stateUpdate(). The rating dialog keeps a slot and a card from
// openPanel() until finish() passes them on with a verdict or closeDialog() drops them. awake()
// must run before a dialog is opened, because the later methods use the view handles without
// testing them.
View& required(const ViewHandle& h, const char* owner, const char* what) {
    if (!h.get()) throw std::runtime_error(std::string(owner) + ": " + what + " is not set in the layout");
    return *h.get();
}

// Input and looks change together: a view without a Button is still dimmed to half, and a missing
// opacity group is added on first use, so the layout need not supply one.
void setUsable(View& button, bool usable) {
    if (auto* b = button.component<Button>()) b->setInteractable(usable);
    auto* g = button.component<OpacityGroup>();
    if (!g) g = &button.addComponent<OpacityGroup>();
    g->setAlpha(usable ? 1.f : 0.5f);
}

std::string coinsText(std::int64_t amount) { return online::tradeAmountText(amount) + " <sprite=0>"; }

} // namespace

// --- TradeCoinSetterController ---------------------------------------------

void TradeCoinSetterController::declare(ControllerDecl& s) {
    s.field("coinSetterPanel", coinSetterPanel);
    s.field("currentCoinForSetting", currentCoinForSetting);
    s.field("coinManipulators", coinManipulators);
    s.field("confirmTradeCoinButton", confirmTradeCoinButton);
    s.field("setMaxButton", setMaxButton);
    // The preset arrives as text because one of its values is the word max; the step operation
    // takes a signed whole number.
    s.operation("setCurrentTradeCoins", [this](const BindArg& a) { setCurrentTradeCoins(a.asText()); });
    s.operation("changeCurrentTradeCoins", [this](const BindArg& a) { changeCurrentTradeCoins(a.asInt()); });
    s.operation("confirmCoinSet", [this] { confirmCoinSet(); });
    s.operation("closeDialog", [this] { closeDialog(); });
}

void TradeCoinSetterController::awake() {
    const char* me = "TradeCoinSetterController";
    required(coinSetterPanel, me, "coinSetterPanel").require<panelController>();
    required(currentCoinForSetting, me, "currentCoinForSetting").require<Label>();
    View& steps = required(coinManipulators, me, "coinManipulators");
    // stateUpdate() judges a button by the step in its name, while a press adds the amount given
    // as the operation's argument. The layout has to keep the two equal; a name that gives no step
    // throws here.
    for (const auto& b : steps.children())
        if (stepOf(b->name()) == 0) throw std::runtime_error(std::string(me) + ": step button '" + b->name() + "' names no step");
    required(confirmTradeCoinButton, me, "confirmTradeCoinButton").require<Button>();
    View& max = required(setMaxButton, me, "setMaxButton");
    max.require<Button>();
    // openPanel() writes the maximum into this child without a check of its own.
    if (!max.child(0)) throw std::runtime_error(std::string(me) + ": setMaxButton needs its label as child 0");
    max.child(0)->require<Label>();
}

std::int64_t TradeCoinSetterController::stepOf(const std::string& name) {
    if (name.size() < 2 || (name[0] != 'p' && name[0] != 'm')) return 0;
    std::int64_t v = 0;
    const char* first = name.data() + 1;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, v);
    // from_chars accepts a leading minus, so without the test on v the name "m-5" would become +5.
    // The test on end refuses "p10x", and ec covers "px" and numbers too large for 64 bits. All of
    // these give 0, which means no step.
    if (ec != std::errc() || end != last || v <= 0) return 0;
    return name[0] == 'm' ? -v : v;
}

void TradeCoinSetterController::openPanel(std::int64_t currentCoinsInTrade) {
    // The balance is read once per opening, so coins gained or spent while the dialog is open do
    // not move its maximum.
    maxAvailableCoins = online::coinDialogMax(data::coinManager().balance());
    // The start is clamped to the general limit, not to the balance. With 5,000 on offer and a
    // balance of 3,000, the start stays 5,000 while ammountSetter() lowers the current amount to
    // 3,000; the two differ, so confirm is usable and the lower amount can be sent.
    startingTradeCoins = online::clampTradeCoins(currentCoinsInTrade, online::kMaxTradeCoins);
    currentTradeCoins = startingTradeCoins;
    setMaxButton.get()->child(0)->require<Label>().setText(Texts::global().get("trade set to") + " " +
                                                           coinsText(maxAvailableCoins));
    ammountSetter();
    coinSetterPanel.get()->require<panelController>().showPanel();
}

void TradeCoinSetterController::setCurrentTradeCoins(const std::string& buttonName) {
    if (buttonName == "max") {
        currentTradeCoins = maxAvailableCoins;
    } else {
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(buttonName.data(), buttonName.data() + buttonName.size(), v);
        // Empty text, trailing characters or an overflow leave the amount as it was. A number that
        // is merely out of range passes and is clamped below: "9000" with a maximum of 3,000 gives
        // 3,000.
        if (ec != std::errc() || end != buttonName.data() + buttonName.size()) return;
        currentTradeCoins = v;
    }
    ammountSetter();
}

void TradeCoinSetterController::changeCurrentTradeCoins(std::int64_t ammountToSet) {
    // A step that would leave the range is refused whole, not cut to the limit: at 2,950 of 3,000,
    // a step of 100 changes nothing.
    if (!online::stepUsable(currentTradeCoins, ammountToSet, maxAvailableCoins)) return;
    currentTradeCoins += ammountToSet;
    ammountSetter();
}

// Common end of the changes to the amount. Code that sets currentTradeCoins has to call this
// afterwards, or the label and the buttons keep showing the old value.
void TradeCoinSetterController::ammountSetter() {
    // Never above the balance the dialog opened with, nor outside 0..500,000.
    currentTradeCoins = online::clampTradeCoins(currentTradeCoins, maxAvailableCoins);
    currentCoinForSetting.get()->require<Label>().setText(coinsText(currentTradeCoins));
    stateUpdate();
}

// Works out the button states afresh from the three stored amounts, so nothing carries over from
// earlier edits. With start, current and maximum all 0, both the maximum and the confirm button
// are off.
void TradeCoinSetterController::stateUpdate() {
    for (const auto& b : coinManipulators.get()->children())
        setUsable(*b, online::stepUsable(currentTradeCoins, stepOf(b->name()), maxAvailableCoins));
    setUsable(*setMaxButton.get(), currentTradeCoins != maxAvailableCoins);
    setUsable(*confirmTradeCoinButton.get(), currentTradeCoins != startingTradeCoins);
}

void TradeCoinSetterController::confirmCoinSet() {
    // An unchanged amount is no confirmation: the dialog stays open and nothing is called.
    if (currentTradeCoins == startingTradeCoins) return;
    // The amount is copied before the close and the callback runs last, so a callback that opens
    // the dialog again does not have it closed behind its back.
    const std::int64_t amount = currentTradeCoins;
    closeDialog();
    if (onConfirm) onConfirm(amount);
}

void TradeCoinSetterController::closeDialog() { coinSetterPanel.get()->require<panelController>().closePanel(); }

// --- RatePlayerController --------------------------------------------------

void RatePlayerController::declare(ControllerDecl& s) {
    s.field("ratePlayerPanel", ratePlayerPanel);
    s.field("playerApprovedSprite", playerApprovedSprite);
    s.field("playerDeniedSprite", playerDeniedSprite);
    s.field("fullCardPrefab", fullCardPrefab);
    s.operation("playerApproved", [this] { playerApproved(); });
    s.operation("playerDenied", [this] { playerDenied(); });
    s.operation("panelReset", [this] { panelReset(); });
    s.operation("closeDialog", [this] { closeDialog(); });
}

void RatePlayerController::awake() {
    View& panel = required(ratePlayerPanel, "RatePlayerController", "ratePlayerPanel");
    panel.require<panelController>();
    if (!panel.find("Body/Card")) throw std::runtime_error("RatePlayerController: ratePlayerPanel needs Body/Card");
}

void RatePlayerController::openPanel(int slot, const std::string& playerKey) {
    // The card of the previous opening is still in the holder and has to go before a new one is
    // added.
    View& holder = ratePlayerPanel.get()->get("Body/Card");
    while (holder.childCount() > 0) holder.child(holder.childCount() - 1)->destroy();
    View* card = layout::instantiate(fullCardPrefab.key, holder);
    card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    card->setAnchoredPosition({0.f, 0.f});
    card->setLocalScale(0.9f);
    // Slot and key are stored only once the card has loaded, so a card that cannot be shown leaves
    // the dialog unopened and cannot be rated.
    if (!card->require<cardLoader>().setPlayerFromId(playerKey, false, false)) return;
    ratePlayerSlot = slot;
    ratePlayerKey = playerKey;
    ratePlayerPanel.get()->require<panelController>().showPanel();
}

// Moves the slot and key into locals and resets the fields first, so a second press finds slot -1
// and reports nothing. The callback comes last, so it can open the dialog for another card without
// the reset wiping that card's slot.
void RatePlayerController::finish(char verdict) {
    const int slot = ratePlayerSlot;
    const std::string key = ratePlayerKey;
    ratePlayerSlot = -1;
    ratePlayerKey.clear();
    ratePlayerPanel.get()->require<panelController>().closePanel();
    if (slot >= 0 && onRated) onRated(slot, key, verdict);
}

void RatePlayerController::playerApproved() { finish('a'); }
void RatePlayerController::playerDenied() { finish('d'); }
void RatePlayerController::panelReset() { finish('x'); }

void RatePlayerController::closeDialog() {
    // With the slot at -1, a verdict press that still arrives after the close goes no further than
    // finish().
    ratePlayerSlot = -1;
    ratePlayerKey.clear();
    ratePlayerPanel.get()->require<panelController>().closePanel();
}

} // namespace tavrin
