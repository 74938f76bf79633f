// Upper case for the game's texts: buttons, tabs and names compared whole.
// ASCII letters and the accented letters of the Latin-1 range (à..þ, as in
// German and Spanish: ä ö ü é ñ ...) are raised; "ß" has no single capital
// in use and stays, and every other byte (other UTF-8 included) is kept.
#pragma once

#include <cctype>
#include <string>

namespace tavrin {

inline std::string upperCase(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            s[i] = static_cast<char>(std::toupper(c));
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00E0..U+00FE sit at C3 A0..C3 BE; their capitals 0x20 below.
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7) s[i + 1] = static_cast<char>(n - 0x20);
            ++i;
        }
    }
    return s;
}

} // namespace tavrin
