// The pack store's frame: club name, back key, tabs and the social offer.
#include "store/packSelectionButtonController.h"

#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "packs/OpenAgain.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/layout/Engine.h"
#include "platform/services/Alerts.h"
#include "platform/services/Browser.h"
#include "platform/view/Controls.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/PackHistoryLink.h"
#include "shell/ScreenFrame.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "store/StoreRules.h"

namespace tavrin {

// Runs the store's frame around the pack lists: club name, tabs, back key, ways out and the social
// offer. start styles the tabs and then decides whether the offer is due. Showing it stores the
// day, while taking it records the reward in the club, sets the done flag, may open a page and
// reloads the store once the panel has closed. The back key, scene buttons and pack history leave
// through exit_.
void packSelectionButtonController::declare(ControllerDecl& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("socialFollowPanel", socialFollowPanel);
    s.field("clubNameText", clubNameText);
    s.field("tabOnSprite", tabOnSprite);
    s.field("tabOffSprite", tabOffSprite);
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("checkSocialPromo", [this] { checkSocialPromo(); });
    s.operation("socialPromoClick", [this](const BindArg& a) { socialPromoClick(a.asInt()); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("showTab", [this](const BindArg& a) { showTab(a.asView()); });
    s.operation("goBack", [this] { goBack(); });
    s.operation("openPackHistory", [this] { openPackHistory(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void packSelectionButtonController::start() {
    // The tab labels take their on/off form from the start.
    for (View* tab : view().findWithTag("storeTab"))
        toggleChanged(tab);
    setClubName();
    // Sent by "to the store" after the last pack of a kind: no offer pops
    // up this time, and the tab where more of the pack are sold is shown
    // once the lists are filled (the first frame).
    arrivalPack_ = packs::storeArrival.get();
    packs::storeArrival.set("");
    if (arrivalPack_.empty())
        checkSocialPromo();
}

void packSelectionButtonController::showArrivalTab() {
    // The lists fill in the store's own start, which may come after this
    // controller's first frame: wait for them a few frames.
    if (++arrivalFrames_ > kArrivalFrames) {
        arrivalPack_.clear();
        return;
    }
    const std::string& id = arrivalPack_;
    for (View* tab : view().findWithTag("storeTab")) {
        auto* toggle = tab->component<Toggle>();
        View* list = toggle ? toggle->graphic() : nullptr;
        View* content = list ? list->find("Content") : nullptr;
        if (!content)
            continue;
        for (const auto& entry : content->children())
            if (!entry->destroyed() && entry->name() == id) {
                showTab(tab);
                arrivalPack_.clear();
                return;
            }
    }
}

void packSelectionButtonController::update(double) {
    if (!arrivalPack_.empty())
        showArrivalTab();
    if (backPressedOnScreen(canvasPanels))
        goBack();
}

bool packSelectionButtonController::panelShown() const { return anyPanelShown(canvasPanels.get()); }

void packSelectionButtonController::setClubName() {
    showClubName(clubNameText);
}

void packSelectionButtonController::checkSocialPromo() {
    View* panel = socialFollowPanel.get();
    if (!panel)
        return;
    // Taken once ever: the mark in the club says so even when the flag was
    // never written (a kill right after the grant).
    if (!data::prefs::socialPromoDone.get() &&
        !data::lastLoggedOnIn(paths::data(), store::kSocialRewardMark).empty())
        data::prefs::socialPromoDone.set(true);
    const Date today = calendar::today();
    // Both stored forms of the day go in, so that a club holding only the day of the year can
    // still be compared with today.
    const rewards::StoredDay offered{Date::parse(data::prefs::socialPromoDate.get()),
                                     static_cast<int>(data::prefs::socialPromoDay.get())};
    if (!store::socialOfferDue(data::prefs::socialPromoDone.get(), offered, today,
                               data::prefs::timesPlayed.get()))
        return;
    // The rewards are filled in before the panel is activated and shown.
    panel->require<rewardsPanelScript>().fillRewardsScroll(store::kSocialRewards);
    panel->setActive(true);
    panel->require<panelController>().showPanel();
    // The day of the year stays written beside the date, as the daily reward's does.
    data::prefs::socialPromoDate.set(today.iso());
    // Stored when the offer is shown, not when it is taken, so leaving it unused puts it off to
    // another day instead of bringing it back on the next visit.
    data::prefs::socialPromoDay.set(today.dayOfYear());
}

void packSelectionButtonController::socialPromoClick(int socialId) {
    View* panel = socialFollowPanel.get();
    // Granted with its mark at the tap, before the done flag; the panel
    // only closes after.
    if (panel && !panel->require<rewardsPanelScript>().grantMarked(0, store::kSocialRewardMark)) {
        Alerts::global().show("Alert", "The reward could not be saved, so nothing was taken. Please try again.");
        // Leaving here keeps the done flag unset and the panel open, so the same tap can be tried
        // again.
        return;
    }
    data::prefs::socialPromoDone.set(true);
    // Both arrays share one order, and socialId counts from 1: an id of 2 reads index 1, the
    // Instagram pair. Entries must be added to both, together with the range check below.
    static const char* keys[] = {"socialFacebook", "socialInstagram", "socialTwitter"};
    static const char* fallbacks[] = {"https://www.facebook.com/", "https://www.instagram.com/",
                                      "https://twitter.com/"};
    // An id outside 1 to 3 opens no page, and the check also keeps the index inside the arrays.
    if (socialId >= 1 && socialId <= 3)
        Browser::global().open(
            Settings::global().getString(keys[socialId - 1], fallbacks[socialId - 1]));
    if (!panel)
        return;
    auto& pc = panel->require<panelController>();
    // Loading the store again makes packScroll read the own packs afresh, so granted packs get
    // their buttons. The callback is set before closePanel so that it is in place when the panel
    // closes.
    pc.closeFunction = [] { Engine::current().scenes().load("PackSelection"); };
    pc.closePanel();
}

void packSelectionButtonController::showTab(View* tab) {
    if (tab)
        if (auto* t = tab->component<Toggle>())
            t->setIsOn(true);
}

void packSelectionButtonController::toggleChanged(View* t) {
    styleTab(t, tabOnSprite, tabOffSprite, true);
}

void packSelectionButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void packSelectionButtonController::openPackHistory() {
    // When exit_ does not allow a new exit, neither the sound nor the history follows.
    if (!exit_.begin())
        return;
    PlayButtonSound();
    // The namespace is needed: inside the class the bare name means this method, which takes no
    // argument, and not the free function.
    tavrin::openPackHistory("PackSelection");
}

void packSelectionButtonController::buttonClickScene(const std::string& scene) {
    // goBack and the layout's scene buttons both come through here, so they share the exit_ object
    // that openPackHistory asks first.
    exit_.load(scene);
}

void packSelectionButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

} // namespace tavrin
