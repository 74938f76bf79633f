// The pack store's frame: the club name, the back key and back button, the
// tab labels, and the social-follow offer (shown at most once a day after a
// pack has been opened, until one of its buttons is used; the offer's panel
// is a rewards panel whose rewards arrive once it has closed).
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>

namespace tavrin {

class packSelectionButtonController : public Controller {
public:
    // Layout values.
    ViewHandle canvasPanels;
    std::string backClickSceneName = "StartScene";
    ViewHandle socialFollowPanel;
    ViewHandle clubNameText;
    // Pictures of the tab while on and off (optional).
    PictureRef tabOnSprite, tabOffSprite;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void setClubName();
    void checkSocialPromo();
    // Marks the offer done, opens page 1, 2 or 3 (Facebook, Instagram,
    // Twitter, from the settings "socialFacebook", "socialInstagram",
    // "socialTwitter"), then closes the panel; once it is closed the rewards
    // are granted and the store is loaded again.
    void socialPromoClick(int socialId);
    // The tab's label is bold and upper case while on, upper case only while
    // off.
    void toggleChanged(View* t);
    // Switches to the list of a tab (a toggle of the tab row).
    void showTab(View* tab);
    void goBack();
    // The pack history, which comes back to the store.
    void openPackHistory();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();

    // True while a modal panel under canvasPanels is shown.
    bool panelShown() const;

private:
    // Shows the first tab whose list holds the arrival pack's button.
    void showArrivalTab();

    SceneExit exit_;
    std::string arrivalPack_; // the pack "to the store" came from, until its tab is shown
    int arrivalFrames_ = 0;
    static constexpr int kArrivalFrames = 5;
};

} // namespace tavrin
