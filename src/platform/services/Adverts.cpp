// Advert session timing, listeners and the headless form.
#include "platform/services/Adverts.h"

#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"

#include <cmath>

namespace tavrin {
namespace {

// Holds the process-wide advert service and the headless form, which draws nothing. A show call
// checks ready(), counts and journals the advert, and for full-screen kinds pushes a closure onto
// due_; poll() later runs these, and only there do onClosed and the rewarded listeners hear of the
// advert. AdvertSession is separate arithmetic on a start time and the caller's `now`, so both
// must come from the same clock. global() dereferences the slot, so install() must be given a
// non-null service.
std::shared_ptr<Adverts>& slot() {
    static std::shared_ptr<Adverts> adverts = std::make_shared<HeadlessAdverts>();
    return adverts;
}

const char* kindName(AdvertKind kind) {
    switch (kind) {
    case AdvertKind::Banner:
        return "banner";
    case AdvertKind::Interstitial:
        return "interstitial";
    case AdvertKind::Rewarded:
        return "rewarded";
    }
    return "advert";
}

// Journal kind "advert" and the matching log line.
void note(const std::string& text) {
    journal::record("advert", text);
    log::line("advert: " + text);
}

} // namespace

// Banners and rewarded adverts pass at once. The limit is inclusive: an interstitial started at
// 10.0 can be closed from 12.0 on.
bool AdvertSession::canClose(double now) const {
    return kind_ != AdvertKind::Interstitial || now - startedAt_ >= kInterstitialCloseDelay;
}

// A rewarded advert started at 10.0 has 2.7 s left at 12.3 and shows 3; at 15.0 it shows 0. A
// banner has length 0, so it gives 0.
int AdvertSession::secondsLeft(double now) const {
    const double length = kind_ == AdvertKind::Rewarded ? kRewardedLength
                          : kind_ == AdvertKind::Interstitial ? kInterstitialCloseDelay
                                                              : 0.0;
    const double left = length - (now - startedAt_);
    return left > 0 ? static_cast<int>(std::ceil(left)) : 0;
}

bool AdvertSession::finished(double now) const {
    return kind_ == AdvertKind::Rewarded && now - startedAt_ >= kRewardedLength;
}

bool Adverts::advertsOn() { return !Settings::global().getBool("advertsOff", false); }

int Adverts::addRewardedListener(RewardedListener listener) {
    // Ids count up from 1 and are not reused after removal, so an old id cannot remove a newer
    // listener.
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Adverts::removeRewardedListener(int id) { listeners_.erase(id); }

void Adverts::notifyRewarded(AdvertOutcome outcome, const std::string& network,
                             const std::string& location) {
    // A listener may remove itself (a screen leaving on "completed").
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) {
        // The copy still holds listeners removed earlier in this round, so the live map decides
        // who is called. One added during the round first hears the next outcome.
        if (listeners_.count(id)) {
            listener(outcome, network, location);
        }
    }
}

Adverts& Adverts::global() { return *slot(); }
void Adverts::install(std::shared_ptr<Adverts> adverts) { slot() = std::move(adverts); }

HeadlessAdverts::HeadlessAdverts() {
    ready_[AdvertKind::Banner] = true;
    ready_[AdvertKind::Interstitial] = true;
    ready_[AdvertKind::Rewarded] = true;
}

bool HeadlessAdverts::ready(AdvertKind kind) const {
    auto it = ready_.find(kind);
    return advertsOn() && it != ready_.end() && it->second;
}

int HeadlessAdverts::shownCount(AdvertKind kind) const {
    auto it = shown_.find(kind);
    return it == shown_.end() ? 0 : it->second;
}

void HeadlessAdverts::showBanner() {
    // A banner already up is not counted or journalled again; after hideBanner() the next show
    // counts anew.
    if (banner_ || !ready(AdvertKind::Banner)) {
        return;
    }
    banner_ = true;
    ++shown_[AdvertKind::Banner];
    note("banner");
}

void HeadlessAdverts::hideBanner() { banner_ = false; }

bool HeadlessAdverts::showInterstitial(std::function<void()> onClosed) {
    if (!ready(AdvertKind::Interstitial)) {
        return false;
    }
    ++shown_[AdvertKind::Interstitial];
    note(kindName(AdvertKind::Interstitial));
    due_.push_back([onClosed = std::move(onClosed)] {
        if (onClosed) {
            onClosed();
        }
    });
    return true;
}

bool HeadlessAdverts::showRewarded() {
    if (!ready(AdvertKind::Rewarded)) {
        return false;
    }
    ++shown_[AdvertKind::Rewarded];
    // Fixed at show time: a setRewardedOutcome() call before the next poll affects only later
    // adverts.
    const AdvertOutcome outcome = outcome_;
    note(std::string("rewarded ") + (outcome == AdvertOutcome::Completed ? "completed" : "skipped"));
    due_.push_back([this, outcome] { notifyRewarded(outcome, "house", "default"); });
    return true;
}

void HeadlessAdverts::poll(double) {
    // Taken out first because a callback may show another advert, and growing due_ during the loop
    // would invalidate its iterators. The new entry waits for the next poll.
    auto due = std::move(due_);
    due_.clear();
    for (auto& f : due) {
        f();
    }
}

} // namespace tavrin
