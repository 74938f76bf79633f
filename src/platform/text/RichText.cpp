// Rich-text parsing: a single pass over the markup with a style stack.
#include "platform/text/RichText.h"

#include <charconv>
#include <cmath>

namespace tavrin {

namespace {

// Splits markup into runs of text, sprites and line breaks, each carrying its own copy of the
// style in force. Parser::run walks the input once and hands each candidate tag to applyTag, which
// pushes or removes an entry on the stack of open tags, or adds a run. What applyTag refuses goes
// to pushText as literal text, so malformed markup stays visible. Styles are read from the stack
// when a run is made, so a tag affects only what comes after it. stripMarkup uses the same parser
// and then drops the styles.
enum class TagKind { Bold, Color, Size };

// Only the field that belongs to the kind is filled; a Bold entry leaves both empty.
struct OpenTag {
    TagKind kind;
    std::optional<Color> color;
    std::optional<float> size;
};

// Good for one run() only, since the result is moved out and open tags stay on the stack.
class Parser {
public:
    RichText run(std::string_view markup) {
        std::size_t i = 0;
        while (i < markup.size()) {
            const char c = markup[i];
            if (c == '\n') {
                pushBreak();
                ++i;
                continue;
            }
            if (c == '<') {
                const std::size_t close = markup.find('>', i + 1);
                // A '<' inside the candidate means this one is literal and the
                // next may start a real tag ("a < b <b>c</b>").
                const std::size_t nextOpen = markup.find('<', i + 1);
                // applyTag comes last because it changes the stack and the runs; it must not see a
                // candidate that the position tests rule out.
                if (close != std::string_view::npos &&
                    (nextOpen == std::string_view::npos || nextOpen > close) &&
                    applyTag(markup.substr(i + 1, close - i - 1))) {
                    i = close + 1;
                    continue;
                }
            }
            // Plain text up to the next character that may start markup.
            std::size_t stop = markup.find_first_of("<\n", i + 1);
            if (stop == std::string_view::npos)
                stop = markup.size();
            pushText(markup.substr(i, stop - i));
            i = stop;
        }
        // The move is explicit because returning a member would otherwise copy it.
        return std::move(out_);
    }

private:
    // Bold tags nest, so text stays bold until the last open one is closed.
    bool bold() const {
        for (const auto& t : stack_)
            if (t.kind == TagKind::Bold)
                return true;
        return false;
    }
    // The innermost open colour wins, and closing it brings back the one around it.
    std::optional<Color> color() const {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (it->kind == TagKind::Color)
                return it->color;
        return std::nullopt;
    }
    // Searched from the top like color(): in "<size=20>a<size=30>b</size>c" the c is back at 20.
    std::optional<float> size() const {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (it->kind == TagKind::Size)
                return it->size;
        return std::nullopt;
    }

    RichRun styled(RichRun::Kind kind) const {
        RichRun r;
        r.kind = kind;
        r.bold = bold();
        r.color = color();
        r.size = size();
        return r;
    }

    void pushText(std::string_view text) {
        RichRun r = styled(RichRun::Kind::Text);
        auto& runs = out_.runs;
        // Joins text of equal style, so "a<lt>b", which arrives in three pieces, ends as the
        // single run "a<b". A sprite or break in between keeps the texts apart.
        if (!runs.empty() && runs.back().kind == RichRun::Kind::Text &&
            runs.back().bold == r.bold && runs.back().color == r.color &&
            runs.back().size == r.size) {
            runs.back().text += text;
            return;
        }
        r.text = std::string(text);
        runs.push_back(std::move(r));
    }

    void pushBreak() { out_.runs.push_back(styled(RichRun::Kind::LineBreak)); }

    // Removes the nearest open tag of this kind even when others were opened after it: in
    // "<b><color=red>x</b>y" the y is no longer bold but still red.
    bool close(TagKind kind) {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->kind == kind) {
                // The base of a reverse iterator points one element past it, so the iterator is
                // advanced first to erase the entry found. Erasing invalidates it, hence the
                // immediate return.
                stack_.erase(std::next(it).base());
                return true;
            }
        }
        return false; // closes nothing: shown as text
    }

    static std::optional<int> parseIndex(std::string_view text) {
        int value = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number that fits an int, so "3x" and an overflowing value are
        // refused along with negative ones.
        if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size() || value < 0)
            return std::nullopt;
        return value;
    }

    static std::optional<float> parseSize(std::string_view text) {
        float value = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also accepts "inf" and "nan", so the finite test is needed besides the one
        // for positive values.
        if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size() ||
            !std::isfinite(value) || value <= 0)
            return std::nullopt;
        return value;
    }

    // Applies the tag between '<' and '>'; false when it is not a tag we know.
    bool applyTag(std::string_view tag) {
        // Tags are compared exactly and in lower case; "<B>" and "<b >" are shown as text.
        if (tag == "b") {
            stack_.push_back({TagKind::Bold, std::nullopt, std::nullopt});
            return true;
        }
        if (tag == "/b")
            return close(TagKind::Bold);
        if (tag == "/color")
            return close(TagKind::Color);
        if (tag == "/size")
            return close(TagKind::Size);
        if (tag == "lt") {
            // Goes straight into a text run and is not scanned again, so it cannot open a tag.
            pushText("<");
            return true;
        }
        if (tag == "br" || tag == "br/" || tag == "br /") {
            pushBreak();
            return true;
        }
        auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            // Needs at least one character after the equals sign, so "color=" gives nothing and is
            // shown as text.
            if (tag.size() > name.size() + 1 && tag.substr(0, name.size()) == name &&
                tag[name.size()] == '=') {
                std::string_view v = tag.substr(name.size() + 1);
                // Quotes are removed only as a pair: "red" in quotes and bare red give the same
                // value, while a lone quote stays in it and fails the parse.
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                    v = v.substr(1, v.size() - 2);
                return v;
            }
            return std::nullopt;
        };
        if (auto v = value("color")) {
            auto c = parseHtmlColor(*v);
            // Refused before anything is pushed, so an unknown colour leaves the current style as
            // it was.
            if (!c)
                return false;
            stack_.push_back({TagKind::Color, c, std::nullopt});
            return true;
        }
        if (auto v = value("size")) {
            auto s = parseSize(*v);
            if (!s)
                return false;
            stack_.push_back({TagKind::Size, std::nullopt, s});
            return true;
        }
        if (auto v = value("sprite")) {
            auto index = parseIndex(*v);
            if (!index)
                return false;
            // A sprite takes the style around it but opens nothing, so it has no closing tag.
            RichRun r = styled(RichRun::Kind::Sprite);
            r.sprite = *index;
            out_.runs.push_back(std::move(r));
            return true;
        }
        return false;
    }

    RichText out_;
    std::vector<OpenTag> stack_;
};

} // namespace

// Counts breaks plus one, so a trailing newline adds a line: "a\n" has two, and empty markup has
// none.
int RichText::lineCount() const {
    if (runs.empty())
        return 0;
    int lines = 1;
    for (const auto& r : runs)
        if (r.kind == RichRun::Kind::LineBreak)
            ++lines;
    return lines;
}

RichText parseRichText(std::string_view markup) {
    return Parser().run(markup);
}

// Replacing '<' is enough because no tag can start without it. Newlines pass through and still
// become line breaks when parsed.
std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "<lt>";
        else
            out.push_back(c);
    }
    return out;
}

// Sprites leave no trace, "<br>" becomes a newline and "<lt>" becomes '<', so the result is plain
// text and may no longer parse to the same runs.
std::string stripMarkup(std::string_view markup) {
    std::string out;
    // Binding to the runs member keeps the whole temporary RichText alive until the loop ends.
    for (const auto& r : parseRichText(markup).runs) {
        if (r.kind == RichRun::Kind::Text)
            out += r.text;
        else if (r.kind == RichRun::Kind::LineBreak)
            out.push_back('\n');
    }
    return out;
}

} // namespace tavrin
