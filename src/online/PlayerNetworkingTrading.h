// The trade itself ("Trading"): this side's offer (up to three club cards
// picked with the player chooser, and coins set with the coin dialog), the
// other side's offer as last received, the verdicts both ways, readiness,
// and the receipt once the room's referee has had the trade carried out.
// The rules, the checks of the other side's updates and the exchange live in
// online::TradeSession; this controller keeps the views in step with it.
//
// myTrade / opponentTrade: children 0 to 2 are card slots, child 3 the coin
// slot (child 0 its amount label). A slot of myTrade: child 0 the add
// button, child 1 the other side's verdict on the card, then the card. A
// slot of opponentTrade: child 0 the empty placeholder, child 1 this side's
// verdict, then the card.
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "online/TradeSession.h"
#include "platform/layout/Controller.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class PlayerNetworkingTrading : public Controller {
public:
    // Layout values.
    ViewHandle myTrade, opponentTrade;
    ViewHandle tradeConfirm;     // overlay 0 over my offer, 1 over theirs
    ViewHandle bottomMenu;       // child 0 ready, child 1 not ready
    ViewHandle connectionObject; // the waiting panel (panelController)
    ViewHandle statusText;       // the hint line under the offers
    ViewHandle playerChooser;    // playerChooserScript
    ViewHandle coinSetter;       // TradeCoinSetterController
    ViewHandle ratePlayer;       // RatePlayerController
    ViewHandle receiptPanel;     // panelController; Body/Given, Body/Received
    ViewHandle coinText;
    ViewHandle theirTitle;       // the heading over their offer: it names their club
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};
    // Put on a chooser card that plays in one of the club's saved squads
    // (its element 0 the label).
    TemplateKey squadMarkPrefab{"Prefabs/TradeSquadMark"};
    float cardScale = 0.9f;

    data::PlayerMap currentPlayers;
    bool tradingActive = false;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;
    void onDestroy() override;

    void tradeStarted();
    // The room's opener called it: trading starts when the room holds two.
    void allPlayersConnected(int members);
    void confirmMyTrade();
    void unConfirmMyTrade();
    void openCoinSetter();
    void setPlayer(int slot);
    void fillEmptySlot(View& clickedPlayer);
    void fillNewCoinAmmount(std::int64_t coinForTrade);
    void removePlayerFromTrade(int slot);
    void rateOpponentPlayer(int slot);
    // A verdict given for `key` in their slot `slot`: taken only while that
    // card is still the one there.
    void newPlayerRated(int slot, const std::string& key, char verdict);
    void closeReceipt();
    // Views in step with the session.
    void refresh();

    online::TradeSession* session() const { return session_.get(); }
    int exchangesShown() const { return receipts_; }
    // The other club's name as the heading shows it (empty before one came).
    const std::string& theirName() const { return theirName_; }

private:
    void publishOffer();
    void showReceipt(const online::ExchangeResult& result);
    void setOverlay(int which, bool shown);
    View* cardIn(View& slot) const;
    View& mySlot(int i) const { return *myTrade.get()->child(i); }
    View& theirSlot(int i) const { return *opponentTrade.get()->child(i); }
    void showTheirName();
    void markSquadMembers();

    std::unique_ptr<online::TradeSession> session_;
    online::TradeOffer offer_;                 // this side's, as the screen holds it
    std::array<std::string, online::kTradeSlots> theirShown_{}; // the key each of their slots was filled from
    std::array<bool, 2> overlayShown_{};
    int choosingSlot_ = -1;
    int receipts_ = 0;
    std::string theirName_;
    int withdrawalsTold_ = 0;   // the session's taken-back approvals already told
    bool withdrawalHint_ = false; // the hint line says so until the next verdict
    // While the chooser is open: the saved squads each club card plays in.
    std::map<std::string, std::vector<std::string>> squadsOf_;
};

} // namespace tavrin
