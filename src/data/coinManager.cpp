// The coin wallet; see coinManager.h.
#include "data/coinManager.h"

#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Label.h"

namespace tavrin::data {

std::string coinDisplayText(std::int64_t balance) {
    return (balance == 0 ? std::string("0") : formatGrouped(balance)) + " <sprite=0>";
}

coinManager::coinManager(ViewHandle coinText, std::filesystem::path dataFolder)
    : coinText_(coinText), dataFolder_(std::move(dataFolder)) {}

std::filesystem::path coinManager::savedFile() const {
    return (dataFolder_.empty() ? paths::data() : dataFolder_) / savedDb;
}

std::int64_t coinManager::balance() const {
    const auto file = savedFile();
    try {
        // A club not installed yet holds nothing; opening would create an
        // empty file in its place.
        if (!std::filesystem::exists(file))
            return 0;
        Connection saved(file);
        return clubBalance(saved);
    } catch (const std::exception& e) {
        log::error(std::string("cannot read the balance: ") + e.what());
        return 0;
    }
}

void coinManager::updateCoinText() {
    View* view = coinText_.get();
    if (!view) {
        return;
    }
    view->require<Label>().setText(coinDisplayText(balance()));
}

bool coinManager::hasEnoughCoins(std::int64_t ammount) const {
    return balance() >= ammount;
}

void coinManager::move(std::int64_t amount, std::string_view reason, std::string_view paidFor) {
    Connection saved(savedFile());
    Transaction tx(saved);
    moveCoins(saved, amount, reason, paidFor);
    tx.commit();
}

void coinManager::addCoins(std::int64_t ammount, std::string_view reason,
                           std::string_view paidFor) {
    move(ammount, reason, paidFor);
    updateCoinText();
}

void coinManager::removeCoins(std::int64_t ammount, std::string_view reason,
                              std::string_view paidFor) {
    // -ammount of an out-of-range ammount is refused by the bound check, and
    // the bound keeps the negation itself in range.
    if (ammount < -kMaxBalance || ammount > kMaxBalance)
        throw LedgerError("an amount of " + std::to_string(ammount) + " coins is out of bounds");
    move(-ammount, reason, paidFor);
    updateCoinText();
}

} // namespace tavrin::data
