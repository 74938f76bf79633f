// Page 0 of the transfer market ("TransferMarket"): every catalogue card of
// the tradable qualities at its VALUE, best first, narrowed by six filters
// (quality, nation, league, club within the league, position, and the coins
// filter that keeps only what the balance covers). A tap opens the card
// panel when the balance covers the card; confirming buys it: the coins and
// the new copy in one club transaction, then the list starts again from its
// first page.
#pragma once

#include "market/marketPage.h"

namespace tavrin {

class transferMarketBuyScript : public marketPage {
public:
    ViewHandle enoughMoneyFilter;

    void declare(ControllerDecl& decl) override;
    void start() override;

    // Fills the list from offset (0: cleared first).
    void ShowFilteredBuyPlayers(int offset);
    // The confirm of the card panel: closes it and, once it is closed, buys
    // the card. A second tap while that runs buys nothing more.
    void playerBought(const data::PlayerRecord& player);
    void chooseEnoughMoneyClick();

    bool buying() const { return buying_; }

protected:
    int pageIndex() const override { return 0; }
    data::PlayerList loadPage(int offset) override;
    void onEmpty(int offset) override;
    void dressEntry(View& entry, const data::PlayerRecord& card) override;
    void entryTapped(View& entry, const data::PlayerRecord& card) override;
    market::MarketFilters::Buttons filterButtons() const override;

private:
    void completePurchase(const data::PlayerRecord& player);
    bool buying_ = false;
};

} // namespace tavrin
