// The pack store screen ("PackSelection"): fills the three lists (own and
// free packs, the coin store, the weekday promotions) with pack buttons,
// drives the buy dialog (count steps 1 to 99 as far as the coins reach,
// payment, the first bought pack opened at once) and the limited free pack
// that a rewarded advert unlocks, three times a day.
//
// Opening a pack always means writing its id to "clickedPack" and loading
// "PackOpening".
#pragma once

#include "data/PackRecord.h"
#include "data/Records.h"
#include "data/coinManager.h"
#include "platform/layout/Controller.h"

#include <cstdint>
#include <set>
#include <string>

namespace tavrin {

class View;

class packScroll : public Controller {
public:
    // Layout values.
    ViewHandle storeContent, myPacksContent, promoContent;
    // Shown under the own packs while they are few (the free packs only, or
    // one bought kind), pointing to the store's tabs (optional).
    ViewHandle myPacksHint;
    static constexpr int kHintUpToRows = 2;
    ViewHandle buyPanel;
    ViewHandle loadVideoPanel;
    ViewHandle coinText;
    PictureRef selectPackSprite1, selectPackSprite2, selectPackSprite3;
    TemplateKey packButtonPrefab;
    // Open all (optional): the row that leads to it at the top of the own
    // packs, the panel that ticks the kinds (Body/List/Content, Body/Confirm
    // with a "Label") and the template of one kind's row.
    ViewHandle openAllPanel;
    TemplateKey openAllRowPrefab, openAllKindPrefab;
    std::string openAllScene = "PackOpenAll";
    std::string openingScene = "PackOpening";

    // Filled by FillScrollArea.
    data::PackMap databasePacks;
    data::RecordMap mySavedPacks;
    int packBuyCount = 1;
    // The pack button last tapped; its name is the pack id.
    ViewHandle packId;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Builds every list anew from the databases.
    void FillScrollArea();
    // Dresses a pack picture (the button's element 0 or the dialog's): its
    // sprite, the name label and the nation, league and position badges.
    void setPackTextAndImages(View& packPrefab, const data::PackRecord& pack);
    // The tap on the button in packId: opens, plays the advert, or opens the
    // buy dialog, by the pack's kind and list.
    void packClicked();
    // Shows count in the dialog when 1 <= count <= 99 and the coins cover
    // count packs; otherwise leaves the dialog as it is.
    void setBuyPackPanel(int count);
    void changeBuyPackCount(int countChange);
    // Pays and adds the packs to the club's own packs in one transaction at
    // the tap, then closes the dialog and, once it is closed, opens the
    // first. A purchase that fails (refused, locked, disk full) changes
    // nothing, closes the dialog and says so. Ignored while one runs.
    void buyPack();
    // Shows the loading panel and, after 2 s, the rewarded advert; says
    // "Ad not ready" when none is ready.
    void rewardPack();
    void RewardedAdCompletedHandler(const std::string& network, const std::string& location);
    void RewardedAdSkippedHandler(const std::string& network, const std::string& location);

    // Open all: shows the panel with every owned kind ticked.
    void openAllClicked();
    // A tap on a kind's row in the panel ticks or unticks it.
    void toggleOpenAllKind(const std::string& id);
    // Hands the ticked kinds to the open-all screen and loads it.
    void confirmOpenAll();
    // Owned copies of the ticked kinds.
    std::int64_t openAllCount() const;

    // The pack record of the tapped button (empty when none).
    const data::PackRecord* tappedPack() const;
    // The price in coins of the tapped pack.
    std::int64_t tappedPrice() const;

private:
    void openPack(const std::string& id);
    View& buyBody() const;
    void clearList(View* content);
    void refreshOpenAllPanel();

    data::coinManager coins_;
    int advertListener_ = 0;
    bool buying_ = false;
    std::set<std::string> openAllUnticked_;
};

} // namespace tavrin
