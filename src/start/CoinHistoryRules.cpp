// The coin history's texts; see CoinHistoryRules.h.
#include "start/CoinHistoryRules.h"

#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cstdio>

namespace tavrin::start {

namespace {

std::string packName(const std::string& id, const Texts& texts) {
    const std::string key = "pack" + id + "_Name";
    return texts.has(key) ? texts.get(key) : "Pack " + id;
}

std::string whenText(const std::string& at) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(at.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6 || mo < 1 ||
        mo > 12)
        return at;
    char out[40];
    std::snprintf(out, sizeof out, "%d %s %d, %02d:%02d", d, months[mo - 1], y, h, mi);
    return out;
}

std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

} // namespace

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
    auto [end, ec] = std::from_chars(tail.data() + 1, tail.data() + tail.size(), count);
    return ec == std::errc() && end == tail.data() + tail.size() && count > 0;
}

MovementText describeMovement(const data::LedgerEntry& e, const Texts& texts) {
    MovementText t;
    std::string id;
    int count = 0;
    const bool pack = readPackPaidFor(e.paidFor, id, count);
    if (e.reason == "pack bought" && pack)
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
    const std::int64_t size = e.amount < 0 ? -e.amount : e.amount;
    t.amount = std::string(e.amount > 0 ? "+" : e.amount < 0 ? "-" : "") +
               (size == 0 ? "0" : formatGrouped(size)) + " <sprite=0>";
    t.balance = texts.format("balance after", e.balanceAfter == 0 ? std::string("0") : formatGrouped(e.balanceAfter));
    return t;
}

} // namespace tavrin::start
