// The coin history screen ("CoinHistory"), opened from the settings panel:
// the club's last 50 coin movements, newest first, each with what it was
// for, when, the amount and the balance after; a clear empty state for a
// club that has not moved a coin yet (or has no club file yet). The back
// button and the back key return to the start scene.
#pragma once

#include "data/coinManager.h"
#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class coinHistoryScript : public Controller {
public:
    static constexpr int kShown = 50;

    // Layout values.
    ViewHandle list;       // the scroll view; its content takes the rows
    ViewHandle emptyState; // shown when there is nothing to list
    ViewHandle coinText, clubNameText;
    TemplateKey rowPrefab; // elements: title, time, amount, balance
    std::string backSceneName = "StartScene";

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;

    // Lists the movements anew from the club file.
    void fillHistory();
    void goBack();

    int rowsShown() const { return rows_; }

private:
    data::coinManager coins_;
    int rows_ = 0;
    bool leaving_ = false;
};

} // namespace tavrin
