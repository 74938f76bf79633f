// The transfer market's frame: the club name, the BUY and SELL tabs (a tab
// moves the page view to its page, and a swipe between the pages turns the
// tabs with it), the back button and the back key (ignored while a panel
// is shown).
#pragma once

#include "platform/layout/Controller.h"
#include "shell/ScreenFrame.h"

#include <string>
#include <vector>

namespace tavrin {

class transferMarketButtonController : public Controller {
public:
    // Layout values.
    ViewHandle canvasPanels;
    std::string backClickSceneName = "StartScene";
    ViewHandle clubNameText;
    ViewHandle pageView;
    ViewHandle buyTab, sellTab;
    PictureRef tabOnSprite, tabOffSprite;

    void declare(ControllerDecl& decl) override;
    void start() override;
    void update(double dt) override;

    void setClubName();
    // The tab's label is bold and upper case while on, upper case only while
    // off.
    void toggleChanged(View* t);
    // A tab turned on: the page view goes to its page.
    void showPage(int page);
    void goBack();
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();

    bool panelShown() const;

private:
    void syncTabs();
    int shownPage_ = -1;
    SceneExit exit_;
};

} // namespace tavrin
