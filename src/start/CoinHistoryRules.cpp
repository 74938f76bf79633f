// The coin history's texts; see CoinHistoryRules.h.
#include "start/CoinHistoryRules.h"

#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cstdio>

namespace tavrin::start {

namespace {

// Id "7" looks up "pack7_Name"; without such a text the title says "Pack 7".
std::string packName(const std::string& id, const Texts& texts) {
    const std::string key = "pack" + id + "_Name";
    return texts.has(key) ? texts.get(key) : "Pack " + id;
}

// The moment as the player's language writes it; a stored text that does
// not read as one shows as stored.
std::string whenText(const std::string& at) { return formatStoredDateTime(at); }

// Changes a plain a to z only, so an empty string or one starting with a multi-byte UTF-8 letter
// comes back as it was.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

} // namespace

// "card 123:45 x1" gives "123:45". Only the ending " x1" is cut; the part after the colon is not
// checked beyond being there. Anything refused gives an empty key, which tradeTitle takes as no
// known card.
std::string cardKeyOf(const std::string& paidFor) {
    if (!paidFor.starts_with("card ")) return {};
    std::string key = paidFor.substr(5);
    if (key.ends_with(" x1")) key.resize(key.size() - 3);
    const auto colon = key.find(':');
    // The first character that is no digit must be the colon itself: "12a:5" stops at the a,
    // before the colon, and is refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 == key.size() ||
        key.find_first_not_of("0123456789") != colon)
        return {};
    return key;
}

// "pack 12 x3" gives id "12" and count 3, "pack 12 opened" gives count 1. The id may already be
// written when the answer is false, so callers must test the result first.
bool readPackPaidFor(const std::string& paidFor, std::string& packId, int& count) {
    if (!paidFor.starts_with("pack ")) return false;
    const std::string rest = paidFor.substr(5);
    const auto space = rest.find(' ');
    if (space == std::string::npos || space == 0) return false;
    packId = rest.substr(0, space);
    if (packId.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string tail = rest.substr(space + 1);
    if (tail == "opened") {
        count = 1;
        return true;
    }
    if (tail.size() < 2 || tail[0] != 'x') return false;
    // The number has to reach the end of the text, so "x3a" fails, as do "x0", "x-2" and a number
    // too large for an int.
    auto [end, ec] = std::from_chars(tail.data() + 1, tail.data() + tail.size(), count);
    return ec == std::errc() && end == tail.data() + tail.size() && count > 0;
}

namespace {

// What a reward was paid for: "daily reward" of "daily reward: co#1000";
// empty for a bare item ("co#1000").
std::string rewardSource(const std::string& paidFor) {
    // Splits at the last ": ", so a source that contains one itself stays whole.
    const auto colon = paidFor.rfind(": ");
    return colon == std::string::npos ? std::string() : paidFor.substr(0, colon);
}

// The title of a reward row, or empty when its source has no text.
std::string rewardTitle(const data::LedgerEntry& e, const Texts& texts) {
    const std::string source = rewardSource(e.paidFor);
    // "match won against Rovers: co#500" puts "Rovers" into the match text. If that text is
    // missing, the whole source is tried as a key like any other.
    static const std::string kMatch = "match won against ";
    if (source.starts_with(kMatch) && texts.has("movement match won"))
        return texts.format("movement match won", source.substr(kMatch.size()));
    if (!source.empty() && texts.has("movement " + source)) return texts.get("movement " + source);
    return {};
}

// "Bought Mathis Fournier" for a market trade whose card is known.
std::string tradeTitle(const data::LedgerEntry& e, const Texts& texts, const CardNameLookup& cardName) {
    // Any reason but "player bought" counts as a sale here, so the caller lets only the two trade
    // reasons through.
    const std::string textKey = e.reason == "player bought" ? "movement bought player" : "movement sold player";
    if (!cardName || !texts.has(textKey)) return {};
    const std::string key = cardKeyOf(e.paidFor);
    if (key.empty()) return {};
    const std::string name = cardName(key);
    return name.empty() ? std::string() : texts.format(textKey, name);
}

} // namespace

MovementText describeMovement(const data::LedgerEntry& e, const Texts& texts, const CardNameLookup& cardName) {
    MovementText t;
    std::string id;
    int count = 0;
    const bool pack = readPackPaidFor(e.paidFor, id, count);
    // The chain runs from the most specific title to the most general, and the first that fits
    // wins. Conditions fill this as they are tested; an empty result falls through to later
    // branches. A trade of an unknown card thus ends at the text for its reason or, failing that,
    // at "Player bought (card 123:45)". For sold spares it holds the first word, which must be all
    // digits.
    std::string named;
    if ((e.reason == "player bought" || e.reason == "player sold") &&
        !(named = tradeTitle(e, texts, cardName)).empty())
        t.title = named;
    else if ((e.reason == "reward" || e.reason == "challenge reward" || e.reason == "group reward") &&
             !(named = rewardTitle(e, texts)).empty())
        t.title = named;
    else if ((e.reason == "challenge reward" || e.reason == "group reward") && texts.has("movement " + e.reason))
        t.title = texts.get("movement " + e.reason);
    else if (e.reason == "players sold" && texts.has("movement sold spares") &&
             !(named = e.paidFor.substr(0, e.paidFor.find(' '))).empty() &&
             named.find_first_not_of("0123456789") == std::string::npos)
        t.title = texts.format("movement sold spares", named);
    else if (e.reason == "pack bought" && pack)
        t.title = count == 1 ? texts.format("movement pack bought", packName(id, texts))
                             : texts.format("movement pack bought many", packName(id, texts), count);
    else if (e.reason == "pack reward" && pack)
        t.title = texts.format("movement pack reward", packName(id, texts));
    else if (texts.has("movement " + e.reason))
        t.title = texts.format("movement " + e.reason, e.paidFor);
    else
        t.title = capitalised(e.reason) + (e.paidFor.empty() ? "" : " (" + e.paidFor + ")");
    t.when = whenText(e.at);
    t.gain = e.amount > 0;
    // The sign is taken off so it can be put in front by hand: -1500 becomes "-" and the grouped
    // 1500, while zero shows as "0" without a sign.
    const std::int64_t size = e.amount < 0 ? -e.amount : e.amount;
    t.amount = std::string(e.amount > 0 ? "+" : e.amount < 0 ? "-" : "") +
               (size == 0 ? "0" : formatGrouped(size)) + " <sprite=0>";
    t.balance = texts.format("balance after", e.balanceAfter == 0 ? std::string("0") : formatGrouped(e.balanceAfter));
    return t;
}

} // namespace tavrin::start
