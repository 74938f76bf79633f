// The start scene, the hub of the game: the start-up task (install step,
// first start, then the version check and checked catalogue download while
// the menu is already usable), the progress read-outs on the menu, the daily
// reward and rating promotion, the main menu's paged view and its scene
// buttons, the settings panel. The catalogue download (start::CatalogueUpdate)
// and the cloud save and restore (start::CloudSaveFlow) are units of their
// own that this controller wires to its views. Until the first start is
// complete no menu button loads a scene; a button whose scene is not part of
// this build says "coming soon".
#pragma once

#include "data/dbAccess.h"
#include "platform/anim/TweenManager.h"
#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Controls.h"

#include <memory>
#include <string>

namespace tavrin {

namespace start {
class CatalogueUpdate;
class CloudSaveFlow;
}

class startSceneButtonController : public Controller {
public:
    static constexpr const char* kRatePromoRewards = "pa#5:1/pa#20:1/co#10000";
    static constexpr std::int64_t kStartCoins = 20000;
    // The club log reasons of the rewards taken once a day and once ever.
    static constexpr const char* kDailyRewardMark = "daily reward";
    static constexpr const char* kRatePromoMark = "rating reward";

    // Layout values: the scenes of the nine menu targets.
    std::string openPacksClickSceneName = "PackSelection";
    std::string loadPacksClickSceneName = "PackLoad";
    std::string createSquadClickSceneName = "SquadCreate";
    std::string loadSquadClickSceneName = "SquadLoad";
    std::string playerCollectionsSceneName = "PlayerCollections";
    std::string playMatchSceneName = "SetupMatch";
    std::string transferMarketSceneName = "TransferMarket";
    std::string tradeSceneName = "Trading";
    std::string sbcSelectionSceneName = "SbcSelection";

    // Layout values: the scene's parts (see the layout for their children).
    ViewHandle loadPackButton, loadSquadButton, playerChooserModeButton;
    ViewHandle snapScroll, pagination;
    ViewHandle music, sound;
    ViewHandle mainPack;
    ViewHandle collectionsCount;
    ViewHandle dailyRewardButton, dailyRewardPanel;
    ViewHandle rateRewardPanel;
    ViewHandle clubNamePanel, clubNameFirstPlayPanel;
    ViewHandle updatePanel;
    ViewHandle settingsPanel, saveLoadPanel;
    ViewHandle clubNameText;
    ViewHandle coinText;

    data::dbAccess db;
    bool canLoadPack = false;
    bool canLoadSquad = false;
    data::SquadList currentSavedSquads;
    Tween myRewardSequence;
    Tween mySequence;
    bool firstGame = false;

    startSceneButtonController();
    ~startSceneButtonController() override;
    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;

    // Menu.
    void OpenPacksClick();
    void LoadPacksClick();
    void CreateSquadClick();
    void LoadSquadClick();
    void PlayerCollectionsClick();
    void PlayMatchClick();
    void TransferMarketClick();
    void TradeClick();
    void SbcSelectionClick();
    void comingSoonClick();
    void playerChooserModeClick();
    // Stops both endless animations; loads only once the first start is done.
    void buttonClickScene(const std::string& scene);
    void PlayButtonSound();
    void toggleChanged(View* toggle);
    void onPanelChanged(int page);

    // Settings and rewards.
    void checkDailyReward();
    bool dailyRewardAvailable() const;
    void checkRatePromo();
    void ratePromoClick();
    void setFirstClubName();
    void setNewClubName();
    // Opens the club name panel of the settings with the current name in
    // its field, ready to change (or to confirm unchanged).
    void showClubNamePanel();
    void setClubName();
    void toggleMusic();
    void toggleSound();
    void facebook();
    void twitter();
    void instagram();
    void privacy();
    void saveLoadGameClick();
    void ReadSavedGame();

    // The start-up task has shown the menu (the update may still run).
    bool startupDone() const { return startupDone_; }
    // The update check (and a download it started) has ended too.
    bool updateDone() const { return updateDone_; }

private:
    Task startUp();
    void readProgress();
    void startAnimations();
    void showDailyRewardState();
    void setClubNameFrom(ViewHandle panel);
    // The back key: closes the top panel, else asks whether to quit.
    void backKey();
    TextInput* clubNameField(const ViewHandle& panel) const;
    start::CloudSaveFlow& cloud();
    void openLink(const char* key, const char* fallback);

    bool startupDone_ = false;
    bool clubStarted_ = false;
    bool updateDone_ = false;
    std::unique_ptr<start::CloudSaveFlow> cloud_;
    std::unique_ptr<start::CatalogueUpdate> update_;
};

} // namespace tavrin
