// Page 1 of the transfer market: the club's spare copies (active cards held
// at least twice), best first, under five filters of its own. A copy sells
// for a fifth of its value rounded up to 100 (never more than the value);
// sell-all sells every spare copy under the filters at once, one rounding
// per card, and keeps one copy of each. The last copy is never sold here.
// A sale confirmed while the list is still being filled is dropped, and the
// confirm button is usable again at once.
//
// The page view's page changes come here: reaching page 1 loads this list
// and clears the buy list, going back clears this one and reloads the buy
// list.
#pragma once

#include "market/marketPage.h"

#include <cstdint>

namespace tavrin {

class transferMarketBuyScript;

class transferMarketSellScript : public marketPage {
public:
    ViewHandle sellAllButton; // element 0 is its text
    ViewHandle buyPage;       // the view carrying transferMarketBuyScript
    ViewHandle sellAllPanel;  // the question before a sell-all (Body/Text, Body/Confirm)

    std::int64_t fullSell = 0;
    bool allPlayersSoldBool = false;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    void ShowFilteredSellPlayers(int offset);
    // The confirm of the card panel: closes it and, once it is closed, sells
    // one copy unless the list is being filled.
    void playerSold(const data::PlayerRecord& player);
    // Sells every spare copy under the filters.
    // The sell-all button: asks first (how much, and that one copy of each
    // card stays), since a stray tap would sell every spare copy at once.
    void askSellAll();
    // The question's confirm: closes it and, once it is closed, sells all.
    void confirmSellAll();
    void allPlayersSold();
    // Bound to the page view's page change.
    void onPanelChanged();

    bool selling() const { return selling_; }

protected:
    int pageIndex() const override { return 1; }
    data::PlayerList loadPage(int offset) override;
    void beforeFirstPage() override;
    void onEmpty(int offset) override;
    void dressEntry(View& entry, const data::PlayerRecord& card) override;
    void entryTapped(View& entry, const data::PlayerRecord& card) override;

private:
    void completeSale(const data::PlayerRecord& player);
    transferMarketBuyScript* buyScript() const;
    bool selling_ = false;
    bool confirming_ = false; // the sell-all question was answered
};

} // namespace tavrin
