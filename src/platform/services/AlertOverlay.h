// The in-game alert dialog: a modal overlay with the title, the message and
// an OK button, drawn above every panel of every scene. It lives in a root of
// its own, which the frame loop adds as the topmost root for taps and
// drawing; while an alert shows, a dimmed surface covers the whole canvas,
// so no tap reaches anything beneath it.
//
// Views: root "AlertOverlay" > "Dim" > "Panel" > "Title", "Message", "OK".
#pragma once

#include "platform/services/Alerts.h"
#include "platform/view/Geometry.h"

#include <memory>

namespace tavrin {

class View;

class AlertOverlay : public AlertQueue {
public:
    explicit AlertOverlay(Vec2 canvasSize = {1080.f, 1920.f});
    ~AlertOverlay() override;

    // Inactive while no alert shows.
    View& root() { return *root_; }

protected:
    void appeared(const Alert& alert) override;
    void disappeared() override;

private:
    std::unique_ptr<View> root_;
};

} // namespace tavrin
