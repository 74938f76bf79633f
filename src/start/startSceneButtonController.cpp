// The start scene; see startSceneButtonController.h.
#include "start/startSceneButtonController.h"
#include "shell/ScreenFrame.h"
#include "shell/QuestionPanel.h"

#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/ClubLedger.h"
#include "data/coinManager.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/layout/Engine.h"
#include "platform/room/RoomClient.h"
#include "platform/services/Alerts.h"
#include "platform/services/Browser.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/services/WebTask.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/TextCase.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "rewards/DailyReward.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/CollectionShare.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "start/CatalogueUpdate.h"
#include "start/CloudSaveFlow.h"
#include "start/StartupRules.h"

#include <algorithm>
#include <filesystem>

namespace tavrin {

namespace {

// Runs the main menu from launch until another scene is chosen. awake() restores the last page and
// starts the startUp() coroutine, which installs the databases, starts the club, draws progress
// and rewards, and last looks for a newer catalogue. Layouts reach the taps through the names
// given in declare(); the scene buttons go through buttonClickScene(), which loads nothing until
// the club is started. readProgress() sets what the pack, squad and match buttons test. Rewards
// are granted under a mark in the club before the preferences note them.
void alert(const std::string& message) {
    Alerts::global().show("Alert", message);
}
std::string text(std::string_view key) {
    return Texts::global().get(key);
}

Label* labelOf(View* v) { return firstLabelIn(v); }

Label* childLabel(const ViewHandle& h, int index) {
    View* v = h.get();
    return v ? labelOf(v->child(index)) : nullptr;
}

Picture* childPicture(const ViewHandle& h, int index) {
    View* v = h.get();
    View* c = v ? v->child(index) : nullptr;
    return c ? c->component<Picture>() : nullptr;
}

panelController* panelOf(const ViewHandle& h) {
    View* v = h.get();
    return v ? v->component<panelController>() : nullptr;
}

// A view without a panelController is just made active, so callers need not know which kind of
// panel the layout holds. closePanel() mirrors this.
void showPanel(const ViewHandle& h) {
    if (auto* p = panelOf(h))
        p->showPanel();
    else if (View* v = h.get())
        v->setActive(true);
}

void closePanel(const ViewHandle& h) {
    if (auto* p = panelOf(h))
        p->closePanel();
    else if (View* v = h.get())
        v->setActive(false);
}

rewardsPanelScript* rewardsOf(const ViewHandle& h) {
    View* v = h.get();
    if (!v)
        return nullptr;
    // The cast is unchecked: it relies on this name standing for exactly this class, so the two
    // have to change together.
    if (Controller* c = findController(*v, "rewardsPanelScript"))
        return static_cast<rewardsPanelScript*>(c);
    return nullptr;
}

// Adds the opacity group on first use, so the layout need not carry one.
void setOpacity(const ViewHandle& h, bool on) {
    View* v = h.get();
    if (!v)
        return;
    auto* g = v->component<OpacityGroup>();
    if (!g)
        g = &v->addComponent<OpacityGroup>();
    g->setAlpha(on ? 1.f : 0.5f);
}

// A settings switch: full opacity when on, half when off, and its "Icon"
// child showing the on or the off picture.
void showSwitch(const ViewHandle& h, bool on, std::string_view onIcon, std::string_view offIcon) {
    setOpacity(h, on);
    if (View* v = h.get())
        if (View* icon = v->find("Icon"))
            if (auto* p = icon->component<Picture>())
                p->setSpriteKey(on ? onIcon : offIcon);
}

void showMusicSwitch(const ViewHandle& h, bool on) {
    showSwitch(h, on, "UI/iconMusicOn", "UI/iconMusicOff");
}

void showSoundSwitch(const ViewHandle& h, bool on) {
    showSwitch(h, on, "UI/iconSoundOn", "UI/iconSoundOff");
}

void fadeIn(Label* l) {
    if (!l)
        return;
    l->setAlpha(0.f);
    tweenFade(*l, 1.f, 0.3);
}

// False also when no engine is running, in which case buttonClickScene() shows the coming-soon
// notice and never reaches Engine::current().
bool sceneExists(const std::string& name) {
    Engine* e = Engine::currentOrNull();
    return e && e->scenes().isRegistered(name);
}

rewards::LastDailyReward lastDailyReward() {
    return {Date::parse(data::prefs::giftDate.get()), static_cast<int>(data::prefs::giftDay.get())};
}

rewards::StoredDay ratePromoOffered() {
    return {Date::parse(data::prefs::rewardPromoDate.get()),
            static_cast<int>(data::prefs::rewardPromoDay.get())};
}

// The day of the year stays written beside the date, as the daily reward's does.
void noteRatePromoOffered(const Date& day) {
    data::prefs::rewardPromoDate.set(day.iso());
    data::prefs::rewardPromoDay.set(day.dayOfYear());
}

// The gift of a taken reward: still, and dimmed until tomorrow.
void dimGift(View* gift) {
    if (!gift)
        return;
    // The wobble can be stopped at any angle between -10 and 10, so the gift is set upright here.
    gift->setRotation(0.f);
    if (auto* p = gift->component<Picture>())
        p->setColor(Color{1.f, 1.f, 1.f, 128.f / 255.f});
}

} // namespace

// Defined in this file because its includes make CatalogueUpdate and CloudSaveFlow complete types,
// which destroying a unique_ptr to them needs.
startSceneButtonController::startSceneButtonController() = default;
startSceneButtonController::~startSceneButtonController() = default;

// The strings are the names layouts use. Renaming a member does not change them, while changing a
// string cuts off each layout that still uses the old one.
void startSceneButtonController::declare(ControllerDecl& s) {
    s.field("openPacksClickSceneName", openPacksClickSceneName);
    s.field("loadPacksClickSceneName", loadPacksClickSceneName);
    s.field("createSquadClickSceneName", createSquadClickSceneName);
    s.field("loadSquadClickSceneName", loadSquadClickSceneName);
    s.field("playerCollectionsSceneName", playerCollectionsSceneName);
    s.field("playMatchSceneName", playMatchSceneName);
    s.field("transferMarketSceneName", transferMarketSceneName);
    s.field("tradeSceneName", tradeSceneName);
    s.field("sbcSelectionSceneName", sbcSelectionSceneName);
    s.field("loadPackButton", loadPackButton);
    s.field("loadSquadButton", loadSquadButton);
    s.field("playerChooserModeButton", playerChooserModeButton);
    s.field("snapScroll", snapScroll);
    s.field("pagination", pagination);
    s.field("music", music);
    s.field("sound", sound);
    s.field("mainPack", mainPack);
    s.field("collectionsCount", collectionsCount);
    s.field("dailyRewardButton", dailyRewardButton);
    s.field("dailyRewardPanel", dailyRewardPanel);
    s.field("rateRewardPanel", rateRewardPanel);
    s.field("clubNamePanel", clubNamePanel);
    s.field("clubNameFirstPlayPanel", clubNameFirstPlayPanel);
    s.field("updatePanel", updatePanel);
    s.field("settingsPanel", settingsPanel);
    s.field("saveLoadPanel", saveLoadPanel);
    s.field("clubNameText", clubNameText);
    s.field("coinText", coinText);

    s.operation("OpenPacksClick", [this] { OpenPacksClick(); });
    s.operation("LoadPacksClick", [this] { LoadPacksClick(); });
    s.operation("CreateSquadClick", [this] { CreateSquadClick(); });
    s.operation("LoadSquadClick", [this] { LoadSquadClick(); });
    s.operation("PlayerCollectionsClick", [this] { PlayerCollectionsClick(); });
    s.operation("PlayMatchClick", [this] { PlayMatchClick(); });
    s.operation("TransferMarketClick", [this] { TransferMarketClick(); });
    s.operation("TradeClick", [this] { TradeClick(); });
    s.operation("SbcSelectionClick", [this] { SbcSelectionClick(); });
    s.operation("comingSoonClick", [this] { comingSoonClick(); });
    s.operation("playerChooserModeClick", [this] { playerChooserModeClick(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("onPanelChanged", [this](const BindArg& a) { onPanelChanged(a.asInt()); });
    s.operation("checkDailyReward", [this] { checkDailyReward(); });
    s.operation("ratePromoClick", [this] { ratePromoClick(); });
    s.operation("setFirstClubName", [this] { setFirstClubName(); });
    s.operation("setNewClubName", [this] { setNewClubName(); });
    s.operation("showClubNamePanel", [this] { showClubNamePanel(); });
    s.operation("toggleMusic", [this] { toggleMusic(); });
    s.operation("toggleSound", [this] { toggleSound(); });
    s.operation("facebook", [this] { facebook(); });
    s.operation("twitter", [this] { twitter(); });
    s.operation("instagram", [this] { instagram(); });
    s.operation("privacy", [this] { privacy(); });
    s.operation("saveLoadGameClick", [this] { saveLoadGameClick(); });
    s.operation("ReadSavedGame", [this] { ReadSavedGame(); });
}

void startSceneButtonController::awake() {
    if (View* v = snapScroll.get())
        if (auto* pager = v->component<PagedScrollView>())
            pager->goToPage(static_cast<int>(data::prefs::lastPanel.get()), false);
    // Called directly too, so the dots match the restored page without waiting for the pager to
    // report a change.
    onPanelChanged(static_cast<int>(data::prefs::lastPanel.get()));
    // An earlier version's club still has its mark in the preferences until
    // the start-up step carries it over.
    firstGame = !data::prefs::firstStartGame.get() && !data::clubStartedIn(paths::data());
    update_ = std::make_unique<start::CatalogueUpdate>(view(), updatePanel, clubNameFirstPlayPanel,
                                                      [this] { readProgress(); });
    // Comes last because startUp() starts the club, which the firstGame test above asks about, and
    // runs update_ at its end.
    tasks().start(view().ref(), startUp());
}

void startSceneButtonController::start() {
    // The menu uses no room, so a connection left from an earlier scene ends here.
    room::RoomClient::global().disconnect();
    setClubName();
    showMusicSwitch(music, data::prefs::musicOn.get());
    showSoundSwitch(sound, data::prefs::soundOn.get());
}

// Answers the back key in a fixed order: nothing while the first club name panel is up, then
// closing the top panel, and only with no panel shown the question whether to quit.
void startSceneButtonController::backKey() {
    Engine* e = Engine::currentOrNull();
    if (!e || !e->backPressed())
        return;
    View* firstPanel = clubNameFirstPlayPanel.get();
    // The panels are siblings in the layout. Their common parent is searched for shown panels and
    // also holds the quit question.
    View* panels = firstPanel ? firstPanel->parent() : nullptr;
    if (!panels || (firstPanel && firstPanel->activeSelf()))
        return; // the club's name comes first
    if (anyPanelShown(panels)) {
        closeTopPanel(panels);
        return;
    }
    const Texts& t = Texts::global();
    // The lambda asks for the engine again when it runs instead of keeping e, as the answer comes
    // in a later frame.
    shell::askQuestion(*panels, {t.get("quit title"), t.get("quit game"), t.get("stay"), t.get("quit")}, [] {
        if (Engine* engine = Engine::currentOrNull())
            engine->quit();
    });
}

// Besides the back key, waits frame by frame for the moment to offer a cloud restore: a first
// game, a signed-in player and no first club name panel in the way.
void startSceneButtonController::update(double) {
    backKey();
    View* firstPanel = clubNameFirstPlayPanel.get();
    if (!firstGame || !GameServices::global().signedIn() ||
        (firstPanel && firstPanel->activeInHierarchy()))
        return;
    // Cleared before the offer, so later frames return at the test above and the offer is made
    // once.
    firstGame = false;
    cloud().offerRestore(saveLoadPanel);
}

// ---- start-up ----

Task startSceneButtonController::startUp() {
    // The databases first, from the package: the menu never waits on the
    // network. A newer catalogue is looked for once the menu is up.
    co_await data::databaseUpdateLocal([](const std::string& m) { Alerts::global().show("Alert", m); });

    data::checkLedgerAtStartup(paths::data());
    // The start balance and the first-start mark commit together: a kill
    // leaves a new club (started again next time) or a started one.
    try {
        // Lives only inside this try block, so it is gone before readProgress() opens the same
        // database through db.
        data::Connection saved(paths::data() / data::savedDb);
        const bool started = data::startClub(saved, kStartCoins);
        // A club started by this game but never named (the game closed at
        // the name panel) is asked again.
        if (started || (!Preferences::global().hasKey(data::prefs::clubName.name) &&
                        data::startedHere(saved)))
            showPanel(clubNameFirstPlayPanel);
        // Reached only when nothing above threw. Without it buttonClickScene() loads no scene.
        clubStarted_ = true;
    } catch (const std::exception& e) {
        log::error(std::string("cannot start the club: ") + e.what());
        alert("Your club could not be opened. Please restart the game.");
    }
    // These steps run after a failed club start as well: the menu is still drawn, though its scene
    // buttons lead nowhere.
    data::coinManager(coinText).updateCoinText();
    readProgress();
    startAnimations();
    showDailyRewardState();
    checkRatePromo();
    startupDone_ = true;

    // The menu is complete by now, so a slow or absent network delays only the catalogue check.
    if (networkReachable())
        co_await update_->run();
    // Set with and without a network, once there is nothing more to wait for.
    updateDone_ = true;
}

// Collects the figures first and draws afterwards, so a failed read still gives a drawn menu. The
// reads run in order and a throw skips the rest: if bestSavedPack() fails, the owned count is
// kept, the best pack stays "0" and no best squad is shown. currentSavedSquads is a member, so on
// a throw it keeps the list it had before.
void startSceneButtonController::readProgress() {
    int total = 0, owned = 0;
    std::string bestPack = "0";
    data::Record bestSquad;
    try {
        // The qualities are read first because counting all players needs them. One db object
        // serves three files, so each is closed before the next is opened.
        db.OpenDB(data::infoDb);
        data::RecordList qualities = db.selectAllPlayerQualities();
        db.CloseDB();
        db.OpenDB(data::playersDb);
        total = db.getMaxPlayerCountAll(qualities);
        db.CloseDB();
        db.OpenDB(data::savedDb);
        owned = db.getPlayerCountClub();
        db.CloseDB();
        db.OpenDB(data::savedDb);
        bestPack = db.bestSavedPack();
        db.CloseDB();
        db.OpenDB(data::savedDb);
        bestSquad = db.bestSavedSquad();
        db.CloseDB();
        db.OpenDB(data::savedDb);
        currentSavedSquads = db.selectAllPlayableSavedSquads();
        db.CloseDB();
    } catch (const std::exception& e) {
        // The throw may have come between an open and its close; closing here lets the next call
        // begin with a closed db.
        db.CloseDB();
        log::error(std::string("start progress: ") + e.what());
    }

    if (Label* l = childLabel(loadPackButton, 1)) {
        // Both "0", the starting value above, and an empty text mean no saved pack.
        // LoadPacksClick() relies on this flag instead of asking the database again.
        canLoadPack = bestPack != "0" && !bestPack.empty();
        l->setText(canLoadPack
                       ? text("best pack") + ": \n<b>" + formatGroupedText(bestPack) + "</b>"
                       : text("no saved packs"));
        fadeIn(l);
    }
    if (Label* l = childLabel(loadSquadButton, 1)) {
        // Field 0 is the figure shown and field 1 completes the formation's sprite key. Either may
        // be absent, so each is tested before it is read; a row without field 0 counts as no
        // squad.
        canLoadSquad = !bestSquad.empty() && bestSquad[0].has_value();
        if (canLoadSquad) {
            l->setText(text("best squad") + ": \n<b><size=45>" + formatGroupedText(*bestSquad[0]) +
                       "</size></b>");
            if (Picture* p = childPicture(loadSquadButton, 2)) {
                p->setSpriteKey("Formations/" +
                                (bestSquad.size() > 1 && bestSquad[1] ? *bestSquad[1] : ""));
                p->setAlpha(0.f);
                tweenFade(*p, 1.f, 0.3);
            }
        } else {
            l->setText(text("no saved squads"));
        }
        fadeIn(l);
    }
    // The same figures as the collection screen's summary.
    const double share = collectionShare(owned, total);
    if (View* ring = collectionsCount.get()) {
        Label* label = labelOf(ring->child(1));
        if (label) {
            label->setText(std::to_string(collectionPercent(owned, total)) + "%");
            // Hidden until the ring has filled; the fill's completion callback below fades it in.
            label->setAlpha(0.f);
        }
        if (Picture* fill = childPicture(collectionsCount, 0)) {
            fill->setFillAmount(0.f);
            // The callback may run after the views are gone. It holds a handle to the ring and
            // uses the plain label pointer only while that handle is still live.
            tweenFill(*fill, static_cast<float>(share), 0.3)
                .onComplete([label, h = ViewHandle(ring)] {
                    if (h.get() && label)
                        tweenFade(*label, 1.f, 0.3);
                });
        }
    }
}

void startSceneButtonController::startAnimations() {
    // Pulses between scales 0.6 and 0.75 without end, 0.6 for each half, so a round lasts 1.2. The
    // sequence is kept in mySequence so that buttonClickScene() can stop it.
    if (View* pack = mainPack.get()) {
        Sequence pulse = tweens().sequence(tweenTargetOf(*pack));
        pulse.append(tweenScale(*pack, 0.6f, 0.6).setEase(Ease::Linear));
        pulse.append(tweenScale(*pack, 0.75f, 0.6).setEase(Ease::Linear));
        pulse.setLoops(-1, LoopType::Restart).setDelay(2.0);
        mySequence = pulse;
    }
}

// Both records have to agree: the stored last day must allow a reward, and the club must hold no
// daily mark dated today. Either one alone is enough to refuse.
bool startSceneButtonController::dailyRewardAvailable() const {
    const Date now = calendar::today();
    return rewards::dailyRewardAvailable(lastDailyReward(), now) &&
           data::lastLoggedOnIn(paths::data(), kDailyRewardMark) != now.iso();
}

void startSceneButtonController::showDailyRewardState() {
    // The layout has to keep the button's order: child 1 carries the label, child 2 is the gift.
    Label* label = childLabel(dailyRewardButton, 1);
    View* button = dailyRewardButton.get();
    View* gift = button ? button->child(2) : nullptr;
    if (dailyRewardAvailable()) {
        if (label)
            label->setText("<color=#FFDB57>" + text("available") + "</color>");
        if (gift) {
            if (auto* p = gift->component<Picture>()) {
                p->setAlpha(0.f);
                tweenFade(*p, 1.f, 0.3);
            }
            // One round turns to 10, to -10, back upright and then rests: 0.5 + 0.5 + 0.25 + 2.0 =
            // 3.25. It is kept in myRewardSequence so that taking the reward or leaving the menu
            // can stop it.
            Sequence wobble = tweens().sequence(tweenTargetOf(*gift));
            wobble.append(tweenRotation(*gift, 10.f, 0.5));
            wobble.append(tweenRotation(*gift, -10.f, 0.5));
            wobble.append(tweenRotation(*gift, 0.f, 0.25));
            wobble.appendInterval(2.0);
            wobble.setLoops(-1, LoopType::Restart);
            myRewardSequence = wobble;
        }
    } else {
        if (label)
            label->setText(text("come back tomorrow"));
        dimGift(gift);
    }
    fadeIn(label);
}

// ---- rewards ----

void startSceneButtonController::checkDailyReward() {
    // Asked again at the tap, since the label may have been written on an earlier day or before
    // the reward was taken.
    if (!dailyRewardAvailable()) {
        alert(text("come back tomorrow"));
        return;
    }
    const Date now = calendar::today();
    // Worked out from the stored last day, so it has to come before the writes to giftDay and
    // giftDate below.
    int position = rewards::nextDailyPosition(
        lastDailyReward(), static_cast<int>(data::prefs::currentGiftDayStreak.get()), now);
    if (rewardsPanelScript* r = rewardsOf(dailyRewardPanel)) {
        r->showCurrentDailyReward(position);
        // The reward and its mark commit together at this tap; the day is
        // noted in the preferences only after, so a kill in between neither
        // loses the reward nor pays it twice (dailyRewardAvailable reads the
        // mark).
        if (!r->grantMarked(position, kDailyRewardMark)) {
            alert("The reward could not be saved, so nothing was taken. Please try again.");
            return;
        }
    }
    // The two similar names hold different numbers: currentGiftDay is the place in the reward
    // series, giftDay the day of the year.
    data::prefs::currentGiftDay.set(position);
    data::prefs::giftDay.set(now.dayOfYear());
    data::prefs::giftDate.set(now.iso());
    showPanel(dailyRewardPanel);
    if (Label* l = childLabel(dailyRewardButton, 1))
        l->setText(text("come back tomorrow"));
    // Stopped before dimGift(), or the running wobble would turn the gift again after it was set
    // upright.
    myRewardSequence.kill();
    if (View* button = dailyRewardButton.get())
        dimGift(button->child(2));
}

void startSceneButtonController::checkRatePromo() {
    // Taken once ever: the mark in the club says so even when the flag
    // below was never written (a kill right after the grant).
    if (!data::prefs::rewardPromoDone.get() && !data::lastLoggedOnIn(paths::data(), kRatePromoMark).empty())
        data::prefs::rewardPromoDone.set(true);
    const Date now = calendar::today();
    // The first start only begins the count: today is stored as the last offer, and the test below
    // reads the preferences again and so sees it.
    if (ratePromoOffered().never())
        noteRatePromoOffered(now);
    if (!rewards::ratePromoDue(data::prefs::rewardPromoDone.get(), ratePromoOffered(), now))
        return;
    if (rewardsPanelScript* r = rewardsOf(rateRewardPanel))
        r->fillRewardsScroll(kRatePromoRewards);
    showPanel(rateRewardPanel);
    // Noted when the panel is shown, whatever the player then does, so the next offer is counted
    // from today.
    noteRatePromoOffered(now);
}

void startSceneButtonController::ratePromoClick() {
    // The page opens whether or not the grant below succeeds.
    openLink("storePage", "https://tavrin.example/store");
    // Granted with its mark at the tap; the panel only closes after.
    if (rewardsPanelScript* r = rewardsOf(rateRewardPanel)) {
        if (!r->grantMarked(0, kRatePromoMark)) {
            alert("The reward could not be saved, so nothing was taken. Please try again.");
            return;
        }
    }
    // Written after the grant. If the game ends before this line, checkRatePromo() sets the flag
    // from the club's mark at the next start.
    data::prefs::rewardPromoDone.set(true);
    closePanel(rateRewardPanel);
}

// ---- menu ----

void startSceneButtonController::buttonClickScene(const std::string& scene) {
    // Both sequences loop without end and act on this scene's views, so they are stopped before
    // another scene is loaded.
    myRewardSequence.kill();
    mySequence.kill();
    // A tap before startUp() has opened the club, or after that failed, goes no further.
    if (!clubStarted_)
        return;
    // A scene name that is not registered gets a notice instead of being passed to load().
    if (!sceneExists(scene)) {
        comingSoonClick();
        return;
    }
    Engine::current().scenes().load(scene);
}

void startSceneButtonController::OpenPacksClick() {
    buttonClickScene(openPacksClickSceneName);
}
void startSceneButtonController::CreateSquadClick() {
    buttonClickScene(createSquadClickSceneName);
}
void startSceneButtonController::PlayerCollectionsClick() {
    buttonClickScene(playerCollectionsSceneName);
}
void startSceneButtonController::TransferMarketClick() {
    buttonClickScene(transferMarketSceneName);
}
void startSceneButtonController::TradeClick() {
    buttonClickScene(tradeSceneName);
}
void startSceneButtonController::SbcSelectionClick() {
    buttonClickScene(sbcSelectionSceneName);
}

void startSceneButtonController::PlayMatchClick() {
    // readProgress() fills this list, so a tap before it has run gets the same message as a club
    // without a playable squad.
    if (currentSavedSquads.empty()) {
        alert(text("one full squad"));
        return;
    }
    buttonClickScene(playMatchSceneName);
}

void startSceneButtonController::LoadPacksClick() {
    if (canLoadPack)
        buttonClickScene(loadPacksClickSceneName);
    else
        alert(text("no saved packs") + "!");
}

void startSceneButtonController::LoadSquadClick() {
    if (canLoadSquad)
        buttonClickScene(loadSquadClickSceneName);
    else
        alert(text("no saved squads") + "!");
}

void startSceneButtonController::comingSoonClick() {
    alert("COMING SOON!\nCheck future updates!");
}

// Asks in order for a network, a sign-in and enough coins. A player who is not signed in goes
// straight to the scene, without the fee test.
void startSceneButtonController::playerChooserModeClick() {
    if (!networkReachable()) {
        alert("Must be connected to internet!");
        return;
    }
    if (!GameServices::global().signedIn()) {
        // The desktop has no sign-in screen to send the player to.
        buttonClickScene("PlayerChooserOnline");
        return;
    }
    std::int64_t fee = 0;
    // The fee is the name of the button's last child: a child called "500" makes it 500. stoll
    // throws on a name that does not begin with a number, and that counts as no fee. Adding a
    // child after it in the layout would change what is read.
    if (View* b = playerChooserModeButton.get(); b && b->childCount() > 0) {
        try {
            fee = std::stoll(b->child(b->childCount() - 1)->name());
        } catch (const std::exception&) {
            fee = 0;
        }
    }
    data::coinManager coins;
    // The balance is only compared here; this method takes no coins.
    if (coins.hasEnoughCoins(fee))
        buttonClickScene("PlayerChooserOnline");
    else
        alert(Texts::global().format("duel fee short", formatGrouped(fee), formatGrouped(coins.balance())));
}

void startSceneButtonController::PlayButtonSound() {
    SoundManager::play(SoundManager::Button);
}

void startSceneButtonController::toggleChanged(View* t) {
    if (!t)
        return;
    auto* toggle = t->component<Toggle>();
    // A view without a Toggle counts as off.
    bool on = toggle && toggle->isOn();
    if (Label* l = labelOf(t)) {
        // Upper-casing a text that is already upper case changes nothing, so repeated events do no
        // harm.
        l->setText(upperCase(l->text()));
        l->setBold(on);
    }
}

void startSceneButtonController::onPanelChanged(int page) {
    View* scroll = snapScroll.get();
    // The pager's own target page replaces the number passed in, which counts only when there is
    // no pager.
    if (scroll)
        if (auto* pager = scroll->component<PagedScrollView>())
            page = pager->targetPage();
    // awake() opens this page the next time the menu loads.
    data::prefs::lastPanel.set(page);
    if (View* dots = pagination.get())
        for (int i = 0; i < dots->childCount(); ++i)
            if (auto* p = dots->child(i)->component<Picture>())
                p->setSpriteKey(i == page ? "UI/dotOn" : "UI/dotOff");
}

// ---- settings ----

void startSceneButtonController::setClubName() {
    // The player types this name, so it is set as literal text, unlike the labels here that carry
    // tags such as <b>.
    if (View* v = clubNameText.get())
        if (Label* l = labelOf(v))
            l->setLiteralText(data::prefs::clubName.get());
}

// Follows a fixed path: the panel's first child, then that view's second child, which carries the
// input. Both club name panels have to keep this shape; a break in it gives null, which
// setClubNameFrom() treats as an empty name.
TextInput* startSceneButtonController::clubNameField(const ViewHandle& panel) const {
    View* p = panel.get();
    View* holder = p ? p->child(0) : nullptr;
    View* field = holder ? holder->child(1) : nullptr;
    return field ? field->component<TextInput>() : nullptr;
}

void startSceneButtonController::showClubNamePanel() {
    // Fills in the same value that setClubNameFrom() compares with, so confirming the text
    // untouched stores nothing.
    if (TextInput* input = clubNameField(clubNamePanel))
        input->setText(data::prefs::clubNameUnset.get());
    showPanel(clubNamePanel);
}

void startSceneButtonController::setClubNameFrom(ViewHandle panel) {
    auto* input = clubNameField(panel);
    std::string name = input ? input->text() : std::string();
    // A refused name leaves the panel open for another try.
    if (!start::clubNameAcceptable(name)) {
        alert(text("club name empty"));
        return;
    }
    if (name != data::prefs::clubNameUnset.get()) {
        data::prefs::clubName.set(name);
        setClubName();
    }
    // Closes for an unchanged name as well, since keeping the old one is a valid answer.
    closePanel(panel);
}

void startSceneButtonController::setFirstClubName() {
    setClubNameFrom(clubNameFirstPlayPanel);
}
void startSceneButtonController::setNewClubName() {
    setClubNameFrom(clubNamePanel);
}

void startSceneButtonController::toggleMusic() {
    bool on = !data::prefs::musicOn.get();
    data::prefs::musicOn.set(on);
    showMusicSwitch(music, on);
    if (SoundManager* s = SoundManager::Instance())
        s->ToggleBackgroundMusic();
}

// Changes the preference and the switch only; unlike toggleMusic(), it does not call the sound
// manager.
void startSceneButtonController::toggleSound() {
    bool on = !data::prefs::soundOn.get();
    data::prefs::soundOn.set(on);
    showSoundSwitch(sound, on);
}

// The settings can replace each address under its key; the fallback serves when they hold none.
void startSceneButtonController::openLink(const char* key, const char* fallback) {
    Browser::global().open(Settings::global().getString(key, fallback));
}

void startSceneButtonController::facebook() {
    openLink("socialFacebook", "https://www.facebook.com/");
}
void startSceneButtonController::twitter() {
    openLink("socialTwitter", "https://twitter.com/");
}
void startSceneButtonController::instagram() {
    openLink("socialInstagram", "https://www.instagram.com/");
}
void startSceneButtonController::privacy() {
    openLink("privacyPage", "https://tavrin.example/privacy");
}

// ---- cloud save ----

start::CloudSaveFlow& startSceneButtonController::cloud() {
    // Made at the first use and kept, so the restore offer, saving and restoring share one flow.
    // The restore view is the third child of the save panel's first child; a view missing on that
    // path becomes an empty handle instead of stopping the creation.
    if (!cloud_) {
        View* settings = settingsPanel.get();
        View* restore = nullptr;
        if (View* panel = saveLoadPanel.get())
            if (View* holder = panel->child(0))
                restore = holder->child(2);
        cloud_ = std::make_unique<start::CloudSaveFlow>(ViewHandle(view()),
                                                        ViewHandle(settings ? settings->parent() : nullptr),
                                                        settingsPanel, ViewHandle(restore));
    }
    return *cloud_;
}

void startSceneButtonController::saveLoadGameClick() {
    cloud().save();
}

void startSceneButtonController::ReadSavedGame() {
    cloud().restore();
}

} // namespace tavrin
