// The trading screen's frame; see tradingButtonController.h.
#include "online/tradingButtonController.h"

#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "squads/playerChooserScript.h"

namespace tavrin {

// Connects the trading screen's layout to its header texts, its exits and its sounds. start()
// shows the club name and balance once, and update() offers a back press to the player chooser
// first, then to the way out. Leaving by key, by button or after a finished game ends in
// buttonClickScene(), where leaving_ lets one load through.
void tradingButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);
    s.field("playerChooser", playerChooser);
    s.field("backSceneName", backSceneName);
    s.operation("noInternetDisconnect", [this] { noInternetDisconnect(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPackSound", [this] { PlayPackSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
}

void tradingButtonController::start() {
    setClubName();
    data::coinManager(coinText).updateCoinText();
}

void tradingButtonController::setClubName() { showClubName(clubNameText); }

void tradingButtonController::update(double) {
    Engine* e = Engine::currentOrNull();
    if (!e || !e->backPressed()) return;
    // The chooser gets the press before the panels are looked at. When its back() returns true the
    // press is used up, so one key press cannot both step back in the chooser and leave the
    // screen.
    if (View* c = playerChooser.get())
        if (auto* chooser = c->component<playerChooserScript>(); chooser && chooser->back()) return;
    if (!anyPanelShown(canvasPanels.get())) noInternetDisconnect();
}

// A null parent, or one without a panelController, only skips the closing; the screen is left
// either way.
void tradingButtonController::gameOverButtonClick(View* panelParent) {
    if (panelParent)
        if (auto* p = panelParent->component<panelController>()) p->closePanel();
    noInternetDisconnect();
}

void tradingButtonController::noInternetDisconnect() { buttonClickScene(backSceneName); }

void tradingButtonController::buttonClickScene(const std::string& scene) {
    if (leaving_) return;
    // Later requests are ignored, even for another scene: the first one named wins.
    leaving_ = true;
    Engine::current().scenes().load(scene);
}

void tradingButtonController::PlayButtonSound() { SoundManager::play(SoundManager::Button); }
void tradingButtonController::PlayPackSound() { SoundManager::play(SoundManager::Pack); }
void tradingButtonController::PlayPlayerSound() { SoundManager::play(SoundManager::Player); }

} // namespace tavrin
