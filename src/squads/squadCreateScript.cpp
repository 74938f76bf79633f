// The squad builder.
#include "squads/squadCreateScript.h"

#include "cards/cardLoader.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "shell/SoundManager.h"
#include "shell/QuestionPanel.h"
#include "shell/panelController.h"
#include "squads/BestEleven.h"
#include "squads/SquadPitch.h"
#include "squads/SquadsData.h"
#include "squads/cardChemistry.h"
#include "squads/playerChooserScript.h"
#include "squads/squadSaveScript.h"

namespace tavrin {

namespace {

// Builds and edits a squad on a pitch of slots. awake() checks the layout and makes one button per
// formation; start() then opens an empty pitch or a saved squad and records the result as the
// saved state. The label on the formation button holds the formation's name, so code that changes
// the formation sets that label first and then calls createFormation(), which ends the selection
// and empties currentPlayers. After cards are placed on a rebuilt pitch, rebuildCurrentPlayers()
// and squadInfoUpdate() bring the map, the lines, last_ and the badges back in step. Leaving
// compares the pitch with the recorded state.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw ViewError(std::string("squadCreateScript: ") + what + " is not set in the layout");
    return *h.get();
}

// Replaces from left to right and resumes after the inserted text, so a replacement that itself
// contains `from` is not expanded again. `from` must not be empty, or the search would match at
// every step.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void squadCreateScript::declare(ControllerDecl& s) {
    s.field("formationButton", formationButton);
    s.field("mySquad", mySquad);
    s.field("myLines", myLines);
    s.field("ratingObject", ratingObject);
    s.field("chemObject", chemObject);
    s.field("bottomMenu", bottomMenu);
    s.field("playerChooser", playerChooser);
    s.field("chooserPanelFormation", chooserPanelFormation);
    s.field("formationList", formationList);
    s.field("saveSquadPanel", saveSquadPanel);
    s.field("coinText", coinText);
    s.field("squadPlayerPrefab", squadPlayerPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("formationButtonPrefab", formationButtonPrefab);
    s.operation("createFormation", [this] { createFormation(); });
    s.operation("squadInfoUpdate", [this] { squadInfoUpdate(); });
    s.operation("swapSelectedPlayer", [this] { swapSelectedPlayer(); });
    s.operation("removeSelectedPlayer", [this] { unselectPlayer(true); });
    s.operation("unselectPlayer", [this] { unselectPlayer(false); });
    s.operation("saveSquadClick", [this] { saveSquadClick(); });
    s.operation("chooseFormationClick", [this] { chooseFormationClick(); });
    s.operation("newFormationClicked", [this](const BindArg& a) { newFormationClicked(a.asText()); });
    s.operation("bestElevenClick", [this] { bestElevenClick(); });
}

// Checks the layout once, up front, so that the later methods can use these views and their
// children without testing them again. A layout that lacks a part stops here with an error naming
// it.
void squadCreateScript::awake() {
    View& button = required(formationButton, "formationButton");
    if (!button.child(1))
        throw ViewError("squadCreateScript: the formation button needs its name at element 1");
    if (!firstLabelIn(button.child(1)))
        throw ViewError("squadCreateScript: the formation button has no name text");
    required(mySquad, "mySquad");
    required(myLines, "myLines");
    for (const ViewHandle* badge : {&ratingObject, &chemObject}) {
        View& b = required(*badge, "ratingObject/chemObject");
        if (!b.child(0) || !b.child(1))
            throw ViewError("squadCreateScript: a badge needs its fill at element 0 and its number at 1");
        b.child(0)->require<Picture>();
        b.child(1)->require<Label>();
    }
    if (required(bottomMenu, "bottomMenu").childCount() < 5)
        throw ViewError("squadCreateScript: the action bar needs five controls");
    required(playerChooser, "playerChooser").require<playerChooserScript>();
    required(chooserPanelFormation, "chooserPanelFormation").require<panelController>();
    required(formationList, "formationList");
    required(saveSquadPanel, "saveSquadPanel").require<squadSaveScript>();

    // A card picked in the chooser comes back through this function, which hands it to
    // fillEmptySlot().
    chooser().onPlayerClickFunction = [this](View& card) { fillEmptySlot(card); };
    squads::ensureDatabases();
    getFormations();
    View& list = *formationList.get();
    for (const auto& [name, row] : allFormations) {
        View* b = layout::instantiate(formationButtonPrefab.key, list);
        b->setName(name);
        if (View* pic = b->child(0))
            if (!pic->require<Picture>().setSpriteKey("Formations/" + name))
                log::warning("WARNING:PictureNotFound:Formations/" + name);
        if (View* label = b->child(1))
            label->require<Label>().setText(name);
        if (!b->has<Button>())
            b->addComponent<Button>();
        // The handler keeps its own copy of the name, since it runs long after this loop has
        // ended.
        const std::string chosen = name;
        b->require<Button>().onClick().set([this, chosen] {
            SoundManager::play(SoundManager::Button);
            newFormationClicked(chosen);
        });
    }
}

void squadCreateScript::start() {
    data::coinManager coins;
    coins.setCoinText(coinText);
    coins.updateCoinText();
    const std::string toLoad = data::prefs::loadSquad.get();
    if (toLoad.empty()) {
        createFormation();
    } else {
        editing = true;
        loadFormationAndPlayers(toLoad);
    }
    // Taken after either path, so a squad that has just been opened does not count as changed.
    // Slots left empty because their card has gone are part of this baseline too.
    markSaved();
}

View& squadCreateScript::panels() const {
    View* p = chooserPanelFormation.get()->parent();
    return p ? *p : view();
}

// Joins the label's formation name and each slot's card name in slot order. With card "a" in the
// first slot, nothing in the second and "b" in the third, the text starts "name|a||b". Empty slots
// keep their separator, so moving a card or swapping two changes the result.
std::string squadCreateScript::pitchState() const {
    std::string state = formationName();
    View& squad = *mySquad.get();
    for (int i = 0; i < squad.childCount(); ++i) {
        View* card = squads::cardInSlot(*squad.child(i));
        state += "|" + (card ? card->name() : std::string());
    }
    return state;
}

bool squadCreateScript::unsavedChanges() const {
    // An empty pitch never counts as unsaved, even if a loaded squad was cleared from it. The test
    // relies on currentPlayers being up to date with the slots.
    return !currentPlayers.empty() && pitchState() != savedState_;
}

void squadCreateScript::markSaved() {
    rebuildCurrentPlayers();
    savedState_ = pitchState();
}

// With unsaved changes `go` is handed to the question and this method returns at once, so a caller
// must put everything that depends on leaving inside `go`.
void squadCreateScript::leave(std::function<void()> go) {
    if (!unsavedChanges()) {
        go();
        return;
    }
    const Texts& t = Texts::global();
    shell::askQuestion(panels(), {t.get("unsaved title"), t.get("unsaved squad"), t.get("keep editing"), t.get("leave")},
                       std::move(go));
}

void squadCreateScript::getFormations() {
    data::dbAccess db;
    db.OpenDB("info20.db");
    allFormations = db.selectAllFormations();
    db.CloseDB();
}

std::string squadCreateScript::formationName() const {
    Label* l = firstLabelIn(formationButton.get()->child(1));
    return l ? l->text() : std::string();
}

// Starts a fresh pitch from the name on the formation button. It does not carry cards over:
// callers that want them back must keep their records beforehand, place them afterwards and
// rebuild currentPlayers, which is emptied here.
void squadCreateScript::createFormation() {
    // The pulse is stopped while the handle still leads to the card; once the handle is reset
    // there is no way back to it from here.
    if (View* selected = clickedSquadPlayer.get())
        squads::stopPulse(*selected);
    clickedSquadPlayer.reset();
    clickedSquadSlot.reset();
    currentPlayers = data::PlayerMap();
    squads::showSelectionBar(*bottomMenu.get(), false);

    std::string name = formationName();
    currentFormation = squads::formationNamed(allFormations, name);
    if (!currentFormation) {
        // A squad saved in a formation the catalogue no longer has, or a
        // layout naming one it never had: the first formation that reads.
        for (const auto& [other, row] : allFormations) {
            // This name has already failed to give a formation, so it is not tried a second time.
            if (other == name)
                continue;
            if (auto f = squads::parseFormation(row)) {
                currentFormation = std::move(f);
                // The label follows the fallback, because formationName() and pitchState() read
                // the formation from it. Otherwise they would name one formation while the pitch
                // showed another.
                if (Label* l = firstLabelIn(formationButton.get()->child(1)))
                    l->setText(other);
                break;
            }
        }
    }
    if (!currentFormation) {
        // No row could be read, so slots and lines are removed. Counting down keeps the remaining
        // indexes right as children go.
        for (int i = mySquad.get()->childCount() - 1; i >= 0; --i)
            mySquad.get()->child(i)->destroy();
        for (int i = myLines.get()->childCount() - 1; i >= 0; --i)
            myLines.get()->child(i)->destroy();
        squadInfoUpdate();
        return;
    }
    squads::createPitch(*mySquad.get(), *myLines.get(), *currentFormation, squads::kLineThickness,
                        [this](View& slot) { slotPressed(slot); }, squadPlayerPrefab.key);
    squadInfoUpdate();
}

void squadCreateScript::loadFormationAndPlayers(const std::string& squadName) {
    data::dbAccess db;
    db.OpenDB("saved20.db");
    std::optional<data::SquadRecord> found = db.selectSingleSavedSquad(squadName);
    db.CloseDB();
    // Cleared before the result is looked at, so a name that finds no squad is not tried again the
    // next time the builder opens.
    data::prefs::loadSquad.set("");
    if (!found) {
        log::line("SquadCreate: no saved squad named '" + squadName + "'");
        loadedSquad = {};
        createFormation();
        return;
    }
    loadedSquad = std::move(*found);
    loadedName_ = loadedSquad.name;
    auto& save = saveSquadPanel.get()->require<squadSaveScript>();
    save.squadName.get()->require<TextInput>().setText(loadedName_);
    // Must come before createFormation(), which reads the formation from this label.
    if (Label* l = firstLabelIn(formationButton.get()->child(1)))
        l->setText(loadedSquad.formation);
    createFormation();
    View& squad = *mySquad.get();
    data::dbAccess club;
    // Record index and slot index are the same, so a card returns to the slot it was saved in. The
    // loop also stops at the last slot on the pitch, which may have none if no formation could be
    // read.
    for (std::size_t i = 0; i < data::SquadRecord::slots && static_cast<int>(i) < squad.childCount(); ++i) {
        const std::string& key = loadedSquad.players[i];
        if (key.empty())
            continue;
        club.OpenDB("saved20.db");
        std::optional<data::PlayerRecord> record = club.selectSingleSavedPlayer(key);
        club.CloseDB();
        if (!record) {
            // Sold, or given up for a challenge, since the squad was saved:
            // the slot shows empty and can be filled again.
            log::line("SquadCreate: squad '" + loadedName_ + "' slot " + std::to_string(i + 1) + ": card " + key +
                      " is no longer in the club");
            continue;
        }
        View& slot = *squad.child(static_cast<int>(i));
        View* card = newCard(slot);
        // A card that does not accept its record is removed again. The slot's button is synced in
        // both cases, so it matches whatever the slot ends up holding.
        if (!card->require<cardLoader>().setPlayer(std::move(*record), false, false))
            card->destroy();
        squads::syncSlotButton(slot);
    }
    rebuildCurrentPlayers();
    squadInfoUpdate();
}

// Recolours the lines and keeps the resulting rating and chemistry in last_. Without a formation
// the numbers fall back to their defaults, so the badges do not go on showing those of an earlier
// pitch.
void squadCreateScript::updateLinesColor() {
    if (currentFormation)
        last_ = squads::updatePitch(*mySquad.get(), *myLines.get(), *currentFormation);
    else
        last_ = squads::SquadUpdate{};
}

void squadCreateScript::setRating() {
    // The rating may be absent; the badge then shows 0.
    squads::setBadge(*ratingObject.get(), last_.rating.value_or(0));
}

void squadCreateScript::setChemistry() {
    squads::setBadge(*chemObject.get(), last_.chemistry);
}

// The order matters: updateLinesColor() fills last_, and the two badge setters only read it.
// Calling a setter alone shows the numbers of the previous pass.
void squadCreateScript::squadInfoUpdate() {
    updateLinesColor();
    setRating();
    setChemistry();
}

void squadCreateScript::slotPressed(View& slot) {
    // Remembered first, because playerSelectPanel() takes its target from clickedSquadSlot and
    // does nothing without one.
    clickedSquadSlot = ViewHandle(slot);
    playerSelectPanel(&view());
    SoundManager::play(SoundManager::Player);
}

void squadCreateScript::playerSelectPanel(View* playerParent) {
    View* slot = clickedSquadSlot.get();
    if (!slot)
        return;
    // With a card selected, the press is a move and the selection ends. Otherwise the chooser
    // opens for the position written on the slot's first child and is given the cards already on
    // the pitch.
    if (View* selected = clickedSquadPlayer.get()) {
        squads::moveCard(*selected, *slot);
        unselectPlayer(false);
    } else {
        chooser().showPanel(playerParent, currentPlayers, slot->child(0)->require<Label>().text(), 0.1);
    }
    squadInfoUpdate();
}

// Gives kSlots entries every time, with an empty string for a slot that is empty or absent, so
// that an index in the list is also the slot's index.
void squadCreateScript::getPlayersListWithPos() {
    currentPlayersPos.clear();
    View& squad = *mySquad.get();
    for (int i = 0; i < squads::kSlots; ++i) {
        View* slot = squad.child(i);
        View* card = slot ? squads::cardInSlot(*slot) : nullptr;
        currentPlayersPos.push_back(card ? card->name() : std::string());
    }
}

void squadCreateScript::saveSquadClick() {
    if (currentPlayers.empty()) {
        Alerts::global().show("Alert", Texts::global().get("empty squad"));
        return;
    }
    getPlayersListWithPos();
    saveSquadPanel.get()->require<squadSaveScript>().openDialog();
}

void squadCreateScript::chooseFormationClick() {
    View& panel = *chooserPanelFormation.get();
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

// Changes formation while keeping as many cards as the new one can take. If all of them fit, the
// change happens at once; if some would be dropped, the player is asked first and the pitch stays
// as it is until the answer.
void squadCreateScript::newFormationClicked(const std::string& name) {
    chooserPanelFormation.get()->require<panelController>().closePanel();
    if (currentFormation && name == currentFormation->name)
        return;
    auto target = squads::formationNamed(allFormations, name);
    // Cards can only be mapped between two known formations, so without both the pitch is simply
    // rebuilt from the label.
    if (!currentFormation || !target) {
        if (Label* l = firstLabelIn(formationButton.get()->child(1)))
            l->setText(name);
        createFormation();
        return;
    }
    // The selection ends before the cards are moved or the question is asked, so it stays ended
    // even if the player then keeps the old formation.
    if (View* selected = clickedSquadPlayer.get()) {
        squads::stopPulse(*selected);
        clickedSquadPlayer.reset();
        squads::showSelectionBar(*bottomMenu.get(), false);
    }
    // An empty string marks a slot without a card. The positions come from the cards' own records,
    // not from the slots they stand in.
    std::array<std::string, squads::kSlots> positions;
    std::vector<std::string> droppedNames;
    View& squad = *mySquad.get();
    for (int i = 0; i < squads::kSlots && i < squad.childCount(); ++i) {
        View* card = squads::cardInSlot(*squad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        if (loader && loader->currentPlayer)
            positions[static_cast<std::size_t>(i)] = squads::squadCard(*loader->currentPlayer).position;
    }
    squads::FormationMove move = squads::moveToFormation(*currentFormation, *target, positions);
    if (move.dropped.empty()) {
        applyFormation(name, move);
        return;
    }
    // The dropped entries are slot indexes in the old formation, whose cards are still on the
    // pitch here. Two of them might read "A (GK), B (ST)" in the message.
    for (int i : move.dropped) {
        View* card = squads::cardInSlot(*squad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        std::string who = loader && loader->currentPlayer ? loader->currentPlayer->name : "";
        droppedNames.push_back(who + " (" + positions[static_cast<std::size_t>(i)] + ")");
    }
    std::string names;
    for (const auto& n : droppedNames)
        names += (names.empty() ? "" : ", ") + n;
    const Texts& t = Texts::global();
    std::string message = t.get(move.dropped.size() == 1 ? "formation drops one" : "formation drops");
    message = replaceAll(message, "{0}", std::to_string(move.dropped.size()));
    message = replaceAll(message, "{1}", name);
    // The names go in last, so braces inside a card's name are not taken for one of the other
    // placeholders.
    message = replaceAll(message, "{2}", names);
    // The name and the move are captured by value, since the answer comes after this method has
    // returned and its locals are gone.
    shell::askQuestion(panels(), {t.get("change formation"), message, t.get("keep them"), t.get("change")},
                       [this, name, move] { applyFormation(name, move); });
}

void squadCreateScript::applyFormation(const std::string& name, const squads::FormationMove& move) {
    // The records leave with the old slots; take them first.
    std::array<std::optional<data::PlayerRecord>, squads::kSlots> records;
    View& squad = *mySquad.get();
    for (int i = 0; i < squads::kSlots && i < squad.childCount(); ++i) {
        View* card = squads::cardInSlot(*squad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        // Maps old slot to new slot: if to[4] is 7, the card in slot 4 is kept as records[7]. A
        // negative value means the card has no place and its record is not kept.
        const int to = move.to[static_cast<std::size_t>(i)];
        if (loader && loader->currentPlayer && to >= 0)
            records[static_cast<std::size_t>(to)] = *loader->currentPlayer;
    }
    if (Label* l = firstLabelIn(formationButton.get()->child(1)))
        l->setText(name);
    createFormation();
    // From here the slots are those of the new formation, so j is a new slot index and matches the
    // index in records.
    for (int j = 0; j < squads::kSlots && j < squad.childCount(); ++j) {
        if (!records[static_cast<std::size_t>(j)])
            continue;
        View& slot = *squad.child(j);
        View* card = newCard(slot);
        if (!card->require<cardLoader>().setPlayer(std::move(*records[static_cast<std::size_t>(j)]), false, false))
            card->destroy();
        squads::syncSlotButton(slot);
    }
    rebuildCurrentPlayers();
    squadInfoUpdate();
}

void squadCreateScript::bestElevenClick() {
    // Ends the selection first, so that no card is left pulsing while the slots around it are
    // filled.
    if (clickedSquadPlayer.get())
        unselectPlayer(false);
    if (!currentFormation)
        return;
    data::PlayerList club;
    {
        data::dbAccess db;
        db.OpenDB("saved20.db");
        club = db.selectAllSavedPlayers();
        db.CloseDB();
    }
    // Built in the same order as club, so a pick returned by the search is an index into both
    // lists.
    std::vector<squads::SquadCard> cards;
    cards.reserve(club.size());
    for (const auto& r : club)
        cards.push_back(squads::squadCard(r));

    View& squad = *mySquad.get();
    // The entries of placed point into this array and stay null for empty slots, so it has to live
    // until bestEleven() has returned.
    std::array<squads::SquadCard, squads::kSlots> placedCards;
    squads::Pitch placed{};
    for (int i = 0; i < squads::kSlots && i < squad.childCount(); ++i) {
        View* card = squads::cardInSlot(*squad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        if (loader && loader->currentPlayer) {
            placedCards[static_cast<std::size_t>(i)] = squads::squadCard(*loader->currentPlayer);
            placed[static_cast<std::size_t>(i)] = &placedCards[static_cast<std::size_t>(i)];
        }
    }
    squads::BestElevenResult r = squads::bestEleven(*currentFormation, placed, cards);
    log::line("SquadCreate: Best XI " + std::to_string(r.before) + " -> " + std::to_string(r.after) + " (" +
              std::to_string(r.evaluations) + " squads tried)");
    // Nothing is placed in this case, so last_ still describes the pitch and can supply the
    // numbers for the message.
    if (!r.improved()) {
        std::string none = Texts::global().get("best xi nothing better");
        none = replaceAll(none, "{0}", std::to_string(last_.rating.value_or(0)));
        none = replaceAll(none, "{1}", std::to_string(last_.chemistry));
        Alerts::global().show("Alert", none);
        return;
    }
    for (int i = 0; i < squads::kSlots; ++i) {
        int pick = r.chosen[static_cast<std::size_t>(i)];
        // A negative pick means no card was chosen for this slot, so it is left as it stands.
        if (pick < 0)
            continue;
        View& slot = *squad.child(i);
        View* card = newCard(slot);
        card->require<cardLoader>().setPlayer(club[static_cast<std::size_t>(pick)], false, false);
        squads::syncSlotButton(slot);
    }
    // Both calls come before the message is built, because its numbers are read from last_, which
    // squadInfoUpdate() renews.
    rebuildCurrentPlayers();
    squadInfoUpdate();
    // The builder's own two numbers, as its badges show them.
    std::string done = Texts::global().get("best xi filled");
    done = replaceAll(done, "{0}", std::to_string(last_.rating.value_or(0)));
    done = replaceAll(done, "{1}", std::to_string(last_.chemistry));
    Alerts::global().show("Alert", done);
}

} // namespace tavrin
