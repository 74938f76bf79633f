// The squad builder's frame: club name, sounds, scene changes and the back
// key. The back key does nothing while a panel of the screen is shown;
// with the player chooser open it closes the chooser (or its filter panel);
// otherwise it leaves for the back scene ("SquadLoad" while a saved squad
// is being edited).
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class squadCreateButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle canvasSquad; // the builder (squadCreateScript)
    ViewHandle clubNameText;
    std::string backClickSceneName = "StartScene";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void goBack();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPlayerSound();

private:
    SceneExit exit_;
};

} // namespace tavrin
