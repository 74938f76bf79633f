// The trading screen's frame: the club name and balance, leaving for the
// back scene (the back button, the waiting panel's back button, the back key
// while no dialog is open), and the shared sounds.
#pragma once

#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class tradingButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle clubNameText;
    ViewHandle coinText;
    ViewHandle playerChooser;
    std::string backSceneName = "StartScene";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void setClubName();
    void gameOverButtonClick(View* panelParent);
    void noInternetDisconnect();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPackSound();
    void PlayPlayerSound();

private:
    bool leaving_ = false;
};

} // namespace tavrin
