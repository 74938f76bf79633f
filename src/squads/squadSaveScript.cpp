// The squad builder's save dialog.
#include "squads/squadSaveScript.h"

#include "data/dbAccess.h"
#include "platform/core/Log.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "squads/squadCreateScript.h"

namespace tavrin {

namespace {

// Stores the squad on the builder's pitch under the name the player typed. openDialog shows the
// panel; saveSquadFunction then checks the name, has the builder gather its slots and hands them
// to the database with the texts of three labels. Those label texts are saved exactly as
// displayed, and a handle without a view or label gives an empty text instead of an error. A
// refused name or a failed store leaves the panel open, so the player can try again.
std::string labelText(const ViewHandle& h) {
    View* v = h.get();
    Label* l = v ? firstLabelIn(v) : nullptr;
    return l ? l->text() : std::string();
}

} // namespace

void squadSaveScript::declare(ControllerDecl& s) {
    s.field("canvasSquad", canvasSquad);
    s.field("squadName", squadName);
    s.field("formation", formation);
    s.field("rating", rating);
    s.field("chemistry", chemistry);
    s.operation("saveSquadFunction", [this] { saveSquadFunction(); });
    s.operation("openDialog", [this] { openDialog(); });
}

void squadSaveScript::awake() {
    // Checked once here because saveSquadFunction uses squadName without a test of its own.
    // canvasSquad is tested only when saving.
    if (!squadName.get())
        throw ViewError("squadSaveScript: squadName is not set in the layout");
    squadName.get()->require<TextInput>();
    view().require<panelController>();
}

bool squadSaveScript::nameRefused(std::string_view name) {
    // An empty name and "   " both give npos and are refused; " A" finds index 1 and passes with
    // its leading space kept.
    return name.find_first_not_of(' ') == std::string_view::npos;
}

void squadSaveScript::openDialog() {
    // Each time the dialog opens the field holds the edited squad's name
    // (saving again replaces it) or nothing for a new squad, never what was
    // typed or saved before: typing would add to that name.
    View* builderView = canvasSquad.get();
    if (auto* builder = builderView ? builderView->component<squadCreateScript>() : nullptr)
        squadName.get()->require<TextInput>().setText(builder->loadedName());
    view().setActive(true);
    view().require<panelController>().showPanel();
}

void squadSaveScript::saveSquadFunction() {
    const std::string name = squadName.get()->require<TextInput>().text();
    if (nameRefused(name)) {
        Alerts::global().show("Alert", Texts::global().get("Enter squad name..."));
        return;
    }
    View* builderView = canvasSquad.get();
    auto* builder = builderView ? builderView->component<squadCreateScript>() : nullptr;
    if (!builder)
        throw ViewError("squadSaveScript: canvasSquad carries no squadCreateScript");
    builder->getPlayersListWithPos();
    int stored = 0;
    {
        data::dbAccess db;
        db.OpenDB("saved20.db");
        // One transaction: the old squad of this name is replaced only once
        // the new one is written; a failure keeps it.
        stored = db.InsertIntoSquadSave(name, labelText(formation), builder->currentPlayersPos, labelText(rating),
                                        labelText(chemistry));
        db.CloseDB();
    }
    if (stored == 1) {
        log::line("SquadCreate: saved squad '" + name + "'");
        builder->markSaved();
        view().require<panelController>().closePanel();
        // Saving keeps the builder open, so the toast is the only sign it worked.
        shell::toast("Saved as <color=#FFDB57>" + escapeMarkup(name) + "</color>");
        GameServices& services = GameServices::global();
        if (services.initialised())
            services.unlockAchievement("Create Squad");
    } else {
        Alerts::global().show("Alert", Texts::global().get("squad not saved"));
    }
}

} // namespace tavrin
