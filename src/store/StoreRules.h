// The pack store's rules without any view: which packs the three lists show
// and how each button is dressed, how many packs the buy dialog may take,
// when the daily count of the limited free pack starts again and when the
// social-follow offer is due. packScroll and packSelectionButtonController
// only turn these answers into views.
#pragma once

#include "data/PackRecord.h"
#include "data/Records.h"
#include "platform/core/Clock.h"
#include "rewards/DailyReward.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::store {

// A pack's kind by its price: 0 free, -1 limited, anything else coins.
enum class PackKind { Free, Limited, Coins };
PackKind packKind(const data::PackRecord& pack);

// Limited free packs a day.
inline constexpr int kLimitedPerDay = 3;
inline constexpr int kMaxBuyCount = 99;

enum class StoreList { Own, Store, Promo };

// One pack button as the lists show it.
struct StoreEntry {
    std::string packId;
    StoreList list = StoreList::Own;
    // True for the free-pack background, false for the owned/store one.
    bool freeBackground = false;
    // The count badge's text; absent when the badge stays hidden.
    std::optional<std::string> badge;
    // Key of the price label text: "free", "free" + video sprite, or a price.
    // Owned: packs the club holds, paid for or won; opening them costs
    // nothing more, but they were not free.
    enum class Price { Free, FreeByVideo, Coins, Owned } price = Price::Free;
    // Whether the button belongs to the owned-packs part of the own list.
    bool owned = false;
};

// Whether a pack is listed today: its weekday empty or equal to today's
// weekday number (Sunday 1 .. Saturday 7).
bool listedOn(const data::PackRecord& pack, int weekday);

// The buttons of all three lists in order: owned packs with a count of at
// least 1 (in the owned-packs order, whatever their weekday), then every pack
// of the catalogue listed today. `limitedOpened` is "TavrinPackOpenNum".
// An owned id without a catalogue row is left out (it cannot be dressed).
std::vector<StoreEntry> storeEntries(const data::RecordMap& ownedPacks,
                                     const data::PackMap& cataloguePacks, int weekday,
                                     std::int64_t limitedOpened);

// Price of one pack in coins, 0 when its price is not a number.
std::int64_t packPrice(const data::PackRecord& pack);

// What a pack purchase pays for, as its ledger row records it: "pack 5 x2".
std::string packPaidFor(const std::string& packId, int count);

// Whether the buy dialog may show `count` packs of `price` with `balance`
// coins: 1 <= count <= 99 and count * price <= balance.
bool buyCountAllowed(int count, std::int64_t price, std::int64_t balance);

// Why the buy dialog refuses a count, so it can say so: below 1, above 99,
// or more than the balance pays for (checked in that order).
enum class BuyCountRefusal { None, BelowOne, AboveMax, NotEnoughCoins };
BuyCountRefusal buyCountRefusal(int count, std::int64_t price, std::int64_t balance);

// The position badge for a pack's position filter (column 8): "Positions/ST",
// "Positions/CM" or "Positions/CB" by the first code the filter contains in
// that order; empty when none (the badge is hidden).
std::string positionBadge(const std::string& positionFilter);

// Whether entering the store resets the limited count: the last limited
// opening was on another date. storedDate is its "YYYY-MM-DD"; clubs from
// before it have only the weekday name, compared with today's.
bool limitedCountResets(const std::string& storedDate, const std::string& storedDayName, const Date& today);

// Whether the social-follow offer shows now: not followed yet, a pack has
// counted towards timesPlayed, and it was never offered or last offered on
// another day (rewards::StoredDay: the date, or an older club's day of the
// year).
bool socialOfferDue(bool done, const rewards::StoredDay& lastOffered, const Date& today,
                    std::int64_t timesPlayed);

// The offer's rewards.
inline constexpr const char* kSocialRewards = "pa#3:1/pa#21:1/co#15000";
// The club log reason of the follow reward, taken once ever.
inline constexpr const char* kSocialRewardMark = "follow reward";
// The pack the limited free pack opens, whichever "-1" pack was tapped.
inline constexpr const char* kLimitedPackId = "70";

} // namespace tavrin::store
