// The saved squads screen's frame.
#include "squads/squadLoadButtonController.h"

#include "platform/layout/Engine.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

void squadLoadButtonController::declare(ControllerSpec& s) {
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
    Engine* e = Engine::currentOrNull();
    if (e && e->backPressed() && !anyPanelShown(canvasPanels.get()))
        goBack();
}

void squadLoadButtonController::setClubName() {
    showClubName(clubNameText);
}

void squadLoadButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void squadLoadButtonController::buttonClickScene(const std::string& scene) {
    if (leaving_)
        return;
    leaving_ = true;
    Engine::current().scenes().load(scene);
}

void squadLoadButtonController::squadSelected() {
    buttonClickScene(selectSquadScene);
}

void squadLoadButtonController::squadDeleted() {
    buttonClickScene(deletedSquadScene);
}

void squadLoadButtonController::PlayButtonSound() {
    if (SoundManager* s = SoundManager::Instance())
        s->PlayButtonSound();
}

} // namespace tavrin
