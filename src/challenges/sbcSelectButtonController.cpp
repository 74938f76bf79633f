// The challenge catalogue's frame.
#include "challenges/sbcSelectButtonController.h"

#include "challenges/sbcSelectScript.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Runs the frame around the catalogue: each update polls for a back press and hands it to goBack,
// which asks the select script for its level and either steps that script back or leaves the
// scene. No level is kept here, so the select script alone decides where the user is.
void sbcSelectButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("canvasSelect", canvasSelect);
    s.field("clubNameText", clubNameText);
    s.field("backClickSceneName", backClickSceneName);
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void sbcSelectButtonController::start() {
    setClubName();
}

void sbcSelectButtonController::setClubName() {
    showClubName(clubNameText);
}

void sbcSelectButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

// A missing canvas or select script counts as the top level, so back then loads
// backClickSceneName. Both step calls return at once during a fade-out, which drops the press.
void sbcSelectButtonController::goBack() {
    auto* select = canvasSelect.get() ? canvasSelect.get()->component<sbcSelectScript>() : nullptr;
    if (select && select->level() == 2)
        select->backToSubCategory();
    else if (select && select->level() == 1)
        select->backToCategory();
    else
        buttonClickScene(backClickSceneName);
}

void sbcSelectButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void sbcSelectButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
