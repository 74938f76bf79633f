// The pack history screen ("PackHistory"), in two tabs. "Packs" lists every
// pack the club opened, newest first, ten a page through the endless-list
// rule, each row with its best card; a tap shows all the pack's cards in a
// panel. "Odds" shows, for every kind of pack opened at least once, the
// chance the pack states for each draw group and quality next to what the
// club drew, with the count and a 95% range, in a bar chart the game draws,
// and a plain sentence when there are too few cards to say anything. The
// screen only reads the club.
#pragma once

#include "collection/HistoryOdds.h"
#include "data/PackHistory.h"
#include "data/Records.h"
#include "data/coinManager.h"
#include "platform/layout/Controller.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class EndlessList;

class packHistoryScript : public Controller {
public:
    static constexpr int kPageSize = 10;

    // ---- layout values ----
    ViewHandle packsList;      // scroll view of the packs tab (content's first child: the loader)
    ViewHandle oddsList;       // scroll view of the odds tab
    ViewHandle packsEmpty;     // text of an empty packs tab
    ViewHandle oddsEmpty;      // text of an empty odds tab
    ViewHandle packCardsPanel; // Body/Title, Body/When, Body/Cards
    ViewHandle coinText;
    TemplateKey historyRowPrefab{"Prefabs/HistoryRowPrefab"};
    TemplateKey oddsCardPrefab{"Prefabs/OddsCardPrefab"};
    TemplateKey oddsLinePrefab{"Prefabs/OddsLinePrefab"};
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};

    // ---- state ----
    int historyOffset = 0;
    std::vector<data::HistoryEntry> shownPacks; // every listed pack, in list order
    std::vector<collection::PackOdds> packOdds;
    data::RecordList playerQualities;

    packHistoryScript();
    ~packHistoryScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // Appends the page at historyOffset to the packs tab.
    void fillHistoryScroll();
    // Builds the odds tab anew.
    void fillOddsScroll();
    // The panel with every card of the listed pack at that index.
    void showPackCards(int index);
    void scrollEndlessHistory();

    View& historyContent() const;
    View& oddsContent() const;

private:
    void drawChart(View& chart, const collection::PackOdds& odds);
    void addOddsLine(View& card, const collection::OddsLine& line, bool header);

    std::unique_ptr<EndlessList> endless_;
    data::coinManager coins_;
};

} // namespace tavrin
