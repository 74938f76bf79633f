// Numbers and dates as the game shows them. Coin amounts and scores use the
// "{0:0,0}" style: digit groups of three joined by the locale's group
// separator and at least two digits (5 -> "05", 1234567 -> "1,234,567"). The
// game passes numbers around as decimal text, so the formatter accepts text as
// well. Only what is shown follows the locale: stored files and peers keep
// their own fixed forms, which never pass through here.
//
// Plural forms: "{0, plural, =0 {no cards} one {# card} other {# cards}}"
// picks a branch by the number (an exact "=N" first, then the language's
// category) and "#" inside it shows the number in groups of three (no
// two-digit padding: "1 card", "1,234 cards").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tavrin {

struct NumberLocale {
    std::string groupSeparator = ",";
    std::string decimalSeparator = ".";
    std::string language = "en";
    // A space between a number and its "%" sign (German, Spanish, French).
    bool spaceBeforePercent = false;

    // The separator for a language tag such as "en", "de-DE" or "fr_FR"
    // (the language part decides); unknown languages get English.
    static NumberLocale forLanguage(std::string_view tag);
};

// The process-wide locale (English by default); main thread only.
const NumberLocale& numberLocale();
void setNumberLocale(NumberLocale locale);

// The plural category of a count in the locale's language: "one" or "other"
// (English, German and Spanish tell one from the rest; a decimal is "other").
std::string_view pluralCategory(double count, const NumberLocale& locale);

// A decimal with a fixed number of digits after the separator (12.5 ->
// "12,5" in German); groups of three before it.
std::string formatDecimal(double value, int digits);
std::string formatDecimal(double value, int digits, const NumberLocale& locale);
// A share in percent as a reader of the language writes it ("12.5%",
// "12,5 %").
std::string formatPercent(double percent, int digits);

// A stored moment "YYYY-MM-DD HH:MM[:SS]" as the language writes it:
// "24 Dec 2026, 18:05", "24.12.2026, 18:05", "24 dic 2026, 18:05". Text
// that is not such a moment comes back unchanged.
std::string formatStoredDateTime(std::string_view stored);
std::string formatStoredDateTime(std::string_view stored, const NumberLocale& locale);

// The "{0:0,0}" form of an integer.
std::string formatGrouped(std::int64_t value);
std::string formatGrouped(std::int64_t value, const NumberLocale& locale);
// A decimal value is rounded half away from zero first (2.5 -> "03").
std::string formatGrouped(double value);
// Decimal text ("1234", "-7", "12.6", " 42 " is not a number); text that is not
// a number comes back unchanged, so a wrong field shows as itself.
std::string formatGroupedText(std::string_view decimalText);

// One argument of format(): integers, decimals and text.
class FormatArg {
public:
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        FormatArg(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    FormatArg(double value) : value_(value) {}
    FormatArg(float value) : value_(static_cast<double>(value)) {}
    FormatArg(std::string_view value) : value_(std::string(value)) {}
    FormatArg(const std::string& value) : value_(value) {}
    FormatArg(const char* value) : value_(std::string(value)) {}

    // Plain form: integers in decimal, decimals in their shortest exact form
    // ("0.5", "12"), text as it is.
    std::string plain() const;
    // The "0,0" form (see formatGrouped).
    std::string grouped() const;
    // The value as a count for plural forms; false for text that is no number.
    bool count(double& out) const;

private:
    std::variant<std::int64_t, double, std::string> value_;
};

// Fills "{N}", "{N:0,0}" and "{N, plural, ...}" placeholders with the N-th
// argument. "{{" and "}}" stand for literal braces. A placeholder whose index has no argument, or that
// is not well formed, is left as it stands (the text still shows, and the
// mistake is visible). Unknown format specifiers give the plain form.
std::string formatList(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... Args> std::string format(std::string_view pattern, const Args&... args) {
    return formatList(pattern, {FormatArg(args)...});
}

} // namespace tavrin
