// The duel's rounds ("PlayerChooserOnline"): five rounds of the same five
// cards on both sides, a 6 s timer with one pick (the first card when time
// runs out), then the results by rating and the reward. The calls of the
// other side arrive through a DuelLink and are obeyed only as DuelFlow
// allows: once, from the master, in their state. The dealt pool is checked
// before the fee is taken; the fee and each reward are one club
// transaction each.
#pragma once

#include "online/DuelLink.h"
#include "online/DuelRules.h"
#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class PlayerNetworking : public Controller {
public:
    static constexpr double kBannerSeconds = 2.0;
    static constexpr double kClockTurnSeconds = 2.0;
    static constexpr double kEntryGap = 3.0;
    // How long the result waits for the other side's last pick.
    static constexpr double kPicksWaitSeconds = 4.0;

    // Layout values.
    ViewHandle connectionObject; // the waiting panel
    ViewHandle roundObject;      // the round banner; child 0 its text
    ViewHandle roundTextFull;    // "ROUND 3/5"
    ViewHandle timeSlider;       // the timer bar (filled picture); child 1 the clock icon
    ViewHandle gameOverObject;   // the result view
    ViewHandle gameOverRounds;   // its five round entries
    ViewHandle myGameOverScore, opponentGameOverScore;
    ViewHandle myNickname, opponentNickname;
    ViewHandle resultPanel; // panelController + rewardsPanelScript; Body/Title, Body/Score, Body/Subtitle, Body/Button/Label
    ViewHandle coinText;
    // After each round: both picks side by side with the round's result
    // (Title, MyName, TheirName, Mine, Theirs, Result).
    ViewHandle roundReveal;
    // The score so far while the rounds run (MyName, Score, TheirName).
    ViewHandle tally;
    // On the breakdown once the result panel is closed: leaves the duel.
    ViewHandle breakdownDone;
    TemplateKey smallCardPrefab;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void update(double dt) override;

    // Hands the duel its link once both members are known, with the dealt
    // pool as read from the room. From here on the link's calls drive it.
    void attach(std::unique_ptr<online::DuelLink> link, nlohmann::json pool, std::string myName);
    online::DuelLink* link() const { return link_.get(); }

    void clickPack(int holder);
    void forcedClickPack();
    // The other side left: the remaining side plays on alone.
    void opponentLeft();
    // The result panel's button: closes the panel (granting first when an
    // earlier grant failed); the breakdown stays on screen.
    void resultButton();
    // The breakdown's button: leaves for the back scene.
    void doneClick();

    const online::DuelFlow& flow() const { return flow_; }
    const std::vector<std::string>& picks() const { return picks_; }
    const std::string& rewardString() const { return rewardString_; }
    bool feePaid() const { return feePaid_; }
    bool rewardGranted() const { return rewardGranted_; }
    const online::DuelScore& score() const { return score_; }
    bool resultShown() const { return resultShown_; }
    // Round r's result as it was shown after the round (r from 1), once both
    // picks were known; the running score is their sum.
    const std::optional<online::RoundResult>& roundShown(int round) const {
        return roundResults_[static_cast<std::size_t>(round - 1)];
    }
    const online::DuelScore& runningScore() const { return running_; }

private:
    void onCall(const std::string& name, const nlohmann::json& args, bool fromMaster);
    void startDuel();
    void startRound();
    void startTimer();
    void masterDuties();
    void showResult();
    // `scored`: the rounds were scored (the breakdown is on screen).
    void finish(const std::string& title, const std::string& reward, bool pays, bool scored);
    void leaveWith(const std::string& message);
    bool grant();
    Task banner(std::string text, int round);
    Task roundClock(int round);
    Task scores();
    View& holder(int i) const;
    int ratingOf(const std::string& key);
    void revealRound(int round);
    void resolveRounds();
    void fitResultPanel();

    std::unique_ptr<online::DuelLink> link_;
    nlohmann::json rawPool_;
    std::vector<std::string> pool_;
    std::string myName_;
    online::DuelFlow flow_;
    std::vector<std::string> picks_;
    std::string rewardString_ = "co#" + std::to_string(online::kDuelWinCoins);
    std::string reward_;       // what the result pays
    std::string rewardMark_;   // its clubLog mark
    online::DuelScore score_;
    online::DuelScore running_;
    std::array<std::optional<online::RoundResult>, online::kDuelRounds> roundResults_{};
    int roundsEnded_ = 0;  // rounds whose timer has ended here
    int revealing_ = 0;    // the round the reveal shows (0: hidden)
    std::map<std::string, int> ratings_;
    bool feePaid_ = false;
    bool bannerDone_ = false;  // this round's banner has ended (the master may start the timer)
    bool clockDone_ = false;   // the fifth round's clock has turned
    bool timerRunning_ = false;
    double timerLeft_ = 0;
    bool resultShown_ = false;
    bool rewardGranted_ = false;
    bool leaving_ = false;
    bool opponentGone_ = false;
};

} // namespace tavrin
