// The pack opening screen's navigation: scene changes, the four sounds, the
// club name and coins in the top bar, and the back key, which does nothing
// while one of the screen's modal panels is shown.
#pragma once

#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class packOpeningButtonController : public Controller {
public:
    // Layout values.
    ViewHandle canvasPanels; // parent of the modal panels
    ViewHandle mainMenu;     // top bar: #0/#0 club name
    ViewHandle scoreMainMenu;
    ViewHandle coinText;     // the top bar's balance (optional)
    std::string backClickSceneName = "PackSelection";

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void goBack();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void PlayPlayerSound();
    void PlayPackSound();
    void PlayCheerSound();
    // Shows the balance in the top bar.
    void updateCoinText();

    // The back-key rule: true when no panel is shown and the walk may pass
    // the hidden ones (see the .cpp).
    bool backAllowed() const;
};

} // namespace tavrin
