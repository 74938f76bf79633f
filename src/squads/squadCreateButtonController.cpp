// The squad builder's frame.
#include "squads/squadCreateButtonController.h"

#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "squads/playerChooserScript.h"
#include "squads/squadCreateScript.h"

namespace tavrin {

// Turns the back key and the screen's button operations into scene changes and sounds. The back
// key is offered to the builder's player chooser first, and goBack runs only when the chooser does
// not use it. goBack passes through the builder's leave when there is a builder; buttonClickScene
// loads a scene directly.
void squadCreateButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("canvasSquad", canvasSquad);
    s.field("clubNameText", clubNameText);
    s.field("backClickSceneName", backClickSceneName);
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
}

void squadCreateButtonController::start() {
    showClubName(clubNameText);
}

void squadCreateButtonController::update(double) {
    if (!backPressedOnScreen(canvasPanels))
        return;
    // Null when canvasSquad is empty or carries no squadCreateScript; the key then goes straight
    // to goBack.
    auto* builder = canvasSquad.get() ? canvasSquad.get()->component<squadCreateScript>() : nullptr;
    if (builder && builder->chooser().back())
        return;
    goBack();
}

void squadCreateButtonController::goBack() {
    auto* builder = canvasSquad.get() ? canvasSquad.get()->component<squadCreateScript>() : nullptr;
    const std::string scene = builder && builder->editing ? "SquadLoad" : backClickSceneName;
    if (!builder) {
        buttonClickScene(scene);
        return;
    }
    // The load is handed over as a callback, so it waits until leave calls it. scene is captured
    // by copy to outlive this method.
    builder->leave([this, scene] { buttonClickScene(scene); });
}

void squadCreateButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void squadCreateButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

void squadCreateButtonController::PlayPlayerSound() {
    SoundManager::play(SoundManager::Player);
}

} // namespace tavrin
