// The pack history's frame: the club name, the two tabs' labels, sounds,
// the back arrow and the back key (ignored while the pack's cards are
// shown), back to the screen that opened the history.
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class packHistoryButtonController : public Controller {
public:
    ViewHandle canvasPanels;
    ViewHandle clubNameText;
    PictureRef tabOnSprite, tabOffSprite;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    // Back to the screen named by "historyBackScene" (the collection or the
    // store); any other value goes to the collection.
    void goBack();
    // The tab's label bold and dark on gold while on, secondary while off.
    void toggleChanged(View* tab);
    void PlayButtonSound();
    bool panelShown() const;
    // The scene goBack loads.
    static std::string backScene();

private:
    SceneExit exit_;
};

} // namespace tavrin
