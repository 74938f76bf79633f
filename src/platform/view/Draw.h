// The draw-order traversal backends render from: every active view in
// order (a parent before its children, earlier siblings before later ones,
// so later siblings are on top), with its world transform, the alpha of the
// opacity groups above it and the clip of the masks above it.
#pragma once

#include "platform/view/Geometry.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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

// Hash steps for Component::drawSummary (FNV-1a over 64-bit words).
inline std::uint64_t drawHashMix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0x100000001B3ull;
}
inline std::uint64_t drawHashMix(std::uint64_t h, float v) { return drawHashMix(h, std::uint64_t{std::bit_cast<std::uint32_t>(v)}); }
inline std::uint64_t drawHashMix(std::uint64_t h, std::string_view text) {
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return drawHashMix(h, std::uint64_t{text.size()});
}

// One drawn component of a frame: a hash of everything that decides its
// pixels (its summary, the world transform, group alpha and clip) and the
// canvas area it may cover.
struct DrawRecord {
    std::uint64_t hash = 0;
    Rect bounds;
    bool anywhere = false; // may draw outside any known rectangle
};

// The records of every component that draws, in draw order, over the trees.
void collectDrawRecords(const std::vector<View*>& roots, std::vector<DrawRecord>& out);

// The canvas area in which two frames' records differ, cut to `canvas`:
// nullopt when they are the same, the whole canvas when the lists do not
// line up (a view came or went) or a changed record may draw anywhere.
std::optional<Rect> changedArea(const std::vector<DrawRecord>& before, const std::vector<DrawRecord>& after,
                                const Rect& canvas);

} // namespace tavrin
