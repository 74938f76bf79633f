// The match set-up; see setupMatchScript.h.
#include "matches/setupMatchScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/Color.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "squads/SavedSquadCheck.h"
#include "squads/SquadPitch.h"
#include "squads/SquadRules.h"
#include "squads/cardChemistry.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

// Lets the player pick an opponent and then a squad of their own, both shown in turn on one shared
// pitch, and hands the two names to the match. start loads both lists and chooses the first of
// each, so a choice exists before any tap. A tap on a list entry replaces the current squad and
// redraws through showSquad. opponentSelected and backToOpponentSelection switch between the two
// steps, with isOpponentSelected as the record of which one is shown; playMatch acts only on the
// second.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get()) throw std::runtime_error(std::string("setupMatchScript: ") + what + " is not set in the layout");
    return *h.get();
}

int overallOf(const data::SquadRecord& squad) {
    return static_cast<int>(squad.overall.valueOr(0));
}

} // namespace

setupMatchScript::setupMatchScript() = default;
// Defined here, where EndlessList is a complete type, since destroying the one owned by endless_
// needs its full definition.
setupMatchScript::~setupMatchScript() = default;

// The empty panel's ways on: the builder beside a secondary return when a
// full squad is what is missing, return alone otherwise.
void setupMatchScript::showEmptyButtons(bool toBuilder) {
    View& body = *emptyPanel.get()->find("Body");
    View* create = body.find("Create");
    View* back = body.find("Button");
    // Both buttons are changed together or not at all, so a layout lacking one keeps its own
    // arrangement.
    if (!create || !back) return;
    create->setActive(toBuilder);
    // Beside the builder button, return moves to x 200 and narrows to 380; alone it sits at x 0
    // with a width of 520.
    back->setAnchoredPosition({toBuilder ? 200.f : 0.f, back->anchoredPosition().y});
    back->setSizeDelta({toBuilder ? 380.f : 520.f, back->sizeDelta().y});
    back->require<Picture>().setSpriteKey(toBuilder ? "UI/buttonSecondary" : "UI/buttonPrimary");
    // The label's colour follows the button picture: white on the secondary one, dark blue on the
    // primary one.
    if (Label* label = firstLabelIn(back)) label->setColor(toBuilder ? Color{1.f, 1.f, 1.f, 1.f} : Color{0x0B / 255.f, 0x1E / 255.f, 0x3F / 255.f, 1.f});
}

void setupMatchScript::declare(ControllerDecl& s) {
    s.field("mainMenu", mainMenu);
    s.field("bottomMenu", bottomMenu);
    s.field("opponentPanel", opponentPanel);
    s.field("yourSquadPanel", yourSquadPanel);
    s.field("mySquad", mySquad);
    s.field("myLines", myLines);
    s.field("ratingObject", ratingObject);
    s.field("chemObject", chemObject);
    s.field("zoomPanel", zoomPanel);
    s.field("rewardsList", rewardsList);
    s.field("emptyPanel", emptyPanel);
    s.field("squadEntryPrefab", squadEntryPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("playMatchSceneName", playMatchSceneName);
    s.operation("opponentSelected", [this] { opponentSelected(); });
    s.operation("backToOpponentSelection", [this] { backToOpponentSelection(); });
    s.operation("playMatch", [this] { playMatch(); });
    s.operation("showOpponents", [this] { showOpponents(); });
    s.operation("showYourSquads", [this] { showYourSquads(); });
}

// Finds a panel's list by position, the second child of its first child. awake calls it for both
// panels, so a wrong layout is reported there and not at the first fill.
View& setupMatchScript::listOf(const ViewHandle& panel) const {
    View* list = panel.get() && panel.get()->child(0) ? panel.get()->child(0)->child(1) : nullptr;
    if (!list) throw std::runtime_error("setupMatchScript: a list panel needs its list at element 0/1");
    return *list;
}

// Throws at the first missing part, so that the later methods can follow these handles and child
// positions unchecked. It also sets up the paging of the own-squad list, which start relies on
// being ready.
void setupMatchScript::awake() {
    View& header = required(mainMenu, "mainMenu");
    for (int i = 0; i < 2; ++i)
        if (!header.child(i) || !header.child(i)->child(1))
            throw std::runtime_error("setupMatchScript: mainMenu needs two headers with a name label at element 1");
    View& actions = required(bottomMenu, "bottomMenu");
    if (!actions.child(0) || !actions.child(1))
        throw std::runtime_error("setupMatchScript: bottomMenu needs the two action bars");
    required(opponentPanel, "opponentPanel").require<panelController>();
    required(yourSquadPanel, "yourSquadPanel").require<panelController>();
    listOf(opponentPanel).require<ScrollView>();
    auto& ownList = listOf(yourSquadPanel).require<ScrollView>();
    // The endless list works with a loader element that must already be in the content before the
    // first squads are added.
    if (!ownList.content() || ownList.content()->childCount() < 1)
        throw std::runtime_error("setupMatchScript: the own-squad list needs its loader as first element");
    required(mySquad, "mySquad");
    required(myLines, "myLines");
    required(ratingObject, "ratingObject");
    required(chemObject, "chemObject");
    View& zoom = required(zoomPanel, "zoomPanel");
    if (!zoom.child(1)) throw std::runtime_error("setupMatchScript: zoomPanel needs its card at element 1");
    zoom.child(1)->require<cardLoader>();
    required(rewardsList, "rewardsList");
    required(emptyPanel, "emptyPanel").require<panelController>();
    view().require<rewardsPanelScript>();
    if (squadEntryPrefab.empty() || smallCardPrefab.empty())
        throw std::runtime_error("setupMatchScript: squadEntryPrefab and smallCardPrefab must be set");
    // Each further page arrives as an offset into currentPlayerSquads; it is stored first because
    // fillPlayerSquadsScroll reads where to begin from the field.
    endless_ = std::make_unique<EndlessList>(ownList, kPageSize, [this](int offset) {
        playerSquadOffset = offset;
        fillPlayerSquadsScroll();
    });
    endless_->watchScrolling();
}

void setupMatchScript::start() {
    isOpponentSelected = false;
    playerSquadOffset = 0;
    data::dbAccess db;
    try {
        db.OpenDB("info20.db");
        // Loaded before the squads are checked, as both that check and showSquad look formations
        // up in this map.
        allFormations_ = db.selectAllFormations();
        currentPresavedSquads = db.selectAllPresavedSquads();
        db.CloseDB();
        db.OpenDB("saved20.db");
        currentPlayerSquads = db.selectAllPlayableSavedSquads();
        db.CloseDB();
        // Only squads whose eleven cards the club still holds can play.
        const data::PlayerMap club = squads::clubCards();
        // The club's cards are read once above and used for every squad. Removing the incomplete
        // ones here means that the list, its paging and the default choice see only squads that
        // can play.
        std::erase_if(currentPlayerSquads, [&](const data::SquadRecord& squad) {
            const squads::SavedSquadState state = squads::checkSavedSquad(squad, club, allFormations_);
            if (!state.complete())
                log::line("match set-up: squad '" + squad.name + "' is incomplete (" +
                          std::to_string(state.missing.size()) + " cards left the club)");
            return !state.complete();
        });
    } catch (const std::exception& e) {
        db.CloseDB();
        log::line(std::string("match set-up: cannot read the squads: ") + e.what());
        // Both lists are emptied whichever read failed, which leads to the empty panel below
        // instead of a screen with only one side filled.
        currentPresavedSquads.clear();
        currentPlayerSquads.clear();
    }
    View& header = *mainMenu.get();
    header.child(0)->setActive(true);
    header.child(1)->setActive(false);
    bottomMenu.get()->child(0)->setActive(true);
    bottomMenu.get()->child(1)->setActive(false);
    if (currentPresavedSquads.empty() || currentPlayerSquads.empty()) {
        // Nothing to set up: say what is missing instead of an empty pitch.
        setText(header.child(0)->child(1), "-");
        bottomMenu.get()->child(0)->setActive(false);
        // A missing squad of the player's own comes first: when both lists are empty the text asks
        // for a full squad and the builder button is offered, as that is what the player can do
        // something about.
        setText(emptyPanel.get()->find("Body/Text"),
                Texts::global().get(currentPlayerSquads.empty() ? "one full squad" : "no opponents"));
        showEmptyButtons(currentPlayerSquads.empty());
        emptyPanel.get()->setActive(true);
        emptyPanel.get()->require<panelController>().showPanel();
        return;
    }
    // The first of each list is chosen in advance, so the player can go through both steps without
    // opening a list.
    currentPresavedSquad = currentPresavedSquads.front();
    currentPlayerSquad = currentPlayerSquads.front();
    fillPresavedSquadsScroll();
    fillPlayerSquadsScroll();
    // Only the opponent is drawn now; the player's own squad is drawn on the same pitch when
    // opponentSelected runs.
    setPresavedSquad();
}

void setupMatchScript::setOverall(View& badge, int overall) {
    squads::showBadge(badge, squads::overallBadge(overall));
}

// Adds one row for a squad. index is its position in the whole list, not in the page, because the
// tap looks the squad up by it.
void setupMatchScript::addEntry(View& list, const data::SquadRecord& squad, int index, bool opponent) {
    View* entry = layout::instantiate(squadEntryPrefab.key, list);
    entry->setName(std::to_string(index));
    setLiteralText(entry->child(0), squad.name);
    if (View* badge = entry->child(1)) setOverall(*badge, overallOf(squad));
    if (View* formation = entry->child(2)) setText(formation, squad.formation);
    // The handler keeps the index and not the record, and checks it against the list's size at the
    // time of the tap. The squad is copied into the current choice and drawn before the panel over
    // it closes.
    entry->require<Button>().onClick().set([this, index, opponent] {
        SoundManager::play(SoundManager::Button);
        if (opponent) {
            if (index >= static_cast<int>(currentPresavedSquads.size())) return;
            currentPresavedSquad = currentPresavedSquads[static_cast<std::size_t>(index)];
            setPresavedSquad();
            opponentPanel.get()->require<panelController>().closePanel();
        } else {
            if (index >= static_cast<int>(currentPlayerSquads.size())) return;
            currentPlayerSquad = currentPlayerSquads[static_cast<std::size_t>(index)];
            setPlayerSquad();
            yourSquadPanel.get()->require<panelController>().closePanel();
        }
    });
}

// Opponents are added all at once; only the player's own list is paged.
void setupMatchScript::fillPresavedSquadsScroll() {
    View& content = *listOf(opponentPanel).require<ScrollView>().content();
    for (int i = 0; i < static_cast<int>(currentPresavedSquads.size()); ++i)
        addEntry(content, currentPresavedSquads[static_cast<std::size_t>(i)], i, true);
}

void setupMatchScript::fillPlayerSquadsScroll() {
    View& content = *listOf(yourSquadPanel).require<ScrollView>().content();
    // The last page may be short. With 25 squads and pages of 10, an offset of 20 gives an end of
    // 25 and adds rows 20 to 24; an offset at or past the end adds none.
    const int end = std::min<int>(playerSquadOffset + kPageSize, static_cast<int>(currentPlayerSquads.size()));
    for (int i = playerSquadOffset; i < end; ++i)
        addEntry(content, currentPlayerSquads[static_cast<std::size_t>(i)], i, false);
}

// Draws either squad on the one pitch. opponent decides three things: which header gets the name,
// where the cards are read from, and whether the rewards are refilled.
void setupMatchScript::showSquad(const data::SquadRecord& squad, bool opponent) {
    View& header = *mainMenu.get();
    setLiteralText(header.child(opponent ? 0 : 1)->child(1), squad.name);
    const std::string formationName = squad.formation;
    auto formation = squads::formationNamed(allFormations_, formationName);
    if (!formation) return; // logged by formationNamed
    auto slots = squads::createPitch(*mySquad.get(), *myLines.get(), *formation, squads::kMatchLineThickness, {});
    for (int i = 0; i < squads::kSlots; ++i) {
        View& slot = *slots[static_cast<std::size_t>(i)];
        // The slot's own button is switched off since squads cannot be edited here; only the cards
        // placed on the slots answer taps.
        if (View* b = slot.child(1)) b->require<Button>().setInteractable(false);
        const std::string key = squad.players[static_cast<std::size_t>(i)];
        // An empty slot stays on the pitch without a card, and the loop goes on with the next.
        if (key.empty()) continue;
        View* card = layout::instantiate(smallCardPrefab.key, slot);
        card->setName(key);
        card->setLocalPosition({0.f, squads::kCardY});
        card->setLocalScale(squads::kCardScale);
        if (auto* pic = card->component<Picture>()) pic->setAlphaHitThreshold(0.1f);
        // The club's own card for the player's squad, the catalogue's for the opponent's.
        if (opponent)
            card->require<cardLoader>().setPlayerFromId(key, false, false);
        else
            card->require<cardLoader>().setSavedPlayerFromId(key, false, false);
        // Added only where the prefab does not bring one, and before updatePitch below works out
        // the chemistry.
        if (!card->component<cardChemistry>()) controllers().attach("cardChemistry", *card);
        auto* button = card->component<Button>();
        if (!button) button = &card->addComponent<Button>();
        // The pitch is rebuilt whenever another squad is shown, so the tap goes through a handle
        // that can be checked instead of a pointer to this card.
        ViewHandle handle(card);
        button->onClick().set([this, handle] {
            SoundManager::play(SoundManager::Player);
            if (View* c = handle.get()) showZoomPlayerPanel(*c);
        });
    }
    // Has to wait until the loop has placed all the cards, as rating and chemistry come from the
    // filled pitch. A squad without a rating shows 0.
    squads::SquadUpdate u = squads::updatePitch(*mySquad.get(), *myLines.get(), *formation);
    squads::animateBadge(*ratingObject.get(), u.rating.value_or(0));
    squads::animateBadge(*chemObject.get(), u.chemistry);
    // The rewards belong to the opponent, so showing the player's own squad leaves the opponent's
    // tiles in place.
    if (opponent) view().require<rewardsPanelScript>().fillRewardsScroll(squad.rewards);
}

void setupMatchScript::setPresavedSquad() { showSquad(currentPresavedSquad, true); }
void setupMatchScript::setPlayerSquad() { showSquad(currentPlayerSquad, false); }

void setupMatchScript::showZoomPlayerPanel(View& card) {
    View& zoom = *zoomPanel.get();
    zoom.setActive(true);
    // The player is copied from the tapped card's loader and not looked up by key, so one path
    // serves both the opponent's catalogue cards and the club's own.
    zoom.child(1)->require<cardLoader>().copyPlayer(card.require<cardLoader>(), true);
    zoom.require<panelController>().showPanel();
}

void setupMatchScript::showOpponents() {
    // With no opponents loaded the empty panel is already up, and an empty list must not open over
    // it.
    if (currentPresavedSquads.empty()) return;
    View& p = *opponentPanel.get();
    p.setActive(true);
    p.require<panelController>().showPanel();
}

void setupMatchScript::showYourSquads() {
    if (currentPlayerSquads.empty()) return;
    View& p = *yourSquadPanel.get();
    p.setActive(true);
    p.require<panelController>().showPanel();
}

// Moves on to the second step: the other header and action bar are shown, the rewards are dimmed,
// and the pitch changes to the player's squad. It needs both lists, since either being empty means
// there is no match to set up.
void setupMatchScript::opponentSelected() {
    if (currentPresavedSquads.empty() || currentPlayerSquads.empty()) return;
    isOpponentSelected = true;
    View& header = *mainMenu.get();
    header.child(0)->setActive(false);
    header.child(1)->setActive(true);
    bottomMenu.get()->child(0)->setActive(false);
    bottomMenu.get()->child(1)->setActive(true);
    groupOf(*rewardsList.get()).setAlpha(0.5f);
    setPlayerSquad();
}

// Undoes what opponentSelected changed on the screen. currentPlayerSquad is left alone, so the
// player's choice is still there when they go forward again.
void setupMatchScript::backToOpponentSelection() {
    isOpponentSelected = false;
    View& header = *mainMenu.get();
    header.child(0)->setActive(true);
    header.child(1)->setActive(false);
    // With a list empty the first action bar stays hidden, just as start left it.
    bottomMenu.get()->child(0)->setActive(!currentPresavedSquads.empty() && !currentPlayerSquads.empty());
    bottomMenu.get()->child(1)->setActive(false);
    groupOf(*rewardsList.get()).setAlpha(1.f);
    if (!currentPresavedSquads.empty()) setPresavedSquad();
}

// Tells the caller whether there was a step to go back: true after returning to the opponent,
// false when that step is already showing and nothing was changed.
bool setupMatchScript::stepBack() {
    if (!isOpponentSelected) return false;
    backToOpponentSelection();
    return true;
}

void setupMatchScript::playMatch() {
    // Only with both chosen, and only after both names are written: the match
    // reads them back.
    if (leaving_ || !isOpponentSelected) return;
    const std::string opponent = currentPresavedSquad.name;
    const std::string yours = currentPlayerSquad.name;
    // The match screen takes an empty name to mean that there is no match, so none is handed over.
    if (opponent.empty() || yours.empty()) return;
    data::prefs::preloadSquad.set(opponent);
    data::prefs::yourSquad.set(yours);
    // Both names are read back before the scene changes. Had a write not taken effect, the match
    // would start with squads from an earlier choice.
    if (data::prefs::preloadSquad.get() != opponent || data::prefs::yourSquad.get() != yours) {
        log::line("match set-up: the chosen squads could not be handed over");
        return;
    }
    // Set only after the hand-over has worked, so a failed attempt can be repeated, while a second
    // tap during the scene change does not load it twice.
    leaving_ = true;
    Engine::current().scenes().load(playMatchSceneName);
}

} // namespace tavrin
