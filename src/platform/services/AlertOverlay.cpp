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
    // The game's small panel: the scene dimmed, an opaque glass body with
    // the gold title, the message and the gold OK button.
    View& dim = stretched(*root_.get(), "Dim");
    surface(dim, kDim);
    View& panel = centred(dim, "Panel", {900.f, 600.f});
    pictured(panel, kPanelSmallPicture, kGlass);
    panelTitle(panel, alert.title, 800.f);
    View& message = centred(panel, "Message", {800.f, 220.f}, {0.f, 30.f});
    label(message, alert.message, 40.f, colors::white).setMinFontSize(26.f);
    button(panel, "OK", "OK", {560.f, 132.f}, {0.f, -200.f}, [this] { closeCurrent(); });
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
