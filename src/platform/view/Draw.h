// The draw-order traversal backends render from: every active view in
// order (a parent before its children, earlier siblings before later ones,
// so later siblings are on top), with its world transform, the alpha of the
// opacity groups above it and the clip of the masks above it.
#pragma once

#include "platform/view/Geometry.h"

#include <functional>

namespace tavrin {

class View;

struct DrawItem {
    View* view = nullptr;
    Affine2 world;     // canvas <- view space
    float alpha = 1.f; // opacity groups' product (component colours apart)
    bool clipped = false;
    Rect clip;         // canvas-space clip when clipped (masks' bounds intersected)
    int depth = 0;     // tree depth below the traversal root
};

// Visits the views; returning false from the callback skips the view's
// subtree. Views with zero group alpha are still visited (their children
// may be hit-tested elsewhere), drawing them is up to the backend.
void forEachDrawn(View& root, const std::function<bool(const DrawItem&)>& visit);

} // namespace tavrin
