// The challenge screen's frame: club name, sounds, scene changes and the back
// key. The back key does nothing while a panel of the screen is shown; with
// the player chooser open it closes the chooser (or its filter panel);
// otherwise it leaves for the catalogue, which reopens at the same group
// ("SbcOverride" is set to the challenge's id on the way out).
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class sbcButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle canvasSbc; // the challenge screen (sbcScript)
    ViewHandle clubNameText;
    std::string backClickSceneName = "SbcSelection";
    std::string backSbcOverride; // the challenge shown, set by sbcScript

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    // Asks first while players placed for the challenge would be lost.
    void goBack();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPlayerSound();

private:
    void leaveNow();
    SceneExit exit_;
};

} // namespace tavrin
