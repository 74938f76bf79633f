// The banner strip check.
#include "platform/headless/LayoutCheck.h"

#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/SafeArea.h"
#include "platform/view/ScrollView.h"

#include <cstdio>

namespace tavrin::layoutcheck {

namespace {

// Less than a unit is rounding, not a view under the banner.
constexpr float kTolerance = 1.f;

// The order of the tests decides the name: a view with both a button and a label is reported as a
// button. An empty result means the view does not count, which is also how a label of only blanks
// ends up.
std::string kindOf(const View& v) {
    if (v.has<Button>()) return "button";
    if (v.has<Toggle>()) return "toggle";
    if (v.has<TextInput>()) return "text input";
    if (v.has<ScrollView>()) return "scroll view";
    if (const auto* l = v.component<Label>()) {
        std::string t = l->plainText();
        bool blank = t.find_first_not_of(" \n\t") == std::string::npos;
        if (!blank) return "text '" + t.substr(0, 40) + "'";
    }
    return {};
}

// By its own size, so a backdrop stays one while its panel scales in.
bool coversCanvas(const View& v) {
    // Both sides must reach the canvas size, so a full-width bar is still checked. The half unit
    // absorbs rounding.
    Vec2 s = v.size();
    return s.x >= safearea::kCanvasWidth - 0.5f && s.y >= safearea::kCanvasHeight - 0.5f;
}

void walk(View& v, View& root, Which which, std::vector<BannerFault>& out) {
    if (v.destroyed()) return;
    // Returning here drops the whole subtree, while Declared goes on through hidden views.
    if (which == Which::Shown && (!v.activeSelf() || groupAlpha(v) <= 0.001f)) return;
    // The walked root gets no kind, so it is never reported itself.
    std::string what = &v == &root ? std::string() : kindOf(v);
    if (!what.empty()) {
        Rect b = v.worldBounds();
        if (!coversCanvas(v)) {
            Rect seen = b.intersect(Rect(0.f, 0.f, safearea::kCanvasWidth, safearea::kCanvasHeight));
            // The climb goes past the walked root to the top of the hierarchy, so masks above the
            // root cut the view too.
            for (View* p = v.parent(); p; p = p->parent())
                if (auto* m = p->component<Mask>(); m && m->enabled()) seen = seen.intersect(p->worldBounds());
            Rect under = seen.intersect(safearea::bannerRect());
            // Both sides must exceed the tolerance: a 300 x 0.8 sliver is ignored, a 300 x 12
            // strip is reported.
            if (under.width > kTolerance && under.height > kTolerance) out.push_back({v.pathFrom(root), what, under});
        }
    }
    // Children are walked even when their parent has no kind or covers the canvas.
    for (const auto& c : v.children()) walk(*c, root, which, out);
}

} // namespace

std::vector<BannerFault> underBanner(View& root, Which which) {
    std::vector<BannerFault> out;
    walk(root, root, which, out);
    return out;
}

std::string describe(const std::vector<BannerFault>& faults) {
    std::string s;
    for (const auto& f : faults) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " lies %.0f x %.0f under the banner (from y %.0f to %.0f)\n",
                      static_cast<double>(f.seen.width), static_cast<double>(f.seen.height),
                      static_cast<double>(f.seen.y), static_cast<double>(f.seen.y + f.seen.height));
        // Path and kind are joined outside the fixed buffer, so long names are not cut.
        s += f.path + " (" + f.what + ")" + buf;
    }
    return s;
}

} // namespace tavrin::layoutcheck
