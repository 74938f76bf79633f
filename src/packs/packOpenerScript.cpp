// The pack opening screen; see packOpenerScript.h.
#include "packs/packOpenerScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "cards/playerImageLoader.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "packs/OpenAgain.h"
#include "packs/OpenAll.h"
#include "packs/PackConsume.h"
#include "packs/packOpeningButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/services/Adverts.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace tavrin {

namespace {

// Seconds for the staged fades and moves of the card reveal. The stages start closer together than
// this in places, so they overlap: with no lead, the card starts to show at 0.3 s and its flag at
// 0.6 s, 0.2 s before the first fade has ended.
constexpr double kFade = 0.5;

// Gives null both for a view that is gone and for a missing child, so the helpers below can be
// chained without checks between them.
View* childOf(const ViewHandle& h, int i) {
    View* v = h.get();
    return v ? v->child(i) : nullptr;
}

Label* labelAt(View* v) { return v ? v->component<Label>() : nullptr; }
Picture* pictureAt(View* v) { return v ? v->component<Picture>() : nullptr; }

// Fades a picture or a label (whichever the view has) to `alpha`.
void fadeView(View* v, float alpha, double duration, double delay) {
    // A missing view is skipped, so a layout may leave out single elements of an overlay. When a
    // view has both a picture and a label, the picture alone is faded, while setAlpha below
    // changes both.
    if (!v) return;
    if (auto* p = v->component<Picture>()) tweenFade(*p, alpha, duration).setDelay(delay);
    else if (auto* l = v->component<Label>()) tweenFade(*l, alpha, duration).setDelay(delay);
}

void setAlpha(View* v, float alpha) {
    if (!v) return;
    if (auto* p = v->component<Picture>()) p->setAlpha(alpha);
    if (auto* l = v->component<Label>()) l->setAlpha(alpha);
}

ParticleEffect* effect(const ViewHandle& canvas, int i) {
    View* v = childOf(canvas, i);
    return v ? v->component<ParticleEffect>() : nullptr;
}

// Round half to even, as the pack split places the right half.
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

} // namespace

void packOpenerScript::declare(ControllerDecl& s) {
    s.field("fullPack", fullPack);
    s.field("leftPack", leftPack);
    s.field("rightPack", rightPack);
    s.field("playersContainer", playersContainer);
    s.field("goodTopOverlay", goodTopOverlay);
    s.field("badTopOverlay", badTopOverlay);
    s.field("particleCanvas", particleCanvas);
    s.field("walkoutLights", walkoutLights);
    s.field("mainMenu", mainMenu);
    s.field("bottomMenu", bottomMenu);
    s.field("scoreMainMenu", scoreMainMenu);
    s.field("moneyEarn", moneyEarn);
    s.field("zoomPanel", zoomPanel);
    s.field("savePackPanel", savePackPanel);
    s.field("cardStage", cardStage);
    s.field("emptyState", emptyState);
    s.field("fullCardPrefab", fullCardPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("openAgainLabel", openAgainLabel);
    s.operation("PackClick", [this] { PackClick(); });
    s.operation("bestPlayerClick", [this] { bestPlayerClick(); });
    s.operation("savePackCLick", [this] { savePackCLick(); });
    s.operation("restartScene", [this] { restartScene(); });
    s.operation("closeZoomPanel", [this] { closePanel(zoomPanel); });
}

// Runs the layout checks that let the rest of the class use these handles without testing them.
// The views left out of the list (savePackPanel, walkoutLights, emptyState) are optional, and the
// code that uses them tests for null first; a view that becomes optional needs the same test
// wherever it is used.
void packOpenerScript::awake() {
    // Every view the screen drives must be in the layout; name the missing one.
    const std::pair<const char*, const ViewHandle*> required[] = {
        {"fullPack", &fullPack},           {"leftPack", &leftPack},       {"rightPack", &rightPack},
        {"playersContainer", &playersContainer}, {"goodTopOverlay", &goodTopOverlay},
        {"badTopOverlay", &badTopOverlay}, {"particleCanvas", &particleCanvas}, {"mainMenu", &mainMenu},
        {"bottomMenu", &bottomMenu},       {"scoreMainMenu", &scoreMainMenu}, {"moneyEarn", &moneyEarn},
        {"zoomPanel", &zoomPanel},         {"cardStage", &cardStage}};
    for (const auto& [name, handle] : required)
        if (!handle->alive()) throw ViewError("packOpenerScript." + std::string(name) + " is not set in the layout");
    // Children 0 to 2 are the actions shown after the reveal; child 3 is the control shown under
    // the best card until it is tapped. The code addresses them by position, so their order in the
    // layout matters.
    if (bottomMenu->childCount() < 4) throw ViewError("packOpenerScript.bottomMenu needs four controls");
    if (particleCanvas->childCount() < 4) throw ViewError("packOpenerScript.particleCanvas needs four effects");
    // showZoomPlayerPanel copies the tapped card into this child and requires a cardLoader there.
    if (!zoomPanel->child(1) || !zoomPanel->child(1)->has<cardLoader>())
        throw ViewError("packOpenerScript.zoomPanel needs a card at element 1");
}

// Searches the whole view tree on each call and gives null when the controller is absent, so
// callers test the result before playing a sound.
packOpeningButtonController* packOpenerScript::buttons() const {
    return dynamic_cast<packOpeningButtonController*>(findController(view().root(), "packOpeningButtonController"));
}

// Ends the screen's use after a failed draw: failed_ makes PackClick return at once, and the
// disabled button shows that the pack no longer reacts. The log gets the technical reason, the
// player the plain message.
void packOpenerScript::refuse(const std::string& logLine, const std::string& message) {
    failed_ = true;
    log::line("PackOpening: " + logLine);
    Alerts::global().show("Alert", message);
    if (View* pack = fullPack.get())
        if (auto* b = pack->component<Button>()) b->setInteractable(false);
}

void packOpenerScript::showEmptyState(const std::string& message) {
    failed_ = true;
    if (View* pack = fullPack.get()) {
        if (auto* b = pack->component<Button>()) b->setInteractable(false);
        // The pack's holder is hidden as well, so whatever else lies in it goes along with the
        // pack and leaves the place to the empty state.
        if (View* holder = pack->parent()) holder->setActive(false);
    }
    if (View* e = emptyState.get()) {
        e->setActive(true);
        if (View* t = e->find("Text"))
            if (auto* l = t->component<Label>()) l->setText(message);
    }
}

void packOpenerScript::start() {
    // The start scene installs the databases; a screen loaded directly (the
    // review tools, a test) does it here when they are missing.
    if (!std::filesystem::exists(paths::data() / "info20.db"))
        data::installPackagedDatabases(paths::packaged(), paths::data(), Preferences::global(),
                                       data::applicationVersion());

    // The score starts at zero because bestPlayerClick adds each card's value to it.
    choosenPlayers.clear();
    value = 0;
    packNum = data::prefs::clickedPack.get();
    db.OpenDB("info20.db");
    choosenPack = db.selectSinglePack(packNum);
    db.CloseDB();
    db.OpenDB("saved20.db");
    // This reading is kept for the life of the screen: PackClick does not refresh it, so
    // openAgain() works with the count from before this pack was opened, both for the label below
    // and later in restartScene.
    mySavedPacks = db.selectAllMySavedPacks();
    db.CloseDB();
    // The button says beforehand when there is no more of this pack to open.
    if (openAgain() == packs::OpenAgain::Store) setText(openAgainLabel.get(), Texts::global().get("to the store"));

    // The closed pack waits for the tap; the bars and menus start hidden.
    for (int i = 0; i < 4; ++i)
        if (View* b = bottomMenu->child(i)) b->setActive(false);
    scoreMainMenu->setActive(false);
    groupOf(*scoreMainMenu.get()).setInteractable(false);
    moneyEarn->setActive(false);
    goodTopOverlay->setActive(false);
    badTopOverlay->setActive(false);

    if (emptyState) emptyState->setActive(false);
    // Both early exits come after the bars and overlays have been hidden, so the empty state
    // stands alone, and before anything reads choosenPack, which has no value in these cases.
    if (packNum.empty()) {
        showEmptyState("No pack was chosen. Pick one in the store and it opens here.");
        return;
    }
    if (!choosenPack) {
        log::line("PackOpening: no pack '" + packNum + "' in the catalogue");
        showEmptyState("This pack is no longer in the game, so it cannot be opened. Pick another one in the store.");
        return;
    }
    const std::string image = choosenPack->image;
    myPack = assets::picture("Packs/pack" + image);
    if (!myPack) {
        // A missing picture does not stop the opening. Only the look falls back to pack 1:
        // choosenPack keeps its own row, and the name, the draw and the payment all read that row
        // and not packNum.
        log::error("PackNotFound");
        packNum = "1";
        myPack = assets::picture("Packs/pack1");
    }
    // Counts closed packs put on show, not packs opened, since it runs before the tap. showScore
    // compares the total with 9 to decide on an advert; pack 70 does not add to it.
    if (packNum != "70") data::prefs::timesPlayed.set(data::prefs::timesPlayed.get() + 1);
    dressClosedPack();
    // The cards are drawn before the tap but stored nowhere yet; PackClick adds them to the club.
    // On failure refuse() has already told the player, and the waiting animation is not started.
    if (!choosePlayers()) return;
    // The closed pack breathes while it waits for the tap.
    tweenScale(*fullPack.get(), 1.035f, 0.9).setEase(Ease::InOutSine).setLoops(-1, LoopType::Yoyo);
}

// Children of the pack are addressed by position: 0 is the name, 1 the nation, 2 the league and 3
// the position badge. Needs choosenPack and myPack, so start() calls it after both are settled.
void packOpenerScript::dressClosedPack() {
    View& pack = *fullPack.get();
    auto& picture = pack.component<Picture>() ? *pack.component<Picture>() : pack.addComponent<Picture>();
    picture.setSprite(myPack);
    picture.setAlpha(1.f);
    const std::string& id = choosenPack->id;
    if (Label* name = labelAt(pack.child(0))) {
        name->setText(Texts::global().get("pack" + id + "_Name"));
        // The height of the name comes from the pack's row, with 0 when the row has none. A colour
        // that cannot be parsed leaves the label as the layout made it.
        pack.child(0)->setLocalPosition({5.f, static_cast<float>(choosenPack->labelY.valueOr(0))});
        if (auto c = parseHtmlColor(choosenPack->labelColor)) name->setColor(*c);
    }
    auto badge = [&](int i, const std::string& key) {
        View* v = pack.child(i);
        if (!v) return;
        v->setActive(true);
        if (Picture* p = pictureAt(v)) p->setSpriteKey(key);
    };
    // All three badges are hidden first, so a pack without a filter shows none of them, whatever
    // the layout had switched on.
    for (int i = 1; i <= 3; ++i)
        if (View* v = pack.child(i)) v->setActive(false);
    const std::string& nation = choosenPack->nationFilter;
    const std::string& league = choosenPack->leagueFilter;
    const std::string& positions = choosenPack->positionFilter;
    if (!nation.empty()) badge(1, "Nations/" + nation);
    if (!league.empty()) badge(2, "Leagues/" + league);
    // One badge stands for the whole filter, and the first match wins: a filter holding both CM
    // and ST shows ST, and one holding neither shows CB.
    if (!positions.empty())
        badge(3, positions.find("ST") != std::string::npos   ? "Positions/ST"
                 : positions.find("CM") != std::string::npos ? "Positions/CM"
                                                             : "Positions/CB");
    buildHalves();
}

// Cuts the pack picture into the two halves that fly apart on the tap. For an odd width one column
// is left out: at 301 both halves are 150 wide and the right one starts at 150; at 303 they are
// 151 wide and it starts at 152. The right half therefore never reaches past the picture's edge.
void packOpenerScript::buildHalves() {
    if (!myPack) return;
    const double w = myPack->width();
    const double h = myPack->height();
    const float halfWidth = static_cast<float>(std::floor(w * 0.5));
    const float height = static_cast<float>(std::floor(h));
    // The suffixes give each half a key of its own, distinct from the whole picture's key and from
    // each other.
    auto left = assets::pictureRegion(myPack, Rect(0.f, 0.f, halfWidth, height), myPack->key() + "#left");
    auto right = assets::pictureRegion(myPack, Rect(static_cast<float>(roundHalfEven(w * 0.5)), 0.f, halfWidth, height),
                                       myPack->key() + "#right");
    for (auto [handle, half] : {std::pair{&leftPack, left}, std::pair{&rightPack, right}}) {
        View& v = *handle->get();
        auto& p = v.component<Picture>() ? *v.component<Picture>() : v.addComponent<Picture>();
        p.setSprite(half);
        p.setAlpha(1.f);
        // The halves are active from the start, while the closed pack still waits for its tap, so
        // they must not be tap targets themselves.
        p.setRaycastTarget(false);
        // With the pivot in the middle, each half grows and turns around its own centre when
        // PackClick splits the pack.
        v.setPivot({0.5f, 0.5f});
        v.setActive(true);
    }
}

// Odds that cannot be parsed give null, so a caller has to test the result.
const data::Record* packOpenerScript::qualitySelect(const std::string& odds) {
    auto parsed = packs::parseOdds(odds);
    if (!parsed) return nullptr;
    return packs::qualitySelect(groups_, *parsed, [](int lo, int hi) { return Random::global().range(lo, hi); });
}

bool packOpenerScript::sameNamePlayer(const std::string& playerName) const {
    return packs::sameNamePlayer(choosenPlayers, playerName);
}

// Draws the cards, then prepares everything the reveal needs, so that the tap has only to pay and
// start the animations. Returns false after refuse() when the draw fails; choosenPlayers is then
// still empty, which is a second reason for PackClick to do nothing.
bool packOpenerScript::choosePlayers() {
    db.OpenDB("info20.db");
    playerQualities = db.selectAllPlayerQualities();
    db.CloseDB();
    groups_ = packs::groupQualities(playerQualities);
    packs::RandomSource random = [](int lo, int hi) { return Random::global().range(lo, hi); };
    // The players are read through a separate access object that gets the same random source as
    // the draw itself; the member db stays closed meanwhile and is used again by PackClick.
    data::dbAccess players(std::filesystem::path{}, random);
    players.OpenDB("players20.db");
    packs::PackDraw draw = packs::drawFromOpenCatalogue(players, *choosenPack, groups_, random);
    players.CloseDB();
    if (!draw.ok()) {
        refuse(draw.error, "This pack cannot be opened right now. Nothing was taken from your club.");
        return false;
    }
    choosenPlayers = std::move(draw.cards);
    // Kept until the tap, when PackClick passes it on for the opening note.
    guaranteedSlot_ = draw.replacedSlot;

    const packs::CardGrid grid = packs::gridFor(static_cast<int>(choosenPlayers.size()));
    scale = grid.scale;
    // The container may be laid out by either kind of layout; whichever it has gets the spacing
    // that fits the number of cards.
    if (auto* flow = playersContainer->component<FlowLayout>()) flow->spacing = {grid.spacingX, grid.spacingY};
    if (auto* g = playersContainer->component<GridLayout>()) g->spacing = {grid.spacingX, grid.spacingY};

    const data::PlayerRecord& best = choosenPlayers[packs::bestCardIndex(choosenPlayers)];
    // The kind of reveal is settled here from the best card; startReveal only acts on it.
    reveal_ = packs::revealKindOf(best);
    buildBestCard(best);
    fillOverlays(best);
    return true;
}

void packOpenerScript::buildBestCard(const data::PlayerRecord& best) {
    View* card = layout::instantiate(fullCardPrefab.key, *cardStage.get(), 0);
    card->setName("BestPlayerCard");
    // The card starts large and shrinks to 1.2 as it fades in; bestPlayerClick lets it grow back
    // to 1.4 as it fades out.
    card->setLocalScale(1.4f);
    groupOf(*card).setAlpha(0.f);
    auto& button = card->component<Button>() ? *card->component<Button>() : card->addComponent<Button>();
    // Stays disabled until the last stage of startCardStage has ended, so a tap cannot skip half
    // of the reveal.
    button.setInteractable(false);
    button.onClick().add([this] {
        if (auto* b = buttons()) b->PlayPlayerSound();
        bestPlayerClick();
    });
    auto& loader = card->require<cardLoader>();
    loader.setPlayer(best, true, true);
    // The flag and badge are staged with the rest of the card, not faded in
    // at once as binding does.
    for (Picture* p : {loader.images().flag(), loader.images().badge()}) {
        if (!p) continue;
        // setPlayer has started fades on these pictures. Without stopping them first, a running
        // fade would overwrite the zero set below and the flag and badge would show too early.
        tweens().killTarget(&p->view());
        p->setAlpha(0.f);
    }
    // The hidden colour matches the card's metal but not its darker name
    // band; transparent as well, the texts stay unseen until their stage.
    auto hide = [](Label* l) {
        if (l) l->setAlpha(0.f);
    };
    hide(labelAt(loader.playerRatingObject.get()));
    hide(labelAt(loader.playerPositionObject.get()));
    hide(labelAt(loader.playerNameObject.get()));
    for (int i = 0; i < 6; ++i) {
        hide(loader.attributeValue(i));
        hide(loader.attributeLabel(i));
    }
    // Inactive until startReveal, so the hidden card does not lie over the closed pack.
    card->setActive(false);
    bestPlayerCard = card;
}

// The position text sits at element 1 of the walkout overlay but at element 0 of the strip; the
// club and nation pictures are filled by the overlay's own loader, if it has one.
void packOpenerScript::fillOverlays(const data::PlayerRecord& best) {
    const std::string& position = best.position;
    const std::string& club = best.club;
    const std::string& nation = best.nation;
    if (Label* l = labelAt(childOf(goodTopOverlay, 1))) l->setText(position);
    if (Label* l = labelAt(childOf(badTopOverlay, 0))) l->setText(position);
    for (View* overlay : {goodTopOverlay.get(), badTopOverlay.get()}) {
        if (auto* images = overlay->component<playerImageLoader>()) {
            images->LoadPlayerClub(club, true);
            images->LoadPlayerNation(nation, true);
        }
    }
    // Everything of the overlays starts transparent and is staged; they are
    // shown when the reveal starts, so they never cover the closed pack.
    for (int i = 0; i < 3; ++i) {
        setAlpha(childOf(goodTopOverlay, i), 0.f);
        setAlpha(childOf(badTopOverlay, i), 0.f);
    }
}

// Runs only after the club transaction has succeeded, so a failed opening counts for nothing.
// Packs other than 1 and 70 have no counter here.
void packOpenerScript::consumeCounters() {
    const std::string id = choosenPack ? choosenPack->id : std::string();
    if (id == "1") {
        std::int64_t opened = data::prefs::freePackOpenNum.get();
        // The counter stops at 10000: 9999 still becomes 10000, and from then on the value is left
        // alone, which is enough for the last achievement below.
        if (opened <= 9999) data::prefs::freePackOpenNum.set(++opened);
        GameServices& services = GameServices::global();
        if (services.signedIn()) {
            // Each threshold reached is reported again on every opening, not just when it is
            // crossed. A player who signs in late with 12 packs opened gets the achievements for 1
            // and 10 at the next one.
            if (opened > 0) services.unlockAchievement("1 Regular Pack");
            if (opened > 9) services.unlockAchievement("10 Regular Packs");
            if (opened > 99) services.unlockAchievement("100 Regular Packs");
            if (opened > 999) services.unlockAchievement("1000 Regular Packs");
            if (opened >= 10000) services.unlockAchievement("achievement_10000_regular_packs");
        }
    } else if (id == "70") {
        data::prefs::tavrinPackOpenNum.set(data::prefs::tavrinPackOpenNum.get() + 1);
        data::prefs::tavrinPackOpenDay.set(calendar::today().weekdayName());
        data::prefs::tavrinPackOpenDate.set(calendar::today().iso());
    }
}

void packOpenerScript::PackClick() {
    // Blocks a second tap after a successful opening and any tap after refuse() or the empty
    // state.
    if (opened_ || failed_ || choosenPlayers.empty()) return;
    if (auto* b = buttons()) b->PlayPackSound();
    auto& packButton = fullPack->require<Button>();
    // Disabled before the transaction and enabled again only when it fails, so one pack cannot be
    // paid for twice by quick taps.
    packButton.setInteractable(false);

    // Paying for the pack and adding its cards happen together, now.
    const std::string id = choosenPack ? choosenPack->id : std::string();
    // Packs 1 and 70 are not taken from the club's owned packs. The note below records the source
    // to match: pack 70 as an advert pack, pack 1 as a free one, any other as owned.
    const bool owned = id != "1" && id != "70";
    // The Starter Pack's coins are part of the same transaction as its cards.
    const std::int64_t starterCoins = id == "1" ? kStarterPackCoins : 0;
    const packs::OpeningNote note = packs::openingNoteFor(
        *choosenPack, owned ? data::kPackOwned : id == "70" ? data::kPackAdvert : data::kPackFree, playerQualities,
        guaranteedSlot_);
    packs::ConsumeResult paid = packs::consumePackAndAddCards(db, id, owned, choosenPlayers, starterCoins, note);
    if (!paid.ok) {
        // opened_ is still false and choosenPlayers is unchanged, so another tap tries again with
        // the same cards.
        log::line("PackOpening: pack " + id + " not opened: " + paid.error);
        Alerts::global().show("Alert", "This pack could not be opened. Nothing was taken from your club.");
        packButton.setInteractable(true);
        return;
    }
    opened_ = true;
    // Flags by card position, in the order of choosenPlayers. smallCards_ is filled in that order
    // below, which lets bestPlayerClick match the two by index.
    isNew_ = paid.isNew;
    coinsEarned_ = paid.coinsEarned;
    consumeCounters();

    // The cards wait unseen under the reveal; until the best card is tapped
    // they must not take its taps.
    groupOf(*playersContainer.get()).setBlocksTaps(false);
    for (const auto& record : choosenPlayers) {
        View* card = layout::instantiate(smallCardPrefab.key, *playersContainer.get());
        card->setName(record.name);
        card->setLocalScale(scale);
        groupOf(*card).setAlpha(0.f);
        if (auto* p = card->component<Picture>()) p->setAlphaHitThreshold(0.1f);
        auto& button = card->component<Button>() ? *card->component<Button>() : card->addComponent<Button>();
        // The callback holds a handle and not the raw pointer, so it can tell when the card is
        // gone.
        ViewHandle self(card);
        button.onClick().add([this, self] {
            View* last = smallPlayerCard.get();
            // smallPlayerCard ends up as the last card made, which is also the last to fade in.
            // Testing its opacity therefore keeps every card from being zoomed until the whole lot
            // is on show.
            if (!last || !self.alive() || groupOf(*last).alpha() <= 0.9f) return;
            showZoomPlayerPanel(self.get());
            if (auto* b = buttons()) b->PlayPlayerSound();
        });
        card->require<cardLoader>().setPlayer(record, false, false);
        smallCards_.push_back(self);
        smallPlayerCard = card;
    }

    View& top = *mainMenu.get();
    tweenFade(groupOf(top), 0.f, 0.3).onComplete([handle = ViewHandle(top)] {
        if (View* v = handle.get()) {
            // Switched to interactive while it is being hidden, so the menu works at once if it is
            // shown again; its opacity remains 0.
            groupOf(*v).setInteractable(true);
            v->setActive(false);
        }
    });

    fullPack->setActive(false);
    // The right half moves 208 to the right and turns by -5, the left half mirrors it; both fade
    // out on the way and are switched off at the end.
    for (auto [handle, x, angle] : {std::tuple{&rightPack, 208.f, -5.f}, std::tuple{&leftPack, -208.f, 5.f}}) {
        View& half = *handle->get();
        tweenScale(half, 1.3f, kSplit);
        tweenLocalMove(half, {x, 0.f}, kSplit);
        tweenRotation(half, angle, kSplit);
        tweenFade(half.require<Picture>(), 0.f, kSplit).onComplete([h = ViewHandle(half)] {
            if (View* v = h.get()) v->setActive(false);
        });
    }
    startReveal();
}

void packOpenerScript::startReveal() {
    View& card = *bestPlayerCard.get();
    card.setActive(true);
    // The strip can be active in both kinds of reveal because its elements are still transparent;
    // startCardStage fades them in.
    badTopOverlay->setActive(true);
    goodTopOverlay->setActive(false);
    if (reveal_ == packs::RevealKind::Walkout) {
        startWalkoutStages();
        // The walkout runs first, and the lead moves every card stage back by the same time.
        startCardStage(kWalkoutLead);
    } else {
        startCardStage(0.0);
    }
}

void packOpenerScript::startWalkoutStages() {
    const std::string quality = bestPlayerCard->require<cardLoader>().quality();
    // Effects 0 and 1 play in every walkout; 2 and 3 join in only when the card's quality is "ty".
    for (int i = 0; i < 4; ++i)
        if (ParticleEffect* e = effect(particleCanvas, i); e && (i < 2 || quality == "ty")) e->play();
    if (auto* b = buttons()) b->PlayCheerSound();
    View& overlay = *goodTopOverlay.get();
    overlay.setActive(true);
    if (View* lights = walkoutLights.get()) {
        lights->setActive(true);
        auto& g = groupOf(*lights);
        g.setAlpha(0.f);
        tweenFade(g, 1.f, 0.3);
        // The lights fade in over 0.3 s, stay, and leave from 2.9 s to 3.4 s, starting just as the
        // last overlay stage ends.
        tweenFade(g, 0.f, 0.5).setDelay(2.9).onComplete([h = ViewHandle(lights)] {
            if (View* v = h.get()) v->setActive(false);
        });
    }
    // Flag, then position, then badge: each fades in, grows and fades out.
    struct Stage {
        int element;
        double at;
        float scale;
    };
    // The flag, for example, fades in from 0.3 to 0.6 s and out from 0.6 to 0.9 s, while it grows
    // to four times its size over the whole 0.6 s. The stages start one second apart, so one is
    // gone before the next begins.
    for (const Stage& s : {Stage{2, 0.3, 4.f}, Stage{1, 1.3, 4.f}, Stage{0, 2.3, 3.f}}) {
        View* v = overlay.child(s.element);
        if (!v) continue;
        fadeView(v, 1.f, 0.3, s.at);
        tweenScale(*v, s.scale, 0.6).setDelay(s.at);
        fadeView(v, 0.f, 0.3, s.at + 0.3);
    }
    // The last stage's fade-out ends at 2.9 s; then the overlay leaves.
    tweenValue(overlay, 0.0, 1.0, 2.9, [](double) {}).onComplete([h = ViewHandle(overlay)] {
        // The tween's value is ignored; it serves as a timer bound to the overlay.
        if (View* v = h.get()) v->setActive(false);
    });
}

void packOpenerScript::startCardStage(double lead) {
    View& card = *bestPlayerCard.get();
    auto& loader = card.require<cardLoader>();
    // With no lead, the card and strip come at 0.3 s, the flag, badge and position at 0.6 s, the
    // rating and attributes at 1.1 s, and the name and face at 1.6 s. Each takes kFade, so
    // everything stands at 2.1 s.
    const double t0 = lead + 0.3, t1 = lead + 0.6, t2 = lead + 1.1, t3 = lead + 1.6;
    View& strip = *badTopOverlay.get();
    tweenAnchoredMove(strip, {strip.anchoredPosition().x, -150.f}, kFade).setDelay(t0);
    tweenFade(groupOf(card), 1.f, kFade).setDelay(t0);
    tweenScale(card, 1.2f, kFade).setDelay(t0);

    auto reveal = [&](Label* l, double at) {
        // A colour tween is used because the label has to go from its hidden colour to the
        // loader's visible one, not just change its opacity.
        if (l) tweenColor(*l, loader.textColorVisible, kFade).setDelay(at);
    };
    if (Picture* p = loader.images().flag()) tweenFade(*p, 1.f, kFade).setDelay(t1);
    if (Picture* p = loader.images().badge()) tweenFade(*p, 1.f, kFade).setDelay(t1);
    reveal(labelAt(loader.playerPositionObject.get()), t1);
    for (int i = 0; i < 3; ++i) fadeView(strip.child(i), 1.f, kFade, t1);

    reveal(labelAt(loader.playerRatingObject.get()), t2);
    for (int i = 0; i < 6; ++i) {
        reveal(loader.attributeValue(i), t2);
        reveal(loader.attributeLabel(i), t2);
    }
    reveal(labelAt(loader.playerNameObject.get()), t3);
    if (Picture* face = loader.images().face()) tweenFade(*face, 1.f, kFade).setDelay(t3);

    View& under = *bottomMenu.get()->child(3);
    under.setActive(true);
    auto& underGroup = groupOf(under);
    underGroup.setAlpha(0.f);
    underGroup.setInteractable(false);
    // Both ways to go on, the control and the card itself, open together once the last stage is
    // done. bestClicked_ is tested because bestPlayerClick is also a layout operation and may
    // already have run; the card must then stay disabled.
    tweenFade(underGroup, 1.f, kFade).setDelay(t3).onComplete([this, h = ViewHandle(under), c = ViewHandle(card)] {
        if (View* v = h.get()) groupOf(*v).setInteractable(true);
        if (View* v = c.get())
            if (auto* b = v->component<Button>(); b && !bestClicked_) b->setInteractable(true);
    });
}

void packOpenerScript::bestPlayerClick() {
    // Reached from the card and from a layout operation, so it may come twice or too early. A
    // second run would add the card values to the score again.
    if (!opened_ || bestClicked_) return;
    bestClicked_ = true;
    View& card = *bestPlayerCard.get();
    if (auto* b = card.component<Button>()) {
        b->onClick().clear();
        b->setInteractable(false);
    }
    // Effect 0 is started in every walkout, so it stands for the set; an ordinary reveal starts
    // none of them.
    if (ParticleEffect* e0 = effect(particleCanvas, 0); e0 && e0->isPlaying())
        for (int i = 0; i < 4; ++i)
            if (ParticleEffect* e = effect(particleCanvas, i)) e->stop();

    View& strip = *badTopOverlay.get();
    tweenAnchoredMove(strip, {strip.anchoredPosition().x, 150.f}, kFade)
        .onComplete([a = ViewHandle(strip), b = ViewHandle(*goodTopOverlay.get())] {
            if (View* v = a.get()) v->setActive(false);
            if (View* v = b.get()) v->setActive(false);
        });
    tweenScale(card, 1.4f, kFade);
    tweenFade(groupOf(card), 0.f, kFade).onComplete([c = ViewHandle(card)] {
        if (View* v = c.get()) v->setActive(false);
    });
    View& under = *bottomMenu.get()->child(3);
    groupOf(under).setInteractable(false);
    tweenFade(groupOf(under), 0.f, kFade).onComplete([this, u = ViewHandle(under)] {
        if (View* v = u.get()) v->setActive(false);
        // The three actions appear only when the control they replace has faded out.
        for (int i = 0; i < 3; ++i)
            if (View* b = bottomMenu->child(i)) b->setActive(true);
    });
    // The actions are there but faded out until the last card shows.
    for (int i = 0; i < 3; ++i) {
        // Their opacity is set to 0 now, while they are still inactive, so they do not flash when
        // the callback above switches them on.
        View* b = bottomMenu->child(i);
        auto& g = groupOf(*b);
        g.setAlpha(0.f);
        g.setInteractable(false);
    }

    if (coinsEarned_ > 0) {
        // Paid with the cards; the top bar catches up as the badge shows.
        if (auto* b = buttons()) b->updateCoinText();
        View& badge = *moneyEarn.get();
        badge.setActive(true);
        badge.setLocalScale(1.f);
        auto& g = groupOf(badge);
        g.setAlpha(0.f);
        tweenFade(g, 1.f, 0.8).setDelay(0.4);
        tweenScale(badge, 1.3f, 0.8).setDelay(0.4);
        // The badge fades in and grows from 0.4 to 1.2 s, then fades out until 1.8 s. Its size is
        // reset at the end, ready for another showing.
        tweenFade(g, 0.f, 0.6).setDelay(1.2).onComplete([h = ViewHandle(badge)] {
            if (View* v = h.get()) {
                v->setLocalScale(1.f);
                v->setActive(false);
            }
        });
    }

    scoreMainMenu->setActive(true);
    groupOf(*scoreMainMenu.get()).setAlpha(0.f);
    // Undoes the setting made in PackClick: the best card is leaving, so the small cards may take
    // taps again.
    groupOf(*playersContainer.get()).setBlocksTaps(true);

    const std::string newText = Texts::global().get("new");
    int i = 0;
    for (std::size_t k = 0; k < smallCards_.size(); ++k) {
        View* small = smallCards_[k].get();
        if (!small) continue;
        // i counts the cards still there and sets the pace, while k stays the index into isNew_.
        // If the view of card 1 were gone, card 2 would appear second but still read flag 2.
        ++i;
        auto& loader = small->require<cardLoader>();
        value += loader.cardValue;
        tweenFade(groupOf(*small), 1.f, kFade).setDelay(i * kCardAppearStep);
        if (k < isNew_.size() && isNew_[k]) loader.setCount(newText);
    }
    // The same delay as the last card, so the score and actions come in together with it. The sum
    // is complete here, as the loop has run through; only the fades are still to come.
    showScore(i * kCardAppearStep);
}

void packOpenerScript::showScore(double d) {
    for (int i = 0; i < 3; ++i) {
        View* b = bottomMenu->child(i);
        tweenFade(groupOf(*b), 1.f, kFade).setDelay(d).onComplete([h = ViewHandle(b)] {
            if (View* v = h.get()) groupOf(*v).setInteractable(true);
        });
    }
    // The text is set at once, while the menu is still transparent, so the finished score is what
    // fades in.
    if (View* holder = scoreMainMenu->child(0))
        if (Label* l = labelAt(holder->child(0))) l->setText(Texts::global().get("Score") + ": " + formatGrouped(value));
    tweenFade(groupOf(*scoreMainMenu.get()), 1.f, kFade).setDelay(d).onComplete([h = ViewHandle(*scoreMainMenu.get())] {
        if (View* v = h.get()) groupOf(*v).setInteractable(true);
        // Waits until the score is fully shown. The count is reset only when an advert was ready:
        // at 10 with none ready it stays, and the next opening tries again with 11.
        if (data::prefs::timesPlayed.get() > 9 && Adverts::global().ready(AdvertKind::Interstitial)) {
            Adverts::global().showInterstitial();
            data::prefs::timesPlayed.set(0);
        }
    });
}

void packOpenerScript::savePackCLick() {
    View* panel = savePackPanel.get();
    if (!panel) return;
    // The save dialog (savePackScript) reads the pack from this controller
    // and opens itself; a panel without it is simply shown.
    if (Controller* dialog = findController(*panel, "savePackScript"); dialog && dialog->invoke("openDialog")) return;
    if (Controller* c = findController(*panel, "panelController")) c->invoke("showPanel", BindArg::number(0));
    else panel->setActive(true);
}

// Uses the panel's own controller when it has one and otherwise just hides the view, the
// counterpart of how showZoomPlayerPanel opens it.
void packOpenerScript::closePanel(const ViewHandle& panel) {
    View* v = panel.get();
    if (!v) return;
    if (Controller* c = findController(*v, "panelController")) c->invoke("closePanel", BindArg::number(0));
    else v->setActive(false);
}

packs::OpenAgain packOpenerScript::openAgain() const {
    // Without a chosen pack the id is empty, which start() can cause because it asks before its
    // own checks. A pack with no saved row, or no number in field 1, counts as 0.
    const std::string id = choosenPack ? choosenPack->id : std::string();
    const data::Record* row = mySavedPacks.find(id);
    return packs::openAgainTarget(id, row ? data::integerOr(*row, 1, 0) : 0);
}

void packOpenerScript::restartScene() {
    std::string scene = "PackOpening";
    if (openAgain() == packs::OpenAgain::Store) {
        scene = "PackSelection";
        // Stored before the store scene is loaded, so the id of the pack just opened is already
        // there when that scene starts. The other branch loads this same screen again.
        packs::storeArrival.set(choosenPack ? choosenPack->id : std::string());
    }
    if (Engine* engine = Engine::currentOrNull()) engine->scenes().load(scene);
}

void packOpenerScript::showZoomPlayerPanel(View* tapped) {
    View& panel = *zoomPanel.get();
    if (!tapped) return;
    if (Controller* c = findController(panel, "panelController")) c->invoke("showPanel", BindArg::number(0));
    else panel.setActive(true);
    // The data comes from the tapped card's loader, so no database is read. awake() has made sure
    // that child 1 holds a cardLoader.
    panel.child(1)->require<cardLoader>().copyPlayer(tapped->require<cardLoader>(), true);
}

} // namespace tavrin
