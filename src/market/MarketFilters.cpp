// The market's filter bar and choice panel; see MarketFilters.h.
#include "market/MarketFilters.h"

#include "data/dbAccess.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <stdexcept>

namespace tavrin::market {

namespace {

// The nations table starts with a placeholder row (the flag of a card
// without a nation), which is no filter anyone would choose.
constexpr const char* kPlaceholderNation = "1";

// The handle may not resolve to a view, so an unset panel and a panel without children end in the
// same error.
View& body(const ViewHandle& panel) {
    View* b = panel.get() ? panel.get()->child(0) : nullptr;
    if (!b)
        throw std::runtime_error("market: the choice panel has no element 0");
    return *b;
}

ScrollView& choiceList(const ViewHandle& panel) {
    View* list = body(panel).child(1);
    if (!list)
        throw std::runtime_error("market: the choice panel needs its list at element 0/1");
    return list->require<ScrollView>();
}

} // namespace

// Checks the layout first, so that a missing button or title fails here and not at a later tap.
// The catalogue tables are then read once and kept, so choosers open without touching a database.
// reload must be callable, since later taps call it unchecked; attach itself does not call it.
void MarketFilters::attach(const Buttons& buttons, ViewHandle choicePanel,
                           TemplateKey choicePrefab, std::function<void()> reload) {
    buttons_ = buttons;
    choicePanel_ = choicePanel;
    choicePrefab_ = std::move(choicePrefab);
    reload_ = std::move(reload);
    // Coins is not in this list: a layout may lack that button, and showPictures then passes over
    // it.
    for (Filter f : {Filter::Quality, Filter::Nation, Filter::League, Filter::Club, Filter::Position}) {
        View* b = button(f);
        if (!b || !b->child(0))
            throw std::runtime_error("market: a filter button is not set, or has no picture at element 0");
        b->child(0)->require<Picture>();
    }
    if (!choicePanel_.get())
        throw std::runtime_error("market: choicePanel is not set in the layout");
    View& header = *body(choicePanel_).child(0);
    if (!header.child(0))
        throw std::runtime_error("market: the choice panel needs its title at element 0/0/0");
    header.child(0)->require<Label>();
    if (!choiceList(choicePanel_).content())
        throw std::runtime_error("market: the choice panel's list has no content");
    if (choicePrefab_.empty())
        throw std::runtime_error("market: choicePrefab is not set");

    data::dbAccess db;
    db.OpenDB("info20.db");
    allClubs_ = db.selectAllClubs();
    allQualities_ = db.selectAllTransferQualities();
    allNations_ = db.selectAllNations();
    allLeagues_ = db.selectAllLeagues();
    db.CloseDB();
    showPictures();
}

// Coins leaves the switch by break and gets the final return. The result may be null, which the
// callers test.
View* MarketFilters::button(Filter f) const {
    switch (f) {
    case Filter::Quality:
        return buttons_.quality.get();
    case Filter::Nation:
        return buttons_.nation.get();
    case Filter::League:
        return buttons_.league.get();
    case Filter::Club:
        return buttons_.club.get();
    case Filter::Position:
        return buttons_.position.get();
    case Filter::Coins:
        break;
    }
    return buttons_.coins.get();
}

// Redraws all six buttons from bar_ and not just the one tapped, so a change that touches more
// than one filter shows as well.
void MarketFilters::showPictures() {
    for (Filter f : {Filter::Quality, Filter::Nation, Filter::League, Filter::Club, Filter::Position,
                     Filter::Coins}) {
        View* b = button(f);
        if (!b || !b->child(0))
            continue;
        Picture& pic = b->child(0)->require<Picture>();
        // A catalogue id without a picture keeps the filter; the loader has
        // logged the missing key and the default stands in.
        if (!pic.setSpriteKey(bar_.picture(f)))
            pic.setSpriteKey("UI/" + std::string(f == Filter::Coins ? FilterBar::kAnyCoins
                                                                     : bar_.value(f)));
    }
}

// Takes the filters over without calling reload_, so the caller has to load the list for them to
// take effect.
void MarketFilters::carryOver(const MarketFilters& from) {
    bar_.takeClubFilters(from.bar_);
    showPictures();
}

// Coins toggles, a filter that is set is cleared, and one that is not set opens the chooser.
// Changing from one league to another thus takes one tap to clear and a second to choose anew.
// reload_ comes last in each branch so that it sees the new state; opening the chooser reloads
// nothing until chosen runs.
void MarketFilters::tapped(Filter f) {
    SoundManager::play(SoundManager::Button);
    if (f == Filter::Coins) {
        bar_.toggleCoins();
        showPictures();
        reload_();
        return;
    }
    if (bar_.isSet(f)) {
        bar_.clear(f);
        showPictures();
        reload_();
        return;
    }
    std::vector<Choice> choices;
    switch (f) {
    case Filter::Quality:
        for (const auto& [code, row] : allQualities_)
            choices.push_back({code, "Cards/" + code + "Small", data::text(row, 1, code)});
        openChooser(f, "choose quality", choices);
        return;
    case Filter::Nation:
        for (const auto& [id, row] : allNations_)
            if (id != kPlaceholderNation)
                choices.push_back({id, "Nations/" + id, data::text(row, 1, id)});
        openChooser(f, "choose nation", choices);
        return;
    case Filter::League:
        for (const auto& [id, row] : allLeagues_)
            choices.push_back({id, "Leagues/" + id, data::text(row, 1, id)});
        openChooser(f, "choose league", choices);
        return;
    case Filter::Club:
        // Clubs are listed for one league, so without a league there is just the alert and no
        // panel.
        if (!bar_.isSet(Filter::League)) {
            Alerts::global().show("Alert", Texts::global().get("choose league first"));
            return;
        }
        // at() throws for an unknown key, so clubsOfLeague must return keys of this same map. A
        // club's label is field 2, where the other tables use field 1.
        for (const std::string& id : clubsOfLeague(allClubs_, bar_.value(Filter::League)))
            choices.push_back({id, "Clubs/" + id, data::text(allClubs_.at(id), 2, id)});
        openChooser(f, "choose club", choices);
        return;
    case Filter::Position:
        for (const std::string& code : positionCodes())
            choices.push_back({code, "Positions/" + code, code});
        openChooser(f, "choose position", choices);
        return;
    case Filter::Coins:
        return;
    }
}

// One panel serves all the choosers, so the entries of its last use are removed before the list is
// filled for f.
void MarketFilters::openChooser(Filter f, const std::string& titleKey,
                                const std::vector<Choice>& choices) {
    View& panel = *choicePanel_.get();
    body(choicePanel_).child(0)->child(0)->require<Label>().setText(Texts::global().get(titleKey));
    ScrollView& list = choiceList(choicePanel_);
    View& content = *list.content();
    // destroy() takes a view out of its parent, so go from the last child.
    for (int i = content.childCount() - 1; i >= 0; --i)
        content.child(i)->destroy();
    // Stopped first, so that leftover scrolling from the last use does not move the new list away
    // from the position set next.
    list.stopMovement();
    list.setVerticalNormalizedPosition(1.f);
    for (const Choice& c : choices) {
        View* entry = layout::instantiate(choicePrefab_.key, content);
        entry->setName(c.id);
        if (View* pic = entry->child(0))
            pic->require<Picture>().setSpriteKey(c.picture);
        if (View* label = entry->child(1))
            label->require<Label>().setText(c.label);
        // The handler gets its own copy because choices is a local of tapped, gone by the time an
        // entry is tapped. It also holds this, so the object must stay at its address while the
        // entries can be tapped.
        std::string id = c.id;
        entry->require<Button>().onClick().set([this, f, id] { chosen(f, id); });
    }
    choosing_ = true;
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

void MarketFilters::chosen(Filter f, const std::string& idOrCode) {
    View* panel = choicePanel_.get();
    // A second tap while the panel closes chooses nothing more.
    if (!panel || !choosing_)
        return;
    // A refused choice leaves the panel open and choosing_ set, so another entry can still be
    // tapped.
    if (!bar_.choose(f, idOrCode))
        return;
    // Cleared before closePanel and reload_, so a tap that arrives during either is dropped by the
    // test above.
    choosing_ = false;
    showPictures();
    panel->require<panelController>().closePanel();
    reload_();
}

} // namespace tavrin::market
