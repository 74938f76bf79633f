// What the two pages of the transfer market share: an endless list of cards
// twelve at a time, filled one entry a frame by a task that stops as soon as
// the page view leaves the page (and that a new load from the first page
// replaces); the filter bar; the card panel with its confirm button; the
// empty-list hint; and the coin text. transferMarketBuyScript and
// transferMarketSellScript add the query, the entry's price and what the
// confirm button does.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "data/coinManager.h"
#include "market/MarketFilters.h"
#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"

#include <memory>
#include <string>

namespace tavrin {

class EndlessList;
class PagedScrollView;

class marketPage : public Controller {
public:
    // Layout values.
    ViewHandle scrollArea;   // the list's scroll view; its content's first child is the loader
    ViewHandle pageView;     // the page view holding both pages
    ViewHandle playerPanel;  // element 0 holds element 1 a full card, element 2 the confirm button
    ViewHandle choicePanel;  // the filter bar's choice panel
    ViewHandle coinText;
    ViewHandle emptyHint;    // shown while the list holds no card (optional)
    ViewHandle nationsFilter, leaguesFilter, clubsFilter, qualitiesFilter, positionFilter;
    TemplateKey transferPlayerPrefab;
    TemplateKey choicePrefab;
    PictureRef transferBack;

    data::PlayerList choosenPlayers;
    int playerOffset = 0;

    marketPage();
    ~marketPage() override;

    void awake() override;

    // Destroys every entry (the loader stays, hidden), scrolls to the top and
    // makes the list transparent; a fill in progress stops.
    void clearPlayerSelection();
    // The endless-list check, bound to the list's scrolling.
    void scrollEndless();
    // True while entries are still being added.
    bool filling() const { return filling_; }

    market::MarketFilters& filters() { return filters_; }
    View& listContent() const;
    // The card panel's parts.
    View& panelBody() const;
    View& confirmButton() const;

protected:
    // The page's index in the page view.
    virtual int pageIndex() const = 0;
    // The records of the page at offset (runs the query).
    virtual data::PlayerList loadPage(int offset) = 0;
    // Before the first page of a load from offset 0 (the sell page's total).
    virtual void beforeFirstPage() {}
    // The page at offset came back empty.
    virtual void onEmpty(int offset) = 0;
    // Dresses an entry beyond its card and name: price, count.
    virtual void dressEntry(View& entry, const data::PlayerRecord& card) = 0;
    // A tap on an entry.
    virtual void entryTapped(View& entry, const data::PlayerRecord& card) = 0;
    // Adds the page view's filter button (the coins filter on the buy page).
    virtual market::MarketFilters::Buttons filterButtons() const;

    void declareCommon(ControllerDecl& s);
    // Starts filling from offset; from 0 the list is cleared first and a
    // fill in progress is replaced.
    void startLoad(int offset);
    // Rebuilds the list after a trade without losing the player's place:
    // every page loaded so far comes back at once (a bought or sold card
    // may change what they hold) and the list stays scrolled where it was,
    // or at its end when it got shorter. An empty list shows the empty hint
    // and, only when `tellEmpty`, the page's empty message.
    void reloadInPlace(bool tellEmpty);
    bool onThisPage() const;
    PagedScrollView* pager() const;
    // Copies the entry's card into the panel's full card, sets the confirm
    // text and action, and shows the panel.
    void showCardPanel(View& entry, const std::string& confirmText, std::function<void()> confirm);
    void setConfirmEnabled(bool enabled);
    // A confirmed trade: unless `busy` is already set, sets it, disables the
    // confirm button and closes the panel, running `complete` once it is gone.
    void closePanelThen(bool& busy, std::function<void()> complete);
    void showEmptyHint(bool show);

    data::coinManager coins_;

private:
    Task fill(int offset, std::uint64_t generation);
    View* addEntry(const data::PlayerRecord& card);

    std::unique_ptr<EndlessList> endless_;
    market::MarketFilters filters_;
    TaskHandle fillTask_;
    std::uint64_t generation_ = 0;
    bool filling_ = false;
};

} // namespace tavrin
