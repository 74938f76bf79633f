// coinManager: the coin wallet. The balance is only the "coins" preference;
// the component keeps no copy of it and shows it in an optional text view.
#pragma once

#include "platform/services/Preferences.h"
#include "platform/view/View.h"

#include <cstdint>
#include <string>

namespace tavrin::data {

// The wallet text for a balance: "0" for 0, else the grouped "{0:0,0}" form,
// followed by " <sprite=0>" (the coin icon).
std::string coinDisplayText(std::int64_t balance);

class coinManager {
public:
    // coinText: a view with a Label, or none on a screen that only changes
    // coins. The store defaults to Preferences::global() at each call.
    explicit coinManager(ViewHandle coinText = {}, Preferences* store = nullptr);

    void setCoinText(ViewHandle coinText) { coinText_ = coinText; }

    // Without a (living) text view, does nothing. Otherwise a negative
    // balance is first replaced by 30000, then the balance is shown.
    void updateCoinText();
    bool hasEnoughCoins(std::int64_t ammount) const;
    void addCoins(std::int64_t ammount);
    // Does not check the balance; callers ask hasEnoughCoins first.
    void removeCoins(std::int64_t ammount);

    std::int64_t balance() const;

private:
    Preferences& store() const;

    ViewHandle coinText_;
    Preferences* store_;
};

} // namespace tavrin::data
