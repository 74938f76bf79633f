// The saved packs screen's frame.
#include "packload/packLoadButtonController.h"
#include "shell/panelController.h"

#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"

namespace tavrin {

// Connects the saved packs screen's layout to its club name, its exit and its sounds. A back press
// found by update() and the goBack operation both lead through buttonClickScene() to exit_, which
// does the loading.
void packLoadButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("clubNameText", clubNameText);
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
}

void packLoadButtonController::start() {
    setClubName();
}

void packLoadButtonController::update(double) {
    // Whether a back press counts is decided by backPressedOnScreen() from canvasPanels;
    // panelShown() is not consulted here.
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

bool packLoadButtonController::panelShown() const { return anyPanelShown(canvasPanels.get()); }

void packLoadButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void packLoadButtonController::buttonClickScene(const std::string& scene) {
    // Both exits meet here, so this is the one place that starts a scene load; unlike
    // backClickSceneName, a scene passed by the layout is used as given.
    exit_.load(scene);
}

void packLoadButtonController::setClubName() {
    showClubName(clubNameText);
}

void packLoadButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

void packLoadButtonController::PlayPlayerSound() {
    SoundManager::play(SoundManager::Player);
}

} // namespace tavrin
