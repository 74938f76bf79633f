// The match screen's frame; see playMatchButtonController.h.
#include "matches/playMatchButtonController.h"

#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "shell/ScreenFrame.h"
#include "matches/playMatchScript.h"
#include "platform/services/Texts.h"
#include "shell/QuestionPanel.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Takes the player out of the match screen. The back key and the top bar's back both end in
// backClick, which asks first while a match is running and otherwise goes straight on to
// matchDoneClick. That loads backScene through exit_. playMatchScript calls the same
// matchDoneClick once its result panel has closed, so leaving after a match never passes through
// the question.
void playMatchButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backScene", backScene);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.operation("backClick", [this] { backClick(); });
    s.operation("matchDoneClick", [this] { matchDoneClick(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void playMatchButtonController::start() {
    showClubName(clubNameText);
    data::coinManager(coinText).updateCoinText();
}

void playMatchButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels)) {
        backClick();
        return;
    }
    // With no match to play the empty panel is all there is: the back key
    // leaves as its return button does. (The result panel still waits for
    // its button, which pays a win.)
    Engine* e = Engine::currentOrNull();
    View* panels = canvasPanels.get();
    View* empty = panels ? panels->find("EmptyPanel") : nullptr;
    if (e && e->backPressed() && empty && empty->activeSelf()) matchDoneClick();
}

void playMatchButtonController::matchDoneClick() { buttonClickScene(backScene); }

// Finds the match script again on each call under the scene's "Screen" view, so no pointer to it
// is kept between presses.
void playMatchButtonController::backClick() {
    View* screen = Engine::current().sceneRoot().find("Screen");
    auto* match = screen ? screen->component<playMatchScript>() : nullptr;
    View* panels = canvasPanels.get();
    // Nothing is lost by leaving when no match could be set up or the clock has reached full time,
    // so no question is put. Without the panels' root there is nowhere to show one.
    if (!match || !panels || !match->playable() || match->matchOver) {
        matchDoneClick();
        return;
    }
    // A question already open stays as it is; pressing back again must not stack a second one.
    if (shell::openQuestion(panels)) return;
    const Texts& t = Texts::global();
    shell::askQuestion(*panels, {t.get("leave match title"), t.get("leave match"), t.get("keep playing"), t.get("leave")},
                       [this] { matchDoneClick(); });
}

void playMatchButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void playMatchButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
