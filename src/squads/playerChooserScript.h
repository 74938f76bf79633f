// The player chooser: an overlay that lists the club's own cards twelve at a
// time, narrowed by five filters (nation, league, club, quality, position),
// and hands the card the player taps back to whoever opened it. Cards whose
// name is the name of a card already in the caller's squad are never listed.
//
// Each filter button shows one picture (its element 0); a set filter shows
// the filter's own picture ("Nations/<id>", "Leagues/<id>", "Clubs/<id>",
// "Cards/<code>Small", "Positions/<code>"), a cleared one its default
// ("UI/defaultNation" ...). A press on a set filter clears it, a press on a
// cleared one opens the filter panel (chooserPanelScript) with its choices.
// The club filter needs the league filter; clearing the league clears the
// club. Every change of a filter reloads the list from the start.
//
// The list is an endless list (its content's first child is the loader) that
// is filled one card a frame; a new filling stops one still running. After a
// tap the list ignores taps until the next load, the caller's callback runs
// with the tapped full card view and the chooser closes; closing empties the
// list and clears every filter, so each opening starts afresh with only the
// preset position.
//
// Callers: the squad builder (to fill or replace a slot), online trading (to
// pick a card to offer, with the position "ALL"). The caller keeps the squad
// map it hands to showPanel alive while the chooser is open.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"
#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"
#include "squads/chooserPanelScript.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class EndlessList;
class OpacityGroup;

// The caller's callback: the tapped full card view (its cardLoader holds the
// chosen record).
using playerClickFunction = std::function<void(View& card)>;

class playerChooserScript : public Controller {
public:
    static constexpr int kPageSize = 12;
    static constexpr double kFade = 0.2;
    static constexpr float kOpenScale = 1.1f;

    // Layout values.
    ViewHandle nationsFilter, leaguesFilter, clubsFilter, qualitiesFilter, positionFilter;
    ViewHandle filterPanel;        // carries chooserPanelScript and panelController
    ViewHandle playersScrollArea;  // the endless list
    TemplateKey fullCardPrefab{"Prefabs/FullCardPrefab"};
    // The codes the position filter offers, in order.
    std::vector<std::string> positions;
    // A listed card's scale, and the scale a chosen card grows to.
    float cardScale = 0.42f;
    float chosenScale = 0.47f;
    // Lists only cards the club holds more than once (the challenge screen,
    // so a challenge never takes a last copy), and the texts key said when a
    // page is empty.
    bool duplicatesOnly = false;
    std::string emptyTextKey = "no players found";

    data::RecordMap allClubs, allQualities, allNations;
    data::PlayerList choosenPlayers;
    int playerOffset = 0;
    ViewHandle clickedPlayerParent;
    playerClickFunction onPlayerClickFunction;
    ChoosingDone callDoneFunction;

    playerChooserScript();
    ~playerChooserScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Opens the chooser for a caller: `currentPlayersChild` (kept by the
    // caller) names the cards whose names are left out. After `delay` the
    // chooser grows from 1.1 to 1 and fades in over 0.2 s, then applies
    // searchPosition: a position code presets the position filter, "ALL" or
    // an empty text leaves it cleared; either way the list loads.
    void showPanel(View* clickedParent, const data::PlayerMap& currentPlayersChild,
                   const std::string& searchPosition, double delay);
    // After `delay` grows to 1.1 and fades out over 0.2 s, then empties the
    // list, clears the filters and hides the chooser.
    void closePanel(double delay);
    // The back key while the chooser is open: closes the filter panel when it
    // is shown, else the chooser. False when the chooser is not open.
    bool back();
    bool isOpen() const;

    // Empties the list (the loader stays, hidden) and makes it transparent.
    void clearPlayerSelection();
    void setFiltersToDefault();
    // Loads the page at `offset` (0 starts the list afresh) and adds its
    // cards one a frame; an empty page says "no players found".
    void ShowFilteredSavedPlayer(int offset);

    void chooseNationClick();
    void chooseLeagueClick();
    void chooseClubClick();
    void chooseQualityClick();
    void choosePositionClick();
    void newNationClicked(const std::string& name);
    void newLeagueClicked(const std::string& name);
    void newClubClicked(const std::string& name);
    void newQualityClicked(const std::string& name);
    // From the position panel (empty override, `chosen` the code) or from
    // showPanel (the override): see showPanel.
    void newPositionClicked(const std::string& overridePosition, const std::string& chosen = "");
    void scrollEndless();

    // The five filter values as the club query takes them.
    data::ClubFilters filters() const;
    // The list's content (its first child is the loader).
    View& listContent() const;
    bool loading() const { return filling_.running(); }

private:
    enum Filter { Nation, League, Club, Quality, Position, FilterCount };
    void setFilter(Filter f, const std::string& value, const std::string& picture);
    void clearFilter(Filter f);
    bool isSet(Filter f) const;
    void choosePlayer(View& card);
    void finishFill();
    Task fill(int offset, unsigned generation);

    std::array<ViewHandle, FilterCount> filterButtons_;
    std::array<std::string, FilterCount> values_;
    const data::PlayerMap* currentPlayers_ = nullptr;
    data::PlayerMap noPlayers_;
    chooserPanelScript* panel_ = nullptr;
    OpacityGroup* group_ = nullptr;
    OpacityGroup* listGroup_ = nullptr;
    std::unique_ptr<EndlessList> endless_;
    TaskHandle filling_;
    unsigned generation_ = 0;
    bool open_ = false;
    bool chosen_ = false;
};

} // namespace tavrin
