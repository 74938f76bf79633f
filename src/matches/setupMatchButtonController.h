// The match set-up's frame: the back key and the back arrow step back from
// the own-squad step to the opponent step, and leave from the opponent step;
// with a panel shown the key does nothing. Scene changes and sounds.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class setupMatchButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    std::string backClickSceneName = "StartScene";
    // Loads the match directly, without handing over the squads: the screen's
    // start action is setupMatchScript.playMatch, which writes them first.
    std::string playMatchSceneName = "PlayMatch";
    ViewHandle clubNameText;
    ViewHandle coinText;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void goBack();
    void leave();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPlayerSound();

private:
    SceneExit exit_;
};

} // namespace tavrin
