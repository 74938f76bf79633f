// The collection screen's frame: the club name, sounds, the back arrow and
// the back key (ignored while one of the screen's panels is shown), which
// step back a level (cards -> entries -> categories) before leaving for the
// back scene.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class playerCollectionsScript;

class playerCollectionsButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    std::string backClickSceneName = "StartScene";
    ViewHandle clubNameText;
    ViewHandle collections; // the view carrying playerCollectionsScript

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;

    // Cards shown -> back to the entries; entries shown -> back to the
    // categories; else the back scene. Ignored while a level fades.
    void goBack();
    // The pack history, which comes back here.
    void openPackHistory();
    void buttonClickScene(const std::string& scene);
    void setClubName();
    void PlayButtonSound();

    bool panelShown() const;

private:
    playerCollectionsScript* script_ = nullptr;
    SceneExit exit_;
};

} // namespace tavrin
