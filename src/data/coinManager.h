// coinManager: the coin wallet a screen with a coin display carries. The
// balance lives in saved20.db (see ClubLedger.h); the component keeps no copy
// of it and shows it in an optional text view. A screen that pays for a club
// change (a pack, a card) does not use addCoins/removeCoins: it calls
// data::moveCoins inside the transaction of that change. addCoins and
// removeCoins are for movements that change nothing else in the club.
#pragma once

#include "platform/view/View.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin::data {

// The wallet text for a balance: "0" for 0, else the grouped "{0:0,0}" form,
// followed by " <sprite=0>" (the coin icon).
std::string coinDisplayText(std::int64_t balance);

class coinManager {
public:
    // coinText: a view with a Label, or none on a screen that only changes
    // coins. The data folder defaults to tavrin::paths::data() at each call.
    explicit coinManager(ViewHandle coinText = {}, std::filesystem::path dataFolder = {});

    void setCoinText(ViewHandle coinText) { coinText_ = coinText; }

    // Without a (living) text view, does nothing; otherwise shows the balance.
    void updateCoinText();
    // False also when the club cannot be read (logged).
    bool hasEnoughCoins(std::int64_t ammount) const;
    // Each is one transaction with its ledger row, then updateCoinText().
    // Throw LedgerError (a balance below 0 or past kMaxBalance) or DbError
    // (the file locked, the disk full), changing nothing.
    void addCoins(std::int64_t ammount, std::string_view reason = "coins received",
                  std::string_view paidFor = "");
    void removeCoins(std::int64_t ammount, std::string_view reason = "coins spent",
                     std::string_view paidFor = "");

    // 0 when the club cannot be read (logged).
    std::int64_t balance() const;

private:
    std::filesystem::path savedFile() const;
    void move(std::int64_t amount, std::string_view reason, std::string_view paidFor);

    ViewHandle coinText_;
    std::filesystem::path dataFolder_;
};

} // namespace tavrin::data
