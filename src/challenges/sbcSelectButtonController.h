// The challenge catalogue's frame: club name, sounds, scene changes and the
// back key, which steps back one level (challenges to groups to categories)
// and from the categories leaves for the back scene; it does nothing while a
// panel of the screen is shown.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class sbcSelectButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle canvasSelect; // the catalogue (sbcSelectScript)
    ViewHandle clubNameText;
    std::string backClickSceneName = "StartScene";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void setClubName();
    void goBack();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();

private:
    SceneExit exit_;
};

} // namespace tavrin
