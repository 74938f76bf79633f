// The saved squads screen.
#include "squads/squadLoadScript.h"

#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/Color.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/ScrollView.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "squads/SavedSquadCheck.h"
#include "squads/SquadPitch.h"
#include "squads/SquadsData.h"


namespace tavrin {

namespace {

// Lists the saved squads page by page and lets the player load or delete one. EndlessList supplies
// an offset, and fillSavedSquadsScroll() appends that page's entries, each judged against the
// cards now in the club. A press on an entry opens a dialog, from which loading passes the squad's
// name on through a preference, while deleting goes through a second dialog. The entry's name
// identifies the squad all along this path. leaving_ is shared by both actions, so once one has
// begun the other is ignored.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw ViewError(std::string("squadLoadScript: ") + what + " is not set in the layout");
    return *h.get();
}

} // namespace

// The constructor and destructor are defined here, where EndlessList is a complete type, which the
// unique_ptr holding it needs in order to destroy it.
squadLoadScript::squadLoadScript() = default;
squadLoadScript::~squadLoadScript() = default;

void squadLoadScript::declare(ControllerDecl& s) {
    s.field("scrollArea", scrollArea);
    s.field("showOrDeletePanel", showOrDeletePanel);
    s.field("deleteConfirmPanel", deleteConfirmPanel);
    s.field("emptyState", emptyState);
    s.field("coinText", coinText);
    s.field("loadSquadPrefab", loadSquadPrefab);
    s.field("selectSquadScene", selectSquadScene);
    s.field("deletedSquadScene", deletedSquadScene);
    s.operation("fillSavedSquadsScroll", [this] { fillSavedSquadsScroll(); });
    s.operation("backToStartScene", [this] { backToStartScene(); });
    s.operation("clearSavedSquadScroll", [this] { clearSavedSquadScroll(); });
    s.operation("scrollEndless", [this] { scrollEndless(); });
}

void squadLoadScript::awake() {
    auto& scroll = required(scrollArea, "scrollArea").require<ScrollView>();
    // The loader has to stay the first child, since shownSquads() counts every other child as a
    // squad.
    if (!scroll.content() || !scroll.content()->child(0))
        throw ViewError("squadLoadScript: the list's content needs the loader as its first child");
    View& question = required(showOrDeletePanel, "showOrDeletePanel");
    question.require<panelController>();
    // In this dialog the text and both buttons sit inside the window: text at 1, load at 2, delete
    // at 3.
    View* window = question.child(0);
    if (!window || !window->child(1) || !window->child(2) || !window->child(3))
        throw ViewError("squadLoadScript: the question dialog needs its text and two buttons in its window");
    window->child(1)->require<Label>();
    window->child(2)->require<Button>();
    window->child(3)->require<Button>();
    View& confirm = required(deleteConfirmPanel, "deleteConfirmPanel");
    confirm.require<panelController>();
    // Here only the question sits inside the first child; the two buttons are children 2 and 3 of
    // the panel itself.
    if (!confirm.child(0) || !confirm.child(0)->child(1) || !confirm.child(2) || !confirm.child(3))
        throw ViewError("squadLoadScript: the delete confirmation needs its question and two buttons");
    confirm.child(0)->child(1)->require<Label>();
    confirm.child(2)->require<Button>();
    confirm.child(3)->require<Button>();
    // The offset is stored before the fill, because fillSavedSquadsScroll() reads it to choose the
    // page.
    endless_ = std::make_unique<EndlessList>(scroll, kPageSize, [this](int offset) {
        squadSelectOffset = offset;
        fillSavedSquadsScroll();
    });
    squads::ensureDatabases();
}

void squadLoadScript::start() {
    squadSelectOffset = 0;
    data::coinManager coins;
    coins.setCoinText(coinText);
    coins.updateCoinText();
    fillSavedSquadsScroll();
    // Counted after the first page is in. The empty notice and the list exclude each other, so one
    // of them is shown.
    const bool none = shownSquads() == 0;
    if (View* empty = emptyState.get())
        empty->setActive(none);
    scrollArea.get()->setActive(!none);
}

View& squadLoadScript::listContent() const {
    return *scrollArea.get()->require<ScrollView>().content();
}

int squadLoadScript::shownSquads() const {
    // The loader is left out of the count: four children mean three squads.
    return listContent().childCount() - 1;
}

// Appends one page from squadSelectOffset and does not remove entries already shown. Calling it
// twice with the same offset would therefore list the same squads twice.
void squadLoadScript::fillSavedSquadsScroll() {
    {
        data::dbAccess db;
        db.OpenDB("saved20.db");
        currentSavedSquads = db.selectAllSavedSquads(squadSelectOffset);
        db.CloseDB();
        db.OpenDB("info20.db");
        formations_ = db.selectAllFormations();
        db.CloseDB();
    }
    // The overall and completeness of each squad come from the club as it
    // is now: a card traded or sold since the save no longer counts.
    const data::PlayerMap club = squads::clubCards();
    View& content = listContent();
    for (const auto& row : currentSavedSquads) {
        const std::string& name = row.name;
        View* entry = layout::instantiate(loadSquadPrefab.key, content);
        entry->setName(name);
        // The squad's name is set as literal text here; in the dialogs, which use colour tags, it
        // is escaped instead.
        if (Label* l = firstLabelIn(entry->child(0)))
            l->setLiteralText(name);
        const squads::SavedSquadState state = squads::checkSavedSquad(row, club, formations_);
        if (View* badge = entry->child(1))
            setRating(*badge, state.overall);
        if (View* formation = entry->child(2))
            if (Label* l = firstLabelIn(formation)) {
                const std::string& f = row.formation;
                if (state.missing.empty()) {
                    l->setText(f);
                } else {
                    // Shows how many cards are still there: with 11 slots filled at the save and 2
                    // cards missing since, the number is 9.
                    l->setText(Texts::global().format("squad incomplete", f,
                                                      std::to_string(state.filled - static_cast<int>(state.missing.size()))));
                    l->setColor(Color::rgba8(0xFF, 0x4D, 0x4D));
                }
            }
        if (!entry->has<Button>())
            entry->addComponent<Button>();
        // The handler holds a handle and not a pointer, and checks it at the press, so an entry
        // that has gone is simply ignored.
        ViewHandle handle(entry);
        entry->require<Button>().onClick().set([this, handle] {
            SoundManager::play(SoundManager::Button);
            if (View* e = handle.get())
                showOrDelete(*e);
        });
    }
    // The entries carry what later steps need, so the rows are dropped until the next page is
    // read.
    currentSavedSquads.clear();
    View& list = *scrollArea.get();
    // The group is added on the first fill and reused for later pages, so the list does not
    // collect several.
    auto* group = list.component<OpacityGroup>();
    if (!group)
        group = &list.addComponent<OpacityGroup>();
    tweenFade(*group, 1.f, 0.3);
}

void squadLoadScript::setRating(View& ratingObject, int finalRating) {
    squads::showBadge(ratingObject, squads::overallBadge(finalRating));
}

void squadLoadScript::showOrDelete(View& clickedSquad) {
    View& panel = *showOrDeletePanel.get();
    View& window = *panel.child(0);
    const std::string name = clickedSquad.name();
    window.child(1)->require<Label>().setText(Texts::global().get("what would you like") +
                                             "\n <color=#FFDB57>" + escapeMarkup(name) + "</color>?");
    // Bound anew for this squad: a dialog dismissed for another squad must
    // not act on that one.
    auto& controller = panel.require<panelController>();
    window.child(2)->require<Button>().onClick().set([this, &controller, name] {
        // Set at the press and not when the dialog opens, so dismissing the dialog does not by
        // itself ask for the squad to be loaded.
        controller.closeFunction = [this, name] { loadSelectedSquad(name); };
        controller.closePanel();
    });
    window.child(3)->require<Button>().onClick().set([this, name] { confirmRemoveSelectedSquad(name); });
    panel.setActive(true);
    controller.showPanel();
}

// The name travels in the loadSquad preference, which squadCreateScript::start() reads, so it must
// be set before the scene is loaded. A second press is stopped by leaving_.
void squadLoadScript::loadSelectedSquad(const std::string& squadName) {
    if (leaving_)
        return;
    leaving_ = true;
    data::prefs::loadSquad.set(squadName);
    Engine::current().scenes().load(selectSquadScene);
}

void squadLoadScript::confirmRemoveSelectedSquad(const std::string& squadName) {
    if (leaving_)
        return;
    View& confirm = *deleteConfirmPanel.get();
    confirm.child(0)->child(1)->require<Label>().setText(
        Texts::global().format("delete squad question", "<color=#FFDB57>" + escapeMarkup(squadName) + "</color>"));
    auto& controller = confirm.require<panelController>();
    // Both buttons are bound again each time, so the delete button acts on the squad named in the
    // question and not on one asked about earlier.
    confirm.child(2)->require<Button>().onClick().set([&controller] { controller.closePanel(); });
    confirm.child(3)->require<Button>().onClick().set([this, squadName] { removeSelectedSquad(squadName); });
    showOrDeletePanel.get()->require<panelController>().closePanel();
    confirm.setActive(true);
    controller.showPanel();
}

// Deletes the squad from the database, then leaves through the closing panel. leaving_ is set
// first, so a repeated press cannot start a second removal or a load.
void squadLoadScript::removeSelectedSquad(const std::string& squadName) {
    if (leaving_)
        return;
    leaving_ = true;
    {
        data::dbAccess db;
        db.OpenDB("saved20.db");
        db.removeSelectedSquad(squadName);
        db.CloseDB();
    }
    // The entry of the deleted squad is still in the list at this point, so a count of 1 means
    // none will be left. The screen then gives way to the start scene; with 2 or more,
    // deletedSquadScene is loaded.
    const bool wasLast = shownSquads() <= 1;
    // The scene change is attached to whichever dialog is active, with the confirmation taking
    // precedence.
    View* open = deleteConfirmPanel.get()->activeSelf() ? deleteConfirmPanel.get() : showOrDeletePanel.get();
    auto& controller = open->require<panelController>();
    const std::string next = wasLast ? "StartScene" : deletedSquadScene;
    controller.closeFunction = [next] { Engine::current().scenes().load(next); };
    controller.closePanel();
    shell::toast("Deleted <color=#FFDB57>" + escapeMarkup(squadName) + "</color>");
}

void squadLoadScript::backToStartScene() {
    Engine::current().scenes().load("StartScene");
}

void squadLoadScript::clearSavedSquadScroll() {
    endless_->clear();
    // Back to the first page, so that the next fill starts from the top of the saved squads.
    squadSelectOffset = 0;
}

void squadLoadScript::scrollEndless() {
    // endless_ is created in awake(), so a scroll event that comes earlier does nothing.
    if (endless_)
        endless_->check();
}

} // namespace tavrin
