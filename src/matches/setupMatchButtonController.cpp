// The match set-up's frame; see setupMatchButtonController.h.
#include "matches/setupMatchButtonController.h"

#include "data/coinManager.h"
#include "matches/setupMatchScript.h"
#include "platform/layout/Engine.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

void setupMatchButtonController::declare(ControllerSpec& s) {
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
    Engine* e = Engine::currentOrNull();
    if (e && e->backPressed() && !anyPanelShown(canvasPanels.get())) goBack();
}

void setupMatchButtonController::goBack() {
    View* screen = view().find("Screen");
    auto* script = screen ? screen->component<setupMatchScript>() : nullptr;
    if (script && script->stepBack()) return;
    leave();
}

void setupMatchButtonController::leave() { buttonClickScene(backClickSceneName); }

void setupMatchButtonController::buttonClickScene(const std::string& scene) {
    if (leaving_) return;
    leaving_ = true;
    Engine::current().scenes().load(scene);
}

void setupMatchButtonController::PlayButtonSound() {
    if (SoundManager* s = SoundManager::Instance()) s->PlayButtonSound();
}

void setupMatchButtonController::PlayPlayerSound() {
    if (SoundManager* s = SoundManager::Instance()) s->PlayPlayerSound();
}

} // namespace tavrin
