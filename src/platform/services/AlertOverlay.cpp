// Alert overlay views.
#include "platform/services/AlertOverlay.h"

#include "platform/services/ServiceViews.h"

namespace tavrin {
using namespace serviceviews;

AlertOverlay::AlertOverlay(Vec2 canvasSize) : root_(View::create("AlertOverlay")) {
    root_->setPivot({0.f, 0.f});
    root_->setSizeDelta(canvasSize);
    root_->setActive(false);
}

AlertOverlay::~AlertOverlay() = default;

void AlertOverlay::appeared(const Alert& alert) {
    View& dim = stretched(*root_, "Dim");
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
    // Detached at once (so the next alert's views are the only ones), freed
    // at the end of the frame.
    while (root_->childCount() > 0) {
        root_->child(0)->destroy();
    }
    root_->setActive(false);
}

} // namespace tavrin
