// The rich-text model of a text view. Markup is a small tag set:
//   <b>...</b>, <color=#RRGGBB>, <color=#RRGGBBAA>, <color=#RGB>, <color=name>
//   ...</color>, <size=N>...</size>, <sprite=N> (inline icon N of the text's
//   sprite sheet; 0 is the coin), line breaks as "\n" or <br>, and <lt> for
//   a literal '<' (how escapeMarkup writes text that must not be read as
//   markup).
// Parsing never fails: a tag that is malformed, unknown or closes nothing is
// kept as literal text, so a mistake in a text shows up on screen instead of
// vanishing. Tags nest; a closing tag ends the innermost open tag of its kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Color.h"

namespace tavrin {

struct RichRun {
    enum class Kind { Text, Sprite, LineBreak };
    Kind kind = Kind::Text;
    std::string text; // Kind::Text: UTF-8, never empty
    int sprite = -1;  // Kind::Sprite: icon index
    bool bold = false;
    std::optional<Color> color; // nullopt: the text view's own colour
    std::optional<float> size;  // nullopt: the text view's own size
    bool operator==(const RichRun&) const = default;
};

struct RichText {
    std::vector<RichRun> runs;
    // Number of lines (line breaks + 1; 0 for an empty text).
    int lineCount() const;
};

// Splits marked-up text into runs. Adjacent text of the same style is merged
// into one run.
RichText parseRichText(std::string_view markup);

// Markup that shows `text` exactly as it stands: every '<' is written as
// <lt>, so nothing in it opens a tag (a club name "<b>Owls" shows the
// brackets, not bold). For any text a player typed or a peer sent, alone or
// placed inside the game's own markup.
std::string escapeMarkup(std::string_view text);

// The text a reader sees, without tags: <br> becomes "\n", sprites vanish,
// malformed tags stay as they are (they are shown as text too).
std::string stripMarkup(std::string_view markup);

} // namespace tavrin
