// Alert overlay views.
#include "platform/services/AlertOverlay.h"

#include "platform/core/Log.h"
#include "platform/services/ServiceViews.h"

namespace tavrin {
using namespace serviceviews;

AlertOverlay::AlertOverlay(Vec2 canvasSize) : owned_(View::create("AlertOverlay")) {
    owned_->setPivot({0.f, 0.f});
    owned_->setSizeDelta(canvasSize);
    owned_->setActive(false);
    root_ = owned_.get();
}

AlertOverlay::~AlertOverlay() = default;

View& AlertOverlay::root() {
    if (!root_) {
        throw ViewError("AlertOverlay: its root was destroyed with its parent");
    }
    return *root_.get();
}

void AlertOverlay::attachTo(View& parent) {
    if (!owned_) {
        root().setParent(&parent);
    } else {
        View::adopt(std::move(owned_), parent);
    }
    root().setAnchors({0.f, 0.f}, {1.f, 1.f});
    root().setSizeDelta({0.f, 0.f});
    root().setAnchoredPosition({0.f, 0.f});
}

void AlertOverlay::appeared(const Alert& alert) {
    if (!root_) {
        log::error("alert with no overlay to show it: " + alert.title + " | " + alert.message);
        return;
    }
    // Above every other overlay (adverts included).
    root_->setAsLastSibling();
    View& dim = stretched(*root_.get(), "Dim");
    surface(dim, kDim);
    View& panel = centred(dim, "Panel", {880.f, 720.f});
    surface(panel, kGlass);
    View& title = centred(panel, "Title", {784.f, 96.f}, {0.f, 264.f});
    label(title, alert.title, 64.f, kGold, TextAlign::Center, true);
    View& message = centred(panel, "Message", {784.f, 360.f}, {0.f, 24.f});
    label(message, alert.message, 36.f, colors::white);
    button(panel, "OK", "OK", {360.f, 120.f}, {0.f, -252.f}, [this] { closeCurrent(); });
    root_->setActive(true);
}

void AlertOverlay::disappeared() {
    if (!root_) {
        return;
    }
    // Detached at once (so the next alert's views are the only ones), freed
    // at the end of the frame.
    while (root_->childCount() > 0) {
        root_->child(0)->destroy();
    }
    root_->setActive(false);
}

} // namespace tavrin
