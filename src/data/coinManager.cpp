// The coin wallet; see coinManager.h.
#include "data/coinManager.h"

#include "data/PreferenceKeys.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Label.h"

namespace tavrin::data {

std::string coinDisplayText(std::int64_t balance) {
    return (balance == 0 ? std::string("0") : formatGrouped(balance)) + " <sprite=0>";
}

coinManager::coinManager(ViewHandle coinText, Preferences* store)
    : coinText_(coinText), store_(store) {}

Preferences& coinManager::store() const {
    return store_ ? *store_ : Preferences::global();
}

std::int64_t coinManager::balance() const {
    return prefs::coins.get(store());
}

void coinManager::updateCoinText() {
    View* view = coinText_.get();
    if (!view) {
        return;
    }
    if (balance() < 0) {
        prefs::coins.set(store(), 30000);
    }
    view->require<Label>().setText(coinDisplayText(balance()));
}

bool coinManager::hasEnoughCoins(std::int64_t ammount) const {
    return balance() >= ammount;
}

void coinManager::addCoins(std::int64_t ammount) {
    prefs::coins.set(store(), balance() + ammount);
    updateCoinText();
}

void coinManager::removeCoins(std::int64_t ammount) {
    prefs::coins.set(store(), balance() - ammount);
    updateCoinText();
}

} // namespace tavrin::data
