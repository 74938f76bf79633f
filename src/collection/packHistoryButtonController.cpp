// The pack history's frame; see packHistoryButtonController.h.
#include "collection/packHistoryButtonController.h"

#include "data/PreferenceKeys.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Handles the frame around the pack history: tab styling, the club name, the button sound and
// leaving the screen. The layout reaches it through the operations bound here, while update polls
// the back key; both ways out end in goBack, which loads what backScene answers.
void packHistoryButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("tabOnSprite", tabOnSprite);
    s.field("tabOffSprite", tabOffSprite);
    s.operation("goBack", [this] { goBack(); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

// The tabs are styled once by hand because their labels must match the starting state before a
// toggle has changed.
void packHistoryButtonController::start() {
    for (View* tab : view().findWithTag("historyTab"))
        toggleChanged(tab);
    showClubName(clubNameText);
}

void packHistoryButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

bool packHistoryButtonController::panelShown() const {
    return anyPanelShown(canvasPanels.get());
}

// The stored preference is compared with the one other accepted name, so a stale or empty value
// can't be loaded as a scene.
std::string packHistoryButtonController::backScene() {
    const std::string asked = data::prefs::historyBackScene.get();
    return asked == "PackSelection" ? asked : std::string("PlayerCollections");
}

void packHistoryButtonController::goBack() {
    exit_.load(backScene());
}

void packHistoryButtonController::toggleChanged(View* t) {
    styleTab(t, tabOnSprite, tabOffSprite, true); // upper case like the store's and market's tabs
}

void packHistoryButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
