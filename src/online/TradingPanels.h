// The trading screen's two dialogs.
//
// TradeCoinSetterController: the coins this side offers. It opens with the
// amount in the offer; the most it allows is the club's balance when it
// opened, never above 500,000. Each step button (the children of
// coinManipulators, named "p<step>" or "m<step>") is usable exactly when the
// step keeps the amount within 0 and that most; the presets set the amount
// at once ("0", and the set-to-maximum button); confirm is usable only when
// the amount differs from the one it opened with, and hands it to the trade.
//
// RatePlayerController: the verdict on one card of the other side's offer,
// shown full size: approve, deny, or no verdict. The verdict goes with the
// slot and the card it was given for, so a card that was swapped meanwhile
// is never rated by it.
#pragma once

#include "platform/layout/Controller.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavrin {

class TradeCoinSetterController : public Controller {
public:
    // Layout values.
    ViewHandle coinSetterPanel;       // panelController
    ViewHandle currentCoinForSetting; // the amount label
    ViewHandle coinManipulators;      // the step buttons
    ViewHandle confirmTradeCoinButton;
    ViewHandle setMaxButton;          // child 0 its label

    std::int64_t startingTradeCoins = 0;
    std::int64_t currentTradeCoins = 0;
    std::int64_t maxAvailableCoins = 0;

    // Called with the amount confirmed.
    std::function<void(std::int64_t)> onConfirm;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    void openPanel(std::int64_t currentCoinsInTrade);
    // A preset: "max" for the set-to-maximum button, else the amount.
    void setCurrentTradeCoins(const std::string& buttonName);
    void changeCurrentTradeCoins(std::int64_t ammountToSet);
    void confirmCoinSet();
    void closeDialog();
    void ammountSetter();
    void stateUpdate();

    // The signed step of a step button's name ("p1000" is +1000, "m100" is -100; 0 otherwise).
    static std::int64_t stepOf(const std::string& name);
};

class RatePlayerController : public Controller {
public:
    // Layout values.
    ViewHandle ratePlayerPanel; // panelController; Body/Card holds the card's full view
    std::string playerApprovedSprite = "UI/iconCheck";
    std::string playerDeniedSprite = "UI/iconClose";
    TemplateKey fullCardPrefab{"Prefabs/FullCardPrefab"};

    int ratePlayerSlot = -1;
    std::string ratePlayerKey; // the card shown, while the dialog is open
    // Called with the slot, the card it was given for and the verdict: 'a',
    // 'd' or 'x' (none).
    std::function<void(int, const std::string&, char)> onRated;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    void openPanel(int slot, const std::string& playerKey);
    void playerApproved();
    void playerDenied();
    void panelReset();
    // Closes without changing the verdict.
    void closeDialog();

private:
    void finish(char verdict);
};

} // namespace tavrin
