// Flow and grid layouts, size fitters, labels measured by the simple measurer.
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/TextMeasurer.h"
#include "platform/view/View.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Top-left corners of the children in the parent's top-left-origin space
// (x right, y down), as integers, for compact expectations.
std::vector<std::pair<int, int>> corners(View& parent) {
    std::vector<std::pair<int, int>> out;
    Rect pr = parent.rect();
    for (const auto& c : parent.children()) {
        // Skipping inactive children shifts the indexes: entry i of the result is the i-th active
        // child, which need not be child(i). Children with ignoreLayout stay in the list.
        if (!c->activeSelf()) continue;
        Vec2 lp = c->localPosition();
        Vec2 s = c->size();
        // The local position marks the child's pivot, so its share of the width comes off first,
        // then the parent's left edge. With a parent rect starting at x = -100, a 50-wide child
        // with pivot 0.5 at x = -75 gives -75 - 25 + 100 = 0.
        float left = lp.x - c->pivot().x * s.x - pr.x;
        // Local y runs upward, so the child's top edge is subtracted from the parent's top edge to
        // get a distance that grows downward.
        float top = (pr.y + pr.height) - (lp.y + (1 - c->pivot().y) * s.y);
        // Rounding comes before the cast because a plain cast would turn 59.999 into 59.
        out.emplace_back(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
    }
    return out;
}

View* makeParent(View& root, Vec2 size) {
    View* p = root.createChild("P");
    p->setSizeDelta(size);
    return p;
}

void addKids(View& p, std::initializer_list<Vec2> sizes) {
    for (Vec2 s : sizes) p.createChild("k")->setSizeDelta(s);
}

} // namespace

TEST(Layouts, FlowTable) {
    using Pos = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        // Runs on a newly added component, so whatever a case leaves alone keeps its default; the
        // plain row relies on that for its axis and alignment.
        std::function<void(FlowLayout&)> config;
        Pos expected;
        Vec2 preferred;
    };
    // All cases share children of 50x30, 60x40 and 60x35. In the plain row they start at 0, 50 +
    // 10 = 60 and 60 + 60 + 10 = 130; the preferred size is 170 + 2 * 10 = 190 by the tallest
    // child, 40.
    const Case cases[] = {
        {"row", [](FlowLayout& f) { f.spacing = {10, 0}; }, {{0, 0}, {60, 0}, {130, 0}}, {190, 40}},
        {"column with padding",
         [](FlowLayout& f) {
             f.axis = FlowLayout::Axis::Vertical;
             f.spacing = {0, 5};
             // The order is left, right, top, bottom: the first child sits at (1, 3), and the
             // preferred size is 1 + 60 + 2 = 63 by 3 + 105 + 2 * 5 + 4 = 122.
             f.padding = {1, 2, 3, 4};
         },
         {{1, 3}, {1, 38}, {1, 83}}, {63, 122}},
        {"wrapping rows",
         [](FlowLayout& f) {
             // Two children take 50 + 50 + 60 = 160 of the 200 available; a third would need 270,
             // so it starts a new row at y = 40 + 20 = 60.
             f.wrap = true;
             f.spacing = {50, 20};
         },
         {{0, 0}, {100, 0}, {0, 60}}, {160, 95}},
        {"centred row",
         [](FlowLayout& f) {
             // Top centres horizontally: the row uses 190 of 200, and half of the spare 10 shifts
             // each child by 5.
             f.childAlignment = TextAlign::Top;
             f.spacing = {10, 0};
         },
         {{5, 0}, {65, 0}, {135, 0}}, {190, 40}},
        {"reversed", [](FlowLayout& f) { f.reverse = true; }, {{120, 0}, {60, 0}, {0, 0}}, {170, 40}},
    };
    for (const auto& c : cases) {
        auto root = View::create("Root");
        root->setSizeDelta({1000, 1000});
        View* p = makeParent(*root, {200, 300});
        addKids(*p, {{50, 30}, {60, 40}, {60, 35}});
        auto& flow = p->addComponent<FlowLayout>();
        c.config(flow);
        root->forceLayout();
        // The corners come in child order even when the flow is reversed: the last child is placed
        // at 0, the second at 60 and the first at 60 + 60 = 120.
        EXPECT_EQ(corners(*p), c.expected) << c.name;
        EXPECT_EQ(flow.preferredSize(), c.preferred) << c.name;
    }
}

TEST(Layouts, InactiveAndIgnoredChildrenAreSkipped) {
    auto root = View::create("Root");
    View* p = makeParent(*root, {500, 100});
    addKids(*p, {{50, 30}, {50, 30}, {50, 30}});
    p->child(0)->setActive(false);
    p->child(1)->addComponent<LayoutElement>().ignoreLayout = true;
    // Set before the layout runs, so a flow that moved the ignored child would overwrite it and
    // fail the check below.
    p->child(1)->setAnchoredPosition({7, 7});
    p->addComponent<FlowLayout>();
    root->forceLayout();
    EXPECT_EQ(p->child(1)->anchoredPosition(), Vec2(7, 7));
    // The last corner belongs to the third child. Had either of the others taken a place in the
    // flow, it would start at x = 50 or beyond.
    EXPECT_EQ(corners(*p).back(), std::make_pair(0, 0));
}

TEST(Layouts, GridTable) {
    using Pos = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        GridLayout::Constraint constraint;
        int count;
        GridLayout::StartAxis axis;
        // Columns first, then rows. Flexible takes as many columns as fit: three need 3 * 100 + 2
        // * 10 = 320 of the 340, four would need 430.
        std::pair<int, int> shape;
        Pos firstFour;
    };
    const Case cases[] = {
        {"flexible fits 3 columns", GridLayout::Constraint::Flexible, 0, GridLayout::StartAxis::Horizontal, {3, 2},
         {{0, 0}, {110, 0}, {220, 0}, {0, 110}}},
        {"two columns", GridLayout::Constraint::FixedColumns, 2, GridLayout::StartAxis::Horizontal, {2, 3},
         {{0, 0}, {110, 0}, {0, 110}, {110, 110}}},
        {"two rows, column first", GridLayout::Constraint::FixedRows, 2, GridLayout::StartAxis::Vertical, {3, 2},
         {{0, 0}, {0, 110}, {110, 0}, {110, 110}}},
    };
    for (const auto& c : cases) {
        auto root = View::create("Root");
        View* p = makeParent(*root, {340, 500});
        // Five cells leave the last line incomplete in every case, so the row or column count has
        // to round up: 5 cells in 2 columns make 3 rows.
        for (int i = 0; i < 5; ++i) p->createChild("cell");
        auto& grid = p->addComponent<GridLayout>();
        grid.cellSize = {100, 100};
        grid.spacing = {10, 10};
        grid.constraint = c.constraint;
        grid.constraintCount = c.count;
        grid.startAxis = c.axis;
        root->forceLayout();
        EXPECT_EQ(grid.gridShape(), c.shape) << c.name;
        Pos got = corners(*p);
        got.resize(4);
        EXPECT_EQ(got, c.firstFour) << c.name;
        EXPECT_EQ(p->child(0)->size(), Vec2(100, 100)) << c.name;
    }
}

TEST(Layouts, FitterGrowsAListAndParentsFollow) {
    // A scrolling list's content: stretched across, fitted in height.
    auto root = View::create("Root");
    root->setSizeDelta({400, 800});
    View* content = root->createChild("Content");
    // Anchored to both sides of the parent's top edge, a size delta of 0 means the full width of
    // 400; the height is left to the fitter.
    content->setAnchors({0, 1}, {1, 1});
    content->setPivot({0.5f, 1});
    content->setSizeDelta({0, 0});
    auto& flow = content->addComponent<FlowLayout>();
    flow.axis = FlowLayout::Axis::Vertical;
    flow.spacing = {0, 10};
    // Widens the rows from their own 10 to the content's 400.
    flow.stretchCross = true;
    content->addComponent<ContentSizeFitter>();
    for (int i = 0; i < 12; ++i) content->createChild("row")->setSizeDelta({10, 90});
    root->forceLayout();
    EXPECT_FLOAT_EQ(content->size().y, 12 * 90 + 11 * 10);
    EXPECT_FLOAT_EQ(content->child(0)->size().x, 400);
    // The next layout must already leave this row out, along with one gap: 11 * 90 + 10 * 10 =
    // 1090. The explicit flush comes only after that check.
    content->child(3)->destroy();
    root->forceLayout();
    EXPECT_FLOAT_EQ(content->size().y, 11 * 90 + 10 * 10);
    View::flushDestroyed();
}

TEST(Layouts, SimpleMeasurerAndLabelFitting) {
    SimpleTextMeasurer m;
    // Four characters at half the font size are 20 wide, and one line is 1.2 * 10 = 12 high. A
    // last argument of 0 sets no width limit.
    EXPECT_EQ(m.measure("abcd", 10, false, 0), Vec2(20, 12));
    EXPECT_EQ(m.measure("<b>ab</b>cd", 10, false, 0), Vec2(20, 12)); // tags take no room
    EXPECT_EQ(m.measure("ab\ncdef", 10, false, 0), Vec2(20, 24));
    EXPECT_EQ(m.measure("aa bb cc", 10, false, 25), Vec2(25, 24)); // "aa bb" / "cc"
    // An empty text still has the height of one line.
    EXPECT_EQ(m.measure("", 10, false, 0), Vec2(0, 12));

    auto root = View::create("Root");
    View* t = root->createChild("Text");
    t->setSizeDelta({100, 20});
    auto& label = t->addComponent<Label>("twenty characters!!!");
    label.setFontSize(20);
    label.setWrap(false);
    label.setMinFontSize(5);
    EXPECT_FLOAT_EQ(label.effectiveFontSize(), 10); // 20 chars at 0.5 x size in 100
    // The fitter works from the set font size of 20, not the shrunk 10: 20 * 0.5 * 20 = 200.
    t->addComponent<ContentSizeFitter>().fitWidth = true;
    root->forceLayout();
    EXPECT_FLOAT_EQ(t->size().x, 200);
}

// A label too long for its box shrinks to its smallest size, then wraps
// where the box has room for more lines; a word is never cut and a text
// that cannot fit says so.
TEST(LabelFit, ShrinksThenWrapsAndNeverCutsAWord) {
    auto root = View::create("Root");
    View* t = root->createChild("Text");
    auto& label = t->addComponent<Label>();
    struct Case {
        const char* text;
        Vec2 box;
        bool wrap;
        // 0 leaves the default minimum of 24 in force.
        float min;
        float size;
        // Whether the fit wraps, which can differ from the setting: 19 characters need 228 even at
        // size 24, so the text goes onto two lines at 40, 96 high in a box of 120.
        bool wrapped;
        // Only the width counts for a single unwrapped line: "short" at size 40 is 48 high in a
        // box of 40 and still fits.
        bool fits;
    };
    // The simple measurer: 0.5 x size a character, lines 1.2 x size high;
    // the font is 40, its default minimum 24.
    const Case cases[] = {
        {"short", {200, 40}, false, 0, 40, false, true},
        {"ten chars!", {160, 48}, false, 0, 32, false, true},
        {"twenty characters!!!", {200, 40}, false, 0, 24, false, false}, // would need 20
        {"twenty characters!!!", {200, 40}, false, 5, 20, false, true},
        {"aaaa bbbb cccc dddd", {200, 120}, false, 0, 40, true, true}, // two lines have room
        {"aaaa bbbb cccc dddd", {200, 120}, true, 0, 40, true, true},
        {"abcdefghijklmnopqrstuvwxyz", {200, 400}, true, 0, 24, true, false}, // never a cut word
        {"abcdefghijklmnop", {200, 400}, true, 0, 25, true, true}, // shrinks until the word fits
        {"", {200, 40}, false, 0, 40, false, true},
    };
    for (const auto& c : cases) {
        t->setSizeDelta(c.box);
        // One label serves all cases, so each sets every input again; otherwise the minimum of 5
        // would carry over into the cases after it.
        label.setText(c.text);
        label.setFontSize(40);
        label.setWrap(c.wrap);
        label.setMinFontSize(c.min);
        const Label::Fit f = label.fit();
        EXPECT_FLOAT_EQ(f.fontSize, c.size) << c.text;
        EXPECT_EQ(f.wrap, c.wrapped) << c.text;
        EXPECT_EQ(f.fits, c.fits) << c.text;
    }
}
