// The list, filters and card panel both market pages share; see marketPage.h.
#include "market/marketPage.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "platform/anim/ViewTweens.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

// Runs the scrolling card list and the card panel that the market pages have in common. A load
// starts in startLoad, which for offset 0 empties the list first, and continues in the coroutine
// fill, which gets records from loadPage and adds one entry a frame. generation_ ties a running
// fill to the list it was started for: clearing the list raises it, and a fill holding an older
// number stops. reloadInPlace rebuilds the same pages at once and restores the scroll position.
// awake has to succeed first, since the other methods use the views it checks without testing them
// again.
constexpr double kFade = 0.3;
// The loader's half turn on these lists.
constexpr double kLoaderTurn = 0.3;

// Turns an unset or dead handle into an exception naming the layout field, so callers get a
// reference they need not test.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw std::runtime_error(std::string("market: ") + what + " is not set in the layout");
    return *h.get();
}

} // namespace

marketPage::marketPage() = default;
marketPage::~marketPage() = default;

// The strings are the names a layout uses for these fields and operations, so renaming one here
// means renaming it in the layouts as well.
void marketPage::declareCommon(ControllerDecl& s) {
    s.field("scrollArea", scrollArea);
    s.field("pageView", pageView);
    s.field("playerPanel", playerPanel);
    s.field("choicePanel", choicePanel);
    s.field("coinText", coinText);
    s.field("emptyHint", emptyHint);
    s.field("nationsFilter", nationsFilter);
    s.field("leaguesFilter", leaguesFilter);
    s.field("clubsFilter", clubsFilter);
    s.field("qualitiesFilter", qualitiesFilter);
    s.field("positionFilter", positionFilter);
    s.field("transferPlayerPrefab", transferPlayerPrefab);
    s.field("choicePrefab", choicePrefab);
    s.field("transferBack", transferBack);
    s.operation("clearPlayerSelection", [this] { clearPlayerSelection(); });
    s.operation("scrollEndless", [this] { scrollEndless(); });
    s.operation("chooseNationClick", [this] { filters_.tapped(market::Filter::Nation); });
    s.operation("chooseLeagueClick", [this] { filters_.tapped(market::Filter::League); });
    s.operation("chooseClubClick", [this] { filters_.tapped(market::Filter::Club); });
    s.operation("chooseQualityClick", [this] { filters_.tapped(market::Filter::Quality); });
    s.operation("choosePositionClick", [this] { filters_.tapped(market::Filter::Position); });
}

// The coins handle stays empty here, as these common fields include no coins button.
market::MarketFilters::Buttons marketPage::filterButtons() const {
    market::MarketFilters::Buttons b;
    b.quality = qualitiesFilter;
    b.nation = nationsFilter;
    b.league = leaguesFilter;
    b.club = clubsFilter;
    b.position = positionFilter;
    return b;
}

void marketPage::awake() {
    auto& scroll = required(scrollArea, "scrollArea").require<ScrollView>();
    // The loader has to be child 0 because clearPlayerSelection takes a list with fewer than two
    // children as holding no cards.
    if (!scroll.content() || scroll.content()->childCount() < 1 ||
        scroll.content()->child(0)->name() != "EndlessImage")
        throw std::runtime_error("market: the list's content needs the loader EndlessImage first");
    required(pageView, "pageView").require<PagedScrollView>();
    View& body = panelBody();
    if (!body.child(1) || !body.child(2) || !body.child(2)->child(0))
        throw std::runtime_error(
            "market: playerPanel needs its full card at 0/1 and confirm button with text at 0/2");
    body.child(1)->require<cardLoader>();
    body.child(2)->require<Button>();
    if (transferPlayerPrefab.empty())
        throw std::runtime_error("market: transferPlayerPrefab is not set");
    coins_.setCoinText(coinText);
    filters_.attach(filterButtons(), choicePanel, choicePrefab, [this] { startLoad(0); });
    // startLoad(0) uses endless_ without a test, so no load may start before this line has run.
    endless_ = std::make_unique<EndlessList>(
        scroll, market::kPageSize,
        [this](int offset) {
            // Remembered for reloadInPlace: 24 means the pages at 0, 12 and 24 have been asked
            // for.
            playerOffset = offset;
            startLoad(offset);
        },
        kLoaderTurn);
}

View& marketPage::listContent() const {
    return *scrollArea.get()->require<ScrollView>().content();
}

View& marketPage::panelBody() const {
    View* body = required(playerPanel, "playerPanel").child(0);
    if (!body)
        throw std::runtime_error("market: playerPanel has no element 0");
    return *body;
}

View& marketPage::confirmButton() const {
    return *panelBody().child(2);
}

PagedScrollView* marketPage::pager() const {
    View* v = pageView.get();
    return v ? v->component<PagedScrollView>() : nullptr;
}

// A missing pager counts as not being on this page, which also ends a running fill.
bool marketPage::onThisPage() const {
    PagedScrollView* p = pager();
    return p && p->targetPage() == pageIndex();
}

void marketPage::clearPlayerSelection() {
    // A list being filled stops adding to the old list.
    ++generation_;
    fillTask_.stop();
    filling_ = false;
    // Only the loader is left, so there is nothing to remove and the opacity stays as it is. The
    // running fill has been stopped by now in either case.
    if (listContent().childCount() < 2)
        return;
    choosenPlayers.clear();
    endless_->clear();
    // Hidden until the next load is complete; fill fades the list in again and reloadInPlace shows
    // it at once.
    groupOf(*scrollArea.get()).setAlpha(0.f);
}

void marketPage::scrollEndless() {
    if (endless_)
        endless_->check();
}

void marketPage::startLoad(int offset) {
    // Offset 0 begins a new list; a later offset adds to the present one and keeps its generation.
    if (offset == 0) {
        clearPlayerSelection();
        playerOffset = 0;
        endless_->setOffset(0);
        beforeFirstPage();
    }
    // generation_ is read after clearPlayerSelection has raised it. A number taken earlier would
    // make the new fill stop before its first entry.
    fillTask_ = tasks().start(view().ref(), fill(offset, generation_));
}

Task marketPage::fill(int offset, std::uint64_t generation) {
    if (auto* g = scrollArea.get()->component<OpacityGroup>())
        g->setInteractable(true);
    choosenPlayers = loadPage(offset);
    if (choosenPlayers.empty()) {
        // An empty later page only means the list has ended, so the hint is for the first page
        // alone. onEmpty is told in both cases.
        if (offset == 0)
            showEmptyHint(true);
        onEmpty(offset);
    } else {
        showEmptyHint(false);
        filling_ = true;
        // The records are kept by the entries: a load replacing this one
        // may clear choosenPlayers while entries are still being made.
        data::PlayerList page = choosenPlayers;
        for (const data::PlayerRecord& card : page) {
            // Tested again after each frame's wait, since the list may have been cleared or the
            // page left meanwhile.
            if (generation != generation_ || !onThisPage())
                break;
            addEntry(card);
            co_await nextFrame();
        }
        // After a newer load has taken over, the flag belongs to that load and must not be reset
        // here.
        if (generation == generation_)
            filling_ = false;
    }
    if (generation != generation_)
        co_return;
    OpacityGroup& g = groupOf(*scrollArea.get());
    // A cleared list is at 0 and fades in once its entries are made; a page added to a visible
    // list is already at 1 and starts no fade.
    if (g.alpha() < 0.9f)
        tweenFade(g, 1.f, kFade);
}

View* marketPage::addEntry(const data::PlayerRecord& card) {
    View* entry = layout::instantiate(transferPlayerPrefab.key, listContent());
    entry->setName(data::playerKey(card));
    if (transferBack)
        entry->require<Picture>().setSprite(transferBack);
    View* small = entry->child(0);
    small->require<cardLoader>().setPlayer(card, false, false);
    if (View* name = entry->child(2))
        name->require<Label>().setText(card.name);
    // Runs after the common parts are filled in, so a page can still change them.
    dressEntry(*entry, card);
    // The tap handler holds a handle and its own copy of the card, because the entry may be gone
    // and choosenPlayers replaced by the time it runs.
    ViewHandle self(entry);
    entry->require<Button>().onClick().set([this, self, card] {
        if (View* e = self.get())
            entryTapped(*e, card);
    });
    return entry;
}

void marketPage::reloadInPlace(bool tellEmpty) {
    View& content = listContent();
    // Position and last offset are copied before the clearing and reloading below overwrite them.
    const Vec2 place = content.anchoredPosition();
    const int lastOffset = playerOffset;
    clearPlayerSelection();
    playerOffset = 0;
    endless_->setOffset(0);
    beforeFirstPage();
    if (auto* g = scrollArea.get()->component<OpacityGroup>())
        g->setInteractable(true);
    // All at once, not an entry a frame: a list filling from the top is
    // what made the place jump.
    std::size_t shown = 0;
    // With a last offset of 24, pages 0, 12 and 24 are loaded again. If the page at 12 now gives 7
    // cards, the loop ends there with 19 shown and playerOffset at 12.
    for (int offset = 0; offset <= lastOffset; offset += market::kPageSize) {
        choosenPlayers = loadPage(offset);
        for (const data::PlayerRecord& card : choosenPlayers)
            addEntry(card);
        shown += choosenPlayers.size();
        playerOffset = offset;
        endless_->setOffset(offset);
        if (choosenPlayers.size() < static_cast<std::size_t>(market::kPageSize))
            break;
    }
    // The hint follows the count even when tellEmpty is false; only the onEmpty call is held back.
    showEmptyHint(shown == 0);
    if (shown == 0 && tellEmpty)
        onEmpty(0);
    View& list = *scrollArea.get();
    // The layout has to run before the sizes are read, or they would not yet account for the new
    // entries.
    layoutTree(list);
    const float end = std::max(0.f, content.size().y - list.size().y);
    list.require<ScrollView>().stopMovement();
    // The old place is kept as far as the new length allows: content 900 high in a list of 600 can
    // scroll to 300, so an old place of 450 becomes 300.
    content.setAnchoredPosition({place.x, std::clamp(place.y, 0.f, end)});
    groupOf(list).setAlpha(1.f);
}

void marketPage::showEmptyHint(bool show) {
    if (View* h = emptyHint.get())
        h->setActive(show);
}

void marketPage::showCardPanel(View& entry, const std::string& confirmText,
                               std::function<void()> confirm) {
    SoundManager::play(SoundManager::Button);
    View& body = panelBody();
    body.child(1)->require<cardLoader>().copyPlayer(entry.child(0)->require<cardLoader>(), true);
    View& button = confirmButton();
    if (Label* l = firstLabelIn(button.child(0)))
        l->setText(confirmText);
    button.require<Button>().onClick().set(std::move(confirm));
    // closePanelThen leaves the button disabled, so each showing has to enable it again.
    setConfirmEnabled(true);
    View& panel = *playerPanel.get();
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

void marketPage::setConfirmEnabled(bool enabled) {
    confirmButton().require<Button>().setInteractable(enabled);
}

// busy belongs to the caller and is only set here. Until the caller resets it, for instance in
// complete, further calls return at once, so a second tap cannot confirm twice.
void marketPage::closePanelThen(bool& busy, std::function<void()> complete) {
    if (busy)
        return;
    busy = true;
    setConfirmEnabled(false);
    auto& panel = playerPanel.get()->require<panelController>();
    // Set before closePanel, so it is in place however soon the closing ends.
    panel.closeFunction = std::move(complete);
    panel.closePanel();
}

} // namespace tavrin
