// The duel screen's frame; see playerChooserButtonController.h.
#include "online/playerChooserButtonController.h"

#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Connects the duel screen's layout to its header texts, its exits and its sounds. start() fills
// in the club name and balance, and update() watches the back key. Both the key and the layout's
// operations leave through buttonClickScene(), where leaving_ lets only the first request load a
// scene.
void playerChooserButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.field("backSceneName", backSceneName);
    s.operation("noInternetDisconnect", [this] { noInternetDisconnect(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPackSound", [this] { PlayPackSound(); });
}

void playerChooserButtonController::start() {
    showClubName(clubNameText);
    data::coinManager(coinText).updateCoinText();
}

void playerChooserButtonController::update(double) {
    Engine* e = Engine::currentOrNull();
    // A back press counts only while no panel under canvasPanels is shown; without a current
    // engine the frame is skipped.
    if (e && e->backPressed() && !anyPanelShown(canvasPanels.get())) noInternetDisconnect();
}

void playerChooserButtonController::noInternetDisconnect() { buttonClickScene(backSceneName); }

void playerChooserButtonController::buttonClickScene(const std::string& scene) {
    if (leaving_) return;
    // Set before the load and not cleared in this class, so a double click cannot start a second
    // load.
    leaving_ = true;
    Engine::current().scenes().load(scene);
}

void playerChooserButtonController::PlayButtonSound() {
    if (SoundManager* s = SoundManager::Instance()) s->PlayButtonSound();
}

void playerChooserButtonController::PlayPackSound() {
    if (SoundManager* s = SoundManager::Instance()) s->PlayPackSound();
}

} // namespace tavrin
