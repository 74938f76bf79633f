// The open-all screen ("PackOpenAll"). It opens every owned pack at once, or
// the kinds the store's open-all panel ticked (preference "openAllPacks", ids
// joined by ","; empty for all): the stack of packs waits for a tap, then
// every pack is opened in its own club transaction (OpenAll.h), the best
// card of the whole lot gets the reveal (a walkout with lights, particles
// and the cheer when it deserves one), and the summary follows: counts per
// quality, new cards, the quick-sale value of the lot and every card best
// first. Cards are ticked by a tap, or every spare copy of a quality by a
// tap on its chip, and sold in one confirmed sale (market/BulkSale.h).
//
// With no owned pack the screen says so and leads to the store.
#pragma once

#include "data/dbAccess.h"
#include "market/BulkSale.h"
#include "packs/OpenAll.h"
#include "platform/layout/Controller.h"

#include <set>
#include <string>
#include <vector>

namespace tavrin {

class packOpeningButtonController;

class packOpenAllScript : public Controller {
public:
    // ---- layout values ----
    ViewHandle intro;         // the pack stack: Stack/#0..#2 pictures, Title, Hint
    ViewHandle reveal;        // Title, Stage (the best card goes in), Continue
    ViewHandle summary;       // Header (Title, Line, Value, Qualities), Cards (scroll), Bar (Sell, Done)
    ViewHandle cardsContent;  // the summary's grid of small cards
    ViewHandle qualityRow;    // the summary's chips, one per quality
    ViewHandle sellButton;    // its "Label" child says what the ticks fetch
    ViewHandle sellPanel;     // Body/Text, Body/Confirm
    ViewHandle emptyState;
    ViewHandle particleCanvas; // #0..#3 effects, as on the opening screen
    ViewHandle walkoutLights;
    ViewHandle coinText;
    TemplateKey fullCardPrefab{"Prefabs/FullCardPrefab"};
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};
    TemplateKey qualityChipPrefab{"Prefabs/QualityChipPrefab"};
    // Cards laid out per frame once the summary shows (a big lot fills in
    // while the first rows are already on screen).
    int cardsPerFrame = 24;
    float cardScale = 0.78f;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    // The tap on the stack: opens every pack and starts the reveal.
    void openAllClick();
    // The tap under the revealed card: the summary.
    void continueClick();
    // A tap on a card of the summary ticks it (one copy) or unticks it.
    void toggleCard(std::size_t index);
    // A tap on a quality chip: ticks every spare copy of that quality the
    // club holds among the lot, or unticks them all when they all are.
    void toggleQuality(const std::string& quality);
    // Shows the sale's total (read from the club) before it is confirmed.
    void sellClick();
    void confirmSell();
    void closeSellPanel();

    // What the screen worked out; read by tests.
    const std::vector<std::string>& toOpen() const { return toOpen_; }
    const packs::OpenAllResult& result() const { return result_; }
    const packs::OpenAllSummary& summaryData() const { return summary_; }
    const std::set<std::size_t>& ticked() const { return ticked_; }
    bool opened() const { return opened_; }

private:
    std::vector<market::SaleTick> ticks() const;
    void refreshSellButton();
    void buildReveal();
    void buildSummaryHeader();
    void markCard(std::size_t index);
    packOpeningButtonController* buttons() const;

    data::dbAccess db_;
    std::vector<std::string> toOpen_;
    packs::OpenAllResult result_;
    packs::OpenAllSummary summary_;
    std::vector<ViewHandle> cardViews_; // per summary card, filled as laid out
    std::size_t laidOut_ = 0;
    bool summaryShown_ = false;
    bool opened_ = false;
    bool selling_ = false;
    std::set<std::size_t> ticked_;
    std::set<std::size_t> sold_;
    ViewHandle bestCard_;
};

} // namespace tavrin
