// The market's buy page; see transferMarketBuyScript.h.
#include "market/transferMarketBuyScript.h"

#include "data/dbAccess.h"
#include "market/MarketRules.h"
#include "market/MarketTrade.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Label.h"
#include "shell/panelController.h"

namespace tavrin {

namespace {

// Fills in the hooks of marketPage for buying. A load started through startLoad gets its records
// from loadPage, and dressEntry then writes each entry's price and detail line. A tap passes a
// coin check before the card panel opens, and its confirm leads through closePanelThen to the
// purchase and a rebuild of the list. buying_ spans the time from the confirm to the end of the
// purchase, and taps on entries are ignored meanwhile.
void alert(const std::string& message) {
    Alerts::global().show("Alert", message);
}

std::string localised(const std::string& key) {
    return Texts::global().get(key);
}

// The quality, position and rating line under the name.
std::string detailLine(const data::PlayerRecord& card, const data::RecordMap& qualities) {
    // The card's raw quality value stays in the line when the map has no record for it. Rating
    // "85", position "ST" and a quality resolved to "Gold" give "85 ST  ·  Gold".
    std::string quality = card.quality;
    if (const data::Record* q = qualities.find(quality))
        quality = data::text(*q, 1, quality);
    return card.rating.text + " " + card.position + "  \u00B7  " + quality;
}

} // namespace

void transferMarketBuyScript::declare(ControllerDecl& s) {
    declareCommon(s);
    s.field("enoughMoneyFilter", enoughMoneyFilter);
    s.operation("ShowFilteredBuyPlayers",
                [this](const BindArg& a) { ShowFilteredBuyPlayers(a.asInt()); });
    s.operation("chooseEnoughMoneyClick", [this] { chooseEnoughMoneyClick(); });
}

market::MarketFilters::Buttons transferMarketBuyScript::filterButtons() const {
    // Starts from the shared buttons, so the common filters stay and only the coins button is
    // added.
    auto b = marketPage::filterButtons();
    b.coins = enoughMoneyFilter;
    return b;
}

void transferMarketBuyScript::start() {
    coins_.updateCoinText();
    playerOffset = 0;
    ShowFilteredBuyPlayers(0);
}

void transferMarketBuyScript::ShowFilteredBuyPlayers(int offset) {
    startLoad(offset);
}

void transferMarketBuyScript::chooseEnoughMoneyClick() {
    filters().tapped(market::Filter::Coins);
}

data::PlayerList transferMarketBuyScript::loadPage(int offset) {
    const market::FilterBar& bar = filters().bar();
    const data::ClubFilters f = bar.clubFilters();
    data::dbAccess db;
    // Opened and closed for each page, so no connection is held between loads.
    db.OpenDB("players20.db");
    data::PlayerList page = db.selectBuyPlayersFilter(
        filters().allQualities(), f.nationId, f.leagueId, f.clubId, f.quality, f.position,
        bar.value(market::Filter::Coins), offset, coins_.balance());
    db.CloseDB();
    return page;
}

void transferMarketBuyScript::onEmpty(int offset) {
    // Pulling past the last page finds nothing more; only an empty first
    // page means the filters match no card.
    if (offset == 0)
        alert(localised("no players found"));
}

void transferMarketBuyScript::dressEntry(View& entry, const data::PlayerRecord& card) {
    if (View* price = entry.child(1))
        price->require<Label>().setText(market::priceText(market::cardValue(card)));
    if (View* detail = entry.child(3))
        detail->require<Label>().setText(detailLine(card, filters().allQualities()));
}

void transferMarketBuyScript::entryTapped(View& entry, const data::PlayerRecord& card) {
    if (buying_)
        return;
    // Checked before the panel opens; completePurchase still handles a purchase refused for lack
    // of coins.
    if (!coins_.hasEnoughCoins(market::cardValue(card))) {
        alert(localised("not enough coins"));
        return;
    }
    // Reuses the price shown on the entry, so the panel quotes the same text; an entry without
    // element 1 has it computed.
    std::string price = entry.child(1) ? entry.child(1)->require<Label>().text()
                                       : market::priceText(market::cardValue(card));
    // The card is captured by value because the confirm runs after this call has returned.
    showCardPanel(entry, market::confirmText(localised("buy"), price),
                  [this, card] { playerBought(card); });
}

void transferMarketBuyScript::playerBought(const data::PlayerRecord& player) {
    // Passes buying_ by reference: closePanelThen sets it, and a repeated confirm finds it set and
    // does nothing.
    closePanelThen(buying_, [this, player] { completePurchase(player); });
}

void transferMarketBuyScript::completePurchase(const data::PlayerRecord& player) {
    data::dbAccess db;
    market::TradeResult r = market::buyCard(db, player);
    coins_.updateCoinText();
    // Reset before the outcome is looked at, so a failed purchase also leaves the page usable.
    buying_ = false;
    setConfirmEnabled(true);
    switch (r.outcome) {
    case market::TradeResult::Outcome::Done:
        alert(player.name + " " + localised("added to your club"));
        break;
    case market::TradeResult::Outcome::NotEnoughCoins:
        alert(localised("not enough coins"));
        break;
    default:
        alert(localised("market failed"));
        break;
    }
    // Runs after failures too; true lets an emptied list show its message.
    reloadInPlace(true);
}

} // namespace tavrin
