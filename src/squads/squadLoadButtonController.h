// The saved squads screen's frame: club name, sounds, scene changes and the
// back key (ignored while a panel of the screen is shown).
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class squadLoadButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle clubNameText;
    std::string backClickSceneName = "StartScene";
    std::string selectSquadScene = "SquadCreate";
    std::string deletedSquadScene = "SquadLoad";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void setClubName();
    void goBack();
    void buttonClickScene(const std::string& scene);
    void squadSelected();
    void squadDeleted();
    void PlayButtonSound();

private:
    SceneExit exit_;
};

} // namespace tavrin
