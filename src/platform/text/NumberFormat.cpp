// Grouped number formatting and the "{N}" placeholder filler.
#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace tavrin {

namespace {

// Turns numbers, stored dates and "{N}" patterns into text for a locale. One process-wide locale,
// held in a function-local static and replaced by setNumberLocale, serves the overloads without a
// locale argument, plural choice and placeholder filling, so it has to be set before text is
// built. Integers and rounded doubles meet in groupMagnitude, while formatDecimal does its own
// grouping. formatList walks a pattern, asks FormatArg for plain or grouped text, and sends plural
// placeholders through pluralBranch and back into itself. Input that cannot be read is mostly
// handed back as it was written.
NumberLocale& localeStorage() {
    static NumberLocale locale;
    return locale;
}

// Takes the sign apart from the magnitude so that the full unsigned range can be grouped,
// including the magnitude of the most negative int64. The minus goes in front of the padded
// digits: 5 with the negative flag gives "-05".
std::string groupMagnitude(std::uint64_t magnitude, bool negative, const NumberLocale& locale) {
    std::string digits = std::to_string(magnitude);
    // At least two digits are written, so 0 becomes "00" and 7 becomes "07". pluralBranch removes
    // this padding again for "#" and has to change along with it.
    if (digits.size() < 2)
        digits.insert(0, 1, '0');
    std::string out;
    if (negative)
        out.push_back('-');
    // The leading group takes what is left over after groups of three, or a full three when
    // nothing is left over. 1234567 has 7 digits, so it starts with "1" and then adds "234" and
    // "567"; 123456 starts with "123". Without the special case a length divisible by three would
    // begin with a separator.
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out += locale.groupSeparator;
        out.append(digits, i, 3);
    }
    return out;
}

// Rounds to a whole number before grouping, so 1234.5 comes out as 1235 in groups. NaN and the
// infinities leave first, because they have no integer value to convert.
std::string groupedDouble(double value, const NumberLocale& locale) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const double rounded = std::round(value); // half away from zero
    // The sign is read after rounding: -0.4 rounds to negative zero, which is not below zero, so
    // the result is "00" without a minus.
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);
    // The limit lies just under 2^64 (about 1.845e19), because converting a larger double to
    // uint64_t is undefined. Values from here on are written without separators.
    if (magnitude >= 1.8e19) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", rounded);
        return buf;
    }
    return groupMagnitude(static_cast<std::uint64_t>(magnitude), negative, locale);
}

} // namespace

// Only the part before the first "-", "_" or "." counts, in lower case: "pt-BR" and "PT_br" both
// look up "pt".
NumberLocale NumberLocale::forLanguage(std::string_view tag) {
    std::string lang;
    for (char c : tag) {
        if (c == '-' || c == '_' || c == '.')
            break;
        lang.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    // The views point at string literals, and the match copies them into the strings of the
    // returned locale.
    struct Entry {
        std::string_view language;
        std::string_view group;
        std::string_view decimal;
        bool spaceBeforePercent;
    };
    // Full stop in most of continental Europe and South America, a narrow
    // no-break space in French, a no-break space in the Nordic and Slavic
    // languages; a decimal comma with all of them.
    static constexpr Entry kTable[] = {
        {"de", ".", ",", true},           {"es", ".", ",", true},           {"it", ".", ",", false},
        {"pt", ".", ",", false},          {"nl", ".", ",", false},          {"tr", ".", ",", false},
        {"id", ".", ",", false},          {"da", ".", ",", true},           {"el", ".", ",", false},
        {"fr", "\u202F", ",", true},      {"ru", "\u00A0", ",", true},      {"pl", "\u00A0", ",", false},
        {"cs", "\u00A0", ",", true},      {"sv", "\u00A0", ",", true},      {"nb", "\u00A0", ",", true},
        {"fi", "\u00A0", ",", true},      {"uk", "\u00A0", ",", false},
    };
    for (const auto& e : kTable)
        if (e.language == lang)
            return NumberLocale{std::string(e.group), std::string(e.decimal), lang, e.spaceBeforePercent};
    // An unlisted language gets the default locale as a whole; the language code parsed above is
    // not carried into it.
    return NumberLocale{};
}

// The comparison is exact, so 0, -1 and 1.5 are all "other". The names returned here are matched
// against the branch selectors in pluralBranch.
std::string_view pluralCategory(double count, const NumberLocale& locale) {
    (void)locale; // every language the game speaks tells one from the rest
    return count == 1.0 ? "one" : "other";
}

std::string formatDecimal(double value, int digits) {
    return formatDecimal(value, digits, numberLocale());
}

// Lets snprintf round and then regroups its text: 1234.5 with two digits is "1234.50", split into
// "1234" and "50", and German makes it "1.234,50". Unlike groupMagnitude it adds no leading zero
// to a single digit.
std::string formatDecimal(double value, int digits, const NumberLocale& locale) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    digits = digits < 0 ? 0 : (digits > 9 ? 9 : digits);
    // The largest double has 309 digits before the point. With a sign, the point, nine decimals
    // and the terminator that still fits, which depends on the clamp above.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    std::string text(buf);
    // The sign is taken off so that it does not count as a digit in the grouping. It returns at
    // the end only if a nonzero digit is left: -0.04 with one decimal gives "0.0". A new decimal
    // separator must also be added to the set of characters ignored there.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const std::size_t point = text.find('.');
    // With zero decimals there is no point, so find gives npos and the substring is the whole
    // text.
    std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    std::string out;
    const std::size_t first = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    out.append(whole, 0, first);
    for (std::size_t i = first; i < whole.size(); i += 3) {
        out += locale.groupSeparator;
        out.append(whole, i, 3);
    }
    if (!fraction.empty())
        out += locale.decimalSeparator + fraction;
    // "-0.0" reads as a sign on nothing.
    if (negative && out.find_first_not_of("0.,\u00A0\u202F") != std::string::npos)
        out.insert(0, 1, '-');
    return out;
}

// The value is already a percentage and is not multiplied: 12.5 with one digit becomes "12,5" plus
// a no-break space and "%" in German.
std::string formatPercent(double percent, int digits) {
    const NumberLocale& locale = numberLocale();
    return formatDecimal(percent, digits, locale) + (locale.spaceBeforePercent ? "\u00A0%" : "%");
}

std::string formatStoredDateTime(std::string_view stored) {
    return formatStoredDateTime(stored, numberLocale());
}

// Text that fails the shape or range checks comes back unchanged. Seconds are checked but not
// shown: "2026-12-24 18:05:09" gives "24.12.2026, 18:05" in German and "24 Dec 2026, 18:05" in the
// fallback form.
std::string formatStoredDateTime(std::string_view stored, const NumberLocale& locale) {
    // Fixed positions: "2026-12-24 18:05" with optional ":09".
    const auto digitsAt = [&](std::size_t at, std::size_t n, int& out) {
        if (at + n > stored.size())
            return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (stored[i] < '0' || stored[i] > '9')
                return false;
            out = out * 10 + (stored[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test comes first so that the fixed indexes after it stay inside the text; index
    // 16 is read only when the length is 19.
    const bool shape = (stored.size() == 16 || stored.size() == 19) && stored[4] == '-' && stored[7] == '-' &&
                       stored[10] == ' ' && stored[13] == ':' && (stored.size() == 16 || stored[16] == ':');
    // The month must be within 1 to 12 before it is used as an index into the name tables below.
    if (!shape || !digitsAt(0, 4, y) || !digitsAt(5, 2, mo) || !digitsAt(8, 2, d) || !digitsAt(11, 2, h) ||
        !digitsAt(14, 2, mi) || (stored.size() == 19 && !digitsAt(17, 2, s)) || mo < 1 || mo > 12 || d < 1 ||
        d > 31 || h > 23 || mi > 59 || s > 59)
        return std::string(stored);
    static const char* const kEnglish[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kSpanish[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                           "jul", "ago", "sept", "oct", "nov", "dic"};
    char buf[64];
    if (locale.language == "de")
        std::snprintf(buf, sizeof buf, "%02d.%02d.%d, %02d:%02d", d, mo, y, h, mi);
    else if (locale.language == "es")
        std::snprintf(buf, sizeof buf, "%d %s %d, %02d:%02d", d, kSpanish[mo - 1], y, h, mi);
    else
        std::snprintf(buf, sizeof buf, "%d %s %d, %02d:%02d", d, kEnglish[mo - 1], y, h, mi);
    return buf;
}

// Returns a reference to the live storage, so a reference kept by a caller shows the new values
// after setNumberLocale.
const NumberLocale& numberLocale() {
    return localeStorage();
}
void setNumberLocale(NumberLocale locale) {
    localeStorage() = std::move(locale);
}

std::string formatGrouped(std::int64_t value) {
    return formatGrouped(value, numberLocale());
}

std::string formatGrouped(std::int64_t value, const NumberLocale& locale) {
    const bool negative = value < 0;
    // Negate in unsigned arithmetic so the most negative value survives.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    return groupMagnitude(magnitude, negative, locale);
}

std::string formatGrouped(double value) {
    return groupedDouble(value, numberLocale());
}

// The integer parse goes first to keep large whole numbers exact. Both parses must use up the
// entire text: "1234.6" fails as an integer and is then rounded as a double to 1235, while "12
// cards" is returned unchanged.
std::string formatGroupedText(std::string_view text) {
    if (text.empty())
        return std::string(text);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    std::int64_t integer = 0;
    auto ir = std::from_chars(begin, end, integer);
    if (ir.ec == std::errc{} && ir.ptr == end)
        return formatGrouped(integer);
    double decimal = 0;
    auto dr = std::from_chars(begin, end, decimal);
    if (dr.ec == std::errc{} && dr.ptr == end)
        return formatGrouped(decimal);
    return std::string(text);
}

// to_chars writes the shortest form that reads back as the same double, so 0.1 stays "0.1", and it
// ignores the locale.
std::string FormatArg::plain() const {
    if (auto i = std::get_if<std::int64_t>(&value_))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&value_)) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return std::get<std::string>(value_);
}

// Text arguments are grouped too when they hold nothing but a number.
std::string FormatArg::grouped() const {
    if (auto i = std::get_if<std::int64_t>(&value_))
        return formatGrouped(*i);
    if (auto d = std::get_if<double>(&value_))
        return formatGrouped(*d);
    return formatGroupedText(std::get<std::string>(value_));
}

// Use out only when the result is true: for "12abc" the parse stores 12 and the call still returns
// false.
bool FormatArg::count(double& out) const {
    if (auto i = std::get_if<std::int64_t>(&value_)) {
        out = static_cast<double>(*i);
        return true;
    }
    if (auto d = std::get_if<double>(&value_)) {
        out = *d;
        return true;
    }
    const std::string& text = std::get<std::string>(value_);
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

namespace {

// The end of the placeholder opened at `open` (the index of its "}"),
// counting nested braces; npos when it never closes.
std::size_t matchingBrace(std::string_view text, std::size_t open) {
    // The caller passes the index of an opening brace, which raises the depth to 1. In "{0,
    // plural, other {x}}" the depth goes 1, 2, 1, 0, so the last brace is the match.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// "=0 {none} one {# card} other {# cards}" for the argument: the branch's
// text with "#" filled, or nullopt when the branches are not well formed or
// none applies.
std::optional<std::string> pluralBranch(std::string_view branches, const FormatArg& arg) {
    // An argument that is not a number has no plural form, and formatList then leaves the
    // placeholder as written.
    double n = 0;
    if (!arg.count(n))
        return std::nullopt;
    const std::string_view category = pluralCategory(n, numberLocale());
    // The candidates are collected over the full scan and ranked afterwards, so "=1" beats "one"
    // wherever it stands. A malformed branch rejects the whole text even after a match.
    std::optional<std::string_view> exact, byCategory, other;
    std::size_t i = 0;
    while (true) {
        while (i < branches.size() && branches[i] == ' ')
            ++i;
        if (i >= branches.size())
            break;
        const std::size_t open = branches.find('{', i);
        if (open == std::string_view::npos)
            return std::nullopt;
        const std::string_view selector = trimmed(branches.substr(i, open - i));
        const std::size_t close = matchingBrace(branches, open);
        if (close == std::string_view::npos || selector.empty())
            return std::nullopt;
        const std::string_view body = branches.substr(open + 1, close - open - 1);
        // "=1" compares the number itself. Characters after the number, or a lone "=", make the
        // branches malformed.
        if (selector.front() == '=') {
            double v = 0;
            auto r = std::from_chars(selector.data() + 1, selector.data() + selector.size(), v);
            if (r.ec != std::errc{} || r.ptr != selector.data() + selector.size())
                return std::nullopt;
            if (v == n && !exact)
                exact = body;
        } else if (selector == category && !byCategory) {
            byCategory = body;
        }
        // Tested apart from the chain above because "other" can be both the category of this count
        // and the fallback for a missing "one".
        if (selector == "other")
            other = body;
        i = close + 1;
    }
    const std::optional<std::string_view> chosen = exact ? exact : (byCategory ? byCategory : other);
    if (!chosen)
        return std::nullopt;
    // "#" is the count in groups of three without the two-digit padding
    // ("1 card", "1,234 cards").
    std::string count = arg.grouped();
    // "05" becomes "5", "-05" becomes "-5" and "00" becomes "0"; "10" is kept because its first
    // digit is not zero.
    const std::size_t sign = !count.empty() && count[0] == '-' ? 1 : 0;
    if (count.size() == sign + 2 && count[sign] == '0')
        count.erase(sign, 1);
    std::string out;
    for (char c : *chosen) {
        if (c == '#')
            out += count;
        else
            out.push_back(c);
    }
    return out;
}

} // namespace

std::string formatList(std::string_view pattern, std::initializer_list<FormatArg> args) {
    // The copy allows access by index; args itself is kept to be passed on when a plural branch is
    // filled.
    const std::vector<FormatArg> list(args);
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Doubled braces stand for one literal brace; a single "}" outside a placeholder is copied
        // as it is.
        if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out.push_back('}');
            i += 2;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // The whole placeholder is found by depth, so the "}}" that ends a plural form is not
        // taken for an escaped brace. If it never closes, the rest of the pattern is copied
        // unchanged.
        const std::size_t close = matchingBrace(pattern, i);
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        const std::string_view inside = pattern.substr(i + 1, close - i - 1);
        const std::size_t comma = inside.find(',');
        // A comma before any colon marks the plural form. In "{0:0,0}" the colon comes first, so
        // its comma belongs to the format; without a colon, npos counts as larger than the comma's
        // position.
        if (comma != std::string_view::npos && inside.find(':') > comma) {
            // "{N, plural, branches}"
            const std::string_view indexPart = trimmed(inside.substr(0, comma));
            const std::string_view rest = inside.substr(comma + 1);
            const std::size_t second = rest.find(',');
            std::size_t index = 0;
            auto r = std::from_chars(indexPart.data(), indexPart.data() + indexPart.size(), index);
            std::optional<std::string> filled;
            if (!indexPart.empty() && r.ec == std::errc{} && r.ptr == indexPart.data() + indexPart.size() &&
                index < list.size() && second != std::string_view::npos &&
                trimmed(rest.substr(0, second)) == "plural")
                filled = pluralBranch(rest.substr(second + 1), list[index]);
            // The chosen branch is filled again with the same arguments, so "{1}" inside it keeps
            // its meaning. Each round strips the enclosing braces, which ends the recursion.
            out += filled ? formatList(*filled, args) : std::string(pattern.substr(i, close - i + 1));
            i = close + 1;
            continue;
        }
        const std::size_t colon = inside.find(':');
        const std::string_view indexText = inside.substr(0, colon);
        const std::string_view placeholderFormat =
            colon == std::string_view::npos ? std::string_view{} : inside.substr(colon + 1);
        // Parsing into an unsigned type rejects a minus sign. Spaces are rejected here as well, so
        // "{ 0 }" stays as written, although the plural form trims its index.
        std::size_t index = 0;
        auto r = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        if (indexText.empty() || r.ec != std::errc{} ||
            r.ptr != indexText.data() + indexText.size() || index >= list.size()) {
            out.append(pattern.substr(i, close - i + 1));
        } else if (placeholderFormat == "0,0") {
            out += list[index].grouped();
        } else {
            // A format other than "0,0" falls back to plain text. Inserted text is not scanned
            // again, so braces in an argument appear as they are.
            out += list[index].plain();
        }
        i = close + 1;
    }
    return out;
}

} // namespace tavrin
