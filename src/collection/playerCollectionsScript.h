// The collection screen ("PlayerCollections"): how much of the catalogue the
// club holds, in three levels. Level 1 chooses a category (qualities,
// nations, clubs); level 2 lists the category's entries, each with a bar of
// owned over catalogue cards (nations 24 rows of the table a page, clubs one
// league at a time, chosen in the league panel); level 3 lists the club's
// cards of one entry, best first, 12 a page, each with its copy count, and a
// tap on a card opens it large in the zoom panel. Each step fades the old
// level out over 0.2 s and the new one in over 0.2 s; taps wait until the
// new level is in. The screen only reads the databases.
#pragma once

#include "collection/CollectionRules.h"
#include "data/Records.h"
#include "data/dbAccess.h"
#include "data/coinManager.h"
#include "platform/layout/Controller.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class EndlessList;
class collectionCategoryHolder;

class playerCollectionsScript : public Controller {
public:
    static constexpr double kFade = 0.2;
    enum class Level { Categories, Selection, Players };

    // ---- layout values ----
    ViewHandle categoryObject;  // level 1
    ViewHandle selectionObject; // level 2: #0 the entry list, #1 title, #2 empty-list text
    ViewHandle playerObject;    // level 3: #0 the card list, #2 progress, #3 entry name
    ViewHandle bottomMenu;      // #0, #1 for the club category; #2 for the others
    ViewHandle zoomPanel;       // #1 the large card
    ViewHandle chooseLeaguePanel;
    ViewHandle leagueList;      // the league panel's scroll view
    ViewHandle summary;         // level 1's overall figures: #0 ring, #1 figures (optional)
    ViewHandle coinText;
    // Selling from the card pages (optional): the bar with "Spares" (ticks
    // every spare copy of the entry) and "Sell" (its "Label" says what the
    // ticks fetch), and the confirm panel (Body/Text, Body/Confirm/Label).
    ViewHandle saleBar;
    ViewHandle sellPanel;
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};
    TemplateKey cardEntryPrefab{"Prefabs/CollectionButtonCardPrefab"};
    TemplateKey nationEntryPrefab{"Prefabs/CollectionButtonNationPrefab"};
    TemplateKey clubEntryPrefab{"Prefabs/CollectionButtonClubPrefab"};
    TemplateKey leagueButtonPrefab{"Prefabs/LeagueButtonPrefab"};

    // ---- state ----
    int currentCategory = 1; // 1 qualities, 2 nations, 3 clubs
    int selectionOffset = 0;
    int playerOffset = 0;
    std::string clubLeagueFilter = collection::kFirstLeague;
    ViewHandle lastClickedSelection;
    data::RecordList playerQualities;
    data::RecordList playerNations;
    data::RecordMap playerClubs;
    data::RecordMap playerLeagues;
    data::PlayerList currentPlayers;

    playerCollectionsScript();
    ~playerCollectionsScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // Level 1 -> 2 for category 1, 2 or 3 (anything else is ignored).
    void categoryClick(int categoryClicked);
    // Level 2 -> 3 for an entry button holding a collectionCategoryHolder.
    void selectionClick(View* selectionClicked);
    // The tap on an entry: "no players from selected category" when the club
    // has none of it, else selectionClick.
    void entryTapped(View* entry);
    void backToCategory();
    void backToSelection();
    void chooseLeague();
    // Run by a league button (named by its league id).
    void clubSelectionChangeLeague(View* leagueButton);
    void clubSelectionChangeLeague(const std::string& leagueId);

    // Append the entries of the current page to the entry list.
    void fillCardCollectionScroll();
    void fillNationCollectionScroll();
    void fillClubCollectionScroll();
    // Load the page at playerOffset of the chosen entry's cards and append it.
    void getCardCollection();
    void getNationCollection();
    void getClubCollection();
    void fillPlayerScroll(const data::PlayerList& playersForCreate);
    void showZoomPlayerPanel(View* cardToLoad);
    void scrollEndlessSelection();
    void scrollEndlessPlayer();

    // Ticks every spare copy of the shown entry's cards (all its pages), or
    // unticks them all when they are ticked already.
    void tickSpares();
    // A tap on a card once "Spares" has ticked the entry's spare copies:
    // one more copy of it (up to all but the last), then none again.
    void tickCard(View* card);
    // Shows the sale's total, read from the club, before it is confirmed.
    void sellClick();
    void confirmSell();
    void closeSellPanel();
    // Ticked copies by PlayerKey.
    const std::map<std::string, std::int64_t>& saleTicks() const { return ticks_; }

    // The level shown (the one being entered while a fade runs).
    Level level() const { return level_; }
    // True while a level change fades.
    bool changingLevel() const { return changing_; }

    View& selectionContent() const;
    View& playerContent() const;

private:
    View* makeEntry(const TemplateKey& prefab, const collection::Entry& e,
                    const std::string& iconKey);
    void showBottom(bool club);
    void fadeBetween(View& from, View& to, std::function<void()> whenOut);
    void refreshLeagueButton();
    void fillLeaguePanel();
    void showEmptyText(bool clubs);
    void fillSummary();
    data::ClubFilters entryFilters() const;
    void markTicks();
    void refreshSaleBar();
    void reloadPlayers();

    Level level_ = Level::Categories;
    bool changing_ = false;
    std::unique_ptr<EndlessList> selectionList_;
    std::unique_ptr<EndlessList> playerList_;
    data::coinManager coins_;
    std::map<std::string, std::int64_t> ticks_;
    std::map<std::string, std::int64_t> copyPrice_; // per ticked key
    bool selling_ = false;
    bool selectMode_ = false; // taps on cards tick copies instead of zooming
};

} // namespace tavrin
