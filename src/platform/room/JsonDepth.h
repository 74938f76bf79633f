// How deeply a room message nests. Both ends of the room protocol refuse a
// message nested deeper than kMaxJsonDepth levels (the message object is
// level 1): nothing the game sends comes near it, and a relayed message of
// thousands of levels costs every member's parser deep recursion. Shared by
// the room client and tools/roomd, so both count the same way.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tavrin::room {

inline constexpr int kMaxJsonDepth = 32;

// True when the text's objects and arrays nest at most maxDepth levels.
// Brackets inside strings (escapes included) do not count. Looks at the text
// only, so it runs before a parse and says nothing of its validity.
inline bool withinJsonDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (inString) {
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                inString = false;
            }
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if (ch == '}' || ch == ']') {
            --depth;
        }
    }
    return true;
}

// Levels of nesting of a value: 0 for a scalar, 1 for a flat object or array.
inline int jsonDepth(const nlohmann::json& value) {
    if (!value.is_structured()) {
        return 0;
    }
    int deepest = 0;
    for (const auto& item : value) {
        int d = jsonDepth(item);
        deepest = d > deepest ? d : deepest;
    }
    return deepest + 1;
}

} // namespace tavrin::room
