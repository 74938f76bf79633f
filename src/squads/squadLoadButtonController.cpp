// The saved squads screen's frame.
#include "squads/squadLoadButtonController.h"

#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Shows the club name at the start and gathers the ways off this screen in buttonClickScene: the
// back key, polled in update, a chosen squad and a deleted one. Their three target scenes are
// layout fields, so a layout can lead each one elsewhere without a change here, and every change
// goes through the one exit_.
void squadLoadButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("backClickSceneName", backClickSceneName);
    s.field("selectSquadScene", selectSquadScene);
    s.field("deletedSquadScene", deletedSquadScene);
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("squadSelected", [this] { squadSelected(); });
    s.operation("squadDeleted", [this] { squadDeleted(); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void squadLoadButtonController::start() {
    setClubName();
}

void squadLoadButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

// Kept apart from start because it is also bound as an operation, which lets the layout repeat it.
void squadLoadButtonController::setClubName() {
    showClubName(clubNameText);
}

void squadLoadButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void squadLoadButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void squadLoadButtonController::squadSelected() {
    buttonClickScene(selectSquadScene);
}

void squadLoadButtonController::squadDeleted() {
    // With the default target this loads "SquadLoad" again, so the list is read afresh without the
    // deleted squad.
    buttonClickScene(deletedSquadScene);
}

void squadLoadButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
