// The pack store screen.
#include "store/packScroll.h"
#include "platform/view/ViewText.h"

#include "data/ClubChange.h"
#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Adverts.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/task/TaskScheduler.h"
#include "platform/text/Color.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "packs/OpenAll.h"
#include "store/StoreRules.h"

#include <charconv>

namespace tavrin {

namespace {

std::string localised(const std::string& key) {
    return Texts::global().get(key);
}

void alert(const std::string& key) {
    Alerts::global().show("Alert", localised(key));
}

// Shows a badge picture by key, or hides it when the key is empty or names no
// picture (the picture loader has already logged the missing key).
void setBadge(View* badge, const std::string& key) {
    if (!badge)
        return;
    if (key.empty()) {
        badge->setActive(false);
        return;
    }
    badge->setActive(badge->require<Picture>().setSpriteKey(key));
}

// The buy dialog's line under the count: its question, or why a step was
// refused.
const Color kHintColour = *parseHtmlColor("#A9B8D4");
const Color kRefusedHint = *parseHtmlColor("#FFA500");

// Shows the loading panel, waits two seconds, then asks for the advert. The handle comes by value,
// so the coroutine keeps its own copy across the wait. The panel is not closed here: the skipped
// handler closes it, and the completed handler leaves the scene.
Task showRewardedAfterLoading(ViewHandle loadingPanel) {
    if (View* p = loadingPanel.get())
        p->require<panelController>().showPanel();
    co_await waitSeconds(2.0);
    Adverts::global().showRewarded();
}

} // namespace

// The quoted names are what the layout binds to, so renaming one means changing the layout too.
// setBuyPackPanel and changeBuyPackCount take an integer from the binding: the first a whole
// count, the second a step such as 1 or -1.
void packScroll::declare(ControllerDecl& s) {
    s.field("storeContent", storeContent);
    s.field("myPacksContent", myPacksContent);
    s.field("myPacksHint", myPacksHint);
    s.field("promoContent", promoContent);
    s.field("buyPanel", buyPanel);
    s.field("loadVideoPanel", loadVideoPanel);
    s.field("coinText", coinText);
    s.field("selectPackSprite1", selectPackSprite1);
    s.field("selectPackSprite2", selectPackSprite2);
    s.field("selectPackSprite3", selectPackSprite3);
    s.field("packButtonPrefab", packButtonPrefab);
    s.field("openingScene", openingScene);
    s.field("openAllPanel", openAllPanel);
    s.field("openAllRowPrefab", openAllRowPrefab);
    s.field("openAllKindPrefab", openAllKindPrefab);
    s.field("openAllScene", openAllScene);
    s.operation("openAllClicked", [this] { openAllClicked(); });
    s.operation("confirmOpenAll", [this] { confirmOpenAll(); });
    s.operation("FillScrollArea", [this] { FillScrollArea(); });
    s.operation("packClicked", [this] { packClicked(); });
    s.operation("setBuyPackPanel", [this](const BindArg& a) { setBuyPackPanel(a.asInt()); });
    s.operation("changeBuyPackCount", [this](const BindArg& a) { changeBuyPackCount(a.asInt()); });
    s.operation("buyPack", [this] { buyPack(); });
    s.operation("rewardPack", [this] { rewardPack(); });
}

// The open-all fields are not required here; FillScrollArea and openAllClicked test them before
// use, so a layout without that dialog still loads.
void packScroll::awake() {
    // Fail at load, naming the path, when the layout lacks what the screen
    // drives.
    for (auto* h : {&storeContent, &myPacksContent, &promoContent, &buyPanel, &loadVideoPanel})
        if (!h->get())
            throw std::runtime_error("packScroll: a list or panel field is not set in the layout");
    View& body = buyBody();
    // The count is tested first, so element 5 is asked for its child only when it exists. Later
    // code reaches elements 1, 2, 3 and 5 by index without testing them again.
    if (body.childCount() < 6 || !body.child(5)->child(0))
        throw std::runtime_error(
            "packScroll: the buy dialog needs elements 0 to 5 with the confirm text");
    if (packButtonPrefab.empty())
        throw std::runtime_error("packScroll: packButtonPrefab is not set");
    // The coin label has to be handed over before start(), which writes the balance into it.
    coins_.setCoinText(coinText);
    // Components that start active get no onEnable call.
    onEnable();
}

// The advert listener captures this controller, so it has to be removed before the controller goes
// away.
void packScroll::onDestroy() {
    onDisable();
}

// The daily count is reset before the lists are filled, because the limited pack's badge is
// computed from it. If 3 were opened on an earlier day, the count becomes 0 and the badge reads
// "3" instead of "0".
void packScroll::start() {
    Date today = calendar::today();
    if (store::limitedCountResets(data::prefs::tavrinPackOpenDate.get(), data::prefs::tavrinPackOpenDay.get(),
                                  today))
        data::prefs::tavrinPackOpenNum.set(0);
    FillScrollArea();
    coins_.updateCoinText();
}

// A non-zero advertListener_ means the listener is already registered. Without this test, the
// direct call from awake() followed by a later enable would register twice, and one finished
// advert would be handled twice.
void packScroll::onEnable() {
    if (advertListener_)
        return;
    advertListener_ = Adverts::global().addRewardedListener(
        [this](AdvertOutcome outcome, const std::string& network, const std::string& location) {
            // Every outcome other than Completed takes the skipped path, so no pack is opened for
            // it.
            if (outcome == AdvertOutcome::Completed)
                RewardedAdCompletedHandler(network, location);
            else
                RewardedAdSkippedHandler(network, location);
        });
}

// Setting the id back to 0 lets a later onEnable register again and makes a second call here do
// nothing.
void packScroll::onDisable() {
    if (!advertListener_)
        return;
    Adverts::global().removeRewardedListener(advertListener_);
    advertListener_ = 0;
}

// Looks the body up anew on each call and throws when it is missing; awake() calls it so that such
// a layout fails at load rather than at the first purchase.
View& packScroll::buyBody() const {
    View* body = buyPanel.get() ? buyPanel.get()->child(0) : nullptr;
    if (!body)
        throw std::runtime_error("packScroll: buyPanel has no element 0");
    return *body;
}

void packScroll::clearList(View* content) {
    if (!content)
        return;
    // destroy() takes a view out of its parent, so go from the last child.
    for (int i = content->childCount() - 1; i >= 0; --i)
        content->child(i)->destroy();
}

// Rebuilds all three lists from the databases. The rows read here stay in mySavedPacks and
// databasePacks, which the tap handlers, the buy dialog and the open-all dialog use afterwards
// without reading the databases again.
void packScroll::FillScrollArea() {
    data::dbAccess db;
    db.OpenDB("saved20.db");
    mySavedPacks = db.selectAllMySavedPacks();
    db.CloseDB();
    db.OpenDB("info20.db");
    databasePacks = db.selectAllPacks();
    db.CloseDB();

    clearList(myPacksContent.get());
    clearList(storeContent.get());
    clearList(promoContent.get());

    for (const auto& e :
         store::storeEntries(mySavedPacks, databasePacks, calendar::today().weekday(),
                             data::prefs::tavrinPackOpenNum.get())) {
        View* list = e.list == store::StoreList::Own     ? myPacksContent.get()
                     : e.list == store::StoreList::Store ? storeContent.get()
                                                         : promoContent.get();
        // storeEntries returns only ids found in this same catalogue, so the lookup has a row for
        // each entry.
        const data::PackRecord& pack = databasePacks.at(e.packId);
        View* button = layout::instantiate(packButtonPrefab.key, *list);
        // The view's name carries the pack id: tappedPack, packClicked and buyPack read it back
        // from there, so it must stay the bare id.
        button->setName(e.packId);
        button->require<Picture>().setSprite(e.freeBackground ? selectPackSprite2
                                                              : selectPackSprite3);
        // The prefab's children are used by index: 0 the pack picture, 1 the name, 2 the
        // description, 3 the count badge with its text as child 0, and 4 the price.
        setPackTextAndImages(*button->child(0), pack);
        setText(button->child(1), localised("pack" + e.packId + "_Name"));
        setText(button->child(2), localised("pack" + e.packId + "_Description"));
        View* badge = button->child(3);
        badge->setActive(e.badge.has_value());
        if (e.badge)
            setText(badge->child(0), *e.badge);
        switch (e.price) {
        case store::StoreEntry::Price::Free:
            setText(button->child(4), localised("free"));
            break;
        case store::StoreEntry::Price::FreeByVideo:
            setText(button->child(4), localised("free") + " <sprite=1>");
            break;
        case store::StoreEntry::Price::Coins:
            setText(button->child(4), formatGrouped(store::packPrice(pack)) + " <sprite=0>");
            break;
        case store::StoreEntry::Price::Owned:
            setText(button->child(4), localised("owned pack"));
            break;
        }
        ViewHandle self(button);
        // packId has to be set before packClicked runs, since packClicked takes no argument and
        // learns from packId which button was tapped.
        button->require<Button>().onClick().set([this, self] {
            packId = self;
            packClicked();
        });
    }
    // The rows are counted before the open-all row is added, so that row does not influence
    // whether the hint shows.
    if (View* hint = myPacksHint.get())
        hint->setActive(myPacksContent && myPacksContent->childCount() <= kHintUpToRows);
    // Several owned packs waiting: the way to open them all heads the list.
    std::int64_t waiting = 0;
    // Ids without a catalogue row are left out, as in storeEntries, so the number matches packs
    // that have a button here.
    for (const auto& id : packs::packsToOpen(mySavedPacks))
        if (databasePacks.contains(id)) ++waiting;
    // Below two packs there is nothing to gain over tapping the single button. Index 0 puts the
    // row above the pack buttons already in the list.
    if (waiting >= 2 && openAllPanel && !openAllRowPrefab.empty()) {
        View* row = layout::instantiate(openAllRowPrefab.key, *myPacksContent.get(), 0);
        row->setName("OpenAll");
        setText(row->find("Label"), Texts::global().format("open all row", waiting));
        row->require<Button>().onClick().set([this] { openAllClicked(); });
    }
}

// Applies the same catalogue filter as the count in FillScrollArea, minus the kinds the user has
// unticked. The confirm button's text and state and the guard in confirmOpenAll all rest on this
// number.
std::int64_t packScroll::openAllCount() const {
    std::int64_t n = 0;
    for (const auto& id : packs::packsToOpen(mySavedPacks))
        if (databasePacks.contains(id) && !openAllUnticked_.count(id)) ++n;
    return n;
}

// Builds one row per owned kind and then shows the dialog. It does nothing when the layout has no
// such panel, list or row prefab.
void packScroll::openAllClicked() {
    View* panel = openAllPanel.get();
    View* content = panel ? panel->find("Body/List/Content") : nullptr;
    if (!content || openAllKindPrefab.empty()) return;
    SoundManager::play(SoundManager::Button);
    // The set holds the kinds left out, not those chosen, so clearing it makes every kind start
    // ticked.
    openAllUnticked_.clear();
    clearList(content);
    for (const auto& [id, row] : mySavedPacks) {
        // An unreadable count becomes 0 and drops the kind from the dialog.
        const std::int64_t count = data::integerOr(row, 1, 0);
        if (count < 1 || !databasePacks.contains(id)) continue;
        View* kind = layout::instantiate(openAllKindPrefab.key, *content);
        // refreshOpenAllPanel matches rows to the unticked set by this name, so it must be the
        // pack id.
        kind->setName(id);
        // A pack whose own picture is not found falls back to the picture of pack1 instead of
        // keeping the prefab's.
        if (View* pic = kind->find("Pack"))
            if (!pic->require<Picture>().setSpriteKey("Packs/pack" + databasePacks.at(id).image))
                pic->require<Picture>().setSpriteKey("Packs/pack1");
        setText(kind->find("Name"), localised("pack" + id + "_Name"));
        setText(kind->find("Count"), "x" + std::to_string(count));
        kind->require<Button>().onClick().set([this, id] { toggleOpenAllKind(id); });
    }
    refreshOpenAllPanel();
    panel->require<panelController>().showPanel();
}

void packScroll::toggleOpenAllKind(const std::string& id) {
    SoundManager::play(SoundManager::Button);
    // erase returns how many entries it removed. A result of 0 means the kind was ticked, so it is
    // inserted and becomes unticked; otherwise the erase itself has ticked it again.
    if (!openAllUnticked_.erase(id)) openAllUnticked_.insert(id);
    refreshOpenAllPanel();
}

// Derives the whole dialog from openAllUnticked_: the check mark of each row, then the total on
// the confirm button. Call it after any change to that set.
void packScroll::refreshOpenAllPanel() {
    View* panel = openAllPanel.get();
    if (!panel) return;
    if (View* content = panel->find("Body/List/Content"))
        for (const auto& kind : content->children())
            if (View* check = kind->find("Check")) check->setActive(!openAllUnticked_.count(kind->name()));
    const std::int64_t n = openAllCount();
    if (View* confirm = panel->find("Body/Confirm")) {
        setText(confirm->find("Label"), Texts::global().format("open all confirm", n));
        // With every kind unticked the total is 0, and the button is both disabled and faded.
        confirm->require<Button>().setInteractable(n > 0);
        groupOf(*confirm).setAlpha(n > 0 ? 1.f : 0.6f);
    }
}

// Hands the choice to the next scene through packs::openAllPacks. The string stays empty when
// nothing was unticked; otherwise it lists the ticked ids. With rows 3, 5 and 12 in that order and
// 5 unticked, it becomes "3,12".
void packScroll::confirmOpenAll() {
    if (openAllCount() == 0) return;
    SoundManager::play(SoundManager::Button);
    std::string ticked;
    if (!openAllUnticked_.empty())
        for (const auto& [id, row] : mySavedPacks)
            if (!openAllUnticked_.count(id) && data::integerOr(row, 1, 0) > 0)
                ticked += (ticked.empty() ? "" : ",") + id;
    // The choice is stored before the scene load is requested, so it is in place when the next
    // scene starts.
    packs::openAllPacks.set(ticked);
    Engine::current().scenes().load(openAllScene);
}

// Dresses one pack picture with its name, colour and badges. The list buttons and the buy dialog
// share it, so both need the same child order: 0 the name, then the nation, league and position
// badges. A missing pack picture is logged and the rest is still filled in.
void packScroll::setPackTextAndImages(View& packPrefab, const data::PackRecord& pack) {
    const std::string& id = pack.id;
    if (!packPrefab.require<Picture>().setSpriteKey("Packs/pack" +
                                                    pack.image))
        log::error("ERROR:PackNotFound:" + pack.image);
    if (View* name = packPrefab.child(0)) {
        Label& label = name->require<Label>();
        label.setText(localised("pack" + id + "_Name"));
        // The height of the name comes from the pack's row, with 0 when it has no usable number; x
        // is the same for all packs.
        name->setLocalPosition(
            {5.f, static_cast<float>(pack.labelY.valueOr(0))});
        // A colour that cannot be parsed leaves the label's present colour alone.
        if (auto c = parseHtmlColor(pack.labelColor))
            label.setColor(*c);
    }
    const std::string& nation = pack.nationFilter;
    const std::string& league = pack.leagueFilter;
    // An empty filter passes an empty key, which makes setBadge hide the badge.
    setBadge(packPrefab.child(1), nation.empty() ? "" : "Nations/" + nation);
    setBadge(packPrefab.child(2), league.empty() ? "" : "Leagues/" + league);
    setBadge(packPrefab.child(3),
             store::positionBadge(pack.positionFilter));
}

// Finds the catalogue row of the last tapped button through its name. The result is null when
// packId refers to no view or the id is not in the catalogue. The pointer leads into
// databasePacks, so do not keep it across a call to FillScrollArea, which replaces that map.
const data::PackRecord* packScroll::tappedPack() const {
    View* b = packId.get();
    return b ? databasePacks.find(b->name()) : nullptr;
}

std::int64_t packScroll::tappedPrice() const {
    const data::PackRecord* p = tappedPack();
    return p ? store::packPrice(*p) : 0;
}

// Decides what a tap means: free packs open at once, limited ones go through an advert, and coin
// packs open if already owned or else lead to the buy dialog.
void packScroll::packClicked() {
    SoundManager::play(SoundManager::Button);
    View* button = packId.get();
    const data::PackRecord* pack = tappedPack();
    if (!button || !pack)
        return;
    switch (store::packKind(*pack)) {
    case store::PackKind::Free:
        openPack(button->name());
        return;
    case store::PackKind::Limited:
        // The limit is 3, so counts 0, 1 and 2 still lead to the advert and a count of 3 or more
        // is turned away.
        if (data::prefs::tavrinPackOpenNum.get() > store::kLimitedPerDay - 1)
            alert("come back tomorrow");
        else
            rewardPack();
        return;
    case store::PackKind::Coins:
        break;
    }
    // Ownership is read from the list the button sits in: a coin pack in the own list is one the
    // club already holds, so it opens without payment.
    if (button->parent() == myPacksContent.get()) {
        openPack(button->name());
        return;
    }
    // The dialog starts at one pack, so it is not opened at all when the balance cannot pay for
    // one.
    if (!coins_.hasEnoughCoins(tappedPrice())) {
        alert("not enough coins");
        return;
    }
    View& panel = *buyPanel.get();
    panel.setActive(true);
    View& body = buyBody();
    setPackTextAndImages(*body.child(1), *pack);
    body.child(5)->require<Button>().onClick().set([this] { buyPack(); });
    // buyPack disables this group when it pays, so it has to be enabled again for the next
    // purchase.
    if (auto* g = body.child(2)->component<OpacityGroup>())
        g->setInteractable(true);
    // buying_ stays true after a purchase or a failed attempt; opening the dialog for another tap
    // is what clears it.
    buying_ = false;
    packBuyCount = 1;
    setBuyPackPanel(1);
    panel.require<panelController>().showPanel();
}

// Accepts a count or refuses it with a reason. With a price of 5000 and a balance of 12000,
// stepping from 2 to 3 would cost 15000, so the dialog stays at 2 packs and 10000 coins while the
// hint names the refused 3 and its price.
void packScroll::setBuyPackPanel(int count) {
    View& body = buyBody();
    // A refused step keeps the count and says why under it.
    Label* hint = body.find("Hint") ? body.find("Hint")->component<Label>() : nullptr;
    const store::BuyCountRefusal refusal = store::buyCountRefusal(count, tappedPrice(), coins_.balance());
    if (refusal != store::BuyCountRefusal::None) {
        if (hint) {
            Texts& t = Texts::global();
            hint->setText(refusal == store::BuyCountRefusal::BelowOne ? t.get("buy count at least")
                          : refusal == store::BuyCountRefusal::AboveMax
                              ? t.format("buy count at most", std::to_string(store::kMaxBuyCount))
                              : t.format("buy count no coins", std::to_string(count),
                                         formatGrouped(static_cast<std::int64_t>(count) * tappedPrice())));
            hint->setColor(kRefusedHint);
        }
        // Returning here leaves packBuyCount and both amounts as they were, so buyPack still
        // charges for the last accepted count.
        return;
    }
    if (hint) {
        hint->setText(localised("how many packs"));
        hint->setColor(kHintColour);
    }
    // buyPack reads this field, not the text on screen, so both are updated together.
    packBuyCount = count;
    setText(body.child(3), std::to_string(count));
    setText(body.child(5)->child(0),
            formatGrouped(static_cast<std::int64_t>(count) * tappedPrice()) + " <sprite=0>");
}

// packBuyCount changes only if setBuyPackPanel accepts the sum: from 1, a step of -1 asks for 0,
// is refused as below one, and leaves 1.
void packScroll::changeBuyPackCount(int countChange) {
    setBuyPackPanel(packBuyCount + countChange);
}

// Pays for the accepted count of the tapped pack, then closes the dialog and opens the pack. On
// failure the dialog closes with an alert and no pack is opened.
void packScroll::buyPack() {
    View* button = packId.get();
    if (buying_ || !button)
        return;
    // A second tap while the dialog closes must not pay twice.
    buying_ = true;
    View& body = buyBody();
    if (auto* g = body.child(2)->component<OpacityGroup>())
        g->setInteractable(false);
    // The id and count are copied before the transaction and the closing animation, so what
    // follows does not depend on the button or the dialog's state.
    const std::string id = button->name();
    const int count = packBuyCount;
    // The count is widened before multiplying so that the product is computed in 64 bits.
    const std::int64_t cost = static_cast<std::int64_t>(count) * tappedPrice();
    // The coins, the packs and the ledger row commit together, now, at the
    // tap; the dialog's animation only follows.
    data::dbAccess db;
    data::ClubChangeResult paid = data::changeClub(db, [&](data::dbAccess& club) {
        // The cost is passed negated because the coins leave the club: two packs at 5000 move
        // -10000.
        data::moveCoins(club.dbcon(), -cost, "pack bought", store::packPaidFor(id, count));
        club.insertOrUpdateMyPack(id, count);
        data::logClubChange(club.dbcon(), "bought", id, count, 0);
    });
    auto& panel = buyPanel.get()->require<panelController>();
    coins_.updateCoinText();
    if (!paid.ok) {
        log::line("PackSelection: pack " + id + " not bought: " + paid.error);
        // Clears any action left from an earlier purchase, which would otherwise open that pack
        // when this failed dialog closes.
        panel.closeFunction = nullptr;
        panel.closePanel();
        // A refused change and one that could not be saved get different texts, so the player can
        // tell them apart.
        alert(paid.refused ? "purchase refused" : "purchase not saved");
        return;
    }
    // The action is set before closePanel so that it is in place when the panel closes. It leads
    // to the opening scene with the pack just paid for.
    panel.closeFunction = [this, id] { openPack(id); };
    panel.closePanel();
}

// Starts the advert that pays for a limited pack. Nothing is opened here; the result arrives later
// through the listener registered in onEnable.
void packScroll::rewardPack() {
    if (!Adverts::global().ready(AdvertKind::Rewarded)) {
        alert("Ad not ready");
        return;
    }
    tasks().start(view().ref(), showRewardedAfterLoading(loadVideoPanel));
}

// The advert's result says nothing about which button was tapped, so the pack comes from the fixed
// id. The network and location are not used.
void packScroll::RewardedAdCompletedHandler(const std::string&, const std::string&) {
    openPack(store::kLimitedPackId);
}

// Takes down the loading panel that showRewardedAfterLoading put up, leaving the player back in
// the store.
void packScroll::RewardedAdSkippedHandler(const std::string&, const std::string&) {
    if (View* p = loadVideoPanel.get())
        p->require<panelController>().closePanel();
}

// The common way out for free, owned, bought and advert packs. The id is stored first because the
// scene load itself carries no pack.
void packScroll::openPack(const std::string& id) {
    data::prefs::clickedPack.set(id);
    Engine::current().scenes().load(openingScene);
}

} // namespace tavrin
