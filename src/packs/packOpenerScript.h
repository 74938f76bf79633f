// The pack opening screen ("PackOpening"). When the screen is created the
// chosen pack (preference "clickedPack") is loaded, dressed as a closed pack
// and drawn (PackDraw.h). A tap on the pack pays for it and puts its cards in
// the club in one transaction, tears the pack in two and stages the reveal of
// the best card: a quick plain reveal for ordinary golds, a walkout with
// particles, a cheer and the flag, position and badge one after the other for
// anything special. A tap on the best card lays out every card of the pack
// one by one with its "new" badge, shows the score and the after-opening
// actions (save, open again, back).
//
// A pack that cannot be opened (unknown, unfillable, or its payment fails)
// is told to the player in an alert and logged; nothing is consumed.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"
#include "packs/OpenAgain.h"
#include "packs/PackDraw.h"
#include "platform/layout/Controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class packOpeningButtonController;
class cardLoader;

class packOpenerScript : public Controller {
public:
    // Timeline of the reveal, in seconds from the tap on the pack.
    static constexpr double kSplit = 0.3;
    static constexpr double kWalkoutLead = 3.0;
    static constexpr double kCardAppearStep = 0.4;

    // ---- layout values ----
    ViewHandle fullPack;         // #0 name label, #1 nation, #2 league, #3 position badge
    ViewHandle leftPack, rightPack;
    ViewHandle playersContainer; // flow layout of the small cards
    ViewHandle goodTopOverlay;   // walkout: #0 and #2 pictures, #1 position text
    ViewHandle badTopOverlay;    // info strip: #0 position text, #1 flag, #2 badge
    ViewHandle particleCanvas;   // #0..#3 particle effects
    ViewHandle walkoutLights;    // the darkened stage and light beams of a walkout (optional)
    ViewHandle mainMenu;         // top bar
    ViewHandle bottomMenu;       // #0..#2 after-opening actions, #3 under the best card
    ViewHandle scoreMainMenu;    // #0/#0 score text
    ViewHandle moneyEarn;        // coins earned with the regular free pack
    ViewHandle zoomPanel;        // #1 large card
    ViewHandle savePackPanel;
    ViewHandle cardStage;        // the best card goes here as the first child
    TemplateKey fullCardPrefab{"Prefabs/FullCardPrefab"};
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};
    ViewHandle openAgainLabel; // the open-again action's text (optional)

    // ---- state ----
    std::string packNum;
    std::optional<data::PackRecord> choosenPack;
    data::RecordList playerQualities;
    std::vector<data::PlayerRecord> choosenPlayers;
    data::RecordMap mySavedPacks;
    float scale = 0.85f;
    std::int64_t value = 0;
    // Shown instead of the pack when there is none to open (the screen
    // loaded directly, an id not in the catalogue); its "Text" child says why.
    ViewHandle emptyState;
    ViewHandle bestPlayerCard;
    ViewHandle smallPlayerCard;
    PictureRef myPack;
    data::dbAccess db;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // Fills choosenPlayers, sets the grid and builds the hidden best card.
    // False (with an alert and a log line naming pack and slot) when the
    // pack cannot be filled; the screen then offers only the way back.
    bool choosePlayers();
    // One quality row by the odds text, from the loaded qualities.
    const data::Record* qualitySelect(const std::string& odds);
    bool sameNamePlayer(const std::string& playerName) const;

    // The tap on the closed pack.
    void PackClick();
    // The tap on the revealed best card (works once).
    void bestPlayerClick();
    void savePackCLick();
    void restartScene();
    // Where restartScene leads, from the owned count read at creation.
    packs::OpenAgain openAgain() const;
    // Shows the zoom panel with a full copy of the tapped small card.
    void showZoomPlayerPanel(View* tappedCard);
    void closePanel(const ViewHandle& panel);

    // What the screen worked out; read by tests and the save dialog.
    // Coins the Starter Pack pays, in the transaction of its cards.
    static constexpr std::int64_t kStarterPackCoins = 500;
    bool opened() const { return opened_; }
    bool failed() const { return failed_; }
    packs::RevealKind revealKind() const { return reveal_; }
    const std::vector<bool>& newCards() const { return isNew_; }

private:
    void dressClosedPack();
    void buildHalves();
    void buildBestCard(const data::PlayerRecord& best);
    void fillOverlays(const data::PlayerRecord& best);
    void consumeCounters();
    void startReveal();
    void startWalkoutStages();
    void startCardStage(double at);
    void showScore(double at);
    void refuse(const std::string& logLine, const std::string& message);
    // No pack to open: the closed pack goes and the empty state says why.
    void showEmptyState(const std::string& message);
    packOpeningButtonController* buttons() const;

    bool opened_ = false;
    bool failed_ = false;
    bool bestClicked_ = false;
    packs::RevealKind reveal_ = packs::RevealKind::Plain;
    std::vector<bool> isNew_;
    int guaranteedSlot_ = -1; // the slot the rating guarantee filled
    std::int64_t coinsEarned_ = 0; // paid out with the cards (the Starter Pack)
    std::vector<ViewHandle> smallCards_;
    packs::QualityGroups groups_;
};

} // namespace tavrin
