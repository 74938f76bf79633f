// The challenge screen.
#include "challenges/sbcScript.h"

#include "cards/cardLoader.h"
#include "challenges/SbcFinder.h"
#include "challenges/SbcSubmit.h"
#include "challenges/sbcButtonController.h"
#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/SoundManager.h"
#include "shell/QuestionPanel.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "squads/SquadPitch.h"
#include "squads/SquadsData.h"
#include "squads/cardChemistry.h"
#include "squads/playerChooserScript.h"

#include <map>

namespace tavrin {

namespace {

// Turns a missing layout field into a ViewError that names it. awake() runs these checks so that
// later methods can dereference the checked handles without testing them.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw ViewError(std::string("sbcScript: ") + what + " is not set in the layout");
    return *h.get();
}

// Does nothing for a null view or one without a label, so callers can pass optional elements
// straight from child() or a handle.
void setText(View* v, const std::string& text) {
    if (!v)
        return;
    if (Label* l = firstLabelIn(v))
        l->setText(text);
}

} // namespace

void sbcScript::declare(ControllerDecl& s) {
    s.field("mySquad", mySquad);
    s.field("myLines", myLines);
    s.field("ratingObject", ratingObject);
    s.field("chemObject", chemObject);
    s.field("titleText", titleText);
    s.field("descriptionText", descriptionText);
    s.field("objectivesButton", objectivesButton);
    s.field("objectivesPanel", objectivesPanel);
    s.field("objectivesList", objectivesList);
    s.field("sbcDonePanel", sbcDonePanel);
    s.field("sbcDoneMessage", sbcDoneMessage);
    s.field("bottomMenu", bottomMenu);
    s.field("playerChooser", playerChooser);
    s.field("emptyState", emptyState);
    s.field("coinText", coinText);
    s.field("squadPlayerPrefab", squadPlayerPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("objectivePrefab", objectivePrefab);
    s.operation("showObjectivesPanel", [this] { showObjectivesPanel(); });
    s.operation("sbcDone", [this] { sbcDone(); });
    s.operation("swapSelectedPlayer", [this] { swapSelectedPlayer(); });
    s.operation("removeSelectedPlayer", [this] { unselectPlayer(true); });
    s.operation("submitClick", [this] { submitClick(); });
    s.operation("findSolutionClick", [this] { findSolutionClick(); });
}

// Checks the layout shape that the other methods rely on by index. titleText, descriptionText and
// coinText are not checked here, so their users must cope with null.
void sbcScript::awake() {
    required(mySquad, "mySquad");
    required(myLines, "myLines");
    for (const ViewHandle* badge : {&ratingObject, &chemObject}) {
        View& b = required(*badge, "ratingObject/chemObject");
        if (!b.child(0) || !b.child(1))
            throw ViewError("sbcScript: a badge needs its fill at element 0 and its number at 1");
        b.child(0)->require<Picture>();
        b.child(1)->require<Label>();
    }
    if (!required(objectivesButton, "objectivesButton").child(0))
        throw ViewError("sbcScript: the objectives button needs its count at element 0");
    required(objectivesPanel, "objectivesPanel").require<panelController>();
    required(objectivesList, "objectivesList");
    required(sbcDonePanel, "sbcDonePanel").require<panelController>();
    sbcDonePanel.get()->require<rewardsPanelScript>();
    required(sbcDoneMessage, "sbcDoneMessage");
    // updateObjectives() takes the submit control from element 4 without a null test, so a shorter
    // bar has to fail here.
    if (required(bottomMenu, "bottomMenu").childCount() < 5)
        throw ViewError("sbcScript: the action bar needs five controls");
    required(playerChooser, "playerChooser").require<playerChooserScript>();
    required(emptyState, "emptyState");
    chooser().onPlayerClickFunction = [this](View& card) { fillEmptySlot(card); };
}

void sbcScript::start() {
    data::coinManager coins;
    coins.setCoinText(coinText);
    coins.updateCoinText();
    squads::ensureDatabases();
    const std::string id = data::prefs::choosenSbc.get();
    // Handed over before the challenge is looked up, so the way back is set even when the lookup
    // below finds nothing.
    if (auto* buttons = Engine::current().sceneRoot().component<sbcButtonController>())
        buttons->backSbcOverride = id;
    {
        data::dbAccess db;
        db.OpenDB("info20.db");
        currentSbc = db.getChoosenSbc(id);
        currentSbcSelection = db.getChoosenSbcSelection(id);
        allFormations = db.selectAllFormations();
        db.CloseDB();
    }
    squads::showSelectionBar(*bottomMenu.get(), false);
    // Returning here leaves currentFormation empty, so hasChallenge() is false and the submit and
    // finder actions return at once. An empty id means nothing was chosen and is not logged; an id
    // without catalogue rows is.
    if (id.empty() || currentSbc.empty() || currentSbcSelection.empty()) {
        if (!id.empty())
            log::warning("Sbc: challenge '" + id + "' is not in the catalogue");
        emptyState.get()->setActive(true);
        mySquad.get()->parent()->setActive(false);
        bottomMenu.get()->setActive(false);
        objectivesButton.get()->setActive(false);
        ratingObject.get()->setActive(false);
        chemObject.get()->setActive(false);
        setText(titleText.get(), Texts::global().get("sbc"));
        setText(descriptionText.get(), "");
        return;
    }
    emptyState.get()->setActive(false);
    setText(titleText.get(), data::text(currentSbcSelection, 2));
    setText(descriptionText.get(), data::text(currentSbcSelection, 3));
    // The order matters: the parsed challenge names the formation, the formation builds the slots,
    // the presets go into those slots, and the first measurement then counts the presets.
    challenge = challenges::parseChallenge(currentSbc);
    createFormation();
    getObjectiveNum();
    squadInfoUpdate();
}

// An unknown formation name leaves currentFormation empty and no pitch is built. hasChallenge()
// then stays false, and checkObjectives() resets the evaluation instead of measuring.
void sbcScript::createFormation() {
    currentFormation = squads::formationNamed(allFormations, challenge.formation);
    if (!currentFormation) {
        log::warning("Sbc: challenge " + challenge.id + " names the unknown formation '" + challenge.formation + "'");
        return;
    }
    squads::createPitch(*mySquad.get(), *myLines.get(), *currentFormation, squads::kLineThickness,
                        [this](View& slot) { slotPressed(slot); }, squadPlayerPrefab.key);
}

// Picks the name by kind: quality, league, nation and club targets are ids looked up in info20.db,
// a player name is shown as it stands, and other kinds use the objective's key as a text key. A
// target without a row shows its raw id, so the objective is still listed.
std::string sbcScript::objectiveName(const challenges::Objective& o) const {
    using K = challenges::ObjectiveKind;
    Texts& t = Texts::global();
    // The column is a parameter because the tables differ: leagues and nations are read from
    // column 1, clubs from column 2.
    auto named = [&](const data::RecordMap& map, std::size_t column) {
        const data::Record* r = map.find(o.target);
        return t.get("playersFromObjective") + ": " + (r ? data::text(*r, column, o.target) : o.target);
    };
    data::dbAccess db;
    switch (o.kind) {
    case K::Quality: {
        db.OpenDB("info20.db");
        data::RecordList rows = db.selectPlayerClass(o.target);
        db.CloseDB();
        const std::string quality = rows.empty() ? o.target : data::text(rows[0], 1, o.target);
        return quality + " " + t.get("players");
    }
    case K::League: {
        db.OpenDB("info20.db");
        data::RecordMap m = db.selectAllLeagues();
        db.CloseDB();
        return named(m, 1);
    }
    case K::Nation: {
        db.OpenDB("info20.db");
        data::RecordMap m = db.selectAllNations();
        db.CloseDB();
        return named(m, 1);
    }
    case K::Club: {
        db.OpenDB("info20.db");
        data::RecordMap m = db.selectAllClubs();
        db.CloseDB();
        return named(m, 2);
    }
    case K::PlayerName:
        return o.target;
    default:
        break;
    }
    std::string key = o.key;
    return t.get(key);
}

// Besides setting the total, this puts the presets on the pitch. Each ends in one of three ways:
// its slot is locked by the challenge, its player is missing from the club and the slot is locked,
// or a card is placed that answers a press with an alert.
void sbcScript::getObjectiveNum() {
    objectiveNum = static_cast<int>(challenge.objectives.size());
    View& squad = *mySquad.get();
    data::dbAccess club;
    for (const challenges::Preset& p : challenge.presets) {
        // Preset slots count from 0 here, while the slot views are named from 1, which is why the
        // log adds 1. A preset whose slot is not on the pitch is passed over.
        View* slot = squad.child(p.slot);
        if (!slot)
            continue;
        if (p.locked()) {
            lockSlot(*slot);
            continue;
        }
        club.OpenDB("saved20.db");
        std::optional<data::PlayerRecord> found = club.selectSingleSavedPlayer(p.playerKey);
        club.CloseDB();
        if (!found) {
            log::line("Sbc: challenge " + challenge.id + " slot " + std::to_string(p.slot + 1) + ": preset player " +
                      p.playerKey + " is not in the club; the slot stays empty and locked");
            lockSlot(*slot);
            continue;
        }
        View* card = newCard(*slot);
        const data::PlayerRecord& record = *found;
        card->require<cardLoader>().setPlayer(record, false, false);
        card->setName(p.playerKey);
        // The press shows an alert instead of selecting the card, which is what keeps a preset
        // from being moved or removed through the selection.
        card->require<Button>().onClick().set([] {
            SoundManager::play(SoundManager::Player);
            Alerts::global().show("Alert", Texts::global().get("playerClickDisabled"));
        });
        squads::syncSlotButton(*slot);
        // usedCards() filters by this key, so it must equal the card's key in currentPlayers;
        // otherwise the preset would be counted as a card to hand in.
        currentPresetPlayers.insert(p.playerKey, record);
    }
    // Done once after the loop, when all presets are on the pitch, so that currentPlayers starts
    // out holding them.
    rebuildCurrentPlayers();
}

// The view's name is its number from 1, so slot "4" is stored as 3; a name that does not start
// with a number makes std::stoi throw. The index is recorded before the button is looked for, so a
// slot without one is still closed to the finder.
void sbcScript::lockSlot(View& slot) {
    lockedSlots.insert(std::stoi(slot.name()) - 1);
    View* button = slot.child(1);
    if (!button)
        return;
    if (auto* pic = button->component<Picture>())
        pic->setSpriteKey("Sbc/locked");
    button->require<Button>().onClick().set([] {
        SoundManager::play(SoundManager::Player);
        Alerts::global().show("Alert", Texts::global().get("lockedText"));
    });
}

// currentPlayers holds presets and placed cards alike. With 11 cards on the pitch and 2 of them
// presets, 9 keys come back, and these are the copies that payAndLeave() gives away.
std::vector<std::string> sbcScript::usedCards() const {
    std::vector<std::string> keys;
    for (const auto& [key, record] : currentPlayers)
        if (!currentPresetPlayers.contains(key))
            keys.push_back(key);
    return keys;
}

// Measuring comes first because updateObjectives() shows what checkObjectives() left in
// evaluation. Call this after any change to the pitch.
void sbcScript::squadInfoUpdate() {
    checkObjectives();
    updateObjectives();
}

void sbcScript::checkObjectives() {
    if (!currentFormation) {
        evaluation = {};
        return;
    }
    // The line pass writes each card's chemistry on the views.
    squads::updatePitch(*mySquad.get(), *myLines.get(), *currentFormation);
    // Sized once, before any pointer is taken, since growing the vector in the loop would leave
    // the pointers in pitch dangling. Slots without a player keep a null pointer in pitch and an
    // empty name here; findSolutionClick() later reads that empty name as "no card measured".
    pitchCards_.assign(squads::kSlots, {});
    challenges::SbcPitch pitch{};
    View& squad = *mySquad.get();
    for (int i = 0; i < squads::kSlots && i < squad.childCount(); ++i) {
        View* card = squads::cardInSlot(*squad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        if (loader && loader->currentPlayer) {
            pitchCards_[static_cast<std::size_t>(i)] = challenges::sbcCard(*loader->currentPlayer);
            pitch[static_cast<std::size_t>(i)] = &pitchCards_[static_cast<std::size_t>(i)];
        }
    }
    evaluation = challenges::evaluate(challenge, *currentFormation, pitch);
    squads::setBadge(*ratingObject.get(), evaluation.rating);
    squads::setBadge(*chemObject.get(), evaluation.chemistry);
}

// With 3 of 4 objectives met the button reads "3/4" and submit is off at half opacity; at "4/4" it
// is on at full opacity.
void sbcScript::updateObjectives() {
    objectiveSolvedNum = evaluation.solved;
    setText(objectivesButton.get()->child(0),
            std::to_string(objectiveSolvedNum) + "/" + std::to_string(objectiveNum));
    View& submit = *bottomMenu.get()->child(4);
    // The hasChallenge() part is needed for a challenge without objectives whose formation is
    // unknown: 0 equals 0 there, and the comparison alone would enable submit.
    const bool ready = hasChallenge() && objectiveSolvedNum == objectiveNum;
    if (auto* b = submit.component<Button>())
        b->setInteractable(ready);
    if (auto* g = submit.component<OpacityGroup>())
        g->setAlpha(ready ? 1.f : 0.5f);
    else
        submit.addComponent<OpacityGroup>().setAlpha(ready ? 1.f : 0.5f);
}

// An empty label key gives an empty text, and showObjectivesPanel() then leaves out the required
// number too, as a bare number would not say how it is compared.
std::string sbcScript::getObjectiveText(const challenges::Objective& o) const {
    const std::string key = challenges::comparisonLabelKey(o.comparison);
    return key.empty() ? std::string() : Texts::global().get(key);
}

// Builds the list afresh on each opening from the last evaluation, so the numbers are those of the
// latest squadInfoUpdate(); nothing is measured here.
void sbcScript::showObjectivesPanel() {
    View& list = *objectivesList.get();
    // Counting down keeps the remaining indices right whether or not destroy() takes the child out
    // at once.
    for (int i = list.childCount() - 1; i >= 0; --i)
        list.child(i)->destroy();
    Texts& t = Texts::global();
    for (std::size_t i = 0; i < challenge.objectives.size(); ++i) {
        const challenges::Objective& o = challenge.objectives[i];
        // The evaluation is empty when there is no formation, so its lists can be shorter than the
        // objectives. A missing entry shows as unmet with a measure of 0.
        const bool done = i < evaluation.done.size() && evaluation.done[i];
        const int num = i < evaluation.measured.size() ? evaluation.measured[i] : 0;
        View* entry = layout::instantiate(objectivePrefab.key, list);
        entry->setName(o.key);
        setText(entry->child(0), objectiveName(o));
        setText(entry->child(1), t.get("currently") + ": <color=" + (done ? "green" : "red") + ">" +
                                     std::to_string(num) + "</color>");
        const std::string label = getObjectiveText(o);
        setText(entry->child(2), label.empty() ? std::string() : label + ": <color=green>" + std::to_string(o.required) + "</color>");
        if (View* mark = entry->child(3))
            mark->setActive(done);
    }
    objectivesPanel.get()->setActive(true);
    objectivesPanel.get()->require<panelController>().showPanel(0.0);
}

// The slot is remembered in a handle because the chooser answers later, after this call has
// returned.
void sbcScript::slotPressed(View& slot) {
    clickedSquadSlot = ViewHandle(slot);
    SoundManager::play(SoundManager::Player);
    playerSelectPanel();
}

// One press has two meanings. With a card selected the card moves to the pressed slot and the
// selection ends; with none the chooser opens for that slot, and is given the current players and
// the slot's own label text.
void sbcScript::playerSelectPanel() {
    View* slot = clickedSquadSlot.get();
    if (!slot)
        return;
    if (View* selected = clickedSquadPlayer.get()) {
        squads::moveCard(*selected, *slot);
        unselectPlayer(false);
    } else {
        chooser().showPanel(&view(), currentPlayers, slot->child(0)->require<Label>().text(), 0.1);
    }
}

// Asks first; the payment itself comes two steps later, through sbcDone() and the closing of the
// reward panel. The question is laid over the reward panel's parent, and without a parent the step
// is skipped.
void sbcScript::submitClick() {
    if (!hasChallenge() || objectiveSolvedNum != objectiveNum || paying_)
        return;
    View* panels = sbcDonePanel.get() ? sbcDonePanel.get()->parent() : nullptr;
    if (!panels) {
        sbcDone();
        return;
    }
    const Texts& t = Texts::global();
    shell::askQuestion(*panels,
                       {t.get("sbc hand in title"),
                        t.format("sbc hand in", std::to_string(usedCards().size())), t.get("keep them"),
                        t.get("hand in")},
                       [this] { sbcDone(); });
}

// Repeats the checks of submitClick() because it is also a layout operation of its own and the
// answer to a question that may have stood open for a while. Nothing is paid here: the rewards
// from column 6 are shown and the payment waits for the panel to close.
void sbcScript::sbcDone() {
    if (!hasChallenge() || objectiveSolvedNum != objectiveNum || paying_)
        return;
    setText(sbcDoneMessage.get(),
            Texts::global().format("sbcSolvedText", data::text(currentSbcSelection, 2)));
    View& panel = *sbcDonePanel.get();
    panel.require<rewardsPanelScript>().fillRewardsScroll(data::text(currentSbcSelection, 6));
    auto& controller = panel.require<panelController>();
    // Set before the panel is shown, so that no close can happen without the payment attached.
    controller.closeFunction = [this] { payAndLeave(); };
    panel.setActive(true);
    controller.showPanel(0.0);
}

void sbcScript::payAndLeave() {
    if (paying_)
        return;
    // Stays true after a successful payment, which stops a second close from paying again and lets
    // goBack() leave without its question. A refused payment resets it so the player can try
    // again.
    paying_ = true;
    data::dbAccess db;
    // Read before the payment to give the coin animation its starting number. A failed read yields
    // 0 and must not stop the payment, so the exception ends here.
    const std::int64_t before = [&] {
        try {
            db.OpenDB("saved20.db");
            std::int64_t b = data::clubBalance(db.dbcon());
            db.CloseDB();
            return b;
        } catch (const std::exception&) {
            db.CloseDB();
            return std::int64_t{0};
        }
    }();
    // The keys are collected at the moment of payment, so they match the cards lying on the pitch
    // now.
    challenges::SubmitResult r = challenges::submitChallenge(db, currentSbcSelection, usedCards());
    if (!r.ok) {
        paying_ = false;
        Alerts::global().show("Alert", Texts::global().get("sbcSubmitFailed"));
        return;
    }
    if (!r.granted.empty()) {
        shell::toast(rewards::grantedSummary(r.granted, [](const std::string& packId) {
            return Texts::global().get("pack" + packId + "_Name");
        }));
        if (View* coins = coinText.get()) {
            // The new balance is read from the club instead of being added up from the rewards, so
            // the animation ends on the stored amount.
            db.OpenDB("saved20.db");
            const std::int64_t after = data::clubBalance(db.dbcon());
            db.CloseDB();
            shell::countUpCoins(*coins, before, after);
        }
    }
    if (auto& games = GameServices::global(); games.initialised())
        games.unlockAchievement("Solve SBC");
    if (auto* buttons = Engine::current().sceneRoot().component<sbcButtonController>())
        buttons->goBack();
}

// Cards already placed are kept as they are; the finder fills the open slots around them. The
// pitch changes only after a solution is found, so a failed search leaves it untouched.
void sbcScript::findSolutionClick() {
    if (!hasChallenge())
        return;
    // The selection ends without removing the card, so it still counts as placed below.
    if (clickedSquadPlayer.get())
        unselectPlayer(false);
    // Keep this list unchanged until the cards are placed: the finder's answer consists of indices
    // into it.
    data::PlayerList club;
    {
        data::dbAccess db;
        db.OpenDB("saved20.db");
        club = db.selectAllSavedPlayers();
        db.CloseDB();
    }
    challenges::SbcPitch placed{};
    std::array<bool, squads::kSlots> open{};
    View& squad = *mySquad.get();
    for (int i = 0; i < squads::kSlots && i < squad.childCount(); ++i) {
        const auto s = static_cast<std::size_t>(i);
        View* card = squads::cardInSlot(*squad.child(i));
        // Uses the cards measured by the last checkObjectives(), so every change to the pitch must
        // have gone through squadInfoUpdate() before this. A card view without a loaded player is
        // neither placed nor open.
        if (card && s < pitchCards_.size() && !pitchCards_[s].name.empty())
            placed[s] = &pitchCards_[s];
        // Locked slots are left out along with occupied ones; both reach the finder as not open.
        open[s] = !card && !lockedSlots.count(i);
    }
    challenges::FinderResult r = challenges::findSolution(challenge, *currentFormation, placed, open, club);
    log::line("Sbc: finder " + std::string(r.found ? "found a solution" : "found none") + " after " +
              std::to_string(r.nodes) + " steps");
    if (!r.found) {
        Alerts::global().show("Alert", Texts::global().format("sbcNoSolution",
                                                    challenges::describeShortfall(
                                                        r, challenge,
                                                        [this](const challenges::Objective& o) { return objectiveName(o); },
                                                        [this](const challenges::Objective& o) { return getObjectiveText(o); })));
        return;
    }
    for (int i = 0; i < squads::kSlots; ++i) {
        // A negative index means the slot gets no new card. A pick of 7 for slot 3 puts club[7]
        // into the fourth slot view.
        const int pick = r.chosen[static_cast<std::size_t>(i)];
        if (pick < 0)
            continue;
        View& slot = *squad.child(i);
        View* card = newCard(slot);
        card->require<cardLoader>().setPlayer(club[static_cast<std::size_t>(pick)], false, false);
        squads::syncSlotButton(slot);
    }
    // The player map is rebuilt before the measurement, so that usedCards() and the objectives
    // describe the same pitch.
    rebuildCurrentPlayers();
    squadInfoUpdate();
    Alerts::global().show("Alert", Texts::global().get("sbcSolutionFound"));
}

} // namespace tavrin
