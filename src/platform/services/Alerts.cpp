// Alert queue and its headless recorder.
#include "platform/services/Alerts.h"

#include "platform/core/Journal.h"
#include "platform/core/Log.h"

namespace tavrin {
namespace {

// Queues alerts and shows the front one, recording it in the journal and log or a driver's sink
// when headless. show() and closeCurrent() share queue_ and closing_: the front entry is the alert
// on screen, except while a close is under way.
std::shared_ptr<Alerts>& slot() {
    static std::shared_ptr<Alerts> alerts = std::make_shared<HeadlessAlerts>();
    return alerts;
}

} // namespace

Alerts& Alerts::global() { return *slot(); }
void Alerts::install(std::shared_ptr<Alerts> alerts) { slot() = std::move(alerts); }

void AlertQueue::show(std::string title, std::string message, std::function<void()> onClose) {
    queue_.push_back(Alert{std::move(title), std::move(message), std::move(onClose)});
    // While a close is under way the next alert appears when it finishes.
    if (queue_.size() == 1 && !closing_) {
        appeared(queue_.front());
    }
}

bool AlertQueue::closeCurrent() {
    if (queue_.empty() || closing_) {
        return false;
    }
    // Until this is cleared, a nested closeCurrent() returns false and show() only queues.
    closing_ = true;
    // Moved out before the pop destroys the entry, since onClose runs after it.
    Alert closed = std::move(queue_.front());
    queue_.pop_front();
    disappeared();
    if (closed.onClose) {
        closed.onClose();
    }
    closing_ = false;
    if (!queue_.empty()) {
        appeared(queue_.front());
    }
    return true;
}

void HeadlessAlerts::appeared(const Alert& alert) {
    const std::string text = alert.title + " | " + alert.message;
    if (sink_) {
        sink_("alert: " + text);
        return;
    }
    journal::record("alert", text);
    log::line("alert: " + text);
}

} // namespace tavrin
