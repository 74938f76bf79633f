// The settings panel's room server entry: the host and the port of the
// server the trading room and the duel meet through. The panel opens with
// the current address; Save checks what was entered, says what is wrong and
// changes nothing then, and otherwise writes "roomServer" into the settings
// file of the data folder (keeping its other keys) and uses it from the next
// connection on. The server's key stays in the same file as "roomAppKey".
#pragma once

#include "platform/layout/Controller.h"

namespace tavrin {

class serverSettingsScript : public Controller {
public:
    // Layout values.
    ViewHandle hostInput, portInput; // text inputs
    ViewHandle statusText;           // what the last Save found, or the key's state

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Fills the inputs with the current address.
    void showServer();
    // showServer, then the panel (this view's panelController) opens.
    void openPanel();
    // Checks the inputs and saves them; false (nothing written) when they
    // are refused or the settings file cannot be written.
    bool saveServer();
};

} // namespace tavrin
