// Automatic layout: flow layouts (rows or columns, optionally wrapping),
// grid layouts, content size fitters and per-child layout overrides. The
// layout pass visits views children first, so a list's content knows its
// children's sizes before it is arranged and fitted; a fitted size then
// feeds the rectangles above it, which are computed on demand.
//
// Layout groups place their active children from the top-left of their
// rectangle: they set each child's anchors to the top-left corner and its
// anchored position; sizes are left alone unless the group is told to
// stretch children across.
#pragma once

#include "platform/view/Component.h"
#include "platform/view/Label.h"

namespace tavrin {

struct Padding {
    float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
};

// Child overrides: a preferred size used instead of the child's rectangle,
// or leaving the child out of its parent's layout altogether.
class LayoutElement : public Component {
public:
    std::string typeName() const override { return "LayoutElement"; }
    bool ignoreLayout = false;
    float preferredWidth = -1.f;  // < 0: the child's own width
    float preferredHeight = -1.f; // < 0: the child's own height
};

class LayoutGroup : public Component {
public:
    Padding padding;
    // Where the block of children sits when it is smaller than the rectangle.
    TextAlign childAlignment = TextAlign::TopLeft;

    // The children the group arranges: active, not ignoring layout.
    std::vector<View*> layoutChildren() const;
    // A child's size for layout purposes.
    static Vec2 childSize(const View& child);
};

class FlowLayout : public LayoutGroup {
public:
    enum class Axis { Horizontal, Vertical };

    std::string typeName() const override { return "FlowLayout"; }
    std::string describe() const override;

    // Horizontal: children left to right, wrapping to a new row below when
    // `wrap` and the row is full. Vertical: top to bottom, wrapping to a new
    // column on the right.
    Axis axis = Axis::Horizontal;
    Vec2 spacing;          // x between children in a row, y between rows
    bool wrap = false;
    bool reverse = false;  // last child first
    bool stretchCross = false; // children fill the cross axis (no wrap)

    void layout() override;
    Vec2 preferredSize() const override;

private:
    Vec2 arrange(bool apply) const;
};

class GridLayout : public LayoutGroup {
public:
    enum class Constraint { Flexible, FixedColumns, FixedRows };
    enum class StartAxis { Horizontal, Vertical };

    std::string typeName() const override { return "GridLayout"; }
    std::string describe() const override;

    Vec2 cellSize{100.f, 100.f};
    Vec2 spacing;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    StartAxis startAxis = StartAxis::Horizontal;

    // Children are resized to the cell size.
    void layout() override;
    Vec2 preferredSize() const override;
    // Columns and rows for the current rectangle and child count.
    std::pair<int, int> gridShape() const;
};

// Sets its view's size on the chosen axes to the preferred size of another
// component of the same view (a layout group, a label).
class ContentSizeFitter : public Component {
public:
    std::string typeName() const override { return "ContentSizeFitter"; }
    bool fitWidth = false;
    bool fitHeight = true;
    int layoutOrder() const override { return 1; }
    void layout() override;
};

// The layout pass over a tree (inactive subtrees are skipped).
void layoutTree(View& root);

} // namespace tavrin
