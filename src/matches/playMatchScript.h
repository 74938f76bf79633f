// The match screen ("PlayMatch"): the player's saved squad against the
// opponent chosen in the set-up. The result is planned at kick-off
// (MatchRules); the clock then runs a minute every 0.35 s, stands while a
// commentary line is written (one a second), pauses at half-time and full
// time for "continue", and the result panel grants the opponent's rewards
// once on a win. "Skip to result" writes the rest of the commentary at once:
// the match has a random source of its own, so skipping shows the very
// lines and score watching would have.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "data/SquadRecord.h"
#include "matches/MatchRules.h"
#include "platform/core/Random.h"
#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"

#include <string>
#include <vector>

namespace tavrin {

class playMatchScript : public Controller {
public:
    static constexpr double kSecSet = 0.35;
    static constexpr double kLineWait = 1.0;

    // Layout values.
    ViewHandle clubNames;  // #0 the player's squad name, #2 the opponent's
    ViewHandle clubScores; // #0 and #2 the scores
    ViewHandle gameTime;   // #0 the clock
    ViewHandle commentary; // the scroll view of the commentary list
    TemplateKey matchInfoPrefab;
    ViewHandle bottomMenu;    // #0 the continue control
    ViewHandle skipButton;    // shown once the first half has started
    ViewHandle gameOverPanel; // panelController + rewardsPanelScript; Body/Title, Body/Button/Label
    ViewHandle emptyPanel;    // shown when there is no match to play

    std::string yourSquad, opponentSquad;
    data::SquadRecord yourSquadFull, opponentSquadFull;
    int yourSquadOverall = 0, opponentSquadOverall = 0;
    int yourScore = 0, opponentScore = 0;
    int time = 0;
    double nextUpdate = 0;
    bool matchOver = false, halfTime = false, insertingText = false;
    matches::MatchPlan plan;
    std::vector<matches::Attacker> T1Attack, T2Attack;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;

    void actionNext();
    void skipToResult();
    void gameOver();

    // True when both squads were found and the match can be played.
    bool playable() const { return playable_; }
    // The commentary written so far, one text per line (tests, transcripts).
    const std::vector<std::string>& lines() const { return written_; }
    // Whether the win's rewards were granted by this match.
    bool rewardsGranted() const { return rewardsGranted_; }

private:
    void sortPlayerList();
    void setupMatch();
    void tick();
    Task matchInsert(matches::MatchEvent event, int minute);
    void writeLine(const matches::CommentaryLine& line, matches::Side side, int minute);
    void showScores();
    void showContinue();
    void fullTime();
    // Grants the win's rewards; false (the player told) when the club could
    // not be written, so the result button can try again.
    bool grantWin();
    View& listContent() const;

    Random random_;
    bool playable_ = false;
    bool fullTimeDone_ = false;
    bool skipping_ = false;
    bool rewardsGranted_ = false;
    bool leaving_ = false;
    std::vector<std::string> written_;
};

} // namespace tavrin
