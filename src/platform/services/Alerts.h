// The alert dialog: a title, a message and an OK button, with a callback when
// it closes. Alerts queue: a second alert waits until the first is closed, so
// the player sees them one at a time, in the order they were raised.
//
// AlertQueue is the model every form shares. HeadlessAlerts records each
// alert as it appears ("alert: TITLE | MESSAGE") for the test driver;
// AlertOverlay (AlertOverlay.h) draws it as an in-game modal overlay.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {

struct Alert {
    std::string title;
    std::string message;
    std::function<void()> onClose;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    // Queues an alert; it appears once every earlier one has closed.
    virtual void show(std::string title, std::string message,
                      std::function<void()> onClose = {}) = 0;

    // The process-wide alert service (a headless recorder until the backend
    // installs its own).
    static Alerts& global();
    static void install(std::shared_ptr<Alerts> alerts);
};

class AlertQueue : public Alerts {
public:
    void show(std::string title, std::string message, std::function<void()> onClose = {}) override;

    // The alert on screen, or nullptr.
    const Alert* current() const { return queue_.empty() ? nullptr : &queue_.front(); }
    bool showing() const { return !queue_.empty(); }
    // Alerts waiting, the one on screen included.
    std::size_t pending() const { return queue_.size(); }

    // The player pressed OK: the alert leaves the screen, its callback runs,
    // then the next one appears. The callback may raise new alerts; they go
    // to the end of the queue. False when nothing was showing.
    bool closeCurrent();

protected:
    // Called when an alert reaches the screen.
    virtual void appeared(const Alert& alert) { (void)alert; }
    // Called when it leaves, before its callback runs.
    virtual void disappeared() {}

private:
    std::deque<Alert> queue_;
    bool closing_ = false;
};

// The headless form: each alert, when it appears, is recorded in the journal
// as kind "alert", text "TITLE | MESSAGE" (printed "alert: TITLE | MESSAGE"),
// and logged in that printed form; a driver may set its own sink instead,
// which receives the printed form. An alert queued behind another appears
// (and is recorded) once the driver closes the first with closeCurrent().
class HeadlessAlerts : public AlertQueue {
public:
    using Sink = std::function<void(const std::string&)>;
    void setJournal(Sink sink) { sink_ = std::move(sink); }

protected:
    void appeared(const Alert& alert) override;

private:
    Sink sink_;
};

} // namespace tavrin
