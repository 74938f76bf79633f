// The filter panel.
#include "squads/chooserPanelScript.h"

#include "data/dbAccess.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/panelController.h"

namespace tavrin {

// Fills one shared scroll list with the entries of a chosen filter and hands the pressed entry's
// id to whoever opened it. Each chooser runs the same sequence: clear the old entries, add one per
// row, then open() stores the callback, sets the heading and shows the panel. A press goes through
// choose(), which reports once and starts the close. The views found in awake() are used unchecked
// afterwards, so it must run first.
void chooserPanelScript::declare(ControllerDecl& s) {
    s.field("nationPrefab", nationPrefab);
    s.field("leaguePrefab", leaguePrefab);
    s.field("clubPrefab", clubPrefab);
    s.field("qualityPrefab", qualityPrefab);
    s.field("positionPrefab", positionPrefab);
    s.operation("clearChoices", [this] { clearChoices(); });
}

void chooserPanelScript::awake() {
    View* window = view().child(0);
    if (!window || !window->child(0) || !window->child(0)->child(0) || !window->child(1))
        throw ViewError("chooserPanelScript on " + view().fullPath() +
                        ": needs a window with the heading at 0/0 and the list at 1");
    title_ = &window->child(0)->child(0)->require<Label>();
    scroll_ = &window->child(1)->require<ScrollView>();
    content_ = scroll_->content();
    if (!content_)
        throw ViewError("chooserPanelScript on " + view().fullPath() + ": the list has no content");
    // The result is unused; the call makes a missing panelController show at load instead of at
    // the first opening.
    view().require<panelController>();
}

void chooserPanelScript::clearChoices() {
    scroll_->stopMovement();
    scroll_->setVerticalNormalizedPosition(1.f);
    // Going from the last child down keeps the remaining indexes valid even if destroy() removes a
    // child at once.
    for (int i = content_->childCount() - 1; i >= 0; --i)
        content_->child(i)->destroy();
}

void chooserPanelScript::open(const char* headingKey, ChoosingDone done) {
    callDoneFunction = std::move(done);
    title_->setText(Texts::global().get(headingKey));
    // Re-arms choose(), which the previous choice left locked.
    closing_ = false;
    view().setActive(true);
    view().require<panelController>().showPanel();
}

void chooserPanelScript::addEntry(const TemplateKey& prefab, const std::string& id,
                                  const std::string& picture, const std::string& label) {
    View* entry = layout::instantiate(prefab.key, *content_);
    entry->setName(id);
    if (View* pic = entry->child(0)) {
        // A missing picture is only logged; the entry keeps its label and can still be pressed.
        if (!pic->require<Picture>().setSpriteKey(picture))
            log::warning("WARNING:PictureNotFound:" + picture);
    }
    if (View* text = entry->child(1))
        text->require<Label>().setText(label);
    if (!entry->has<Button>())
        entry->addComponent<Button>();
    // The id is captured by copy because the row it comes from may be gone by the time of the
    // press, as with the local map in leagueChooser. The callback is looked up only at the press,
    // so entries can be built before open() stores it.
    entry->require<Button>().onClick().set([this, id] { choose(id); });
}

void chooserPanelScript::nationChooser(const data::RecordMap& nations, ChoosingDone done) {
    clearChoices();
    for (const auto& [id, row] : nations)
        addEntry(nationPrefab, id, "Nations/" + id, data::text(row, 1));
    open("choose nation", std::move(done));
}

void chooserPanelScript::leagueChooser(ChoosingDone done) {
    clearChoices();
    // Leagues are read afresh at each opening, while the other choosers get their rows from the
    // caller.
    data::dbAccess db;
    db.OpenDB("info20.db");
    data::RecordMap leagues = db.selectAllLeagues();
    db.CloseDB();
    for (const auto& [id, row] : leagues)
        addEntry(leaguePrefab, id, "Leagues/" + id, data::text(row, 1));
    open("choose league", std::move(done));
}

void chooserPanelScript::clubChooser(const data::RecordMap& clubs, const std::string& league,
                                     ChoosingDone done) {
    clearChoices();
    for (const auto& [id, row] : clubs)
        if (data::text(row, 1) == league)
            addEntry(clubPrefab, id, "Clubs/" + id, data::text(row, 2));
    open("choose club", std::move(done));
}

void chooserPanelScript::qualityChooser(const data::RecordMap& qualities, ChoosingDone done) {
    clearChoices();
    for (const auto& [code, row] : qualities)
        addEntry(qualityPrefab, code, "Cards/" + code + "Small", data::text(row, 1));
    open("choose quality", std::move(done));
}

void chooserPanelScript::positionChooser(const std::vector<std::string>& positions, ChoosingDone done) {
    clearChoices();
    for (const auto& code : positions)
        addEntry(positionPrefab, code, "Positions/" + code, code);
    open("choose position", std::move(done));
}

void chooserPanelScript::choose(const std::string& name) {
    // One choice per opening: a second press while the panel closes would
    // report twice.
    if (closing_)
        return;
    closing_ = true;
    if (callDoneFunction) {
        // Called through a copy, so the running function stays alive if the callback opens another
        // chooser and replaces callDoneFunction.
        ChoosingDone done = callDoneFunction;
        done(name);
    }
    view().require<panelController>().closePanel(kCloseDelay);
}

} // namespace tavrin
