// The challenge screen's frame.
#include "challenges/sbcButtonController.h"

#include "challenges/sbcScript.h"
#include "data/PreferenceKeys.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "platform/services/Texts.h"
#include "shell/QuestionPanel.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "squads/playerChooserScript.h"

namespace tavrin {

void sbcButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("canvasSbc", canvasSbc);
    s.field("clubNameText", clubNameText);
    s.field("backClickSceneName", backClickSceneName);
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
}

void sbcButtonController::start() {
    showClubName(clubNameText);
}

void sbcButtonController::update(double) {
    if (!backPressedOnScreen(canvasPanels))
        return;
    // The player chooser gets the press first. When back() returns true it has used the press, so
    // the screen itself must stay.
    auto* screen = canvasSbc.get() ? canvasSbc.get()->component<sbcScript>() : nullptr;
    if (screen && screen->chooser().back())
        return;
    goBack();
}

void sbcButtonController::goBack() {
    if (exit_.leaving())
        return;
    // The question is for cards the player placed by hand, so a pitch with presets alone leaves at
    // once. The submitting() test matters after a payment: payAndLeave() calls goBack() while the
    // handed-in cards still lie on the pitch, and without it the player would be asked about
    // unsaved changes that are already paid.
    auto* screen = canvasSbc.get() ? canvasSbc.get()->component<sbcScript>() : nullptr;
    View* panels = canvasPanels.get();
    if (screen && panels && !screen->submitting() && !screen->usedCards().empty()) {
        // A second press while the question is open must not put another one on top of it.
        if (shell::openQuestion(panels))
            return;
        const Texts& t = Texts::global();
        shell::askQuestion(*panels, {t.get("unsaved title"), t.get("unsaved challenge"), t.get("keep editing"),
                                     t.get("leave")},
                           [this] { leaveNow(); });
        return;
    }
    leaveNow();
}

void sbcButtonController::leaveNow() {
    // Written before the scene changes, because the catalogue's start() reads it to reopen the
    // challenge's group. Calling buttonClickScene() directly skips this, so the catalogue then
    // opens at its categories.
    data::prefs::sbcOverride.set(backSbcOverride);
    // A build without the catalogue screen goes home instead.
    Engine& e = Engine::current();
    buttonClickScene(e.scenes().isRegistered(backClickSceneName) ? backClickSceneName : "StartScene");
}

void sbcButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void sbcButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

void sbcButtonController::PlayPlayerSound() {
    SoundManager::play(SoundManager::Player);
}

} // namespace tavrin
