// The endless-list rule every paged list of the game follows. A list loads
// its entries a page at a time; the first child of the scroll content is the
// loader picture "EndlessImage", hidden until a drag starts while the content
// is taller than the view. The screen calls check() whenever the list
// scrolls (or every frame): with V the view's height, H the content's height
// and y the content's anchored vertical position, a page loads when
// V + y > H + 150, the loader is shown, no drag is in progress and
// y > H - V. Loading pins the content at y = H - V + 150, turns scrolling
// off, turns the loader to -180 degrees, and after 0.5 s resets the loader,
// raises the offset by the page size, asks the screen to append the page at
// the new offset and turns scrolling on again.
#pragma once

#include "platform/core/Lifetime.h"
#include "platform/view/ScrollView.h"

#include <functional>
#include <memory>

namespace tavrin {

class EndlessList {
public:
    static constexpr float kPull = 150.f;
    static constexpr double kWait = 0.5;

    // The pure rule: whether a page should load now.
    static bool shouldLoad(float viewHeight, float contentHeight, float y, bool loaderShown,
                           bool dragging);

    // `appendPage(offset)` adds the entries of the page that starts at
    // offset. `turnSeconds` is the loader's half turn (0.5 s, or 0.3 s where
    // a screen says so).
    EndlessList(ScrollView& scroll, int pageSize, std::function<void(int offset)> appendPage,
                double turnSeconds = 0.5);

    // Applies the rule; true when a page load started.
    bool check();
    // Runs check() whenever the list's content moves (drags, inertia, the
    // spring back at the end), for as long as this helper lives.
    void watchScrolling();
    // Destroys every entry of the content but the loader, hides the loader,
    // scrolls back to the top and puts the offset back to 0. A page load in
    // progress is abandoned.
    void clear();

    int offset() const { return offset_; }
    void setOffset(int offset) { offset_ = offset; }
    int pageSize() const { return pageSize_; }
    bool loading() const { return loading_; }
    // The loader ("EndlessImage"): the content's first child.
    View* loader() const;
    // Whether the user is dragging the list: the Dragging flag of its
    // MyScrollView or nestedScrollHandler, else the scroll view's own state.
    bool dragging() const;

private:
    ViewHandle scrollView_;
    ScrollView* scroll_;
    int pageSize_;
    std::function<void(int)> appendPage_;
    double turnSeconds_;
    int offset_ = 0;
    bool loading_ = false;
    std::unique_ptr<Lifetime> life_ = std::make_unique<Lifetime>(); // page loads end with it
    Lifetime watching_;
};

} // namespace tavrin
