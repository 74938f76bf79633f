// The transfer market's frame; see transferMarketButtonController.h.
#include "market/transferMarketButtonController.h"

#include "platform/layout/Engine.h"
#include "platform/view/Controls.h"
#include "platform/view/ScrollView.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

// Keeps the buy and sell tabs and the page view in step and handles leaving the screen. A tab that
// is switched on goes through toggleChanged to showPage, which moves the pager; in the other
// direction update polls the pager through syncTabs and resets the tabs when its target page
// differs from shownPage_. The two directions do not chase each other, because showPage returns
// when the pager already heads for the wanted page.
void transferMarketButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("clubNameText", clubNameText);
    s.field("pageView", pageView);
    s.field("buyTab", buyTab);
    s.field("sellTab", sellTab);
    s.field("tabOnSprite", tabOnSprite);
    s.field("tabOffSprite", tabOffSprite);
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("showPage", [this](const BindArg& a) { showPage(a.asInt()); });
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void transferMarketButtonController::start() {
    setClubName();
    syncTabs();
}

void transferMarketButtonController::update(double) {
    // Polled every frame so that page changes not started by a tab reach the tabs too.
    syncTabs();
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

bool transferMarketButtonController::panelShown() const {
    return anyPanelShown(canvasPanels.get());
}

void transferMarketButtonController::setClubName() {
    showClubName(clubNameText);
}

void transferMarketButtonController::syncTabs() {
    View* v = pageView.get();
    auto* pager = v ? v->component<PagedScrollView>() : nullptr;
    if (!pager || pager->targetPage() == shownPage_)
        return;
    // Stored before the tabs are touched, so a nested or later call finds nothing left to do for
    // this page.
    shownPage_ = pager->targetPage();
    View* tabs[] = {buyTab.get(), sellTab.get()};
    for (int i = 0; i < 2; ++i) {
        if (!tabs[i])
            continue;
        if (auto* t = tabs[i]->component<Toggle>())
            t->setIsOn(i == shownPage_, false);
        // Called for both tabs so that the one switched off is restyled as well. For the one
        // switched on, showPage ends early, so no sound is played.
        toggleChanged(tabs[i]);
    }
}

void transferMarketButtonController::toggleChanged(View* t) {
    if (!t)
        return;
    styleTab(t, tabOnSprite, tabOffSprite, true);
    auto* toggle = t->component<Toggle>();
    // A tab going off is only restyled; acting on it too would send the pager back to the page
    // being left.
    if (toggle && toggle->isOn())
        showPage(t == sellTab.get() ? 1 : 0);
}

void transferMarketButtonController::showPage(int page) {
    View* v = pageView.get();
    auto* pager = v ? v->component<PagedScrollView>() : nullptr;
    // The sound comes after this check, so tapping the tab of the current page stays silent.
    if (!pager || pager->targetPage() == page)
        return;
    PlayButtonSound();
    pager->goToPage(page);
}

void transferMarketButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void transferMarketButtonController::buttonClickScene(const std::string& scene) {
    exit_.load(scene);
}

void transferMarketButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
