// Greedy rich-text line breaking and segment placement; see TextLayout.h.
#include "platform/sdl/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace tavrin::sdl {

namespace {

// Turns styled runs into positioned pieces in three passes. tokenize cuts the runs into measured
// words, space runs, icons and breaks; breakLines deals those tokens out to lines using widths at
// scale 1; layoutText then measures again at the drawing scale, joins neighbouring tokens of one
// style and sets the baselines. Measuring goes through the FontMetrics passed in, and TtfMetrics
// answers from fonts opened at whole pixel sizes of at least 1. Horizontal alignment comes last
// because it needs the widest line.
int pixels(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

// One unbreakable unit of a line: a word, a run of spaces, an icon.
struct Token {
    enum class Kind { Word, Space, Sprite, Break };
    Kind kind = Kind::Word;
    std::string text;
    int sprite = -1;
    bool bold = false;
    Color color;
    float size = 0.f; // canvas units
    float width = 0.f; // at scale 1, for line breaking
};

// Reads the sequence length from the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray
// continuation byte such as 0x80 counts as 1, so a caller stepping through malformed text still
// moves forward.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::vector<Token> tokenize(const RichText& text, const TextStyle& style, const FontMetrics& m) {
    std::vector<Token> tokens;
    for (const auto& run : text.runs) {
        Token base;
        base.bold = run.bold || style.bold;
        base.color = run.color.value_or(style.color);
        base.size = run.size.value_or(style.fontSize);
        if (run.kind == RichRun::Kind::LineBreak) {
            base.kind = Token::Kind::Break;
            tokens.push_back(base);
            continue;
        }
        if (run.kind == RichRun::Kind::Sprite) {
            base.kind = Token::Kind::Sprite;
            base.sprite = run.sprite;
            // An icon is as wide as its font size, so it takes part in wrapping like a word of
            // that width.
            base.width = base.size;
            tokens.push_back(base);
            continue;
        }
        const std::string& s = run.text;
        std::size_t i = 0;
        while (i < s.size()) {
            // Only the plain space character separates words; a tab or a no-break space stays
            // inside its word. "a  b" becomes the word "a", one space token holding both spaces,
            // and the word "b".
            bool space = s[i] == ' ';
            std::size_t j = i;
            while (j < s.size() && (s[j] == ' ') == space) ++j;
            Token t = base;
            t.kind = space ? Token::Kind::Space : Token::Kind::Word;
            t.text = s.substr(i, j - i);
            t.width = m.width(t.text, style.family, t.bold, t.size);
            tokens.push_back(std::move(t));
            i = j;
        }
    }
    return tokens;
}

// Splits a word that is wider than the line into pieces that fit (at least
// one character each).
std::vector<Token> breakWord(const Token& word, float lineWidth, const TextStyle& style, const FontMetrics& m) {
    std::vector<Token> parts;
    Token cur = word;
    cur.text.clear();
    std::size_t i = 0;
    while (i < word.text.size()) {
        std::size_t n = utf8Length(static_cast<unsigned char>(word.text[i]));
        std::string candidate = cur.text + word.text.substr(i, n);
        float w = m.width(candidate, style.family, cur.bold, cur.size);
        // With a line width of 25 and characters 10 wide, "abcde" yields "ab", "cd" and "e". The
        // character that did not fit is not consumed here: the loop tries it again with an empty
        // piece, where it is accepted even if it alone is too wide, so the loop cannot stall.
        if (w > lineWidth && !cur.text.empty()) {
            cur.width = m.width(cur.text, style.family, cur.bold, cur.size);
            parts.push_back(cur);
            cur.text.clear();
            continue;
        }
        cur.text = std::move(candidate);
        i += n;
    }
    if (!cur.text.empty()) {
        // The piece is measured whole, not summed from its characters, because kerning can make
        // the two differ.
        cur.width = m.width(cur.text, style.family, cur.bold, cur.size);
        parts.push_back(cur);
    }
    return parts;
}

// Lines as token lists, decided at scale 1. A line break token ends a line;
// spaces where a line wraps are dropped.
std::vector<std::vector<Token>> breakLines(const std::vector<Token>& tokens, const TextStyle& style,
                                           const FontMetrics& m) {
    // There is one line from the start, so a break as the first token leaves an empty line above
    // and a break as the last token leaves one below.
    std::vector<std::vector<Token>> lines(1);
    float lineWidth = 0.f;
    bool wrap = style.wrapWidth > 0.f;
    bool wrapped = false; // the current line began by wrapping
    std::size_t i = 0;
    while (i < tokens.size()) {
        const Token& t = tokens[i];
        if (t.kind == Token::Kind::Break) {
            lines.emplace_back();
            lineWidth = 0.f;
            wrapped = false;
            ++i;
            continue;
        }
        // Spaces before the next group, then the group (words and icons
        // that touch each other).
        float spaceWidth = 0.f;
        std::size_t g = i;
        while (g < tokens.size() && tokens[g].kind == Token::Kind::Space) spaceWidth += tokens[g++].width;
        std::size_t end = g;
        float groupWidth = 0.f;
        while (end < tokens.size() && (tokens[end].kind == Token::Kind::Word || tokens[end].kind == Token::Kind::Sprite))
            groupWidth += tokens[end++].width;
        bool lineEmpty = lines.back().empty();
        // With a wrap width of 100, a line at 60, a space of 10 and a group of 40 make 110, so the
        // group moves down; a total of exactly 100 stays. An empty line does not wrap here, as
        // moving down would gain nothing.
        if (wrap && !lineEmpty && lineWidth + spaceWidth + groupWidth > style.wrapWidth) {
            lines.emplace_back();
            lineWidth = 0.f;
            wrapped = true;
            lineEmpty = true;
        }
        // Spaces are dropped only at the head of a line that began by wrapping. At the start of
        // the text or after an explicit break they are kept, so an indent survives.
        if (!(lineEmpty && wrapped)) {
            for (std::size_t k = i; k < g; ++k) lines.back().push_back(tokens[k]);
            lineWidth += spaceWidth;
        }
        for (std::size_t k = g; k < end; ++k) {
            const Token& w = tokens[k];
            if (wrap && lineWidth + w.width > style.wrapWidth) {
                // Only a group wider than the line gets here: it breaks
                // between its words, and a word wider than the line between
                // characters.
                if (!lines.back().empty()) {
                    lines.emplace_back();
                    lineWidth = 0.f;
                    wrapped = true;
                }
                if (w.kind == Token::Kind::Word && w.width > style.wrapWidth) {
                    auto parts = breakWord(w, style.wrapWidth, style, m);
                    for (std::size_t p = 0; p < parts.size(); ++p) {
                        if (p > 0) {
                            lines.emplace_back();
                            lineWidth = 0.f;
                        }
                        // After the loop lineWidth holds the width of the last piece, so whatever
                        // follows in the same group continues behind that piece.
                        lineWidth += parts[p].width;
                        lines.back().push_back(parts[p]);
                    }
                    continue;
                }
            }
            lines.back().push_back(w);
            lineWidth += w.width;
        }
        // The token at i was not a break, so the spaces or the group took in at least one token
        // and end lies beyond i.
        i = end;
    }
    return lines;
}

// The size is passed in already scaled, since pieces hold drawing sizes while tokens hold canvas
// units.
bool sameStyle(const TextPiece& p, const Token& t, float size) {
    return p.kind == TextPiece::Kind::Text && p.bold == t.bold && p.color == t.color && p.size == size;
}

} // namespace

float TtfMetrics::width(std::string_view text, FontFamily family, bool bold, float size) const {
    TTF_Font* f = font(family, bold, pixels(size));
    if (!f || text.empty()) return 0.f;
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a string_view does not promise, hence the copy.
    std::string s(text);
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0.f;
    return static_cast<float>(w);
}

float TtfMetrics::ascent(FontFamily family, bool bold, float size) const {
    TTF_Font* f = font(family, bold, pixels(size));
    return f ? static_cast<float>(TTF_FontAscent(f)) : size * 0.8f;
}

float TtfMetrics::descent(FontFamily family, bool bold, float size) const {
    TTF_Font* f = font(family, bold, pixels(size));
    // SDL_ttf reports the descent as a negative number, so the sign is turned to meet the
    // interface. Without a font, a size of 40 falls back to ascent 32, descent 8 and line height
    // 48.
    return f ? static_cast<float>(-TTF_FontDescent(f)) : size * 0.2f;
}

float TtfMetrics::lineHeight(FontFamily family, bool bold, float size) const {
    TTF_Font* f = font(family, bold, pixels(size));
    return f ? static_cast<float>(TTF_FontLineSkip(f)) : size * 1.2f;
}

TextLayout layoutText(const RichText& text, const TextStyle& style, const FontMetrics& m, float scale) {
    TextLayout out;
    if (text.runs.empty()) return out;
    auto lines = breakLines(tokenize(text, style, m), style, m);
    float top = 0.f;
    for (auto& tokens : lines) {
        TextLine line;
        line.top = top;
        float ascent = 0.f, descent = 0.f, height = 0.f;
        auto account = [&](bool bold, float size) {
            ascent = std::max(ascent, m.ascent(style.family, bold, size));
            descent = std::max(descent, m.descent(style.family, bold, size));
            height = std::max(height, m.lineHeight(style.family, bold, size));
        };
        // A blank line has no tokens to measure, so it takes its height from the base style.
        if (tokens.empty()) account(style.bold, style.fontSize * scale);
        for (const auto& t : tokens) account(t.bold, t.size * scale);
        height = std::max(height, ascent + descent);
        line.height = height;
        // The height beyond ascent and descent is split evenly above and below. With top 0, ascent
        // 32, descent 8 and height 48 the baseline is at 36.
        line.baseline = top + ascent + (height - ascent - descent) * 0.5f;

        // Join words of one style into segments; icons stand alone.
        float x = 0.f;
        std::vector<TextPiece>& pieces = line.pieces;
        // Fixes a finished segment at the current x and then advances x. Segments must therefore
        // be closed in reading order, and before an icon that follows them is placed.
        auto close = [&](TextPiece& p) {
            p.width = m.width(p.text, style.family, p.bold, p.size);
            p.x = x;
            float asc = m.ascent(style.family, p.bold, p.size);
            p.top = line.baseline - asc;
            p.height = asc + m.descent(style.family, p.bold, p.size);
            x += p.width;
        };
        TextPiece open;
        bool hasOpen = false;
        for (const auto& t : tokens) {
            float size = t.size * scale;
            if (t.kind == Token::Kind::Sprite) {
                if (hasOpen) { close(open); pieces.push_back(open); hasOpen = false; }
                TextPiece icon;
                icon.kind = TextPiece::Kind::Sprite;
                icon.sprite = t.sprite;
                icon.color = t.color;
                icon.size = size;
                icon.width = size;
                icon.height = size;
                icon.x = x;
                // An icon of size 40 begins 32.8 above the baseline and reaches 7.2 below it.
                icon.top = line.baseline - size * 0.82f;
                x += size;
                pieces.push_back(icon);
                continue;
            }
            if (hasOpen && sameStyle(open, t, size)) {
                open.text += t.text;
                continue;
            }
            if (hasOpen) { close(open); pieces.push_back(open); }
            open = TextPiece{};
            open.text = t.text;
            open.bold = t.bold;
            open.color = t.color;
            open.size = size;
            hasOpen = true;
        }
        if (hasOpen) { close(open); pieces.push_back(open); }
        // Trailing spaces do not count for alignment.
        line.width = x;
        if (!pieces.empty() && pieces.back().kind == TextPiece::Kind::Text) {
            auto& last = pieces.back();
            auto endPos = last.text.find_last_not_of(' ');
            if (endPos != last.text.size() - 1) {
                // When the last piece is nothing but spaces the trimmed text is empty. The piece
                // keeps its spaces either way; only the line's width changes.
                std::string trimmed = endPos == std::string::npos ? std::string() : last.text.substr(0, endPos + 1);
                line.width = last.x + m.width(trimmed, style.family, last.bold, last.size);
            }
        }
        top += height;
        out.size.x = std::max(out.size.x, line.width);
        out.lines.push_back(std::move(line));
    }
    out.size.y = top;
    // Horizontal alignment inside the block.
    for (auto& line : out.lines) {
        // In a block 200 wide, a line of 120 moves by 0, 40 or 80 for left, centre and right.
        // Values other than 0 and 1 act as right.
        float shift = (out.size.x - line.width) * (style.horizontal == 0 ? 0.f : style.horizontal == 1 ? 0.5f : 1.f);
        for (auto& p : line.pieces) p.x += shift;
    }
    return out;
}

TextLayout layoutText(std::string_view markup, const TextStyle& style, const FontMetrics& metrics, float scale) {
    return layoutText(parseRichText(markup), style, metrics, scale);
}

} // namespace tavrin::sdl
