// The player chooser.
#include "squads/playerChooserScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/view/Label.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/EndlessList.h"
#include "shell/panelController.h"
#include "squads/SquadsData.h"

namespace tavrin {

namespace {

// Lists card views from a filtered query on saved20.db and hands the tapped one to a callback.
// Clearing or choosing a filter, the end of the opening fade and the endless list all lead to
// ShowFilteredSavedPlayer, which stops the running fill and starts a new one as a task. The query
// reads the filters from values_, generation_ tells a fill that it has been replaced, and open_
// gates loads and taps. awake must run before showPanel, since it resolves the panel, opacity
// groups and endless list that other methods use unchecked.
constexpr double kListFade = 0.3;
constexpr double kLoaderTurn = 0.3;

// Indexed by Filter, so the order must match that enum. Each text serves twice: as the stored
// value that means "not set", and after "UI/" as the picture key.
const char* const kDefaults[] = {"defaultNation", "defaultLeague", "defaultClub", "defaultCard",
                                 "defaultPosition"};

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// EndlessList, and destroying the unique_ptr needs the complete type.
playerChooserScript::playerChooserScript() = default;
playerChooserScript::~playerChooserScript() = default;

void playerChooserScript::declare(ControllerDecl& s) {
    s.field("nationsFilter", nationsFilter);
    s.field("leaguesFilter", leaguesFilter);
    s.field("clubsFilter", clubsFilter);
    s.field("qualitiesFilter", qualitiesFilter);
    s.field("positionFilter", positionFilter);
    s.field("filterPanel", filterPanel);
    s.field("playersScrollArea", playersScrollArea);
    s.field("fullCardPrefab", fullCardPrefab);
    s.field("positions", positions);
    s.field("cardScale", cardScale);
    s.field("chosenScale", chosenScale);
    s.field("duplicatesOnly", duplicatesOnly);
    s.field("emptyTextKey", emptyTextKey);
    s.operation("chooseNationClick", [this] { chooseNationClick(); });
    s.operation("chooseLeagueClick", [this] { chooseLeagueClick(); });
    s.operation("chooseClubClick", [this] { chooseClubClick(); });
    s.operation("chooseQualityClick", [this] { chooseQualityClick(); });
    s.operation("choosePositionClick", [this] { choosePositionClick(); });
    s.operation("closePanel", [this] { closePanel(0.0); });
    s.operation("scrollEndless", [this] { scrollEndless(); });
}

void playerChooserScript::awake() {
    // Same order as the Filter enum, which indexes this array; names below follows it too, so an
    // error reports the right field.
    filterButtons_ = {nationsFilter, leaguesFilter, clubsFilter, qualitiesFilter, positionFilter};
    const char* names[] = {"nationsFilter", "leaguesFilter", "clubsFilter", "qualitiesFilter",
                           "positionFilter"};
    for (int f = 0; f < FilterCount; ++f) {
        View* b = filterButtons_[f].get();
        // Checked once here, because setFilter later dereferences the button and its element 0
        // without a test.
        if (!b || !b->child(0))
            throw ViewError("playerChooserScript on " + view().fullPath() + ": " + names[f] +
                            " needs a button with its picture at element 0");
        b->child(0)->require<Picture>();
    }
    if (!filterPanel.get())
        throw ViewError("playerChooserScript on " + view().fullPath() + ": filterPanel is not set");
    panel_ = &filterPanel.get()->require<chooserPanelScript>();
    if (!playersScrollArea.get())
        throw ViewError("playerChooserScript on " + view().fullPath() + ": playersScrollArea is not set");
    auto& scroll = playersScrollArea.get()->require<ScrollView>();
    if (!scroll.content() || !scroll.content()->child(0))
        throw ViewError("playerChooserScript: the list's content needs the loader as its first child");
    group_ = &groupOf(view());
    listGroup_ = &groupOf(*playersScrollArea.get());
    endless_ = std::make_unique<EndlessList>(
        scroll, kPageSize, [this](int offset) { ShowFilteredSavedPlayer(offset); }, kLoaderTurn);

    // Must come before the first OpenDB, as a fresh data folder may not hold info20.db yet.
    squads::ensureDatabases();
    data::dbAccess db;
    db.OpenDB("info20.db");
    allClubs = db.selectAllClubs();
    db.CloseDB();
    db.OpenDB("info20.db");
    allQualities = db.selectAllQualities();
    db.CloseDB();
    db.OpenDB("info20.db");
    allNations = db.selectAllNations();
    db.CloseDB();
    playerOffset = 0;
    // Needs filterButtons_ filled and checked, since clearing a filter also sets its button's
    // picture.
    setFiltersToDefault();
    view().setActive(false);
}

// open_ drops as soon as closing starts, while the view stays active until the fade ends. Loads
// and taps are therefore already refused during the closing fade.
bool playerChooserScript::isOpen() const {
    return open_ && view().activeSelf();
}

void playerChooserScript::showPanel(View* clickedParent, const data::PlayerMap& currentPlayersChild,
                                    const std::string& searchPosition, double delay) {
    // Each fill reads the map through this pointer, so a page loaded later sees the caller's squad
    // as it is then.
    currentPlayers_ = &currentPlayersChild;
    clickedPlayerParent = ViewHandle(clickedParent);
    open_ = true;
    tweens().killTarget(&view());
    view().setLocalScale(kOpenScale);
    group_->setAlpha(0.f);
    group_->setInteractable(false);
    view().setActive(true);
    tweenScale(view(), 1.f, kFade).setDelay(delay);
    ViewHandle self(view());
    // searchPosition is captured by copy because the caller's string may be gone once the delay
    // and fade have passed. open_ is tested again since closePanel may have been called meanwhile.
    tweenFade(*group_, 1.f, kFade).setDelay(delay).onComplete([this, self, searchPosition] {
        if (!self.alive() || !open_)
            return;
        group_->setInteractable(true);
        newPositionClicked(searchPosition);
    });
}

void playerChooserScript::closePanel(double delay) {
    // A second call during the closing fade does nothing, so the fade is not restarted.
    if (!open_)
        return;
    open_ = false;
    tweens().killTarget(&view());
    group_->setInteractable(false);
    tweenScale(view(), kOpenScale, kFade).setDelay(delay);
    ViewHandle self(view());
    tweenFade(*group_, 0.f, kFade).setDelay(delay).onComplete([this, self] {
        if (!self.alive())
            return;
        // Runs only after the fade, so the cards stay visible while it lasts. The fill is outdated
        // and stopped before the list is emptied; otherwise it could add cards to the cleared
        // list.
        ++generation_;
        filling_.stop();
        clearPlayerSelection();
        setFiltersToDefault();
        currentPlayers_ = nullptr;
        if (View* p = filterPanel.get(); p && p->activeSelf())
            p->setActive(false);
        view().setActive(false);
    });
}

bool playerChooserScript::back() {
    if (!isOpen())
        return false;
    // A filter panel that is active but fully transparent counts as closed, so the key then closes
    // the chooser itself. True tells the caller that the key has been used.
    if (View* p = filterPanel.get(); p && p->activeSelf() && p->require<panelController>().group().alpha() > 0.f) {
        p->require<panelController>().closePanel();
        return true;
    }
    closePanel(0.0);
    return true;
}

void playerChooserScript::clearPlayerSelection() {
    View& content = listContent();
    // The loader is always the first child, so two or more children mean at least one card holder:
    // 12 cards give a count of 13. With the loader alone there is nothing to remove and it is just
    // hidden.
    if (content.childCount() >= 2) {
        choosenPlayers.clear();
        endless_->clear();
        listGroup_->setAlpha(0.f);
    } else if (View* loader = content.child(0)) {
        loader->setActive(false);
    }
    endless_->setOffset(0);
}

void playerChooserScript::setFiltersToDefault() {
    for (int f = 0; f < FilterCount; ++f)
        clearFilter(static_cast<Filter>(f));
}

void playerChooserScript::setFilter(Filter f, const std::string& value, const std::string& picture) {
    // The value is kept even when its picture is missing. Only the picture falls back to the
    // default, so the filter still counts as set and still goes to the query.
    values_[f] = value;
    Picture& pic = filterButtons_[f].get()->child(0)->require<Picture>();
    if (!pic.setSpriteKey(picture)) {
        log::warning("WARNING:PictureNotFound:" + picture);
        pic.setSpriteKey(std::string("UI/") + kDefaults[f]);
    }
}

void playerChooserScript::clearFilter(Filter f) {
    setFilter(f, kDefaults[f], std::string("UI/") + kDefaults[f]);
}

bool playerChooserScript::isSet(Filter f) const {
    return values_[f] != kDefaults[f];
}

// An unset filter is passed on as its default text, for example "defaultNation", not as an empty
// string.
data::ClubFilters playerChooserScript::filters() const {
    data::ClubFilters out;
    out.nationId = values_[Nation];
    out.leagueId = values_[League];
    out.clubId = values_[Club];
    out.quality = values_[Quality];
    out.position = values_[Position];
    return out;
}

View& playerChooserScript::listContent() const {
    return *playersScrollArea.get()->require<ScrollView>().content();
}

void playerChooserScript::ShowFilteredSavedPlayer(int offset) {
    if (!isOpen())
        return;
    filling_.stop();
    // The new fill carries the raised number, so an older one no longer matches generation_ and
    // ends at its next check.
    unsigned generation = ++generation_;
    // Offset 0 empties the list first; a later offset, such as 12, leaves the cards in place and
    // appends to them.
    if (offset == 0) {
        clearPlayerSelection();
        playerOffset = 0;
    }
    playerOffset = offset;
    endless_->setOffset(offset);
    filling_ = tasks().start(view().ref(), fill(offset, generation));
}

Task playerChooserScript::fill(int offset, unsigned generation) {
    chosen_ = false;
    listGroup_->setInteractable(true);
    data::ClubFilters f = filters();
    {
        // The database is opened, read and closed before the first co_await, so it is not held
        // open across frames. choosenPlayers then holds this page only, not the earlier ones.
        data::dbAccess db;
        db.OpenDB("saved20.db");
        choosenPlayers = db.selectSavedPlayersFilter(f.nationId, f.leagueId, f.clubId, f.quality, f.position,
                                                     currentPlayers_ ? *currentPlayers_ : noPlayers_, offset,
                                                     duplicatesOnly);
        db.CloseDB();
    }
    // No card at all under these filters: the list says so in place, so the
    // chooser is not left blank once the alert is closed.
    if (View* empty = view().find("Window/Empty")) {
        // An empty page at a later offset does not show this text, because earlier cards are still
        // listed. The alert below appears in both cases.
        const bool none = choosenPlayers.empty() && offset == 0;
        if (none) empty->require<Label>().setText(Texts::global().get(emptyTextKey) + "\n" +
                                                  Texts::global().get("clear a filter"));
        empty->setActive(none);
    }
    if (choosenPlayers.empty()) {
        Alerts::global().show("Alert", Texts::global().get(emptyTextKey));
    } else {
        // A copy, because choosenPlayers can be cleared or replaced while this task is suspended
        // between cards.
        data::PlayerList page = choosenPlayers;
        View& content = listContent();
        for (std::size_t i = 0; i < page.size(); ++i) {
            // Tested before each card, since a filter change or a close may have happened during
            // the last wait.
            if (generation != generation_)
                co_return;
            // Names run on across pages: offset 12 and i 3 give "15".
            View* holder = content.createChild(std::to_string(offset + static_cast<int>(i)));
            // At the default scale of 0.42 the holder is 268.8 by 378. Only the card inside grows
            // when tapped; the holder keeps its size.
            holder->setSizeDelta({640.f * cardScale, 900.f * cardScale});
            View* card = layout::instantiate(fullCardPrefab.key, *holder);
            card->setName("Card");
            card->setLocalScale(cardScale);
            if (auto* pic = card->component<Picture>()) {
                pic->setAlphaHitThreshold(0.1f);
                pic->setAlpha(1.f);
            }
            card->require<cardLoader>().setPlayer(page[i], false, false);
            if (!card->has<Button>())
                card->addComponent<Button>();
            card->require<Button>().setInteractable(true);
            // The handler holds a handle instead of a pointer, so a press on a card that no longer
            // exists is ignored.
            ViewHandle handle(card);
            card->require<Button>().onClick().set([this, handle] {
                if (View* c = handle.get())
                    choosePlayer(*c);
            });
            co_await nextFrame();
        }
    }
    // Fades in only a list that is still transparent, as after clearing. A page appended to a
    // visible list finds the alpha near 1 and skips this.
    if (generation == generation_ && listGroup_->alpha() < 0.9f)
        tweenFade(*listGroup_, 1.f, kListFade);
}

void playerChooserScript::choosePlayer(View& card) {
    if (chosen_ || !isOpen())
        return;
    // Blocks further taps while the card grows and the chooser fades; the next fill resets it.
    chosen_ = true;
    listGroup_->setInteractable(false);
    // Called before the card grows, while its view is still in the list. Closing empties the list
    // afterwards, so a caller should take what it needs from the card here.
    if (onPlayerClickFunction)
        onPlayerClickFunction(card);
    ViewHandle self(view());
    tweenScale(card, chosenScale, 0.2).onComplete([this, self] {
        if (self.alive())
            closePanel(0.0);
    });
}

void playerChooserScript::chooseNationClick() {
    if (isSet(Nation)) {
        clearFilter(Nation);
        ShowFilteredSavedPlayer(0);
        return;
    }
    panel_->nationChooser(allNations, [this](const std::string& id) { newNationClicked(id); });
}

void playerChooserScript::chooseLeagueClick() {
    if (isSet(League)) {
        // Both filters are cleared before the single reload, so the query does not run with a club
        // whose league is gone.
        clearFilter(League);
        clearFilter(Club);
        ShowFilteredSavedPlayer(0);
        return;
    }
    panel_->leagueChooser([this](const std::string& id) { newLeagueClicked(id); });
}

void playerChooserScript::chooseClubClick() {
    if (isSet(Club)) {
        clearFilter(Club);
        ShowFilteredSavedPlayer(0);
        return;
    }
    // An unset league holds "defaultLeague", which is no league id to match club rows against.
    if (!isSet(League)) {
        Alerts::global().show("Alert", Texts::global().get("choose league first"));
        return;
    }
    panel_->clubChooser(allClubs, values_[League], [this](const std::string& id) { newClubClicked(id); });
}

void playerChooserScript::chooseQualityClick() {
    if (isSet(Quality)) {
        clearFilter(Quality);
        ShowFilteredSavedPlayer(0);
        return;
    }
    panel_->qualityChooser(allQualities, [this](const std::string& code) { newQualityClicked(code); });
}

void playerChooserScript::choosePositionClick() {
    if (isSet(Position)) {
        clearFilter(Position);
        ShowFilteredSavedPlayer(0);
        return;
    }
    panel_->positionChooser(positions, [this](const std::string& code) { newPositionClicked("", code); });
}

void playerChooserScript::newNationClicked(const std::string& name) {
    setFilter(Nation, name, "Nations/" + name);
    ShowFilteredSavedPlayer(0);
}

void playerChooserScript::newLeagueClicked(const std::string& name) {
    setFilter(League, name, "Leagues/" + name);
    ShowFilteredSavedPlayer(0);
}

void playerChooserScript::newClubClicked(const std::string& name) {
    setFilter(Club, name, "Clubs/" + name);
    ShowFilteredSavedPlayer(0);
}

void playerChooserScript::newQualityClicked(const std::string& name) {
    // The suffix is part of the stored value, so a code "gold" would reach the query as
    // "goldSmall".
    setFilter(Quality, name + "Small", "Cards/" + name + "Small");
    ShowFilteredSavedPlayer(0);
}

// A non-empty override wins over chosen. "ALL", or two empty texts, leaves the position filter as
// it stands, and the list loads in every case.
void playerChooserScript::newPositionClicked(const std::string& overridePosition, const std::string& chosen) {
    if (overridePosition.empty()) {
        if (!chosen.empty())
            setFilter(Position, chosen, "Positions/" + chosen);
    } else if (overridePosition != "ALL") {
        setFilter(Position, overridePosition, "Positions/" + overridePosition);
    }
    ShowFilteredSavedPlayer(0);
}

void playerChooserScript::scrollEndless() {
    // Refused during a fill, because loading the next page would stop the current one and leave it
    // incomplete.
    if (endless_ && isOpen() && !loading())
        endless_->check();
}

} // namespace tavrin
