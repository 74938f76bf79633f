// The banner rule as a check over a view tree: nothing a player must tap or
// read may lie in the advert banner's strip at the bottom of the canvas
// (SafeArea.h). Tests run it over every registered scene and after every
// step of the random play, so a screen added later is held to it without a
// test of its own.
//
// What counts: views with a button, a toggle, a text input or a scroll view
// (its viewport), and labels that show text. What is seen of a view is its
// canvas bounds cut by the masks above it (a list row scrolled under the end
// of its list is not seen) and by the canvas. A view the size of the whole
// canvas (a screen's backdrop, the dimmed layer of a panel that closes on a
// tap) is left out: the banner hides only a strip of it.
#pragma once

#include "platform/view/Geometry.h"
#include "platform/view/View.h"

#include <string>
#include <vector>

namespace tavrin::layoutcheck {

struct BannerFault {
    std::string path; // from the walked root
    std::string what; // "button", "toggle", "text input", "scroll view", "text 'BACK'"
    Rect seen;        // the part of the view seen in the banner strip
};

enum class Which {
    Shown,    // only what is on screen now (active, not faded out)
    Declared, // every view of the tree, hidden ones as they would be shown
};

std::vector<BannerFault> underBanner(View& root, Which which);

// One fault a line, for test messages.
std::string describe(const std::vector<BannerFault>& faults);

} // namespace tavrin::layoutcheck
