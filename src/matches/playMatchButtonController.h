// The match screen's frame: leaving (the result panel's button, or the back
// key when no panel is shown, which abandons a match still running), and the
// button sound.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class playMatchButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    std::string backScene = "StartScene";
    ViewHandle clubNameText;
    ViewHandle coinText;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void matchDoneClick();
    // The back key and the top bar's back: asks first while the match runs.
    void backClick();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();

private:
    SceneExit exit_;
};

} // namespace tavrin
