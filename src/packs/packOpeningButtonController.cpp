// The pack opening screen's navigation; see packOpeningButtonController.h.
#include "packs/packOpeningButtonController.h"

#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "platform/layout/Engine.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "shell/SoundManager.h"

namespace tavrin {

namespace {

bool groupInteractable(const ViewHandle& h) {
    View* v = h.get();
    if (!v) return false;
    auto* g = v->component<OpacityGroup>();
    return g && g->interactable();
}

} // namespace

void packOpeningButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("mainMenu", mainMenu);
    s.field("scoreMainMenu", scoreMainMenu);
    s.field("coinText", coinText);
    s.field("backClickSceneName", backClickSceneName);
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
    s.operation("PlayPackSound", [this] { PlayPackSound(); });
    s.operation("PlayCheerSound", [this] { PlayCheerSound(); });
}

void packOpeningButtonController::start() {
    updateCoinText();
    if (View* bar = mainMenu.get())
        if (View* holder = bar->child(0))
            if (View* name = holder->child(0))
                if (auto* l = name->component<Label>()) l->setLiteralText(data::prefs::clubName.get());
}

void packOpeningButtonController::updateCoinText() { data::coinManager(coinText).updateCoinText(); }

// The walk over the panels: a shown panel stops it (no going back); a hidden
// one lets it go on only while the score bar or the top bar is marked
// interactable, which it is before the pack is opened and again once the
// score shows, so the way back is open except under a panel.
bool packOpeningButtonController::backAllowed() const {
    View* panels = canvasPanels.get();
    if (!panels) return true;
    for (const auto& child : panels->children()) {
        if (child->activeSelf()) return false;
        if (!groupInteractable(scoreMainMenu) && !groupInteractable(mainMenu)) return false;
    }
    return true;
}

void packOpeningButtonController::update(double) {
    Engine* engine = Engine::currentOrNull();
    if (engine && engine->backPressed() && backAllowed()) goBack();
}

void packOpeningButtonController::goBack() { buttonClickScene(backClickSceneName); }

void packOpeningButtonController::buttonClickScene(const std::string& scene) {
    if (Engine* engine = Engine::currentOrNull()) engine->scenes().load(scene);
}

void packOpeningButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}
void packOpeningButtonController::PlayPlayerSound() {
    SoundManager::play(SoundManager::Player);
}
void packOpeningButtonController::PlayPackSound() {
    SoundManager::play(SoundManager::Pack);
}
void packOpeningButtonController::PlayCheerSound() {
    SoundManager::play(SoundManager::Cheer);
}

} // namespace tavrin
