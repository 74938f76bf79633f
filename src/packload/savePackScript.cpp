// The save dialog of the pack opening screen.
#include "packload/savePackScript.h"

#include "data/dbAccess.h"
#include "packload/SavedPackRules.h"
#include "packs/packOpenerScript.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/text/RichText.h"
#include "platform/view/Controls.h"
#include "shell/Toast.h"
#include "shell/panelController.h"

namespace tavrin {

// Stores an opened pack under the name the player types. openDialog shows the dialog empty;
// savePackFunction checks the name, takes the pack from the opening screen if one is found, and
// writes it in one insert. The pack members hold what setOpenedPack or the opener last supplied.
void savePackScript::declare(ControllerDecl& s) {
    s.field("packName", packName);
    s.field("pack", pack);
    s.operation("savePackFunction", [this] { savePackFunction(); });
    s.operation("openDialog", [this] { openDialog(); });
}

void savePackScript::awake() {
    if (!packName.get())
        throw std::runtime_error("savePackScript: packName is not set in the layout");
    packName.get()->require<TextInput>();
}

// These values last only until a save finds an opener, whose pack then replaces them.
void savePackScript::setOpenedPack(std::vector<data::PlayerRecord> cards, std::int64_t score,
                                   std::string packId) {
    choosenPlayers = std::move(cards);
    value = score;
    packNum = std::move(packId);
}

void savePackScript::openDialog() {
    packName.get()->require<TextInput>().setText("");
    view().setActive(true);
    view().require<panelController>().showPanel();
}

void savePackScript::savePackFunction() {
    const std::string name = packName.get()->require<TextInput>().text();
    // Checked before anything is read or stored, so a blank name leaves the dialog open and the
    // database untouched.
    if (packload::ConsistsOfWhiteSpace(name)) {
        Alerts::global().show("Alert", Texts::global().get("Enter pack name..."));
        return;
    }
    // The opening screen's pack, as drawn, when the dialog sits on that screen.
    View* screen = pack.get() ? pack.get() : &view().root();
    if (auto* opener = dynamic_cast<packOpenerScript*>(findController(*screen, "packOpenerScript")))
        setOpenedPack(opener->choosenPlayers, opener->value, opener->packNum);
    // A save retried after a refused name starts from an empty list, so keys are not added twice.
    selectedPlayers.clear();
    for (const auto& card : choosenPlayers)
        selectedPlayers.push_back(data::playerKey(card));
    data::dbAccess db;
    db.OpenDB("saved20.db");
    int stored = db.InsertIntoPackSave(name, selectedPlayers, std::to_string(value), packNum);
    db.CloseDB();
    // Any result other than 1 is reported as a name already in use, and the dialog stays open for
    // another.
    if (stored == 1) {
        view().require<panelController>().closePanel();
        shell::toast("Saved as <color=#FFDB57>" + escapeMarkup(name) + "</color>");
    } else
        Alerts::global().show("Alert", Texts::global().get("same name pack"));
}

} // namespace tavrin
