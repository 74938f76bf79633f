// The filter bar of one market page: its buttons (element 0 of each shows the
// filter's picture), the choice panel they open and what a choice does. A
// tap on a set filter clears it; a tap on a cleared one opens its choice
// (nations, leagues, the chosen league's clubs, qualities, positions, all
// read from the catalogue); choosing closes the panel. Every change runs the
// page's reload. The club filter asks for a league first.
//
// The two pages share one choice panel view, never open at the same time.
#pragma once

#include "data/Records.h"
#include "market/MarketRules.h"
#include "platform/layout/Controller.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrin::market {

class MarketFilters {
public:
    struct Buttons {
        ViewHandle quality, nation, league, club, position;
        ViewHandle coins; // the buy page only
    };

    // Checks the views (throwing, naming what is missing) and reads the
    // catalogue rows the choosers offer from "info20.db".
    void attach(const Buttons& buttons, ViewHandle choicePanel, TemplateKey choicePrefab,
                std::function<void()> reload);

    void tapped(Filter f);
    // The choice of the open chooser (its entry's name), as a tap on the
    // entry does.
    void chosen(Filter f, const std::string& idOrCode);

    const FilterBar& bar() const { return bar_; }
    // Shows each filter's picture on its button.
    void showPictures();
    // Takes the other page's five club filters and shows them; the caller
    // reloads.
    void carryOver(const MarketFilters& from);

    const data::RecordMap& allClubs() const { return allClubs_; }
    const data::RecordMap& allQualities() const { return allQualities_; }

private:
    struct Choice {
        std::string id, picture, label;
    };
    void openChooser(Filter f, const std::string& titleKey, const std::vector<Choice>& choices);
    View* button(Filter f) const;

    Buttons buttons_;
    ViewHandle choicePanel_;
    TemplateKey choicePrefab_;
    std::function<void()> reload_;
    FilterBar bar_;
    bool choosing_ = false; // a chooser is open and nothing was chosen yet
    data::RecordMap allClubs_, allQualities_, allNations_, allLeagues_;
};

} // namespace tavrin::market
