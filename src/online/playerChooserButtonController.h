// The duel screen's frame: the club name and balance, leaving for the back
// scene (the result button, the waiting panel's back button, the back key
// while no round is on), and the button sound.
#pragma once

#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class playerChooserButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle clubNameText;
    ViewHandle coinText;
    std::string backSceneName = "StartScene";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void noInternetDisconnect();
    // The back key and the top bar's back: closes the top panel first, asks
    // while a paid duel is on, else leaves.
    void backClick();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPackSound();

private:
    bool leaving_ = false;
};

} // namespace tavrin
