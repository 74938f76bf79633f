// Flow and grid layouts, size fitters and the layout pass.
#include "platform/view/Layouts.h"

#include "platform/view/View.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Places a child's top-left corner at `topLeft` (parent space, pivot origin)
// with anchors at the parent's top-left corner.
void placeChild(View& child, Vec2 topLeft, Vec2 size) {
    // With both anchors on one point, the size delta set next is the child's whole size and no
    // longer depends on the parent's size.
    child.setAnchors({0.f, 1.f}, {0.f, 1.f});
    child.setSizeDelta(size);
    Vec2 pivot = child.pivot();
    // The position is that of the pivot, so it is moved in from the corner by the pivot's share of
    // the size, with y pointing up. A 100 x 40 child with pivot (0.5, 0.5) and top-left (10, 200)
    // goes to (60, 180).
    child.setLocalPosition({topLeft.x + pivot.x * size.x, topLeft.y - (1.f - pivot.y) * size.y});
}

// Offset of a block inside the free space along one axis: part 0 start,
// 1 centre, 2 end.
float alignOffset(int part, float freeSpace) {
    // A block that fills or overflows the axis starts at the start edge whatever the alignment, so
    // the excess runs out at the far end.
    if (freeSpace <= 0.f) return 0.f;
    return part == 0 ? 0.f : part == 1 ? freeSpace * 0.5f : freeSpace;
}

} // namespace

// The arranging and counting code of both layouts goes through this list, so a child skipped here
// takes neither space nor a grid cell. Child order is kept.
std::vector<View*> LayoutGroup::layoutChildren() const {
    std::vector<View*> out;
    for (const auto& c : view().children()) {
        if (!c->activeSelf() || c->destroyed()) continue;
        // A disabled LayoutElement counts as absent, so its ignoreLayout has no effect.
        if (auto* le = c->component<LayoutElement>(); le && le->enabled() && le->ignoreLayout) continue;
        out.push_back(c.get());
    }
    return out;
}

// Each axis is overridden on its own, and zero is a real override. An 80 x 30 child with
// preferredWidth 120 and preferredHeight -1 measures 120 x 30.
Vec2 LayoutGroup::childSize(const View& child) {
    Vec2 s = child.size();
    if (auto* le = child.component<LayoutElement>(); le && le->enabled()) {
        if (le->preferredWidth >= 0.f) s.x = le->preferredWidth;
        if (le->preferredHeight >= 0.f) s.y = le->preferredHeight;
    }
    return s;
}

// ---- FlowLayout ------------------------------------------------------------

std::string FlowLayout::describe() const {
    return std::string(axis == Axis::Horizontal ? "horizontal" : "vertical") + (wrap ? " wrap" : "");
}

// Measuring and placing share this routine so that they break lines alike. The first loop sorts
// children into lines, and the second positions them only when apply is true. The result includes
// the padding.
Vec2 FlowLayout::arrange(bool apply) const {
    std::vector<View*> kids = layoutChildren();
    if (reverse) std::reverse(kids.begin(), kids.end());
    Rect r = view().rect();
    bool horiz = axis == Axis::Horizontal;
    // Work in (main, cross) coordinates: main runs along the axis.
    float availMain = horiz ? r.width - padding.left - padding.right : r.height - padding.top - padding.bottom;
    float availCross = horiz ? r.height - padding.top - padding.bottom : r.width - padding.left - padding.right;
    float gapMain = horiz ? spacing.x : spacing.y;
    float gapCross = horiz ? spacing.y : spacing.x;

    struct Line {
        std::vector<std::pair<View*, Vec2>> items; // child and (main, cross) size
        float main = 0.f;
        float cross = 0.f;
    };
    // Starting with one empty line keeps lines.back() valid, and a group without children then
    // measures as its padding alone.
    std::vector<Line> lines(1);
    for (View* k : kids) {
        Vec2 s = childSize(*k);
        // Without wrapping there is one line, which can own the whole cross axis; with wrapping
        // the flag is ignored. The preferred cross size of a stretched group therefore follows its
        // current rectangle, not its children.
        if (stretchCross && !wrap) (horiz ? s.y : s.x) = availCross;
        Vec2 mc = horiz ? s : Vec2{s.y, s.x};
        Line* line = &lines.back();
        // A line's first child is accepted even when too long, so no line is left empty before it.
        // The small tolerance absorbs rounding. With 300 available, gap 10 and children of 100,
        // two end at 210 and the third would end at 320, so it wraps.
        if (wrap && !line->items.empty() && line->main + gapMain + mc.x > availMain + 0.001f) {
            lines.emplace_back();
            line = &lines.back();
        }
        line->main += (line->items.empty() ? 0.f : gapMain) + mc.x;
        line->cross = std::max(line->cross, mc.y);
        line->items.emplace_back(k, mc);
    }
    float totalCross = 0.f, widestMain = 0.f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        totalCross += lines[i].cross + (i ? gapCross : 0.f);
        widestMain = std::max(widestMain, lines[i].main);
    }
    if (apply) {
        int hPart = horizontalPart(childAlignment), vPart = verticalPart(childAlignment);
        // childAlignment is given in screen terms, so its two parts swap roles when the axis is
        // vertical.
        int mainPart = horiz ? hPart : vPart, crossPart = horiz ? vPart : hPart;
        float crossPos = alignOffset(crossPart, availCross - totalCross);
        for (const Line& line : lines) {
            // Each line is aligned by its own length, so a short last row can be centred below
            // full ones: 210 used of 300 starts at 45.
            float mainPos = alignOffset(mainPart, availMain - line.main);
            for (const auto& [k, mc] : line.items) {
                // Within a line, smaller children align on the cross axis too.
                float inLine = alignOffset(crossPart, line.cross - mc.y);
                float m = mainPos, c = crossPos + inLine;
                // Main and cross offsets grow rightwards and downwards while y points up, so
                // vertical offsets are subtracted from the top edge.
                Vec2 topLeft = horiz ? Vec2{r.x + padding.left + m, r.y + r.height - padding.top - c}
                                     : Vec2{r.x + padding.left + c, r.y + r.height - padding.top - m};
                Vec2 size = horiz ? mc : Vec2{mc.y, mc.x};
                placeChild(*k, topLeft, size);
                mainPos += mc.x + gapMain;
            }
            crossPos += line.cross + gapCross;
        }
    }
    Vec2 total = horiz ? Vec2{widestMain, totalCross} : Vec2{totalCross, widestMain};
    return {total.x + padding.left + padding.right, total.y + padding.top + padding.bottom};
}

void FlowLayout::layout() { arrange(true); }
// Wrapping is measured against the view's current rectangle, so the answer can change once the
// view is resized.
Vec2 FlowLayout::preferredSize() const { return arrange(false); }

// ---- GridLayout ------------------------------------------------------------

std::string GridLayout::describe() const {
    auto [cols, rows] = gridShape();
    return std::to_string(cols) + "x" + std::to_string(rows);
}

// Both numbers are at least 1, which layout() relies on when it divides by them. Rounding up makes
// room for a partial line: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
std::pair<int, int> GridLayout::gridShape() const {
    int n = static_cast<int>(layoutChildren().size());
    int count = std::max(1, constraintCount);
    int cols = 1, rows = 1;
    if (constraint == Constraint::FixedColumns) {
        cols = count;
        rows = std::max(1, (n + cols - 1) / cols);
    } else if (constraint == Constraint::FixedRows) {
        rows = count;
        cols = std::max(1, (n + rows - 1) / rows);
    } else {
        float avail = view().rect().width - padding.left - padding.right;
        // A row of k cells has k - 1 gaps, so one gap is added to the width before dividing by
        // cell plus gap. With 320 available, cells of 100 and gaps of 10, 330 / 110 gives 3
        // columns.
        cols = std::max(1, static_cast<int>(std::floor((avail + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        // Columns beyond the child count are dropped so that alignment centres the cells in use,
        // not empty ones.
        cols = std::min(cols, std::max(1, n));
        rows = std::max(1, (n + cols - 1) / cols);
    }
    return {cols, rows};
}

void GridLayout::layout() {
    std::vector<View*> kids = layoutChildren();
    auto [cols, rows] = gridShape();
    Rect r = view().rect();
    // The block covers the full grid, empty cells included, so a partial last row stays in its
    // columns instead of being aligned by itself.
    Vec2 block{cols * cellSize.x + (cols - 1) * spacing.x, rows * cellSize.y + (rows - 1) * spacing.y};
    float ox = alignOffset(horizontalPart(childAlignment), r.width - padding.left - padding.right - block.x);
    float oy = alignOffset(verticalPart(childAlignment), r.height - padding.top - padding.bottom - block.y);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        int idx = static_cast<int>(i);
        // In a 3 x 2 grid, index 4 lands in column 1, row 1 when filling along rows, and in column
        // 2, row 0 when filling down columns.
        int col = startAxis == StartAxis::Horizontal ? idx % cols : idx / rows;
        int row = startAxis == StartAxis::Horizontal ? idx / cols : idx % rows;
        Vec2 topLeft{r.x + padding.left + ox + col * (cellSize.x + spacing.x),
                     r.y + r.height - padding.top - oy - row * (cellSize.y + spacing.y)};
        placeChild(*kids[i], topLeft, cellSize);
    }
}

Vec2 GridLayout::preferredSize() const {
    auto [cols, rows] = gridShape();
    // gridShape() reports at least one cell, which would otherwise reserve space for a child that
    // is not there.
    if (layoutChildren().empty()) return {padding.left + padding.right, padding.top + padding.bottom};
    return {cols * cellSize.x + (cols - 1) * spacing.x + padding.left + padding.right,
            rows * cellSize.y + (rows - 1) * spacing.y + padding.top + padding.bottom};
}

// ---- ContentSizeFitter -----------------------------------------------------

void ContentSizeFitter::layout() {
    // Layout groups are searched before labels, so a group wins wherever the two stand in the
    // component list. Within a kind, the first enabled one is used.
    const Component* source = nullptr;
    for (const auto& c : view().components())
        if (c.get() != this && c->enabled() && dynamic_cast<const LayoutGroup*>(c.get())) {
            source = c.get();
            break;
        }
    if (!source)
        for (const auto& c : view().components())
            if (c.get() != this && c->enabled() && dynamic_cast<const Label*>(c.get())) {
                source = c.get();
                break;
            }
    if (!source) return;
    Vec2 pref = source->preferredSize();
    Vec2 size = view().size();
    // A negative preferred value, or an axis that is not fitted, leaves the current size on that
    // axis.
    if (fitWidth && pref.x >= 0.f) size.x = pref.x;
    if (fitHeight && pref.y >= 0.f) size.y = pref.y;
    view().setSize(size);
}

// ---- the pass ----------------------------------------------------------------

namespace {

void layoutRec(View& v) {
    if (!v.activeSelf()) return;
    for (const auto& c : v.children()) layoutRec(*c);
    // Order 0 runs before order 1, so a fitter measures after the groups on its own view have run.
    // A component returning another order is not laid out.
    for (int order = 0; order <= 1; ++order)
        for (const auto& c : v.components())
            if (c->enabled() && c->layoutOrder() == order) c->layout();
}

} // namespace

// Children first, so fitted sizes are known before parents arrange them; a
// second round lets children whose size a parent set (grid cells,
// stretched rows) arrange their own children at that size.
void layoutTree(View& root) {
    layoutRec(root);
    layoutRec(root);
}

} // namespace tavrin
