// Grouped number formatting and the "{N}" placeholder filler.
#include "platform/text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace tavrin {

namespace {

// Turns numbers into grouped text and fills placeholders with them. Integers and decimals both end
// in groupMagnitude, which works on an unsigned magnitude and a separate sign; decimal text is
// parsed first and then takes one of those two routes. formatList picks the plain or grouped form
// of a FormatArg for each placeholder it accepts. Calls without an explicit locale share the
// single object held here, so setNumberLocale affects the formatting that follows it.
NumberLocale& localeStorage() {
    static NumberLocale locale;
    return locale;
}

// Pads to two digits before the sign is added, so 0 gives "00" and -5 gives "-05".
std::string groupMagnitude(std::uint64_t magnitude, bool negative, const NumberLocale& locale) {
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 2)
        digits.insert(0, 1, '0');
    std::string out;
    if (negative)
        out.push_back('-');
    // The leading group takes the digits left over by threes, or three when none are left over, so
    // it is never empty and no separator comes first: 1234567 starts with "1", 123456 with "123".
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        // Appended as a string because a separator may take several bytes in UTF-8, as the
        // no-break spaces do.
        out += locale.groupSeparator;
        out.append(digits, i, 3);
    }
    return out;
}

std::string groupedDouble(double value, const NumberLocale& locale) {
    // Infinity and NaN must leave here, since neither can be converted to an integer below.
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    const double rounded = std::round(value); // half away from zero
    // Taken from the rounded value, so -0.4, which rounds to negative zero, gives "00" without a
    // minus sign.
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);
    // The limit lies just below 2^64 (about 1.845e19), which keeps the cast to uint64_t in range.
    if (magnitude >= 1.8e19) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", rounded);
        return buf;
    }
    return groupMagnitude(static_cast<std::uint64_t>(magnitude), negative, locale);
}

} // namespace

NumberLocale NumberLocale::forLanguage(std::string_view tag) {
    std::string lang;
    for (char c : tag) {
        // Region and encoding are cut off and the rest is lower-cased: "PT_br" looks up "pt".
        if (c == '-' || c == '_' || c == '.')
            break;
        lang.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    struct Entry {
        std::string_view language;
        std::string_view separator;
    };
    // Full stop in most of continental Europe and South America, a narrow
    // no-break space in French, a no-break space in the Nordic and Slavic
    // languages.
    static constexpr Entry kTable[] = {
        {"de", "."},      {"es", "."},      {"it", "."},      {"pt", "."},      {"nl", "."},
        {"tr", "."},      {"id", "."},      {"da", "."},      {"el", "."},      {"fr", "\u202F"},
        {"ru", "\u00A0"}, {"pl", "\u00A0"}, {"cs", "\u00A0"}, {"sv", "\u00A0"}, {"nb", "\u00A0"},
        {"fi", "\u00A0"}, {"uk", "\u00A0"},
    };
    // The whole language part must match, so "deu" does not find "de" and gets the default comma,
    // as an empty tag does.
    for (const auto& e : kTable)
        if (e.language == lang)
            return NumberLocale{std::string(e.separator)};
    return NumberLocale{};
}

const NumberLocale& numberLocale() {
    return localeStorage();
}
void setNumberLocale(NumberLocale locale) {
    // Assigns into the shared object, so a reference obtained earlier from numberLocale() sees the
    // new separator.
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
    // For the most negative value the magnitude is 2^63, which fits uint64_t though not int64_t.
    return groupMagnitude(magnitude, negative, locale);
}

std::string formatGrouped(double value) {
    return groupedDouble(value, numberLocale());
}

std::string formatGroupedText(std::string_view text) {
    if (text.empty())
        return std::string(text);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    std::int64_t integer = 0;
    auto ir = std::from_chars(begin, end, integer);
    // Integers are tried first because a double would lose digits beyond 2^53. The end check
    // rejects partial matches: "12.6" stops at the point and goes on to the decimal parse, which
    // gives "13".
    if (ir.ec == std::errc{} && ir.ptr == end)
        return formatGrouped(integer);
    double decimal = 0;
    auto dr = std::from_chars(begin, end, decimal);
    // Integers too large for int64_t also arrive here, as does "1e3", which gives "1,000" with the
    // default locale.
    if (dr.ec == std::errc{} && dr.ptr == end)
        return formatGrouped(decimal);
    return std::string(text);
}

std::string FormatArg::plain() const {
    if (auto i = std::get_if<std::int64_t>(&value_))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&value_)) {
        char buf[64];
        // The shortest form of a double is far below 64 characters, so the result is used without
        // an error check.
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return std::get<std::string>(value_);
}

std::string FormatArg::grouped() const {
    if (auto i = std::get_if<std::int64_t>(&value_))
        return formatGrouped(*i);
    if (auto d = std::get_if<double>(&value_))
        return formatGrouped(*d);
    // Text holding a number is grouped like the number itself, so "1234" and 1234 give the same
    // output.
    return formatGroupedText(std::get<std::string>(value_));
}

std::string formatList(std::string_view pattern, std::initializer_list<FormatArg> args) {
    const std::vector<FormatArg> list(args);
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // A single closing brace fails this test and is copied as ordinary text further down.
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
        // Both characters are consumed, so the second brace cannot open a placeholder: "{{0}}"
        // gives "{0}".
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) {
            // Without a closing brace no placeholder can follow, so the rest is copied as it is.
            out.append(pattern.substr(i));
            break;
        }
        const std::string_view inside = pattern.substr(i + 1, close - i - 1);
        const std::size_t colon = inside.find(':');
        // Without a colon the length is npos and the whole inside is the index. For "{0:0,0}" the
        // colon is at 1, giving index "0" and format "0,0".
        const std::string_view indexText = inside.substr(0, colon);
        const std::string_view placeholderFormat =
            colon == std::string_view::npos ? std::string_view{} : inside.substr(colon + 1);
        std::size_t index = 0;
        auto r = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        // The index must use up its whole text and lie within the list; "{x}", "{ 0}" and "{-1}"
        // fail and are copied with their braces.
        if (indexText.empty() || r.ec != std::errc{} ||
            r.ptr != indexText.data() + indexText.size() || index >= list.size()) {
            out.append(pattern.substr(i, close - i + 1));
        } else if (placeholderFormat == "0,0") {
            out += list[index].grouped();
        } else {
            out += list[index].plain();
        }
        // Continues after the placeholder in the pattern, so braces inside an inserted argument
        // are never expanded.
        i = close + 1;
    }
    return out;
}

} // namespace tavrin
