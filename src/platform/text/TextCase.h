// Upper case for the game's texts: buttons, tabs and names compared whole.
// ASCII letters only; every other byte (UTF-8 included) is kept as it is.
#pragma once

#include <cctype>
#include <string>

namespace tavrin {

inline std::string upperCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace tavrin
