// The match set-up's frame; see setupMatchButtonController.h.
#include "matches/setupMatchButtonController.h"

#include "data/coinManager.h"
#include "matches/setupMatchScript.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Binds the frame of the set-up screen to its layout: back navigation, the club name and coin
// display, and button sounds. A back press accepted by backPressedOnScreen goes through goBack,
// which lets setupMatchScript undo its own step first and leaves when there is nothing to undo.
// Both ways out end in buttonClickScene, which hands the scene name to exit_.
void setupMatchButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("playMatchSceneName", playMatchSceneName);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.operation("goBack", [this] { goBack(); });
    s.operation("leave", [this] { leave(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
}

void setupMatchButtonController::start() {
    showClubName(clubNameText);
    data::coinManager(coinText).updateCoinText();
}

void setupMatchButtonController::update(double) {
    // Returns after goBack, so one key press cannot step back and then also leave through the
    // empty-panel check below.
    if (backPressedOnScreen(canvasPanels)) {
        goBack();
        return;
    }
    // The empty state is a panel, but the only one on an empty screen: the
    // back key leaves as its return button does instead of doing nothing.
    Engine* e = Engine::currentOrNull();
    View* panels = canvasPanels.get();
    View* empty = panels ? panels->find("EmptyPanel") : nullptr;
    if (e && e->backPressed() && empty && empty->activeSelf()) leave();
}

// stepBack returns true when it moved from the own squad to the opponent, which ends the press
// here; false, or a screen without the script, means leaving for backClickSceneName.
void setupMatchButtonController::goBack() {
    View* screen = view().find("Screen");
    auto* script = screen ? screen->component<setupMatchScript>() : nullptr;
    if (script && script->stepBack()) return;
    leave();
}

void setupMatchButtonController::leave() { buttonClickScene(backClickSceneName); }

void setupMatchButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void setupMatchButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

void setupMatchButtonController::PlayPlayerSound() {
    SoundManager::play(SoundManager::Player);
}

} // namespace tavrin
