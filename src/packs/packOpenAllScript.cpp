// The open-all screen; see packOpenAllScript.h.
#include "packs/packOpenAllScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "data/DatabaseInstall.h"
#include "data/coinManager.h"
#include "market/MarketRules.h"
#include "packs/packOpeningButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/text/Color.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "shell/Toast.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace tavrin {

namespace {

// Runs the open-all screen in three stages: a stack of packs, the best card, and a grid of cards
// whose spare copies can be sold. start() fills toOpen_, openAllClick() turns it into result_ and
// summary_, and continueClick() shows the summary, whose cards update() lays out over several
// frames. An index into summary_.cards identifies a card throughout: cardViews_, ticked_ and sold_
// use it, and confirmSell() moves indices from ticked_ to sold_. Each short read of the club opens
// db_ and closes it again, also when it throws.
void setLabel(View* v, const std::string& text) {
    if (!v) return;
    if (auto* l = v->component<Label>()) l->setText(text);
}

// Gives null when the canvas, the child or its effect is missing, so callers can skip an absent
// effect.
ParticleEffect* effect(const ViewHandle& canvas, int i) {
    View* c = canvas.get();
    View* v = c ? c->child(i) : nullptr;
    return v ? v->component<ParticleEffect>() : nullptr;
}

// Empty pieces are dropped and duplicates merge, so "3,,7,3" gives the set of 3 and 7, and an
// empty text gives an empty set.
std::set<std::string> splitIds(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string id;
    while (std::getline(in, id, ','))
        if (!id.empty()) out.insert(id);
    return out;
}

} // namespace

// Binds the names a layout uses to the members and click handlers here. walkoutLights and coinText
// may stay unset because they are tested where they are used; start() demands the other view
// handles.
void packOpenAllScript::declare(ControllerDecl& s) {
    s.field("intro", intro);
    s.field("reveal", reveal);
    s.field("summary", summary);
    s.field("cardsContent", cardsContent);
    s.field("qualityRow", qualityRow);
    s.field("sellButton", sellButton);
    s.field("sellPanel", sellPanel);
    s.field("emptyState", emptyState);
    s.field("particleCanvas", particleCanvas);
    s.field("walkoutLights", walkoutLights);
    s.field("coinText", coinText);
    s.field("fullCardPrefab", fullCardPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("qualityChipPrefab", qualityChipPrefab);
    s.field("cardsPerFrame", cardsPerFrame);
    s.field("cardScale", cardScale);
    s.operation("openAllClick", [this] { openAllClick(); });
    s.operation("continueClick", [this] { continueClick(); });
    s.operation("sellClick", [this] { sellClick(); });
    s.operation("confirmSell", [this] { confirmSell(); });
    s.operation("closeSellPanel", [this] { closeSellPanel(); });
}

// Searches from the root on every call and gives null when there is no such controller, so callers
// test the result before playing a sound or refreshing the coins.
packOpeningButtonController* packOpenAllScript::buttons() const {
    return dynamic_cast<packOpeningButtonController*>(findController(view().root(), "packOpeningButtonController"));
}

void packOpenAllScript::start() {
    // Later code dereferences handles such as reveal, summary and cardsContent without a test, so
    // a missing one has to stop the screen here, with its name in the error.
    for (const auto& [name, handle] :
         {std::pair{"intro", &intro}, std::pair{"reveal", &reveal}, std::pair{"summary", &summary},
          std::pair{"cardsContent", &cardsContent}, std::pair{"qualityRow", &qualityRow},
          std::pair{"sellButton", &sellButton}, std::pair{"sellPanel", &sellPanel},
          std::pair{"emptyState", &emptyState}, std::pair{"particleCanvas", &particleCanvas}})
        if (!handle->alive()) throw ViewError(std::string("packOpenAllScript.") + name + " is not set in the layout");
    // A screen loaded directly (review tools, tests) installs what is missing.
    if (!std::filesystem::exists(paths::data() / "info20.db"))
        data::installPackagedDatabases(paths::packaged(), paths::data(), Preferences::global(),
                                       data::applicationVersion());
    reveal->setActive(false);
    summary->setActive(false);
    sellPanel->setActive(false);
    emptyState->setActive(false);

    data::RecordMap owned;
    data::PackMap catalogue;
    try {
        db_.OpenDB("saved20.db");
        owned = db_.selectAllMySavedPacks();
        db_.OpenDB("info20.db");
        catalogue = db_.selectAllPacks();
        db_.CloseDB();
    } catch (const std::exception& e) {
        // When one of the reads throws, catalogue is still empty, so nothing passes the filter
        // below and the screen ends in its empty state.
        db_.CloseDB();
        log::warning(std::string("PackOpenAll: the packs cannot be read: ") + e.what());
    }
    // Only packs the catalogue still has can be drawn; the others stay owned.
    data::RecordMap known;
    for (const auto& [id, row] : owned)
        if (catalogue.contains(id)) known.insert(id, row);
    toOpen_ = packs::packsToOpen(known, splitIds(packs::openAllPacks.get()));
    if (toOpen_.empty()) {
        intro->setActive(false);
        emptyState->setActive(true);
        return;
    }
    // Up to three kinds on the stack, the first one in front.
    std::vector<std::string> kinds;
    // toOpen_ can name a pack several times; kinds keeps each id once in order of first
    // appearance, so 3, 3, 5 gives 3, 5.
    for (const auto& id : toOpen_)
        if (std::find(kinds.begin(), kinds.end(), id) == kinds.end()) kinds.push_back(id);
    if (View* stack = intro->find("Stack")) {
        for (int i = 0; i < 3; ++i) {
            // The children are filled from the last to the first: kind 0 goes to child 2, the
            // front one, and kind 2 to child 0. With a single kind, children 1 and 0 are hidden.
            View* p = stack->child(2 - i);
            if (!p) continue;
            if (i >= static_cast<int>(kinds.size())) {
                p->setActive(i == 0);
                continue;
            }
            const data::PackRecord& kind = catalogue.at(kinds[i]);
            if (auto* pic = p->component<Picture>()) {
                // A key that cannot be set falls back to the picture of pack1.
                if (!pic->setSpriteKey("Packs/pack" + kind.image)) pic->setSpriteKey("Packs/pack1");
            }
            // The kind's name on its ribbon, placed and coloured as the pack
            // opening places it.
            if (View* name = p->find("Name"))
                if (auto* label = name->component<Label>()) {
                    label->setText(Texts::global().get("pack" + kind.id + "_Name"));
                    name->setLocalPosition({5.f, static_cast<float>(kind.labelY.valueOr(0))});
                    // A colour that cannot be parsed leaves the label in the colour it has.
                    if (auto c = parseHtmlColor(kind.labelColor)) label->setColor(*c);
                }
        }
        if (View* front = stack->child(2))
            tweenScale(*front, 1.035f, 0.9).setEase(Ease::InOutSine).setLoops(-1, LoopType::Yoyo);
    }
    const std::size_t n = toOpen_.size();
    setLabel(intro->find("Title"), Texts::global().format("open all stack", n));
}

void packOpenAllScript::openAllClick() {
    if (opened_ || toOpen_.empty()) return;
    // Set before any work so that a second click cannot open the packs again; it stays set even
    // when the opening fails.
    opened_ = true;
    if (auto* b = buttons()) b->PlayPackSound();

    data::PackMap catalogue;
    data::RecordList qualities;
    try {
        db_.OpenDB("info20.db");
        catalogue = db_.selectAllPacks();
        qualities = db_.selectAllPlayerQualities();
        // Closed before the call to openAll() because consumePackAndAddCards() needs a closed
        // dbAccess to open "saved20.db" itself.
        db_.CloseDB();
        // The players database and the draw share this one source, so slot rolls and card picks
        // take their numbers from the same generator.
        packs::RandomSource random = [](int lo, int hi) { return Random::global().range(lo, hi); };
        data::dbAccess players(std::filesystem::path{}, random);
        players.OpenDB("players20.db");
        result_ = packs::openAll(db_, players, catalogue, qualities, toOpen_, random);
        players.CloseDB();
    } catch (const std::exception& e) {
        // result_ is assigned only when openAll() returns; an exception up to that point leaves it
        // empty, and the branch for nothing opened runs below.
        db_.CloseDB();
        log::warning(std::string("PackOpenAll: ") + e.what());
    }
    for (const auto& line : result_.notOpened) log::line("PackOpenAll: not opened: " + line);
    // Refreshed after the opening because a pack can pay out coins along with its cards.
    if (auto* b = buttons()) b->updateCoinText();
    if (result_.opened.empty()) {
        Alerts::global().show("Alert", Texts::global().get("open all failed"));
        intro->setActive(false);
        emptyState->setActive(true);
        return;
    }
    if (!result_.notOpened.empty()) {
        // The wording follows the count: "1 pack could not be opened and is still in your club."
        // against "2 packs could not be opened and are still in your club."
        const std::size_t k = result_.notOpened.size();
        Alerts::global().show("Alert", std::to_string(k) + (k == 1 ? " pack" : " packs") +
                                           " could not be opened and " + (k == 1 ? "is" : "are") +
                                           " still in your club.");
    }
    // Uses the same price function as refreshSellButton(), so the header's sale value and the
    // button's total follow one rule.
    summary_ = packs::summarize(result_, &market::salePrice);

    // The stack flies up and fades; the best card comes in.
    View& stack = *intro.get();
    tweenScale(stack, 1.25f, 0.3);
    // The callback holds a ViewHandle and not a reference, because the view may be gone when the
    // tween ends; get() then gives null.
    tweenFade(groupOf(stack), 0.f, 0.3).onComplete([h = ViewHandle(stack)] {
        if (View* v = h.get()) v->setActive(false);
    });
    buildReveal();
}

// Puts the first summary card, which is the best one, on the stage and delays each part of the
// entrance by a common start time, at.
void packOpenAllScript::buildReveal() {
    View& r = *reveal.get();
    r.setActive(true);
    const std::size_t n = result_.opened.size();
    setLabel(r.find("Title"), Texts::global().format("open all best", n));
    View* stage = r.find("Stage");
    View* card = layout::instantiate(fullCardPrefab.key, *stage, 0);
    card->setName("BestPlayerCard");
    card->require<cardLoader>().setPlayer(summary_.cards.front().card, false, false);
    if (summary_.cards.front().isNew) card->require<cardLoader>().setCount(Texts::global().get("new"));
    bestCard_ = card;
    // The card starts large and transparent; the tweens below shrink it to 1.15 while it fades in.
    card->setLocalScale(1.6f);
    groupOf(*card).setAlpha(0.f);

    // Without a walkout the card starts at 0.3 seconds, just as the stack has faded, the title at
    // 0.7 and the button at 1.1. A walkout moves these to 1.6, 2.0 and 2.4, which leaves time for
    // the lights and effects.
    double at = 0.3;
    if (summary_.walkout) {
        at = 1.6;
        const std::string quality = summary_.cards.front().card.quality;
        for (int i = 0; i < 4; ++i)
            if (ParticleEffect* e = effect(particleCanvas, i); e && (i < 2 || quality == "ty")) e->play();
        if (auto* b = buttons()) b->PlayCheerSound();
        if (View* lights = walkoutLights.get()) {
            lights->setActive(true);
            auto& g = groupOf(*lights);
            g.setAlpha(0.f);
            tweenFade(g, 1.f, 0.4);
        }
    }
    tweenFade(groupOf(*card), 1.f, 0.5).setDelay(at);
    tweenScale(*card, 1.15f, 0.5).setDelay(at).setEase(Ease::OutBack);
    if (View* title = r.find("Title")) {
        auto& g = groupOf(*title);
        g.setAlpha(0.f);
        tweenFade(g, 1.f, 0.4).setDelay(at + 0.4);
    }
    if (View* next = r.find("Continue")) {
        auto& g = groupOf(*next);
        g.setAlpha(0.f);
        // The button takes no clicks until its fade ends, at 1.5 seconds or, after a walkout, at
        // 2.8, so a hasty tap cannot skip the reveal.
        g.setInteractable(false);
        tweenFade(g, 1.f, 0.4).setDelay(at + 0.8).onComplete([h = ViewHandle(*next)] {
            if (View* v = h.get()) groupOf(*v).setInteractable(true);
        });
    }
}

void packOpenAllScript::continueClick() {
    // Ignores clicks before an opening, with no cards, and after the first accepted one, so the
    // header chips are built only once.
    if (!opened_ || summaryShown_ || summary_.cards.empty()) return;
    // This flag also lets update() begin laying out the cards.
    summaryShown_ = true;
    for (int i = 0; i < 4; ++i)
        if (ParticleEffect* e = effect(particleCanvas, i)) e->stop();
    if (View* lights = walkoutLights.get()) lights->setActive(false);
    reveal->setActive(false);
    summary->setActive(true);
    auto& g = groupOf(*summary.get());
    g.setAlpha(0.f);
    tweenFade(g, 1.f, 0.3);
    // One empty handle per card is set up before any view exists, because toggleQuality() can tick
    // cards that update() has not built yet.
    cardViews_.assign(summary_.cards.size(), ViewHandle());
    buildSummaryHeader();
    refreshSellButton();
}

void packOpenAllScript::buildSummaryHeader() {
    View& s = *summary.get();
    const std::size_t packs = result_.opened.size();
    const Texts& texts = Texts::global();
    setLabel(s.find("Header/Title"), texts.format("open all opened", packs));
    setLabel(s.find("Header/Line"), texts.format("open all cards line", summary_.cards.size(), summary_.newCards));
    setLabel(s.find("Header/Value"), texts.format("open all sale value", summary_.quickSaleValue));
    for (const auto& c : summary_.counts) {
        View* chip = layout::instantiate(qualityChipPrefab.key, *qualityRow.get());
        chip->setName(c.quality);
        if (View* icon = chip->find("Icon"))
            if (auto* p = icon->component<Picture>(); p && !p->setSpriteKey("Cards/" + c.quality + "Small"))
                p->setSpriteKey("UI/defaultCard");
        setLabel(chip->find("Count"), "x" + std::to_string(c.cards));
        setLabel(chip->find("New"), c.newCards > 0 ? texts.format("open all chip new", c.newCards) : "");
        // Takes the button the prefab already has and adds one only when there is none.
        auto& button = chip->component<Button>() ? *chip->component<Button>() : chip->addComponent<Button>();
        // The quality is captured by value, so the handler does not hold on to the loop's
        // reference.
        button.onClick().add([this, q = c.quality] { toggleQuality(q); });
    }
}

// Spreads the building of card views over frames to avoid one long stall. laidOut_ carries the
// position on: 50 cards at 6 per frame take nine frames, the last with 2. cardsPerFrame must be at
// least 1 for the grid to fill.
void packOpenAllScript::update(double) {
    if (!summaryShown_ || laidOut_ >= summary_.cards.size()) return;
    View& content = *cardsContent.get();
    const std::string newText = Texts::global().get("new");
    for (int k = 0; k < cardsPerFrame && laidOut_ < summary_.cards.size(); ++k, ++laidOut_) {
        const std::size_t i = laidOut_;
        const packs::SummaryCard& c = summary_.cards[i];
        View* card = layout::instantiate(smallCardPrefab.key, content);
        card->setName(std::to_string(i));
        card->setLocalScale(cardScale);
        if (auto* p = card->component<Picture>()) p->setAlphaHitThreshold(0.1f);
        auto& loader = card->require<cardLoader>();
        loader.setPlayer(c.card, false, false);
        if (c.isNew) loader.setCount(newText);
        // The tick: a gold mark in the free corner, shown while ticked.
        View* tick = card->createChild("Tick");
        tick->setSize({110.f, 110.f});
        tick->setAnchoredPosition({90.f, -150.f});
        auto& disc = tick->addComponent<Picture>();
        disc.setSpriteKey("UI/countBadge");
        // Neither picture of the tick takes part in hit tests, so a click on it still reaches the
        // card's button.
        disc.setRaycastTarget(false);
        View* mark = tick->createChild("Mark");
        mark->setSize({70.f, 70.f});
        auto& check = mark->addComponent<Picture>();
        check.setSpriteKey("UI/iconCheck");
        check.setColor(Color::rgba8(0x0B, 0x1E, 0x3F));
        check.setRaycastTarget(false);
        tick->setActive(false);
        auto& button = card->component<Button>() ? *card->component<Button>() : card->addComponent<Button>();
        // The index is captured by value because laidOut_ moves on while the handler lives as long
        // as the button.
        button.onClick().add([this, i] { toggleCard(i); });
        cardViews_[i] = card;
        // Must follow the storing of the view, and is needed for a new card too: it may have been
        // ticked through its quality chip before it was built.
        markCard(i);
    }
}

// Redraws one card from ticked_ and sold_ alone, so it can be called again at will after the sets
// change. A card without a view yet is skipped and gets its marks when update() builds it.
void packOpenAllScript::markCard(std::size_t i) {
    View* card = i < cardViews_.size() ? cardViews_[i].get() : nullptr;
    if (!card) return;
    const bool sold = sold_.count(i) != 0;
    // Sold wins over ticked: a sold card shows no tick, only the dimming and the sold mark.
    if (View* tick = card->find("Tick")) tick->setActive(ticked_.count(i) && !sold);
    groupOf(*card).setAlpha(sold ? 0.35f : 1.f);
    if (sold) card->require<cardLoader>().setCount(Texts::global().get("sold mark"));
}

void packOpenAllScript::toggleCard(std::size_t i) {
    if (i >= summary_.cards.size() || sold_.count(i)) return;
    if (auto* b = buttons()) b->PlayButtonSound();
    // erase() returns 0 only when the card was not ticked, so removing a tick needs no look at the
    // club and only a new tick is checked.
    if (!ticked_.erase(i)) {
        // Only spare copies: as many ticks of a card as the club holds
        // copies beyond its last one.
        const std::string key = data::playerKey(summary_.cards[i].card);
        // Stays 0 when the club cannot be read, the card is missing or inactive, or only one copy
        // is left, and the tick is then refused. A count of 3 gives 2 spares.
        std::int64_t spare = 0;
        try {
            db_.OpenDB("saved20.db");
            std::optional<data::PlayerRecord> row = db_.selectSingleSavedPlayer(key);
            db_.CloseDB();
            const std::int64_t count = row ? row->count.valueOr(0) : 0;
            if (row && row->isActive() && count > 1) spare = count - 1;
        } catch (const std::exception& e) {
            db_.CloseDB();
            log::warning(std::string("PackOpenAll: the club cannot be read: ") + e.what());
        }
        // Several summary cards can share one key, so ticks are counted by key and not by index.
        // With 2 spares, a third tick on the same card is refused.
        const auto already = std::count_if(ticked_.begin(), ticked_.end(), [&](std::size_t k) {
            return data::playerKey(summary_.cards[k].card) == key;
        });
        if (already >= spare) {
            shell::toast(Texts::global().get("last copy stays"));
            return;
        }
        ticked_.insert(i);
    }
    markCard(i);
    refreshSellButton();
}

// Ticks as many cards of the quality as the club has spares for, or clears the quality when
// exactly those choices are already ticked.
void packOpenAllScript::toggleQuality(const std::string& quality) {
    if (auto* b = buttons()) b->PlayButtonSound();
    // The spare copies the club holds now of each card of the quality.
    std::map<std::string, std::int64_t> spare;
    std::vector<std::size_t> ofQuality;
    try {
        db_.OpenDB("saved20.db");
        for (std::size_t i = 0; i < summary_.cards.size(); ++i) {
            const auto& card = summary_.cards[i].card;
            if (card.quality != quality || sold_.count(i)) continue;
            ofQuality.push_back(i);
            const std::string key = data::playerKey(card);
            // Copies with the same key share one row in the club, so each key is queried once.
            if (spare.count(key)) continue;
            std::optional<data::PlayerRecord> row = db_.selectSingleSavedPlayer(key);
            const std::int64_t count = row ? row->count.valueOr(0) : 0;
            spare[key] = row && row->isActive() && count > 1 ? count - 1 : 0;
        }
        db_.CloseDB();
    } catch (const std::exception& e) {
        db_.CloseDB();
        log::warning(std::string("PackOpenAll: the club cannot be read: ") + e.what());
        // A failed read leaves all ticks as they were.
        return;
    }
    // The worst copies of a card go first: the list is best first.
    std::set<std::size_t> target;
    for (auto it = ofQuality.rbegin(); it != ofQuality.rend(); ++it) {
        // A reference into the map, so the decrement below counts for the next copy with this key.
        // For copies at 4, 9 and 12 with 2 spares, 12 and 9 are chosen and 4 stays.
        std::int64_t& left = spare[data::playerKey(summary_.cards[*it].card)];
        if (left > 0) {
            target.insert(*it);
            --left;
        }
    }
    if (target.empty()) {
        shell::toast(Texts::global().get("no spares to sell"));
        return;
    }
    const bool allTicked = std::all_of(target.begin(), target.end(), [&](std::size_t i) { return ticked_.count(i); });
    // All ticks of the quality go first. If 4 had been ticked by hand and 9 and 12 were then
    // added, three copies would be ticked for two spares.
    for (std::size_t i : ofQuality) ticked_.erase(i);
    if (!allTicked) ticked_.insert(target.begin(), target.end());
    for (std::size_t i : ofQuality) markCard(i);
    refreshSellButton();
}

// Gives one entry of one copy for each ticked card, so the same key can occur more than once in
// the list.
std::vector<market::SaleTick> packOpenAllScript::ticks() const {
    std::vector<market::SaleTick> out;
    for (std::size_t i : ticked_) out.push_back({data::playerKey(summary_.cards[i].card), 1});
    return out;
}

// Shows the number and total price of the ticks, and must be called after every change to ticked_.
// The total comes from the summary cards alone; the sale question uses the figures of a plan made
// from the club.
void packOpenAllScript::refreshSellButton() {
    View* b = sellButton.get();
    if (!b) return;
    std::int64_t coins = 0;
    for (std::size_t i : ticked_)
        coins += market::salePrice(summary_.cards[i].card.value.valueOr(0));
    const bool any = !ticked_.empty();
    setLabel(b->find("Label"), any ? Texts::global().format("sell ticked", ticked_.size(), coins)
                                   : Texts::global().get("tick cards to sell"));
    if (auto* button = b->component<Button>()) button->setInteractable(any);
    groupOf(*b).setAlpha(any ? 1.f : 0.6f);
}

// Plans the sale and asks for confirmation; nothing is sold until confirmSell().
void packOpenAllScript::sellClick() {
    if (ticked_.empty() || selling_) return;
    if (auto* b = buttons()) b->PlayButtonSound();
    market::BulkSalePlan plan;
    try {
        db_.OpenDB("saved20.db");
        // Planned against the club as it is now, since its copies may have changed after the cards
        // were ticked.
        plan = market::planBulkSale(db_, ticks());
        db_.CloseDB();
    } catch (const std::exception& e) {
        db_.CloseDB();
        log::warning(std::string("PackOpenAll: the club cannot be read: ") + e.what());
        Alerts::global().show("Alert", Texts::global().get("club unreadable nothing sold"));
        return;
    }
    View& panel = *sellPanel.get();
    std::string text;
    // With nothing sellable the panel still opens to say so, but its confirm button is disabled.
    if (plan.lines.empty()) {
        text = Texts::global().get("sale none sellable");
    } else {
        text = Texts::global().format("open all sale question", plan.copies, plan.coins);
        if (!plan.skipped.empty())
            text += "\n<size=30><color=#FFA500>" + Texts::global().format("open all sale kept", plan.skipped.size()) +
                    "</color></size>";
    }
    setLabel(panel.find("Body/Text"), text);
    if (View* confirm = panel.find("Body/Confirm")) {
        if (auto* button = confirm->component<Button>()) button->setInteractable(!plan.lines.empty());
        groupOf(*confirm).setAlpha(plan.lines.empty() ? 0.5f : 1.f);
        setLabel(confirm->find("Label"), plan.lines.empty() ? Texts::global().get("sell")
                                                            : Texts::global().format("sell for", plan.coins));
    }
    // A panel with its own panelController is shown through that; any other is simply switched on.
    // closeSellPanel() makes the same choice.
    if (Controller* c = findController(panel, "panelController")) c->invoke("showPanel", BindArg::number(0));
    else panel.setActive(true);
}

void packOpenAllScript::closeSellPanel() {
    View& panel = *sellPanel.get();
    if (Controller* c = findController(panel, "panelController")) c->invoke("closePanel", BindArg::number(0));
    else panel.setActive(false);
}

void packOpenAllScript::confirmSell() {
    if (selling_ || ticked_.empty()) return;
    // While this is set, sellClick() and confirmSell() return at once, so a click that arrives
    // during the sale cannot start another.
    selling_ = true;
    // Read before the sale so that the coin counter can run from the old balance to the new one.
    const std::int64_t before = market::currentBalance(db_);
    market::BulkSaleResult r = market::sellTicked(db_, ticks());
    closeSellPanel();
    selling_ = false;
    // A refused sale returns before ticked_ is touched, so the player's choice is still there for
    // another try.
    if (const std::string refused = market::refusedText(r); !refused.empty()) {
        Alerts::global().show("Alert", refused);
        return;
    }
    // The sold copies are the first ticked views of each card.
    std::map<std::string, std::int64_t> soldOf;
    for (const auto& line : r.plan.lines) soldOf[line.key] = line.copies;
    for (std::size_t i : ticked_) {
        // A card that is not in the plan gets 0 here and is not marked as sold. If one of two
        // ticked copies was sold, the first gets the sold mark and the second only loses its tick.
        std::int64_t& left = soldOf[data::playerKey(summary_.cards[i].card)];
        if (left > 0) {
            sold_.insert(i);
            --left;
        }
    }
    // The indices are copied because markCard() reads ticked_: the set has to be empty before the
    // redraw, or the unsold cards would keep their ticks.
    std::vector<std::size_t> was(ticked_.begin(), ticked_.end());
    ticked_.clear();
    for (std::size_t i : was) markCard(i);
    refreshSellButton();
    if (r.trade.ok()) {
        if (View* coins = coinText.get()) shell::countUpCoins(*coins, before, r.trade.balance);
        shell::toast(Texts::global().format("cards sold toast", r.trade.coins, r.plan.copies));
    }
    // Copies left out of the sale are reported separately.
    if (const std::string skipped = market::skippedText(r.plan.skipped); !skipped.empty())
        Alerts::global().show("Alert", skipped);
}

} // namespace tavrin
