// The pack store's rules.
#include "store/StoreRules.h"

#include <limits>

namespace tavrin::store {

// The value 0 is tested first, then -1, and whatever is left counts as Coins. storeEntries and
// packScroll::packClicked both switch on this answer, so how a button is dressed and what a tap on
// it does follow the same split.
PackKind packKind(const data::PackRecord& pack) {
    if (pack.price.value == 0)
        return PackKind::Free;
    if (pack.price.value == -1)
        return PackKind::Limited;
    return PackKind::Coins;
}

std::int64_t packPrice(const data::PackRecord& pack) {
    return pack.price.valueOr(0);
}

bool listedOn(const data::PackRecord& pack, int weekday) {
    return pack.weekday.empty() || pack.weekday == std::to_string(weekday);
}

// Two passes build one flat vector: owned packs first, then today's catalogue. A pack the club
// holds that is also listed today therefore gives two entries, one owned and one from the
// catalogue.
std::vector<StoreEntry> storeEntries(const data::RecordMap& ownedPacks,
                                     const data::PackMap& cataloguePacks, int weekday,
                                     std::int64_t limitedOpened) {
    std::vector<StoreEntry> out;
    for (const auto& [id, row] : ownedPacks) {
        // Column 1 of an owned row is its count; a row whose count cannot be read is skipped like
        // one with count 0.
        auto count = data::integer(row, 1);
        if (!count || *count < 1 || !cataloguePacks.contains(id))
            continue;
        StoreEntry e;
        e.packId = id;
        e.list = StoreList::Own;
        e.badge = std::to_string(*count);
        e.price = StoreEntry::Price::Owned;
        e.owned = true;
        out.push_back(std::move(e));
    }
    for (const auto& [id, pack] : cataloguePacks) {
        if (!listedOn(pack, weekday))
            continue;
        StoreEntry e;
        e.packId = id;
        switch (packKind(pack)) {
        case PackKind::Free:
            e.list = StoreList::Own;
            e.freeBackground = true;
            e.badge = "\u221E";
            e.price = StoreEntry::Price::Free;
            break;
        case PackKind::Limited:
            e.list = StoreList::Own;
            e.freeBackground = true;
            // The badge counts down what is left today: with one limited pack opened it reads 3 -
            // 1 = "2".
            e.badge = std::to_string(kLimitedPerDay - limitedOpened);
            e.price = StoreEntry::Price::FreeByVideo;
            break;
        // The weekday column also decides the list for coin packs: a pack tied to today's weekday
        // goes to Promo, one without a weekday to Store.
        case PackKind::Coins:
            e.list =
                pack.weekday.empty() ? StoreList::Store : StoreList::Promo;
            e.price = StoreEntry::Price::Coins;
            break;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string packPaidFor(const std::string& packId, int count) {
    return "pack " + packId + " x" + std::to_string(count);
}

bool buyCountAllowed(int count, std::int64_t price, std::int64_t balance) {
    return buyCountRefusal(count, price, balance) == BuyCountRefusal::None;
}

// The order of the tests decides which reason the buyer sees. With a price of 5000 and a balance
// of 12000, a count of 2 costs 10000 and passes, while 3 costs 15000 and gives NotEnoughCoins.
BuyCountRefusal buyCountRefusal(int count, std::int64_t price, std::int64_t balance) {
    if (count < 1)
        return BuyCountRefusal::BelowOne;
    if (count > kMaxBuyCount)
        return BuyCountRefusal::AboveMax;
    // A negative price would make the product negative and pass the balance test, so it is turned
    // away first.
    if (price < 0)
        return BuyCountRefusal::NotEnoughCoins;
    // Dividing the largest 64-bit value by the price shows whether the product below would
    // overflow, without computing it. The price > 0 test also keeps a price of 0 out of the
    // division.
    if (price > 0 && count > std::numeric_limits<std::int64_t>::max() / price)
        return BuyCountRefusal::NotEnoughCoins;
    return count * price <= balance ? BuyCountRefusal::None : BuyCountRefusal::NotEnoughCoins;
}

std::string positionBadge(const std::string& positionFilter) {
    if (positionFilter.empty())
        return {};
    // The search is for a substring and the list order wins over the position in the filter:
    // "CB,ST" gives "Positions/ST" because ST is looked for first.
    for (const char* code : {"ST", "CM", "CB"})
        if (positionFilter.find(code) != std::string::npos)
            return std::string("Positions/") + code;
    return {};
}

// The full date is preferred because a weekday name alone cannot tell today from the same weekday
// a week ago.
bool limitedCountResets(const std::string& storedDate, const std::string& storedDayName, const Date& today) {
    if (!storedDate.empty())
        return storedDate != today.iso();
    return storedDayName != today.weekdayName();
}

bool socialOfferDue(bool done, const rewards::StoredDay& lastOffered, const Date& today,
                    std::int64_t timesPlayed) {
    return !done && !lastOffered.isOn(today) && timesPlayed != 0;
}

} // namespace tavrin::store
