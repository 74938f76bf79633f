// The duel screen's frame; see playerChooserButtonController.h.
#include "online/playerChooserButtonController.h"

#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "online/PlayerNetworking.h"
#include "platform/services/Texts.h"
#include "shell/QuestionPanel.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Runs the frame around the duel: it shows the club name and coins and settles what going back
// means. update() handles the back key in a fixed order: a waiting panel with no question open
// leaves at once, then an open panel is closed, and otherwise backClick() decides. backClick()
// asks first while a paid duel has no result yet, and leaves directly in other cases. The ways out
// meet in buttonClickScene(), which starts one scene change and ignores later requests.
void playerChooserButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.field("backSceneName", backSceneName);
    s.operation("backClick", [this] { backClick(); });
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
    if (!e || !e->backPressed()) return;
    View* panels = canvasPanels.get();
    View* waiting = panels ? panels->find("WaitingPanel") : nullptr;
    // Tested before anyPanelShown(), so the key leaves the screen here instead of reaching
    // closeTopPanel().
    if (waiting && waiting->activeSelf() && !shell::openQuestion(panels)) {
        // Still waiting: nothing is paid, the back key leaves.
        noInternetDisconnect();
        return;
    }
    if (anyPanelShown(panels)) {
        closeTopPanel(panels);
        return;
    }
    backClick();
}

void playerChooserButtonController::backClick() {
    View* duelView = Engine::current().sceneRoot().find("Duel");
    auto* duel = duelView ? duelView->component<PlayerNetworking>() : nullptr;
    View* panels = canvasPanels.get();
    // Without a duel, a place for the question, a paid fee or an open result, there is nothing to
    // ask about.
    if (!duel || !panels || !duel->feePaid() || duel->resultShown()) {
        noInternetDisconnect();
        return;
    }
    // A repeated press must not put a second question on top of the first.
    if (shell::openQuestion(panels)) return;
    const Texts& t = Texts::global();
    shell::askQuestion(*panels, {t.get("leave duel title"), t.get("leave duel"), t.get("keep playing"), t.get("leave")},
                       [this] { noInternetDisconnect(); });
}

void playerChooserButtonController::noInternetDisconnect() { buttonClickScene(backSceneName); }

void playerChooserButtonController::buttonClickScene(const std::string& scene) {
    // The flag is not reset, so a double press loads one scene.
    if (leaving_) return;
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
