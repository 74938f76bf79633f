// The saved packs screen.
#include "packload/packLoadScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "data/dbAccess.h"
#include "packload/SavedPackRules.h"
#include "platform/anim/ViewTweens.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/Toast.h"
#include "shell/panelController.h"

#include <charconv>

namespace tavrin {

namespace {

// Runs the saved packs screen: a list read page by page, a question on the tapped pack, then
// either its cards or its deletion. fillSavedPacksScroll() appends each page to savedPacks and
// names each button by its index there. That index is what showOrDelete(), loadSelectedPack() and
// the removal methods pass along, so rows must not be erased or reordered while the screen is up.
// A deletion therefore does not repair the list but loads a scene again.
constexpr double kFade = 0.3;

// Fades a view in from transparent through its opacity group (added when the
// layout gave it none).
Tween fadeIn(View& v) {
    auto* g = v.component<OpacityGroup>();
    if (!g)
        g = &v.addComponent<OpacityGroup>();
    // Set before the tween starts, so a view that is already visible also fades in from nothing.
    g->setAlpha(0.f);
    return tweenFade(*g, 1.f, kFade);
}

View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw std::runtime_error(std::string("packLoadScript: ") + what +
                                 " is not set in the layout");
    return *h.get();
}

} // namespace

packLoadScript::packLoadScript() = default;
packLoadScript::~packLoadScript() = default;

void packLoadScript::declare(ControllerDecl& s) {
    s.field("myPacks", myPacks);
    s.field("playersContainer", playersContainer);
    s.field("mainMenu", mainMenu);
    s.field("scoreMainMenu", scoreMainMenu);
    s.field("bottomMenu", bottomMenu);
    s.field("zoomPanel", zoomPanel);
    s.field("showOrDeletePanel", showOrDeletePanel);
    s.field("deleteConfirmPanel", deleteConfirmPanel);
    s.field("emptyState", emptyState);
    s.field("coinText", coinText);
    s.field("loadPackPrefab", loadPackPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.operation("fillSavedPacksScroll", [this] { fillSavedPacksScroll(); });
    s.operation("showOrDelete", [this](const BindArg& a) { showOrDelete(a.asInt()); });
    s.operation("loadSelectedPack", [this](const BindArg& a) { loadSelectedPack(a.asInt()); });
    s.operation("removeSelectedPack", [this](const BindArg& a) { removeSelectedPack(a.asInt()); });
    s.operation("restartPackSelection", [this] { restartPackSelection(); });
    s.operation("backToStartScene", [this] { backToStartScene(); });
    s.operation("showZoomPlayerPanel", [this] { showZoomPlayerPanel(); });
    s.operation("scrollEndless", [this] { scrollEndless(); });
}

// Checks the elements that later methods reach by child index without a test, so a wrong layout
// fails here with a message that names the element.
void packLoadScript::awake() {
    // The loader counts as a child of the list: removeSelectedPack() relies on exactly one child
    // besides the pack buttons.
    auto& scroll = required(myPacks, "myPacks").require<ScrollView>();
    if (!scroll.content() || scroll.content()->childCount() < 1)
        throw std::runtime_error(
            "packLoadScript: the list's content needs the loader as its first child");
    required(playersContainer, "playersContainer").require<FlowLayout>();
    required(mainMenu, "mainMenu");
    View& score = required(scoreMainMenu, "scoreMainMenu");
    if (!score.child(0) || !score.child(0)->child(0))
        throw std::runtime_error(
            "packLoadScript: scoreMainMenu needs the score text at element 0/0");
    if (!required(bottomMenu, "bottomMenu").child(0))
        throw std::runtime_error("packLoadScript: bottomMenu needs element 0");
    View& zoom = required(zoomPanel, "zoomPanel");
    if (!zoom.child(1))
        throw std::runtime_error("packLoadScript: zoomPanel needs its card at element 1");
    zoom.child(1)->require<cardLoader>();
    // This covers the number of children and the question text. Children 2 and 3 must also be
    // Buttons, which showOrDelete() requires when it binds them.
    View& question = required(showOrDeletePanel, "showOrDeletePanel");
    if (question.childCount() < 4 || !question.child(0)->child(1))
        throw std::runtime_error(
            "packLoadScript: showOrDeletePanel needs the question text and two buttons");
    if (loadPackPrefab.empty() || smallCardPrefab.empty())
        throw std::runtime_error("packLoadScript: loadPackPrefab and smallCardPrefab must be set");
    coins_.setCoinText(coinText);
    // The offset is stored before the call because fillSavedPacksScroll() takes its page from
    // packSelectOffset, not from an argument.
    endless_ = std::make_unique<EndlessList>(scroll, kPageSize, [this](int offset) {
        packSelectOffset = offset;
        fillSavedPacksScroll();
    });
}

void packLoadScript::start() {
    packSelectOffset = 0;
    fillSavedPacksScroll();
    coins_.updateCoinText();
}

View& packLoadScript::listContent() const {
    return *myPacks.get()->require<ScrollView>().content();
}

// Adds one page to what is already listed and clears nothing, so a second call with the same
// offset would show the same packs twice.
void packLoadScript::fillSavedPacksScroll() {
    data::dbAccess db;
    db.OpenDB("saved20.db");
    currentSavedPacks = db.selectAllSavedPacks(packSelectOffset);
    db.CloseDB();
    View& content = listContent();
    for (auto& row : currentSavedPacks) {
        // The index counts over all pages: with 20 packs already loaded, the first row of the next
        // page becomes button "20".
        int index = static_cast<int>(savedPacks.size());
        savedPacks.push_back(row);
        View* button = layout::instantiate(loadPackPrefab.key, content);
        button->setName(std::to_string(index));
        // The name is free text, so it is set literally; the score label beside it uses markup for
        // its bold number.
        setLiteralText(button->child(0), data::text(row, packload::savedpack::Name));
        setText(button->child(1),
                Texts::global().get("Score") + ": <b>" +
                    formatGrouped(data::integerOr(row, packload::savedpack::Score, 0)) +
                    "</b>");
        button->child(2)->require<Picture>().setSpriteKey(
            "Packs/pack" + data::text(row, packload::savedpack::SelectedPack));
        // The handler keeps the index and looks the row up at the click. A reference to the row
        // would go stale when savedPacks grows and moves its elements.
        button->require<Button>().onClick().set([this, index] {
            SoundManager::play(SoundManager::Button);
            showOrDelete(index);
        });
    }
    currentSavedPacks.clear();
    fadeIn(*myPacks.get());
    // Judged by all rows loaded so far, so an empty later page does not bring up the empty state.
    // The layout may leave this view out.
    if (View* e = emptyState.get())
        e->setActive(savedPacks.empty());
}

void packLoadScript::showOrDelete(int clickedPack) {
    if (clickedPack < 0 || clickedPack >= static_cast<int>(savedPacks.size()))
        return;
    View& panel = *showOrDeletePanel.get();
    // Escaping keeps a name such as "<b>x" from being read as tags inside the coloured text.
    setText(panel.child(0)->child(1),
            Texts::global().get("what would you like") + " \n<color=#FFDB57>" +
                escapeMarkup(data::text(savedPacks[clickedPack], packload::savedpack::Name)) + "</color>?");
    // One panel serves all packs, so its two buttons are bound again at each opening with the
    // index of the pack just tapped.
    panel.child(2)->require<Button>().onClick().set(
        [this, clickedPack] { loadSelectedPack(clickedPack); });
    panel.child(3)->require<Button>().onClick().set(
        [this, clickedPack] { confirmRemoveSelectedPack(clickedPack); });
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

// Replaces the list by the cards of one pack. The list is hidden but not cleared, because the
// score text is copied from the pack's button further down.
void packLoadScript::loadSelectedPack(int clickedPack) {
    if (clickedPack < 0 || clickedPack >= static_cast<int>(savedPacks.size()))
        return;
    // This refers into savedPacks, so nothing below may add to that list while the row is in use.
    const data::Record& row = savedPacks[clickedPack];
    myPacks.get()->setActive(false);
    mainMenu.get()->setActive(false);
    View& container = *playersContainer.get();
    container.setActive(true);
    scoreMainMenu.get()->setActive(true);
    // destroy() takes a view out of its parent, so go from the last child.
    for (int i = container.childCount() - 1; i >= 0; --i)
        container.child(i)->destroy();

    // The size follows the slots filled in the saved row, not the cards still owned: a pack saved
    // with 12 cards keeps scale 0.8 even when 3 of them are left.
    packload::CardLayout cl = packload::savedPackLayout(row);
    scale = cl.scale;
    container.require<FlowLayout>().spacing = cl.spacing;

    data::dbAccess db;
    // Slot 0 is column 1 and slot 11 is column 12, just before the score in column 13. An empty
    // slot is skipped and does not end the pack.
    for (std::size_t slot = 0; slot < packload::savedpack::slots; ++slot) {
        std::size_t column = packload::savedpack::Player0 + slot;
        std::string key = data::text(row, column);
        if (key.empty())
            continue;
        db.OpenDB("saved20.db");
        std::optional<data::PlayerRecord> found = db.selectSingleSavedPlayer(key);
        // Closed before the card's view is built, so the ways out of this pass below need no
        // closing of their own.
        db.CloseDB();
        // A card sold since the pack was saved is no longer in the club.
        if (!found)
            continue;
        // Refers into found, so it lasts for this pass only; setPlayer() receives it by move, and
        // it must not be read after that.
        data::PlayerRecord& card = *found;
        View* v = layout::instantiate(smallCardPrefab.key, container);
        // Named by column, so the third slot is "3". Cards that are gone leave gaps in these
        // numbers.
        v->setName(std::to_string(column));
        v->setLocalScale(scale);
        if (auto* pic = v->component<Picture>()) {
            pic->setAlphaHitThreshold(0.1f);
            Color c = pic->color();
            c.a = 1.f;
            pic->setColor(c);
        }
        // A view whose card cannot be set is removed, as it would otherwise hold an empty place in
        // the flow layout.
        if (!v->require<cardLoader>().setPlayer(std::move(card), false, false)) {
            v->destroy();
            continue;
        }
        if (!v->has<Button>())
            v->addComponent<Button>();
        // The handler holds a handle instead of the bare pointer; showZoomPlayerPanel() does
        // nothing when it gives null.
        ViewHandle handle(v);
        v->require<Button>().onClick().set([this, handle] {
            SoundManager::play(SoundManager::Player);
            showZoomPlayerPanel(handle.get());
        });
    }

    View* scoreText = scoreMainMenu.get()->child(0)->child(0);
    // List buttons are named by index, so the score is taken over as already formatted there. If
    // the button is not found, the score text stays as it was.
    View* button = listContent().find(std::to_string(clickedPack));
    if (button && button->child(1))
        setText(scoreText, button->child(1)->require<Label>().text());

    fadeIn(container);
    fadeIn(*scoreMainMenu.get());
    View& action = *bottomMenu.get()->child(0);
    action.setActive(true);
    auto* group = action.component<OpacityGroup>();
    if (!group)
        group = &action.addComponent<OpacityGroup>();
    // Input stays off until the fade has ended, so the action cannot be pressed while it is still
    // almost invisible. The view is looked up again at that point because it may be gone by then.
    group->setInteractable(false);
    ViewHandle actionHandle(&action);
    fadeIn(action).onComplete([actionHandle] {
        if (View* a = actionHandle.get())
            a->require<OpacityGroup>().setInteractable(true);
    });
    showOrDeletePanel.get()->require<panelController>().closePanel();
}

void packLoadScript::confirmRemoveSelectedPack(int clickedPack) {
    View* confirm = deleteConfirmPanel.get();
    // The confirmation panel is optional: without it the pack is removed straight away. With it,
    // nothing is deleted until its own button is pressed.
    if (!confirm) {
        removeSelectedPack(clickedPack);
        return;
    }
    if (leaving_ || clickedPack < 0 || clickedPack >= static_cast<int>(savedPacks.size()))
        return;
    setText(confirm->child(0)->child(1),
            "Delete <color=#FFDB57>" + escapeMarkup(data::text(savedPacks[clickedPack], packload::savedpack::Name)) +
                "</color>?\nIts cards stay in your club.");
    // Child 2 keeps the pack and child 3 deletes it. awake() does not check this panel, so the
    // layout has to hold to that order.
    confirm->child(2)->require<Button>().onClick().set(
        [this] { deleteConfirmPanel.get()->require<panelController>().closePanel(); });
    confirm->child(3)->require<Button>().onClick().set([this, clickedPack] { removeSelectedPack(clickedPack); });
    // The question gives way to the confirmation.
    showOrDeletePanel.get()->require<panelController>().closePanel();
    confirm->setActive(true);
    confirm->require<panelController>().showPanel();
}

// Deletes the pack in the database at once, then leaves through the closing dialog. savedPacks and
// the buttons keep the old state until the scene is loaded.
void packLoadScript::removeSelectedPack(int clickedPack) {
    if (leaving_ || clickedPack < 0 || clickedPack >= static_cast<int>(savedPacks.size()))
        return;
    // Set before the delete and not taken back, so a second tap while the dialog closes does not
    // delete again.
    leaving_ = true;
    const std::string name = data::text(savedPacks[clickedPack], packload::savedpack::Name);
    data::dbAccess db;
    db.OpenDB("saved20.db");
    db.removeSelectedPack(name);
    db.CloseDB();
    // The loader and one pack button make 2 children, so 2 means the deleted pack was the only one
    // listed and the start screen follows. With 3 or more, this screen is loaded again.
    bool wasLast = listContent().childCount() == 2;
    // Removal can start from either dialog; the one being shown has to be closed, because its
    // closeFunction carries the scene change.
    View* open = deleteConfirmPanel.get() && deleteConfirmPanel->activeSelf() ? deleteConfirmPanel.get()
                                                                               : showOrDeletePanel.get();
    auto& panel = open->require<panelController>();
    // Has to be set before closePanel() is called. It captures copies, since it may run after this
    // method has returned and its locals are gone.
    panel.closeFunction = [wasLast, name] {
        shell::toast("Deleted <color=#FFDB57>" + escapeMarkup(name) + "</color>");
        Engine::current().scenes().load(wasLast ? "StartScene" : "PackLoad");
    };
    panel.closePanel();
}

void packLoadScript::restartPackSelection() {
    Engine::current().scenes().load("PackLoad");
}

void packLoadScript::backToStartScene() {
    Engine::current().scenes().load("StartScene");
}

void packLoadScript::showZoomPlayerPanel(View* card) {
    if (!card)
        return;
    // Remembered for the overload without arguments, which is the one a layout can call.
    lastTapped_ = ViewHandle(card);
    View& panel = *zoomPanel.get();
    panel.child(1)->require<cardLoader>().copyPlayer(card->require<cardLoader>(), true);
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

// Shows the last tapped card again; before a first tap the handle is empty and nothing happens.
void packLoadScript::showZoomPlayerPanel() {
    showZoomPlayerPanel(lastTapped_.get());
}

void packLoadScript::scrollEndless() {
    // The list object exists only once awake() has made it, so a scroll event before that is
    // ignored.
    if (endless_)
        endless_->check();
}

} // namespace tavrin
