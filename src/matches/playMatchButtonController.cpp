// The match screen's frame; see playMatchButtonController.h.
#include "matches/playMatchButtonController.h"

#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

void playMatchButtonController::declare(ControllerSpec& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backScene", backScene);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.operation("matchDoneClick", [this] { matchDoneClick(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void playMatchButtonController::start() {
    showClubName(clubNameText);
    data::coinManager(coinText).updateCoinText();
}

void playMatchButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels)) matchDoneClick();
}

void playMatchButtonController::matchDoneClick() { buttonClickScene(backScene); }

void playMatchButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void playMatchButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
