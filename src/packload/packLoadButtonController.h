// The saved packs screen's frame: club name, sounds, the back key (ignored
// while one of the screen's panels is shown) and scene changes.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class packLoadButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    std::string backClickSceneName = "StartScene";
    ViewHandle clubNameText;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void goBack();
    void buttonClickScene(const std::string& scene);
    void setClubName();
    void PlayButtonSound();
    void PlayPlayerSound();

    bool panelShown() const;

private:
    SceneExit exit_;
};

} // namespace tavrin
