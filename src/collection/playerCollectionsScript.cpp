// The collection screen; see playerCollectionsScript.h.
#include "collection/playerCollectionsScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "collection/CollectionCounts.h"
#include "collection/collectionCategoryHolder.h"
#include "data/dbAccess.h"
#include "market/BulkSale.h"
#include "market/MarketRules.h"
#include "shell/Toast.h"
#include "data/Schema.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/CollectionShare.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Drives a three-level browser: categories, then the entries of one category, then the owned cards
// of one entry, with a sale of spare copies on the last level. level_ and changing_ gate the taps,
// and currentCategory (1 quality, 2 nation, otherwise club) picks the queries and templates. awake
// checks the layout and builds the two paged lists, and start loads the catalogue tables that the
// fills read. A card page is queried through lastClickedSelection, so the entry rows must outlive
// the card level. Ticks are kept by player key rather than by view, so they survive paging.
std::string localised(const std::string& key) {
    return Texts::global().get(key);
}

// Shows a picture by key, or the fallback when the packaged folder has no
// picture of that key (a catalogue update may name nations or clubs the
// game's pictures do not know yet).
void setIcon(View* icon, const std::string& key, const std::string& fallback) {
    // A missing icon element is accepted, but one that is present must carry a Picture. The
    // fallback is tried only after setSpriteKey reports failure, and its own result is not
    // checked.
    if (!icon)
        return;
    auto& pic = icon->require<Picture>();
    if (!pic.setSpriteKey(key))
        pic.setSpriteKey(fallback);
}

// Turns an unset layout handle into an error naming the field. awake runs the mandatory handles
// through here, which is why later methods dereference them without a test. saleBar, sellPanel and
// summary do not pass through here, so their users test them for null.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw std::runtime_error(std::string("playerCollectionsScript: ") + what +
                                 " is not set in the layout");
    return *h.get();
}

// Checks the shape the rest of the class relies on: the scroll list is element 0 of a level, and
// its content starts with the loader. Row counts elsewhere are therefore childCount() - 1, and a
// content with a single child counts as empty.
ScrollView& listOf(View& level, const char* what) {
    View* list = level.child(0);
    if (!list || !list->component<ScrollView>())
        throw std::runtime_error(std::string("playerCollectionsScript: ") + what +
                                 " needs its scroll list at element 0");
    auto& scroll = list->require<ScrollView>();
    if (!scroll.content() || scroll.content()->childCount() < 1)
        throw std::runtime_error(std::string("playerCollectionsScript: ") + what +
                                 "'s list content needs the loader as its first child");
    return scroll;
}

} // namespace

playerCollectionsScript::playerCollectionsScript() = default;
playerCollectionsScript::~playerCollectionsScript() = default;

// The strings are the names by which a layout sets fields and calls operations, so renaming one
// here means changing the layouts that use it.
void playerCollectionsScript::declare(ControllerDecl& s) {
    s.field("categoryObject", categoryObject);
    s.field("selectionObject", selectionObject);
    s.field("playerObject", playerObject);
    s.field("bottomMenu", bottomMenu);
    s.field("zoomPanel", zoomPanel);
    s.field("chooseLeaguePanel", chooseLeaguePanel);
    s.field("leagueList", leagueList);
    s.field("summary", summary);
    s.field("coinText", coinText);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("cardEntryPrefab", cardEntryPrefab);
    s.field("nationEntryPrefab", nationEntryPrefab);
    s.field("clubEntryPrefab", clubEntryPrefab);
    s.field("leagueButtonPrefab", leagueButtonPrefab);
    s.operation("categoryClick", [this](const BindArg& a) { categoryClick(a.asInt()); });
    // Bound to entryTapped rather than to the method of the same name, so a tap wired in a layout
    // also passes the check for entries without cards.
    s.operation("selectionClick", [this](const BindArg& a) { entryTapped(a.asView()); });
    s.operation("backToCategory", [this] { backToCategory(); });
    s.operation("backToSelection", [this] { backToSelection(); });
    s.operation("chooseLeague", [this] { chooseLeague(); });
    s.operation("clubSelectionChangeLeague",
                [this](const BindArg& a) { clubSelectionChangeLeague(a.asView()); });
    s.operation("scrollEndlessSelection", [this] { scrollEndlessSelection(); });
    s.operation("scrollEndlessPlayer", [this] { scrollEndlessPlayer(); });
    s.field("saleBar", saleBar);
    s.field("sellPanel", sellPanel);
    s.operation("tickSpares", [this] { tickSpares(); });
    s.operation("sellClick", [this] { sellClick(); });
    s.operation("confirmSell", [this] { confirmSell(); });
    s.operation("closeSellPanel", [this] { closeSellPanel(); });
}

// Fails early, with a message naming the missing part, before anything is built. The child indexes
// tested here are the ones used later without a test, such as bottomMenu 0 to 2 and playerObject 2
// and 3. An element the other methods come to rely on needs its check here too.
void playerCollectionsScript::awake() {
    required(categoryObject, "categoryObject");
    View& selection = required(selectionObject, "selectionObject");
    View& players = required(playerObject, "playerObject");
    ScrollView& selectionScroll = listOf(selection, "selectionObject");
    ScrollView& playerScroll = listOf(players, "playerObject");
    if (!selection.child(1))
        throw std::runtime_error("playerCollectionsScript: selectionObject needs its title at element 1");
    if (players.childCount() < 4)
        throw std::runtime_error(
            "playerCollectionsScript: playerObject needs the progress text (2) and the name (3)");
    players.child(2)->require<Label>();
    players.child(3)->require<Label>();
    if (required(bottomMenu, "bottomMenu").childCount() < 3)
        throw std::runtime_error("playerCollectionsScript: bottomMenu needs elements 0 to 2");
    View& zoom = required(zoomPanel, "zoomPanel");
    if (!zoom.child(1))
        throw std::runtime_error("playerCollectionsScript: zoomPanel needs its card at element 1");
    zoom.child(1)->require<cardLoader>();
    required(chooseLeaguePanel, "chooseLeaguePanel");
    if (!required(leagueList, "leagueList").require<ScrollView>().content())
        throw std::runtime_error("playerCollectionsScript: leagueList has no content");
    for (const TemplateKey* t : {&smallCardPrefab, &cardEntryPrefab, &nationEntryPrefab,
                                 &clubEntryPrefab, &leagueButtonPrefab})
        if (t->empty())
            throw std::runtime_error("playerCollectionsScript: a template field is empty");
    coins_.setCoinText(coinText);

    // The callback gets the offset of the page to append. Qualities and clubs are listed whole by
    // their fill methods, so without the category test a pull past the end would add nation rows
    // to them.
    selectionList_ = std::make_unique<EndlessList>(selectionScroll, collection::kNationPage,
                                                   [this](int offset) {
                                                       // Only the nations come in pages.
                                                       if (currentCategory != 2)
                                                           return;
                                                       selectionOffset = offset;
                                                       fillNationCollectionScroll();
                                                   });
    // playerOffset has to be stored before the query runs, because the three getters take no
    // argument and read the offset from the member.
    playerList_ = std::make_unique<EndlessList>(playerScroll, collection::kCardPage,
                                                [this](int offset) {
                                                    playerOffset = offset;
                                                    switch (currentCategory) {
                                                    case 1: getCardCollection(); break;
                                                    case 2: getNationCollection(); break;
                                                    default: getClubCollection(); break;
                                                    }
                                                });
}

void playerCollectionsScript::start() {
    selectionOffset = 0;
    playerOffset = 0;
    coins_.updateCoinText();
    data::dbAccess db;
    db.OpenDB(data::infoDb);
    playerQualities = db.selectAllPlayerQualities();
    db.CloseDB();
    db.OpenDB(data::infoDb);
    playerNations = db.selectAllPlayerNations();
    db.CloseDB();
    db.OpenDB(data::infoDb);
    playerClubs = db.selectAllClubs();
    playerLeagues = db.selectAllLeagues();
    db.CloseDB();
    // Set before refreshLeagueButton below, which looks this id up for the button's text and for
    // the highlighted row.
    clubLeagueFilter = collection::kFirstLeague;

    level_ = Level::Categories;
    categoryObject.get()->setActive(true);
    groupOf(*categoryObject.get()).setAlpha(1.f);
    selectionObject.get()->setActive(false);
    playerObject.get()->setActive(false);
    bottomMenu.get()->setActive(false);
    // Needs playerLeagues and playerClubs from the reads above. refreshLeagueButton must follow
    // it, since it colours the buttons made here.
    fillLeaguePanel();
    refreshLeagueButton();
    fillSummary();
}

// ---- levels ----

void playerCollectionsScript::fadeBetween(View& from, View& to, std::function<void()> whenOut) {
    // The two fades run one after the other, so changing_ stays set for twice kFade. The level
    // methods and card taps test it, which keeps a second change from starting halfway. whenOut
    // runs between the fades, when the old level is invisible but still active.
    changing_ = true;
    OpacityGroup& out = groupOf(from);
    OpacityGroup& in = groupOf(to);
    // Ends tweens still running on either view, so that an older fade cannot go on changing the
    // alpha set below.
    tweens().killTarget(&from);
    tweens().killTarget(&to);
    // Both sides stop taking input, and only the incoming one gets it back, at the end of the
    // second fade. The outgoing level stays locked until a later fade brings it in again.
    out.setInteractable(false);
    in.setInteractable(false);
    in.setAlpha(0.f);
    to.setActive(true);
    // The callbacks run later, when the views may be gone, so they hold handles instead of the
    // references. self stands for this script's own view and is tested before any member is
    // touched.
    ViewHandle fromH(from), toH(to), self(view());
    tweenFade(out, 0.f, kFade).onComplete([this, fromH, toH, self, whenOut] {
        if (!self.alive() || !toH.alive())
            return;
        if (whenOut)
            whenOut();
        if (View* f = fromH.get())
            f->setActive(false);
        tweenFade(toH->require<OpacityGroup>(), 1.f, kFade).onComplete([this, toH, self] {
            if (!self.alive() || !toH.alive())
                return;
            toH->require<OpacityGroup>().setInteractable(true);
            changing_ = false;
        });
    });
}

// Elements 0 and 1 belong to the club list, element 0 being the league button that
// refreshLeagueButton fills. Element 2 is shown in their place for the other categories and, set
// directly by selectionClick, for the cards.
void playerCollectionsScript::showBottom(bool club) {
    View& bar = *bottomMenu.get();
    bar.setActive(true);
    bar.child(0)->setActive(club);
    bar.child(1)->setActive(club);
    bar.child(2)->setActive(!club);
}

// The range test also protects the titles array below, which is indexed by the category number.
// level_ changes before the fade starts, so from here on the screen counts as being on the entries
// even while the categories are still visible.
void playerCollectionsScript::categoryClick(int categoryClicked) {
    if (changing_ || level_ != Level::Categories || categoryClicked < 1 || categoryClicked > 3)
        return;
    SoundManager::play(SoundManager::Button);
    level_ = Level::Selection;
    View& selection = *selectionObject.get();
    selection.setActive(true);
    // Must be set before the fill: makeEntry chooses the fallback picture by it, and the paging
    // callback tests it. The offset and the list are reset for the same reason, as the fill
    // methods append to what is there and the nation fill starts at selectionOffset.
    currentCategory = categoryClicked;
    selectionOffset = 0;
    selectionList_->clear();
    static const char* titles[] = {"", "qualities", "nations", "clubs"};
    setText(selection.child(1), localised(titles[categoryClicked]));
    switch (categoryClicked) {
    case 3:
        showBottom(true);
        fillClubCollectionScroll();
        break;
    case 2:
        showBottom(false);
        fillNationCollectionScroll();
        break;
    default:
        fillCardCollectionScroll();
        showBottom(false);
        break;
    }
    fadeBetween(*categoryObject.get(), selection, nullptr);
}

// The gate for taps on entries. One with no owned cards gives an alert and stays on this level,
// while any other goes on to selectionClick, which does not look at the count itself.
void playerCollectionsScript::entryTapped(View* entry) {
    if (changing_ || level_ != Level::Selection || !entry)
        return;
    SoundManager::play(SoundManager::Button);
    auto* holder = entry->component<collectionCategoryHolder>();
    if (!holder)
        return;
    if (holder->currentValue <= 0) {
        Alerts::global().show("Alert", localised("no players from selected category"));
        return;
    }
    selectionClick(entry);
}

void playerCollectionsScript::selectionClick(View* selectionClicked) {
    if (changing_ || level_ != Level::Selection || !selectionClicked)
        return;
    auto* holder = selectionClicked->component<collectionCategoryHolder>();
    if (!holder)
        return;
    // Ticks belong to one entry, so they are dropped before the cards are listed. fillPlayerScroll
    // ends in markTicks, which would otherwise mark cards from older ticks.
    level_ = Level::Players;
    ticks_.clear();
    selectMode_ = false;
    View& players = *playerObject.get();
    players.setActive(true);
    // The getters below read the category id from this entry, now and for each later page, so it
    // has to be set before the first of them runs.
    lastClickedSelection = ViewHandle(selectionClicked);
    playerOffset = 0;
    playerList_->clear();
    View& bar = *bottomMenu.get();
    bar.child(0)->setActive(false);
    bar.child(1)->setActive(false);
    bar.child(2)->setActive(true);
    switch (currentCategory) {
    case 1: getCardCollection(); break;
    case 2: getNationCollection(); break;
    default: getClubCollection(); break;
    }
    setText(players.child(2), collection::progressText(holder->currentValue, holder->maxValue));
    setText(players.child(3), holder->categoryName);
    // The entry's icon beside its name, when the layout has a place for it.
    if (players.childCount() > 4) {
        View* source = selectionClicked->child(0) ? selectionClicked->child(0)->child(1) : nullptr;
        if (source && source->component<Picture>()) {
            auto& icon = players.child(4)->require<Picture>();
            icon.setSprite(source->require<Picture>().sprite());
            // Scales the icon to fit a 110 by 110 box with its proportions kept. A 220 by 110
            // source gives min(0.5, 1) = 0.5 and so 110 by 55, while a 55 by 55 one is enlarged to
            // 110 by 110. The inner max with 1 avoids a division by zero for a source without a
            // size.
            Vec2 size = source->size() * source->localScale();
            float fit = std::min(110.f / std::max(1.f, size.x), 110.f / std::max(1.f, size.y));
            players.child(4)->setSize(size * fit);
        }
    }
    refreshSaleBar();
    fadeBetween(*selectionObject.get(), players, nullptr);
}

// The cards are cleared only once they have faded out, so the list does not go blank while still
// visible. The entry rows were never cleared, so they come back as they were left, without a new
// query.
void playerCollectionsScript::backToSelection() {
    if (changing_ || level_ != Level::Players)
        return;
    level_ = Level::Selection;
    ticks_.clear();
    selectMode_ = false;
    selectionObject.get()->setActive(true);
    showBottom(currentCategory == 3);
    fadeBetween(*playerObject.get(), *selectionObject.get(), [this] { playerList_->clear(); });
}

// Clearing the entries waits for the end of the fade out, as with the cards. It also destroys the
// row lastClickedSelection may point to, which is harmless at this level, as no card page is
// requested before a new entry is chosen.
void playerCollectionsScript::backToCategory() {
    if (changing_ || level_ != Level::Selection)
        return;
    level_ = Level::Categories;
    categoryObject.get()->setActive(true);
    View& bar = *bottomMenu.get();
    for (int i = 0; i < 3; ++i)
        bar.child(i)->setActive(false);
    bar.setActive(false);
    fadeBetween(*selectionObject.get(), *categoryObject.get(),
                [this] { selectionList_->clear(); });
}

// ---- leagues ----

void playerCollectionsScript::fillLeaguePanel() {
    View& content = *leagueList.get()->require<ScrollView>().content();
    // Runs backwards so that the remaining indexes stay valid even if a destroyed child leaves the
    // list at once.
    for (int i = content.childCount() - 1; i >= 0; --i)
        content.child(i)->destroy();
    for (const data::Record& league : collection::leaguesWithClubs(playerLeagues, playerClubs)) {
        const std::string id = data::text(league, 0);
        View* button = layout::instantiate(leagueButtonPrefab.key, content);
        // The league id is stored as the view's name. The tap handler reads it back from there,
        // and refreshLeagueButton compares it with clubLeagueFilter to find the row to highlight.
        button->setName(id);
        setIcon(button->child(0), "Leagues/" + id, "UI/defaultLeague");
        setText(button->child(1), data::text(league, 1));
        ViewHandle b(button);
        button->require<Button>().onClick().set([this, b] { clubSelectionChangeLeague(b.get()); });
    }
}

// Brings the bottom button and the panel's highlight in line with clubLeagueFilter, so it is
// called after each change of the filter. An id not among the loaded leagues leaves no record, and
// the button then asks for a choice instead of showing a name.
void playerCollectionsScript::refreshLeagueButton() {
    View* button = bottomMenu.get()->child(0);
    const data::Record* league = playerLeagues.find(clubLeagueFilter);
    if (button->childCount() > 0)
        setIcon(button->child(0), "Leagues/" + clubLeagueFilter, "UI/defaultLeague");
    if (button->childCount() > 1)
        setText(button->child(1), league ? data::text(*league, 1) : localised("choose league"));
    // The chosen league stands out in the panel.
    View& content = *leagueList.get()->require<ScrollView>().content();
    for (const auto& c : content.children())
        if (View* name = c->child(1))
            name->require<Label>().setColor(c->name() == clubLeagueFilter
                                                ? Color::rgba8(0xFF, 0xDB, 0x57)
                                                : Color::rgba8(0xFF, 0xFF, 0xFF));
}

void playerCollectionsScript::chooseLeague() {
    if (changing_ || level_ != Level::Selection || currentCategory != 3)
        return;
    SoundManager::play(SoundManager::Button);
    View& panel = *chooseLeaguePanel.get();
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

void playerCollectionsScript::clubSelectionChangeLeague(View* leagueButton) {
    if (leagueButton)
        clubSelectionChangeLeague(leagueButton->name());
}

// The filter, the button and the highlight change at once, but the clubs are listed only when the
// panel has closed. The old league's rows are removed straight away, so they are not shown under
// the new league's name in the meantime.
void playerCollectionsScript::clubSelectionChangeLeague(const std::string& leagueId) {
    if (level_ != Level::Selection || currentCategory != 3 || leagueId.empty())
        return;
    clubLeagueFilter = leagueId;
    selectionList_->clear();
    refreshLeagueButton();
    auto& panel = chooseLeaguePanel.get()->require<panelController>();
    // A second tap while the panel closes replaces the callback, so the
    // list is built once, for the league tapped last.
    panel.closeFunction = [this] {
        // Cleared again just before filling, because fillClubCollectionScroll appends to whatever
        // the list holds.
        selectionList_->clear();
        fillClubCollectionScroll();
    };
    panel.closePanel();
}

// ---- entries ----

View* playerCollectionsScript::makeEntry(const TemplateKey& prefab, const collection::Entry& e,
                                         const std::string& iconKey) {
    // Adds one row at the end of the entry list and never looks for an existing row with the same
    // id, so callers clear the list first unless they are adding a page.
    View& content = selectionContent();
    View* button = layout::instantiate(prefab.key, content);
    button->setName(e.id);
    // The template may come without the holder, in which case one is attached here. The holder is
    // what entryTapped and the card queries read later, so a row without it could not be opened.
    auto* holder = button->component<collectionCategoryHolder>();
    if (!holder)
        holder = static_cast<collectionCategoryHolder*>(
            controllers().attach("collectionCategoryHolder", *button));
    holder->currentValue = e.current;
    holder->maxValue = e.max;
    holder->categoryId = e.id;
    holder->categoryName = e.name;
    // Comes after currentValue and maxValue are stored, since the fill is to show these numbers.
    holder->setFill();
    View* body = button->child(0);
    const std::string fallback = currentCategory == 1   ? "Cards/rSmall"
                                 : currentCategory == 2 ? "UI/defaultNation"
                                                        : "UI/defaultClub";
    setIcon(body->child(1), iconKey, fallback);
    setText(button->child(1), e.name);
    setText(button->child(2), collection::progressText(e.current, e.max));
    // A completed entry gets a gold name and a green picture. There is no branch to restore the
    // plain colours, because rows are made new from the template and not reused.
    const bool done = collection::complete(e.current, e.max);
    if (button->childCount() > 3)
        button->child(3)->setActive(done);
    if (done) {
        button->child(1)->require<Label>().setColor(Color::rgba8(0xFF, 0xDB, 0x57));
        body->child(0)->require<Picture>().setColor(Color::rgba8(0x3D, 0xDC, 0x84));
    }
    ViewHandle b(button);
    button->require<Button>().onClick().set([this, b] { entryTapped(b.get()); });
    return button;
}

// Call it after the rows are made, as it judges by what the list holds now. The text element is
// optional, and its wording differs because an empty club list depends on the chosen league.
void playerCollectionsScript::showEmptyText(bool clubs) {
    View& selection = *selectionObject.get();
    View* empty = selection.child(2);
    if (!empty)
        return;
    // The loader is always the first child, so a count of 1 means that there are no entries.
    const bool none = selectionContent().childCount() <= 1;
    empty->setActive(none);
    if (none)
        setText(empty, localised(clubs ? "no clubs in league" : "no entries in category"));
}

void playerCollectionsScript::fillCardCollectionScroll() {
    data::dbAccess db;
    for (const auto& e : collection::qualityEntries(db, playerQualities))
        makeEntry(cardEntryPrefab, e, "Cards/" + e.id + "Small");
    showEmptyText(false);
}

void playerCollectionsScript::fillNationCollectionScroll() {
    data::dbAccess db;
    ScrollView& scroll = selectionObject.get()->child(0)->require<ScrollView>();
    // With a view 850 high, eight rows of 100 and a spacing of 10, a fresh list comes to 800 + 80
    // = 880, which is more than 850, so the loop stops after that page. With seven rows it is 770,
    // and the next page is added if there are more nations. A list exactly as high as the view
    // also goes on, since it could not be pulled.
    const float viewHeight = scroll.viewport()->size().y;
    float listed = 0.f;
    for (;;) {
        for (const auto& e :
             collection::nationEntries(db, playerQualities, playerNations, selectionOffset)) {
            View* entry = makeEntry(nationEntryPrefab, e, "Nations/" + e.id);
            listed += entry->size().y;
        }
        // The next page comes with a pull past the end, which needs a list
        // taller than its view; a page thinned out by nations without cards
        // is followed at once by the next while the view is not yet full.
        float spacing = 0.f;
        if (auto* flow = selectionContent().component<FlowLayout>())
            spacing = flow->spacing.y;
        const int rows = selectionContent().childCount() - 1;
        if (listed + spacing * rows > viewHeight ||
            !collection::moreNationRows(playerNations.size(), selectionOffset))
            break;
        // The loop moves ahead without a pull, so the list must be told the new offset. Otherwise
        // its next callback would count from the old one and list the same nations again.
        selectionOffset += collection::kNationPage;
        selectionList_->setOffset(selectionOffset);
    }
    showEmptyText(false);
}

void playerCollectionsScript::fillClubCollectionScroll() {
    data::dbAccess db;
    for (const auto& e :
         collection::clubEntries(db, playerQualities, playerClubs, clubLeagueFilter))
        makeEntry(clubEntryPrefab, e, "Clubs/" + e.id);
    showEmptyText(true);
}

// ---- cards ----

void playerCollectionsScript::getCardCollection() {
    // The three getters differ only in the query. Each reads one page at playerOffset for the id
    // held by the tapped entry, replaces currentPlayers with it and appends its cards. If the
    // entry's view is gone they return without changing the list.
    View* entry = lastClickedSelection.get();
    if (!entry)
        return;
    data::dbAccess db;
    db.OpenDB(data::savedDb);
    currentPlayers = db.selectSavedPlayersCard(entry->require<collectionCategoryHolder>().categoryId,
                                               playerOffset);
    db.CloseDB();
    fillPlayerScroll(currentPlayers);
}

void playerCollectionsScript::getNationCollection() {
    View* entry = lastClickedSelection.get();
    if (!entry)
        return;
    data::dbAccess db;
    db.OpenDB(data::savedDb);
    currentPlayers = db.selectSavedPlayersNation(
        entry->require<collectionCategoryHolder>().categoryId, playerOffset);
    db.CloseDB();
    fillPlayerScroll(currentPlayers);
}

void playerCollectionsScript::getClubCollection() {
    View* entry = lastClickedSelection.get();
    if (!entry)
        return;
    data::dbAccess db;
    db.OpenDB(data::savedDb);
    currentPlayers = db.selectSavedPlayersClub(
        entry->require<collectionCategoryHolder>().categoryId, playerOffset);
    db.CloseDB();
    fillPlayerScroll(currentPlayers);
}

// Appends, so paging keeps the earlier cards. A fresh listing needs playerList_ cleared and
// playerOffset set to 0 beforehand.
void playerCollectionsScript::fillPlayerScroll(const data::PlayerList& playersForCreate) {
    View& content = playerContent();
    for (const data::PlayerRecord& record : playersForCreate) {
        View* card = layout::instantiate(smallCardPrefab.key, content);
        card->setName(record.id);
        if (auto* pic = card->component<Picture>()) {
            pic->setAlphaHitThreshold(0.1f);
            Color c = pic->color();
            c.a = 1.f;
            pic->setColor(c);
        }
        auto& loader = card->require<cardLoader>();
        // A record the loader refuses leaves no card behind, so a page may show fewer cards than
        // it has records.
        if (!loader.setPlayer(record, false, false)) {
            card->destroy();
            continue;
        }
        // A null count is shown as one copy, the same reading tickCard uses with valueOr(1).
        loader.setCount(record.isNull(data::PlayerRecord::Count) ? "1" : record.count.text);
        if (!card->has<Button>())
            card->addComponent<Button>();
        ViewHandle handle(card);
        // The mode is looked up at the time of the tap, so cards already listed switch between
        // zooming and ticking without new handlers. Taps are ignored during a fade, when the list
        // may be about to be cleared.
        card->require<Button>().onClick().set([this, handle] {
            if (changing_)
                return;
            if (selectMode_) {
                tickCard(handle.get());
                return;
            }
            SoundManager::play(SoundManager::Player);
            showZoomPlayerPanel(handle.get());
        });
    }
    // Ticks may name cards of pages that were not listed yet, so each new page has to be marked
    // after it is added.
    markTicks();
}

// ---- selling ticked copies ----

data::ClubFilters playerCollectionsScript::entryFilters() const {
    // Describes the open entry as a filter with one field set, following the same category numbers
    // as the getters, so that spares are looked for among the cards this entry lists.
    data::ClubFilters f;
    View* entry = lastClickedSelection.get();
    auto* holder = entry ? entry->component<collectionCategoryHolder>() : nullptr;
    if (!holder) {
        f.quality = "none"; // no entry: nothing matches
        return f;
    }
    if (currentCategory == 1) f.quality = holder->categoryId;
    else if (currentCategory == 2) f.nationId = holder->categoryId;
    else f.clubId = holder->categoryId;
    return f;
}

// Works as a switch: with ticks present it removes them and ends ticking, otherwise it ticks the
// spares of the whole entry, including pages not scrolled to yet. A failed read or an entry
// without spares returns before the ticks or the mode are touched.
void playerCollectionsScript::tickSpares() {
    if (changing_ || level_ != Level::Players) return;
    SoundManager::play(SoundManager::Button);
    if (!ticks_.empty()) {
        ticks_.clear();
        selectMode_ = false;
        markTicks();
        refreshSaleBar();
        return;
    }
    std::vector<market::SaleTick> spares;
    try {
        data::dbAccess db;
        db.OpenDB(data::savedDb);
        spares = market::spareCopiesUnder(db, entryFilters());
        copyPrice_.clear();
        for (const auto& t : spares) {
            // The price per copy is worked out once here and kept by key, as refreshSaleBar needs
            // it for cards that have no view to read a record from. A key without a row is priced
            // from a value of 0.
            std::optional<data::PlayerRecord> row = db.selectSingleSavedPlayer(t.key);
            copyPrice_[t.key] = market::salePrice(row ? market::cardValue(*row) : 0);
        }
        db.CloseDB();
    } catch (const std::exception& e) {
        log::warning(std::string("collection: the spare copies cannot be read: ") + e.what());
        return;
    }
    if (spares.empty()) {
        shell::toast(localised("no spares here"));
        return;
    }
    ticks_.clear();
    for (const auto& t : spares) ticks_[t.key] = t.copies;
    // Taps on cards now change their ticks, until the next sale or level.
    selectMode_ = true;
    markTicks();
    refreshSaleBar();
}

// Each tap adds one copy and, past the last spare, starts over. With a count of 3 the taps give 1,
// then 2, then 3 > 2, which removes the tick. One copy is thus always left unticked, and cards
// with a single copy or an inactive record are turned away with a toast.
void playerCollectionsScript::tickCard(View* card) {
    if (!card) return;
    auto& loader = card->require<cardLoader>();
    if (!loader.currentPlayer) return;
    SoundManager::play(SoundManager::Button);
    const data::PlayerRecord& record = *loader.currentPlayer;
    const std::string key = data::playerKey(record);
    const std::int64_t count = record.count.valueOr(1);
    if (count < 2 || !record.isActive()) {
        shell::toast(localised("last copy stays"));
        return;
    }
    // The index operator creates the entry at 0 on the first tap. The reference must not be used
    // after the erase below, which ends its life.
    std::int64_t& n = ticks_[key];
    copyPrice_[key] = market::salePrice(market::cardValue(record));
    if (++n > count - 1) ticks_.erase(key);
    markTicks();
    refreshSaleBar();
}

// Makes the badges match ticks_, and may be run as often as needed. A badge is built the first
// time its card is ticked, then hidden and shown again. Children without a cardLoader, or with no
// player loaded, are passed over.
void playerCollectionsScript::markTicks() {
    for (const auto& child : playerContent().children()) {
        auto* loader = child->component<cardLoader>();
        if (!loader || !loader->currentPlayer) continue;
        View* tick = child->find("Tick");
        auto it = ticks_.find(data::playerKey(*loader->currentPlayer));
        if (it == ticks_.end()) {
            if (tick) tick->setActive(false);
            continue;
        }
        if (!tick) {
            tick = child->createChild("Tick");
            tick->setSize({120.f, 84.f});
            tick->setAnchoredPosition({-84.f, -168.f});
            auto& disc = tick->addComponent<Picture>();
            disc.setSpriteKey("UI/buttonPrimary");
            // Keeps the badge from catching the tap meant for the card beneath it.
            disc.setRaycastTarget(false);
            View* text = tick->createChild("Text");
            text->setAnchors({0.f, 0.f}, {1.f, 1.f});
            text->setSizeDelta({0.f, 0.f});
            auto& label = text->addComponent<Label>();
            label.setFontSize(40);
            label.setBold(true);
            label.setColor(Color::rgba8(0x0B, 0x1E, 0x3F));
        }
        tick->setActive(true);
        setText(tick->find("Text"), "-" + std::to_string(it->second));
    }
}

// Adds up the ticks from the stored prices: 2 copies at 150 and 1 at 400 give 3 copies and 700
// coins. Call it after each change of ticks_, since nothing else updates the button's text and
// state.
void playerCollectionsScript::refreshSaleBar() {
    View* bar = saleBar.get();
    if (!bar) return;
    std::int64_t copies = 0, coins = 0;
    for (const auto& [key, n] : ticks_) {
        copies += n;
        coins += n * copyPrice_[key];
    }
    if (View* sell = bar->find("Sell")) {
        setText(sell->find("Label"), copies == 0 ? localised("tick cards to sell")
                                                 : Texts::global().format("sell ticked", copies, coins));
        if (auto* b = sell->component<Button>()) b->setInteractable(copies > 0);
        groupOf(*sell).setAlpha(copies > 0 ? 1.f : 0.6f);
    }
    if (View* spares = bar->find("Spares"))
        setText(spares->find("Label"), localised(ticks_.empty() ? "tick spares" : "untick all"));
}

// Asks before selling and changes nothing in the club. The plan serves only the panel's text and
// its confirm button; confirmSell hands the ticks over again and reports from the plan in its own
// result.
void playerCollectionsScript::sellClick() {
    if (ticks_.empty() || selling_ || !sellPanel) return;
    SoundManager::play(SoundManager::Button);
    std::vector<market::SaleTick> ticks;
    for (const auto& [key, n] : ticks_) ticks.push_back({key, n});
    market::BulkSalePlan plan;
    try {
        data::dbAccess db;
        db.OpenDB(data::savedDb);
        plan = market::planBulkSale(db, ticks);
        db.CloseDB();
    } catch (const std::exception& e) {
        log::warning(std::string("collection: the club cannot be read: ") + e.what());
        Alerts::global().show("Alert", localised("club unreadable nothing sold"));
        return;
    }
    View& panel = *sellPanel.get();
    // With nothing sellable the panel still opens to say so, but its confirm button is dimmed and
    // disabled. The note on skipped cards is added only beside a real offer.
    std::string text = plan.lines.empty() ? localised("sale none sellable")
                                          : Texts::global().format("collection sale question", plan.copies,
                                                                   plan.lines.size(), plan.coins);
    if (!plan.lines.empty() && !plan.skipped.empty())
        text += "\n<size=30><color=#FFA500>" + Texts::global().format("collection sale kept", plan.skipped.size()) +
                "</color></size>";
    setText(panel.find("Body/Text"), text);
    if (View* confirm = panel.find("Body/Confirm")) {
        if (auto* b = confirm->component<Button>()) b->setInteractable(!plan.lines.empty());
        groupOf(*confirm).setAlpha(plan.lines.empty() ? 0.5f : 1.f);
        setText(confirm->find("Label"),
                plan.lines.empty() ? localised("sell") : Texts::global().format("sell for", plan.coins));
    }
    panel.require<panelController>().showPanel();
}

void playerCollectionsScript::closeSellPanel() {
    if (View* panel = sellPanel.get()) panel->require<panelController>().closePanel();
}

void playerCollectionsScript::confirmSell() {
    if (selling_ || ticks_.empty()) return;
    selling_ = true;
    std::vector<market::SaleTick> ticks;
    for (const auto& [key, n] : ticks_) ticks.push_back({key, n});
    data::dbAccess db;
    // Read before the sale, because the coin text counts up from the old balance to the new one.
    const std::int64_t before = market::currentBalance(db);
    market::BulkSaleResult r = market::sellTicked(db, ticks);
    selling_ = false;
    closeSellPanel();
    // A refused sale returns here with the ticks and the mode kept, so the player's choice is not
    // lost. The panel is already closed by then, leaving the alert in front.
    if (const std::string refused = market::refusedText(r); !refused.empty()) {
        Alerts::global().show("Alert", refused);
        return;
    }
    ticks_.clear();
    selectMode_ = false;
    if (r.trade.ok()) {
        if (View* c = coinText.get()) shell::countUpCoins(*c, before, r.trade.balance);
        shell::toast(Texts::global().format("copies sold toast", r.trade.coins, r.plan.copies));
    }
    if (const std::string skipped = market::skippedText(r.plan.skipped); !skipped.empty())
        Alerts::global().show("Alert", skipped);
    // The cards still show the counts from before the sale, so they are listed anew. The ticks
    // must be cleared before this, or markTicks would put them on the new cards.
    reloadPlayers();
}

// Does for the open entry what selectionClick does on entering it, but without a fade or a change
// of level. Scrolling starts again from the first page.
void playerCollectionsScript::reloadPlayers() {
    // The counts changed: the entry's cards are listed again from the top.
    playerOffset = 0;
    playerList_->clear();
    switch (currentCategory) {
    case 1: getCardCollection(); break;
    case 2: getNationCollection(); break;
    default: getClubCollection(); break;
    }
    refreshSaleBar();
}

// The card is copied into the panel before the panel is shown, so the previous player does not
// appear first. The zoomed card has its own loader and does not depend on the list's card
// afterwards.
void playerCollectionsScript::showZoomPlayerPanel(View* cardToLoad) {
    if (!cardToLoad)
        return;
    View& panel = *zoomPanel.get();
    panel.child(1)->require<cardLoader>().copyPlayer(cardToLoad->require<cardLoader>(), true);
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

// This and scrollEndlessPlayer may be called by the layout, so they test for a list that awake has
// not built yet.
void playerCollectionsScript::scrollEndlessSelection() {
    if (selectionList_)
        selectionList_->check();
}

void playerCollectionsScript::scrollEndlessPlayer() {
    if (playerList_)
        playerList_->check();
}

// Looked up anew on each call through the structure listOf checked in awake. The first child is
// the loader, not an entry.
View& playerCollectionsScript::selectionContent() const {
    return *selectionObject.get()->child(0)->require<ScrollView>().content();
}

View& playerCollectionsScript::playerContent() const {
    return *playerObject.get()->child(0)->require<ScrollView>().content();
}

// ---- summary ----

void playerCollectionsScript::fillSummary() {
    // The summary is optional in the layout, and so are the ring and its two parts. start is the
    // one caller, after playerQualities has been loaded, which the query needs.
    View* s = summary.get();
    if (!s)
        return;
    data::dbAccess db;
    collection::Entry all = collection::overallEntry(db, playerQualities);
    if (View* ring = s->child(0)) {
        if (View* fill = ring->child(0)) {
            auto& pic = fill->require<Picture>();
            // Emptied first so that the ring grows from nothing to the owned share in 0.3 seconds.
            // The percentage beside it is written at its final value at once.
            pic.setFillAmount(0.f);
            tweenFill(pic, static_cast<float>(collectionShare(all.current, all.max)), 0.3);
        }
        if (View* percent = ring->child(1))
            setText(percent, std::to_string(collectionPercent(all.current, all.max)) + "%");
    }
    setText(s->child(1), collection::progressText(all.current, all.max));
}

} // namespace tavrin
