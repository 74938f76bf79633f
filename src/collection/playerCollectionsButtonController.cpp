// The collection screen's frame; see playerCollectionsButtonController.h.
#include "collection/playerCollectionsButtonController.h"

#include "collection/playerCollectionsScript.h"
#include "platform/layout/Engine.h"
#include "shell/PackHistoryLink.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <stdexcept>

namespace tavrin {

// Turns the back arrow, the back key and the screen's buttons into calls on the
// playerCollectionsScript carried by the collections view. awake() looks that script up once and
// keeps a plain pointer to it. goBack() then reads its level and either asks it to step back or
// leaves through exit_. While the script fades between levels, goBack() and openPackHistory() do
// nothing.
void playerCollectionsButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("clubNameText", clubNameText);
    s.field("collections", collections);
    s.operation("goBack", [this] { goBack(); });
    s.operation("openPackHistory", [this] { openPackHistory(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void playerCollectionsButtonController::awake() {
    // Checked before the handle is used, so a layout without it stops with the field's name.
    if (!collections.get())
        throw std::runtime_error("playerCollectionsButtonController: collections is not set");
    script_ = &collections.get()->require<playerCollectionsScript>();
}

void playerCollectionsButtonController::start() {
    setClubName();
}

void playerCollectionsButtonController::update(double) {
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

bool playerCollectionsButtonController::panelShown() const {
    return anyPanelShown(canvasPanels.get());
}

void playerCollectionsButtonController::goBack() {
    if (!script_ || script_->changingLevel())
        return;
    // Leaving from the cards takes three calls: Players to Selection, Selection to Categories,
    // then the back scene.
    switch (script_->level()) {
    case playerCollectionsScript::Level::Players:
        PlayButtonSound();
        script_->backToSelection();
        return;
    case playerCollectionsScript::Level::Selection:
        PlayButtonSound();
        script_->backToCategory();
        return;
    case playerCollectionsScript::Level::Categories:
        buttonClickScene(backClickSceneName);
        return;
    }
}

void playerCollectionsButtonController::openPackHistory() {
    // begin() is asked last, so a call refused by the other checks does not touch exit_.
    if (!script_ || script_->changingLevel() || !exit_.begin())
        return;
    PlayButtonSound();
    // The tavrin:: is needed: inside the class the plain name finds this member, which takes no
    // argument.
    tavrin::openPackHistory("PlayerCollections");
}

void playerCollectionsButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void playerCollectionsButtonController::setClubName() {
    showClubName(clubNameText);
}

void playerCollectionsButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
