// The match screen; see playMatchScript.h.
#include "matches/playMatchScript.h"
#include "platform/view/ViewText.h"

#include "cards/playerImageLoader.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "matches/playMatchButtonController.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Adverts.h"
#include "platform/services/Texts.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "data/coinManager.h"
#include "platform/services/Alerts.h"
#include "rewards/RewardString.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/panelController.h"
#include "squads/SavedSquadCheck.h"
#include "squads/SquadRules.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Plays one match from stored squad names to the result panel. start reads both squads and fixes
// the whole result in plan; update then lets tick advance the clock, and tick starts matchInsert
// tasks that write commentary line by line. The flags insertingText, halfTime, matchOver and
// skipping_ hold the clock between them, so a change to one affects the others. Both the continue
// control and skipToResult lead to fullTime, which opens the result panel and grants a win;
// gameOver then closes that panel and leaves the screen.
constexpr double kFade = 0.3;
constexpr double kPauseBeforeContinue = 0.6;

// Throws with the field's name when the handle is unset. awake passes the layout handles through
// here, which is why later code dereferences them without a check.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get()) throw std::runtime_error(std::string("playMatchScript: ") + what + " is not set in the layout");
    return *h.get();
}

View& requiredChild(View& parent, int index, const char* what) {
    View* c = parent.child(index);
    if (!c) throw std::runtime_error(std::string("playMatchScript: ") + what + " is missing");
    return *c;
}

// A squad's overall as an integer; 0 when the field holds no number.
int overallOf(const data::SquadRecord& squad) {
    return static_cast<int>(squad.overall.valueOr(0));
}

matches::TextLookup localised() {
    return [](const std::string& key) { return Texts::global().get(key); };
}

// The scorer's face on a commentary line: the image server's picture, the
// default face when it cannot be had.
Task loadScorerFace(LifetimeRef owner, ViewHandle faceView, std::string face) {
    // Shared with the fetch, which fills it while this coroutine is suspended; the picture is
    // moved out once the wait is over.
    auto fetched = std::make_shared<PictureRef>();
    co_await playerImageLoader::fetchFace(owner, face, fetched);
    PictureRef picture = std::move(*fetched);
    // The handle is resolved only after the wait, because the commentary line may be gone by then;
    // in that case there is nothing to draw on.
    View* v = faceView.get();
    if (!v) co_return;
    auto& pic = v->require<Picture>();
    if (picture) {
        pic.setSprite(std::move(picture));
        // Large faces have a taller shape, 252 by 295; the others and the default face share a 180
        // square.
        v->setSize(playerImageLoader::isLargeFace(face) ? Vec2{252.f, 295.f} : Vec2{180.f, 180.f});
    } else {
        pic.setSpriteKey("UI/defaultFace");
        v->setSize({180.f, 180.f});
    }
    pic.setAlpha(0.f);
    tweenFade(pic, 1.f, kFade);
}

} // namespace

void playMatchScript::declare(ControllerDecl& s) {
    s.field("clubNames", clubNames);
    s.field("clubScores", clubScores);
    s.field("gameTime", gameTime);
    s.field("commentary", commentary);
    s.field("matchInfoPrefab", matchInfoPrefab);
    s.field("bottomMenu", bottomMenu);
    s.field("skipButton", skipButton);
    s.field("gameOverPanel", gameOverPanel);
    s.field("emptyPanel", emptyPanel);
    s.operation("actionNext", [this] { actionNext(); });
    s.operation("skipToResult", [this] { skipToResult(); });
    s.operation("gameOver", [this] { gameOver(); });
}

// Throws at the first missing layout part, before any match is read. Children 0 and 2 of the name
// and score rows are the two sides, and the same indexes are used unchecked by start, setupMatch
// and showScores.
void playMatchScript::awake() {
    View& names = required(clubNames, "clubNames");
    requiredChild(names, 0, "clubNames/#0").require<Label>();
    requiredChild(names, 2, "clubNames/#2").require<Label>();
    View& scores = required(clubScores, "clubScores");
    requiredChild(scores, 0, "clubScores/#0").require<Label>();
    requiredChild(scores, 2, "clubScores/#2").require<Label>();
    requiredChild(required(gameTime, "gameTime"), 0, "gameTime/#0").require<Label>();
    auto& scroll = required(commentary, "commentary").require<ScrollView>();
    if (!scroll.content()) throw std::runtime_error("playMatchScript: the commentary list has no content");
    requiredChild(required(bottomMenu, "bottomMenu"), 0, "bottomMenu/#0");
    required(skipButton, "skipButton");
    View& panel = required(gameOverPanel, "gameOverPanel");
    panel.require<panelController>();
    panel.require<rewardsPanelScript>();
    if (!panel.find("Body/Title") || !panel.find("Body/Subtitle") || !panel.find("Body/Button/Label"))
        throw std::runtime_error("playMatchScript: gameOverPanel needs Body/Title, Body/Subtitle and Body/Button/Label");
    if (!panel.find("Body/Score/You") || !panel.find("Body/Score/Result") || !panel.find("Body/Score/Opponent"))
        throw std::runtime_error("playMatchScript: gameOverPanel needs Body/Score/You, Result and Opponent");
    required(emptyPanel, "emptyPanel");
    if (matchInfoPrefab.empty()) throw std::runtime_error("playMatchScript: matchInfoPrefab must be set");
}

void playMatchScript::start() {
    data::prefs::timesMatchPlayed.set(data::prefs::timesMatchPlayed.get() + 1);
    yourSquad = data::prefs::yourSquad.get();
    opponentSquad = data::prefs::preloadSquad.get();
    // The match draws from a source of its own, seeded once from the game's,
    // so watching and skipping tell the same match.
    random_.seed(static_cast<std::uint64_t>(Random::global().range(0, 1 << 30)));

    // One connection object serves all the reads here, one database file at a time, so each
    // CloseDB has to come before the next OpenDB.
    data::dbAccess db;
    data::RecordMap formations;
    std::optional<data::SquadRecord> opponent, yours;
    try {
        db.OpenDB("info20.db");
        opponent = db.selectSinglePresavedSquad(opponentSquad);
        formations = db.selectAllFormations();
        db.CloseDB();
        db.OpenDB("saved20.db");
        yours = db.selectSingleSavedSquad(yourSquad);
        db.CloseDB();
    } catch (const std::exception& e) {
        // An unreadable club or catalogue: no match, said on the screen.
        db.CloseDB();
        log::line(std::string("match: cannot read the squads: ") + e.what());
        // Both are dropped together: the opponent may already have been read when the second
        // database fails, and one squad alone makes no match.
        opponent.reset();
        yours.reset();
    }
    // Empty records stand in for squads that were not found, so whether a match is possible is
    // judged from the optionals below and not from these fields.
    opponentSquadFull = opponent.value_or(data::SquadRecord{});
    yourSquadFull = yours.value_or(data::SquadRecord{});

    playable_ = !yourSquad.empty() && !opponentSquad.empty() && yours && opponent;
    if (playable_) {
        // The squad plays only with cards the club still holds.
        squads::SavedSquadState state;
        try {
            state = squads::checkSavedSquad(yourSquadFull, squads::clubCards(), formations);
        } catch (const std::exception& e) {
            log::line(std::string("match: cannot read the club: ") + e.what());
        }
        if (!state.complete()) {
            log::line("match: squad '" + yourSquad + "' is incomplete (" + std::to_string(state.missing.size()) +
                      " cards left the club)");
            Alerts::global().show("Alert", Texts::global().format("squad gone from club", yourSquad,
                                                                  std::to_string(state.missing.size())));
            playable_ = false;
        }
    }
    // Both controls start hidden: showContinue brings up the first at half-time and full time, and
    // the first tick shows the skip button.
    bottomMenu.get()->child(0)->setActive(false);
    skipButton.get()->setActive(false);
    if (!playable_) {
        log::line("match: no match to play (squad '" + yourSquad + "', opponent '" + opponentSquad + "')");
        setText(clubNames.get()->child(0), "-");
        setText(clubNames.get()->child(2), "-");
        setText(clubScores.get()->child(0), "0");
        setText(clubScores.get()->child(2), "0");
        setText(gameTime.get()->child(0), "0'");
        // The return below leaves the plan and the attackers unfilled. That is why update,
        // actionNext and skipToResult all test playable_ before they do anything.
        matchOver = true;
        emptyPanel.get()->setActive(true);
        emptyPanel.get()->require<panelController>().showPanel();
        return;
    }
    yourSquadOverall = overallOf(yourSquadFull);
    opponentSquadOverall = overallOf(opponentSquadFull);

    // Collects name and face of the cards standing in attacking positions. Empty slots and cards
    // missing from the catalogue are passed over, so the list can be shorter than the formation
    // suggests, and it stays empty when the formation is unknown.
    auto attackersOf = [&](const data::SquadRecord& squad, std::vector<matches::Attacker>& out) {
        out.clear();
        auto formation = squads::formationNamed(formations, squad.formation);
        if (!formation) return;
        db.OpenDB("players20.db");
        for (int i = 0; i < squads::kSlots; ++i) {
            if (!matches::isAttackingPosition(formation->slots[static_cast<std::size_t>(i)].position)) continue;
            const std::string key = squad.players[static_cast<std::size_t>(i)];
            if (key.empty()) continue;
            std::optional<data::PlayerRecord> card = db.selectSinglePlayer(key);
            if (!card) {
                log::line("match: card " + key + " of squad " + squad.name + " not found");
                continue;
            }
            out.push_back({card->name, card->face});
        }
        db.CloseDB();
    };
    attackersOf(yourSquadFull, T1Attack);
    attackersOf(opponentSquadFull, T2Attack);

    // Goals and the events of each minute are settled here; the clock only reveals them. The rolls
    // come from random_, and the commentary later draws on from the same sequence, so an extra
    // draw anywhere changes all the lines after it.
    plan = matches::planMatch(yourSquadOverall, opponentSquadOverall,
                              [this](int lo, int hi) { return random_.range(lo, hi); });
    setupMatch();
}

void playMatchScript::setupMatch() {
    yourScore = opponentScore = 0;
    time = 0;
    // Squad names are shown as named, markup characters and all.
    setLiteralText(clubNames.get()->child(0), yourSquad);
    setLiteralText(clubNames.get()->child(2), opponentSquad);
    showScores();
    setText(gameTime.get()->child(0), "0'");
    // The first tick, which also writes the kick-off, comes one step after the screen is set up.
    nextUpdate = Engine::current().time() + kSecSet;
}

void playMatchScript::update(double) {
    if (!playable_ || matchOver || insertingText || halfTime || skipping_) return;
    const double now = Engine::current().time();
    if (now < nextUpdate) return;
    // Counted from now and not from the missed deadline, so the clock does not race after a pause.
    // If a tick was due at 10.0 and a commentary line held it until 13.2, it runs at 13.2 and the
    // next one is due at 13.55.
    nextUpdate = now + kSecSet;
    tick();
}

void playMatchScript::tick() {
    // The first tick writes the kick-off as minute 0 and then goes on to minute 1 in the same
    // call. From here on time is at least 1, which is what skipToResult waits for.
    if (time == 0) {
        tasks().start(view().ref(), matchInsert({matches::EventKind::KickOff, matches::Side::None}, 0));
        skipButton.get()->setActive(true);
    }
    time += 1;
    if (time > matches::kFullTimeMinute) return;
    if (auto it = plan.events.find(time); it != plan.events.end())
        tasks().start(view().ref(), matchInsert(it->second, time));
    setText(gameTime.get()->child(0), std::to_string(time) + "'");
    if (time == matches::kHalfTimeMinute) {
        // Holds update until actionNext or skipToResult clears it. The continue control appears
        // only when the half-time line started below has been written.
        halfTime = true;
        tasks().start(view().ref(), matchInsert({matches::EventKind::HalfTime, matches::Side::None}, time));
    } else if (time == matches::kFullTimeMinute) {
        // Set before the full-time line is written, so actionNext also checks insertingText before
        // it opens the result. The skip button goes because no minutes are left to skip.
        matchOver = true;
        skipButton.get()->setActive(false);
        tasks().start(view().ref(), matchInsert({matches::EventKind::FullTime, matches::Side::None}, time));
    }
}

View& playMatchScript::listContent() const {
    return *commentary.get()->require<ScrollView>().content();
}

// Adds one entry to the list and, for a goal, moves the score on. The prefab's children are read
// by position: 0 the minute, 1 the text, 2 the goal mark, 3 the scorer's face; the last two are
// shown only for goals and may be absent.
void playMatchScript::writeLine(const matches::CommentaryLine& line, matches::Side side, int minute) {
    View* entry = layout::instantiate(matchInfoPrefab.key, listContent());
    entry->setName(std::to_string(written_.size()));
    // The picture key is built from the number behind the Side value, so reordering that enum
    // would change which picture each side gets.
    if (auto* pic = entry->component<Picture>()) pic->setSpriteKey("Match/" + std::to_string(static_cast<int>(side)));
    setText(entry->child(0), std::to_string(minute) + "'");
    if (line.goal) {
        setText(entry->child(1), "<b><color=#FFDB57>" + line.text + "!!!</color></b>");
        if (View* mark = entry->child(2)) mark->setActive(true);
        if (View* face = entry->child(3)) {
            face->setActive(true);
            // The face loads in a task of its own, so the text is on screen at once and a slow
            // picture does not hold up the commentary.
            tasks().start(view().ref(), loadScorerFace(view().ref(), ViewHandle(*face), line.face));
        }
    } else {
        setText(entry->child(1), line.text);
    }
    // Keeps the line without its markup tags; its size before this push also served as the new
    // entry's name, so entries are numbered from 0.
    written_.push_back(line.goal ? line.text + "!!!" : line.text);
    // The board counts the goal with its line, not after the event's last one.
    if (line.goal) {
        (side == matches::Side::You ? yourScore : opponentScore) += 1;
        showScores();
    }
    // Keep the newest line in sight.
    View& list = *commentary.get();
    // Lays the list out now, as the comparison below needs a content height that already includes
    // the new line.
    layoutTree(list);
    auto& scroll = list.require<ScrollView>();
    // A list that still fits its frame is left alone. Once it is taller, any movement under way is
    // stopped first, so that it cannot carry the list away from the new position.
    if (listContent().size().y > list.size().y) {
        scroll.stopMovement();
        scroll.setVerticalNormalizedPosition(0.f);
    }
}

// Writes one event with a wait after each line, holding the clock through insertingText. skipping_
// is looked at again after every wait: a skip pressed in the middle of an event makes its
// remaining lines follow without pause, and the task then hands over to skipToResult.
Task playMatchScript::matchInsert(matches::MatchEvent event, int minute) {
    insertingText = true;
    const auto& attackers = event.side == matches::Side::You ? T1Attack : T2Attack;
    const std::string& sideName = event.side == matches::Side::You ? yourSquad : opponentSquad;
    // All lines of the event are made before the first wait, so its random draws are the same
    // whether the player watches or skips halfway through.
    auto lines = matches::commentaryFor(event, attackers, sideName,
                                        [this](int lo, int hi) { return random_.range(lo, hi); }, localised());
    for (const auto& line : lines) {
        writeLine(line, event.side, minute);
        if (!skipping_) co_await waitSeconds(kLineWait);
    }
    showScores();
    // Must be cleared before the call below, because skipToResult returns early while a line is
    // being written.
    insertingText = false;
    if (skipping_) {
        skipToResult();
        co_return;
    }
    if (event.kind == matches::EventKind::HalfTime || event.kind == matches::EventKind::FullTime) {
        co_await waitSeconds(kPauseBeforeContinue);
        // A skip during this pause finds insertingText already false and runs through to the
        // result by itself, so the continue control must not come up after it.
        if (skipping_) co_return;
        showContinue();
        if (event.kind == matches::EventKind::HalfTime && Adverts::global().ready(AdvertKind::Interstitial))
            Adverts::global().showInterstitial();
    }
    co_await nextFrame();
}

void playMatchScript::showScores() {
    setText(clubScores.get()->child(0), std::to_string(yourScore));
    setText(clubScores.get()->child(2), std::to_string(opponentScore));
}

// Restores the control for a second use: actionNext made it non-interactive and faded it out at
// half-time, and it is needed again at full time.
void playMatchScript::showContinue() {
    View& next = *bottomMenu.get()->child(0);
    next.setActive(true);
    auto& g = groupOf(next);
    g.setAlpha(0.f);
    g.setInteractable(true);
    tweenFade(g, 1.f, kFade);
}

// At half-time this only releases the clock; after the last line of the match it opens the result.
// Presses at other moments, and those after the result is up, change nothing.
void playMatchScript::actionNext() {
    if (!playable_ || fullTimeDone_) return;
    if (halfTime && !matchOver) {
        halfTime = false;
    } else if (matchOver && !insertingText) {
        fullTime();
    } else {
        return;
    }
    View& next = *bottomMenu.get()->child(0);
    auto& g = groupOf(next);
    g.setInteractable(false);
    // The fade ends after this call has returned, so it keeps a handle and checks it instead of
    // holding on to the view itself.
    ViewHandle handle(next);
    tweenFade(g, 0.f, kFade).onComplete([handle] {
        if (View* v = handle.get()) v->setActive(false);
    });
}

void playMatchScript::skipToResult() {
    // Before the first tick the kick-off line has not been started, and a skip then would leave it
    // out.
    if (!playable_ || fullTimeDone_ || time < 1) return;
    skipping_ = true;
    skipButton.get()->setActive(false);
    if (insertingText) return; // the line being written finishes at once, then comes back here
    // A skip may come while the match waits at half-time, so the pause and its continue control
    // are both cleared.
    halfTime = false;
    bottomMenu.get()->child(0)->setActive(false);
    const auto roll = [this](int lo, int hi) { return random_.range(lo, hi); };
    // Builds the lines just as matchInsert does, only without waits. The two have to pass the same
    // arguments and draw in the same order, or a skipped match would differ from a watched one.
    auto writeEvent = [&](const matches::MatchEvent& event, int minute) {
        const auto& attackers = event.side == matches::Side::You ? T1Attack : T2Attack;
        const std::string& sideName = event.side == matches::Side::You ? yourSquad : opponentSquad;
        auto lines = matches::commentaryFor(event, attackers, sideName, roll, localised());
        for (const auto& line : lines) writeLine(line, event.side, minute);
    };
    // Goes on from the minute already played: a skip at minute 30 starts with 31, so nothing is
    // written twice. Within a minute the planned event comes before the half-time or full-time
    // line, the order tick starts them in.
    while (time < matches::kFullTimeMinute) {
        time += 1;
        if (auto it = plan.events.find(time); it != plan.events.end()) writeEvent(it->second, time);
        if (time == matches::kHalfTimeMinute) writeEvent({matches::EventKind::HalfTime, matches::Side::None}, time);
        if (time == matches::kFullTimeMinute) writeEvent({matches::EventKind::FullTime, matches::Side::None}, time);
    }
    matchOver = true;
    setText(gameTime.get()->child(0), std::to_string(time) + "'");
    showScores();
    fullTime();
}

void playMatchScript::fullTime() {
    // Runs once: a second "continue" during the fade, or a skip racing the
    // last line, must not pay the rewards again.
    if (fullTimeDone_) return;
    // Set before any of the work below, so that a later call returns at once.
    fullTimeDone_ = true;
    skipButton.get()->setActive(false);
    View& panel = *gameOverPanel.get();
    auto& rewards = panel.require<rewardsPanelScript>();
    // The tiles have to be filled before grantWin runs, since it reads the rewards back from them.
    rewards.fillRewardsScroll(opponentSquadFull.rewards);
    const matches::Outcome outcome = matches::outcomeOf(plan);
    Texts& t = Texts::global();
    // The panel covers the board, so it carries the final score itself.
    setLiteralText(panel.find("Body/Score/You"), yourSquad);
    // Taken from the plan, the source of the outcome as well, and not from the counters on the
    // board.
    setText(panel.find("Body/Score/Result"), std::to_string(plan.yourGoals) + " - " + std::to_string(plan.opponentGoals));
    setLiteralText(panel.find("Body/Score/Opponent"), opponentSquad);
    if (outcome == matches::Outcome::Win) {
        setText(panel.find("Body/Title"), t.get("matchwon"));
        setText(panel.find("Body/Subtitle"), t.get("matchrewards"));
        setText(panel.find("Body/Button/Label"), t.get("collect"));
        // A win is paid as the panel opens, not when "collect" is pressed; the button pays only if
        // this first attempt failed.
        grantWin();
    } else {
        // Half-faded tiles show what a win would have brought.
        if (View* tiles = rewards.tiles()) groupOf(*tiles).setAlpha(0.5f);
        setText(panel.find("Body/Title"), t.get(outcome == matches::Outcome::Loss ? "matchlost" : "matchtie"));
        setText(panel.find("Body/Subtitle"), t.get("matchnorewards"));
        setText(panel.find("Body/Button/Label"), t.get("return"));
    }
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

bool playMatchScript::grantWin() {
    // The tiles of the panel in one transaction of the club: all or nothing.
    View& panel = *gameOverPanel.get();
    auto& rewards = panel.require<rewardsPanelScript>();
    std::vector<rewards::RewardItem> items;
    // Each tile's name holds its reward as text, so what is granted is what the panel shows.
    if (View* tiles = rewards.tiles())
        for (const auto& tile : tiles->children()) items.push_back(rewards::parseRewardItem(tile->name()));
    data::dbAccess db;
    // The coin history names the match: "match won against <opponent>: co#500".
    const auto granted = rewards::grantRewards(items, db, "", nullptr, "match won against " + opponentSquad);
    // Fewer items back than were asked for counts as a failure, and the flag stays false so that
    // gameOver can try again.
    rewardsGranted_ = granted.size() == items.size();
    data::coinManager(rewards.coinText).updateCoinText();
    if (!rewardsGranted_) {
        log::line("match: the rewards of the win could not be saved");
        Alerts::global().show("Alert", Texts::global().get("match rewards failed"));
        // The result button calls gameOver, which runs this method again. A retry that succeeds
        // goes straight on to leaving, so the label is not set back.
        setText(panel.find("Body/Button/Label"), Texts::global().get("try again"));
    }
    return rewardsGranted_;
}

void playMatchScript::gameOver() {
    if (leaving_) return;
    // A win whose rewards could not be saved asks again instead of leaving.
    if (matches::outcomeOf(plan) == matches::Outcome::Win && !rewardsGranted_ && !grantWin()) return;
    // Set only once nothing is left to pay: a failed grant returns above and keeps the button
    // working, while a second press during the closing is ignored.
    leaving_ = true;
    View& panel = *gameOverPanel.get();
    auto& pc = panel.require<panelController>();
    View& root = view().root();
    ViewHandle rootHandle(root);
    // Has to be in place before closePanel is called. It goes to matchDoneClick and not backClick,
    // and looks the root up through a handle because it runs later.
    pc.closeFunction = [rootHandle] {
        if (View* r = rootHandle.get())
            if (auto* frame = r->component<playMatchButtonController>()) frame->matchDoneClick();
    };
    pc.closePanel();
}

} // namespace tavrin
