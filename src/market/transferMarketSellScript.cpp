// The market's sell page; see transferMarketSellScript.h.
#include "market/transferMarketSellScript.h"

#include "cards/cardLoader.h"
#include "data/dbAccess.h"
#include "market/MarketRules.h"
#include "market/MarketTrade.h"
#include "market/transferMarketBuyScript.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/ScrollView.h"
#include "shell/SoundManager.h"
#include "shell/Toast.h"
#include "shell/panelController.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Runs the sell page, the sell-all button and the hand-over between the market's two pages. Before
// a first page is loaded, the sell-all total for the current filters is read and decides whether
// the button is shown; the rows then come page by page from the saved club. A single sale goes
// from tap to card panel to completeSale, a sell-all from its button through a question to
// allPlayersSold. Both ways end by refreshing the coins, reporting a problem and loading the list
// from offset 0, which also renews the total.
void alert(const std::string& message) {
    Alerts::global().show("Alert", message);
}

std::string localised(const std::string& key) {
    return Texts::global().get(key);
}

// What the player is told when a sale changed nothing.
void tellProblem(market::TradeResult::Outcome outcome) {
    using Outcome = market::TradeResult::Outcome;
    switch (outcome) {
    case Outcome::Done:
    case Outcome::NothingToSell: // the reloaded list shows what is left
        return;
    case Outcome::BalanceFull:
        alert(localised("coin limit"));
        return;
    default:
        alert(localised("market failed"));
        return;
    }
}

} // namespace

void transferMarketSellScript::declare(ControllerDecl& s) {
    declareCommon(s);
    s.field("sellAllButton", sellAllButton);
    s.field("buyPage", buyPage);
    s.field("sellAllPanel", sellAllPanel);
    s.operation("ShowFilteredSellPlayers",
                [this](const BindArg& a) { ShowFilteredSellPlayers(a.asInt()); });
    s.operation("allPlayersSold", [this] { allPlayersSold(); });
    s.operation("askSellAll", [this] { askSellAll(); });
    s.operation("confirmSellAll", [this] { confirmSellAll(); });
    s.operation("onPanelChanged", [this] { onPanelChanged(); });
}

void transferMarketSellScript::awake() {
    // The base wakes first; the checks after it throw on a layout that lacks the button's text or
    // the buy page, so a broken layout shows at start-up and not at the first tap.
    marketPage::awake();
    if (!sellAllButton.get() || !sellAllButton.get()->child(0))
        throw std::runtime_error("market: sellAllButton needs its text at element 0");
    sellAllButton.get()->require<Button>();
    if (!buyScript())
        throw std::runtime_error("market: buyPage does not carry transferMarketBuyScript");
    fullSell = 0;
    allPlayersSoldBool = false;
    playerOffset = 0;
    // Nothing to sell is shown until the page is reached.
    if (Label* l = firstLabelIn(sellAllButton.get()))
        l->setText("");
    // The button starts dead as well as hidden: allPlayersSold and askSellAll both test
    // interactable, so neither does anything before a first load has found something to sell.
    sellAllButton.get()->require<Button>().setInteractable(false);
    sellAllButton.get()->setActive(false);
}

transferMarketBuyScript* transferMarketSellScript::buyScript() const {
    // Looked up on each call and not kept; null when the view is gone or does not carry the
    // script, which the callers after awake allow for.
    View* v = buyPage.get();
    return v ? v->component<transferMarketBuyScript>() : nullptr;
}

void transferMarketSellScript::onPanelChanged() {
    PagedScrollView* p = pager();
    if (!p)
        return;
    transferMarketBuyScript* buy = buyScript();
    // The filters go with the player from page to page.
    if (p->targetPage() == 1) {
        if (buy)
            filters().carryOver(buy->filters());
        ShowFilteredSellPlayers(0);
        if (buy)
            buy->clearPlayerSelection();
    } else {
        clearPlayerSelection();
        if (buy) {
            buy->filters().carryOver(filters());
            buy->ShowFilteredBuyPlayers(0);
        }
    }
}

void transferMarketSellScript::ShowFilteredSellPlayers(int offset) {
    startLoad(offset);
}

void transferMarketSellScript::beforeFirstPage() {
    const data::ClubFilters f = filters().bar().clubFilters();
    data::dbAccess db;
    db.OpenDB("saved20.db");
    fullSell = market::clubSellAllPrice(db.dbcon(), f);
    db.CloseDB();
    View& button = *sellAllButton.get();
    button.require<Button>().setInteractable(fullSell > 0);
    if (Label* l = firstLabelIn(button.child(0)))
        l->setText(market::sellAllText(fullSell, localised("sell all")));
    // With nothing to sell the button, textless and dead, is not shown at
    // all rather than as an empty gold bar.
    button.setActive(fullSell > 0);
}

data::PlayerList transferMarketSellScript::loadPage(int offset) {
    const data::ClubFilters f = filters().bar().clubFilters();
    data::dbAccess db;
    db.OpenDB("saved20.db");
    data::PlayerList page =
        db.selectSellPlayersFilter(f.nationId, f.leagueId, f.clubId, f.quality, f.position, offset);
    db.CloseDB();
    return page;
}

void transferMarketSellScript::onEmpty(int offset) {
    // Pulling past the last spare copy is no news; an empty first page is.
    if (offset == 0)
        alert(localised(market::emptySellMessage(allPlayersSoldBool)));
}

void transferMarketSellScript::dressEntry(View& entry, const data::PlayerRecord& card) {
    entry.child(0)->require<cardLoader>().setCount(card.count.text);
    if (View* price = entry.child(1))
        price->require<Label>().setText(market::priceText(market::salePrice(market::cardValue(card))));
    if (View* detail = entry.child(3))
        detail->require<Label>().setText(card.rating.text + " " + card.position + "  \u00B7  x" +
                                         card.count.text);
}

void transferMarketSellScript::entryTapped(View& entry, const data::PlayerRecord& card) {
    if (selling_)
        return;
    // The question takes the row's own price text, so both show the same amount; the sale price is
    // worked out again only for a row without one.
    std::string price = entry.child(1) ? entry.child(1)->require<Label>().text()
                                       : market::priceText(market::salePrice(market::cardValue(card)));
    // Each opening of the panel sets the confirm action anew, so a confirm
    // only ever sells the card it was opened for.
    showCardPanel(entry, market::confirmText(localised("sell"), price),
                  [this, card] { playerSold(card); });
}

void transferMarketSellScript::playerSold(const data::PlayerRecord& player) {
    // The player is copied into the action, since it runs after the panel has closed and the row
    // may be gone by then.
    closePanelThen(selling_, [this, player] { completeSale(player); });
}

void transferMarketSellScript::completeSale(const data::PlayerRecord& player) {
    selling_ = false;
    setConfirmEnabled(true);
    // The list is being rebuilt under the panel: the sale is dropped.
    if (filling())
        return;
    data::dbAccess db;
    market::TradeResult r = market::sellCopy(db, player);
    coins_.updateCoinText();
    tellProblem(r.outcome);
    // A sale is news, not a problem: a toast says what was sold, and a list
    // the sale emptied shows its hint rather than a blocking alert.
    if (r.outcome == market::TradeResult::Outcome::Done)
        shell::toast(Texts::global().format("sold toast", escapeMarkup(player.name),
                                            formatGrouped(r.coins)));
    reloadInPlace(false);
}

void transferMarketSellScript::askSellAll() {
    View* panel = sellAllPanel.get();
    // A layout without the question panel sells at once; allPlayersSold makes its own checks and
    // plays the sound itself.
    if (!panel) {
        allPlayersSold();
        return;
    }
    // No question is asked while a single sale is running or when the last total was 0.
    if (!sellAllButton.get()->require<Button>().interactable() || selling_ || fullSell <= 0)
        return;
    SoundManager::play(SoundManager::Button);
    if (View* text = panel->find("Body/Text"))
        text->require<Label>().setText(Texts::global().format("sell all question", formatGrouped(fullSell)));
    // Cleared at each opening, or the confirm of a second question would be ignored after the
    // first had been answered.
    confirming_ = false;
    panel->setActive(true);
    panel->require<panelController>().showPanel();
}

void transferMarketSellScript::confirmSellAll() {
    View* panel = sellAllPanel.get();
    if (!panel || confirming_)
        return;
    confirming_ = true; // a second tap while the panel closes sells nothing more
    auto& pc = panel->require<panelController>();
    // The action is set before the panel is told to close, so it is in place by the time closing
    // finishes.
    pc.closeFunction = [this] { allPlayersSold(); };
    pc.closePanel();
}

void transferMarketSellScript::allPlayersSold() {
    View& button = *sellAllButton.get();
    Button& b = button.require<Button>();
    // Checked again here because the panel's closing takes time after the question, and because
    // this operation can also be called directly.
    if (!b.interactable() || selling_)
        return;
    SoundManager::play(SoundManager::Button);
    // Disabled before the sale, so a repeated call stops at the check above until the reload sets
    // the button from the new total.
    b.setInteractable(false);
    data::dbAccess db;
    // The sale goes by filters, not by the rows on screen, so copies on pages not yet pulled in
    // are sold as well.
    market::TradeResult r = market::sellAll(db, filters().bar().clubFilters());
    // Stored before the reload, because onEmpty picks its message by it.
    allPlayersSoldBool = r.ok();
    coins_.updateCoinText();
    tellProblem(r.outcome);
    ShowFilteredSellPlayers(0);
}

} // namespace tavrin
