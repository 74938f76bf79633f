// Adverts: a bottom banner, interstitials (full screen, closable after 2 s)
// and rewarded adverts (a 5 s countdown; closing early is "skipped",
// finishing is "completed"). Readiness flags tell the game whether an advert
// can be shown now; with the setting "advertsOff" nothing is ever ready.
// Outcomes reach the listeners from poll(), on the main thread between
// frames.
//
// HeadlessAdverts lets a test set readiness and the outcome; HouseAdverts
// (HouseAdverts.h) shows our own house adverts as views.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

enum class AdvertKind { Banner, Interstitial, Rewarded };
enum class AdvertOutcome { Completed, Skipped };

// How long the player must watch before an interstitial can be closed, and
// the length of a rewarded advert's countdown.
inline constexpr double kInterstitialCloseDelay = 2.0;
inline constexpr double kRewardedLength = 5.0;

// One full-screen advert on screen, as time passes. Pure: the forms feed it
// the frame time.
class AdvertSession {
public:
    AdvertSession(AdvertKind kind, double startedAt) : kind_(kind), startedAt_(startedAt) {}
    AdvertKind kind() const { return kind_; }
    // Interstitials after the close delay; rewarded adverts at any time.
    bool canClose(double now) const;
    // Whole seconds left on the countdown shown to the player (rounded up);
    // 0 once the advert may be closed or has finished.
    int secondsLeft(double now) const;
    // A rewarded advert whose countdown has run out.
    bool finished(double now) const;
    // The outcome of closing now (rewarded adverts only).
    AdvertOutcome outcomeAt(double now) const {
        return finished(now) ? AdvertOutcome::Completed : AdvertOutcome::Skipped;
    }

private:
    AdvertKind kind_;
    double startedAt_;
};

class Adverts {
public:
    // network and location name where the advert came from ("house",
    // "default" for ours).
    using RewardedListener = std::function<void(AdvertOutcome outcome, const std::string& network,
                                                const std::string& location)>;

    virtual ~Adverts() = default;

    // False when the setting "advertsOff" is set.
    static bool advertsOn();

    virtual bool ready(AdvertKind kind) const = 0;
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual bool bannerShowing() const = 0;
    // Shows an interstitial when one is ready; onClosed runs after it closes.
    // False (and no callback) when none is ready.
    virtual bool showInterstitial(std::function<void()> onClosed = {}) = 0;
    // Shows a rewarded advert when one is ready; the outcome goes to every
    // listener. False when none is ready.
    virtual bool showRewarded() = 0;
    // Moves adverts on; `now` is the frame time in seconds.
    virtual void poll(double now) = 0;
    // True while poll() has work each frame (a full-screen advert counting
    // down, a notification due): the frame loop must not rest then.
    virtual bool busy() const { return false; }

    int addRewardedListener(RewardedListener listener);
    void removeRewardedListener(int id);

    static Adverts& global();
    static void install(std::shared_ptr<Adverts> adverts);

protected:
    void notifyRewarded(AdvertOutcome outcome, const std::string& network,
                        const std::string& location);

private:
    std::map<int, RewardedListener> listeners_;
    int nextListener_ = 1;
};

// Headless form: readiness and the outcome are the test's to set. An advert
// shown finishes at the next poll; each is recorded in the journal (kind
// "advert": "banner", "interstitial", "rewarded completed"/"rewarded skipped").
class HeadlessAdverts : public Adverts {
public:
    HeadlessAdverts();

    void setReady(AdvertKind kind, bool ready) { ready_[kind] = ready; }
    void setRewardedOutcome(AdvertOutcome outcome) { outcome_ = outcome; }
    int shownCount(AdvertKind kind) const;

    bool ready(AdvertKind kind) const override;
    void showBanner() override;
    void hideBanner() override;
    bool bannerShowing() const override { return banner_; }
    bool showInterstitial(std::function<void()> onClosed = {}) override;
    bool showRewarded() override;
    void poll(double now) override;
    bool busy() const override { return !due_.empty(); }

private:
    std::map<AdvertKind, bool> ready_;
    std::map<AdvertKind, int> shown_;
    AdvertOutcome outcome_ = AdvertOutcome::Completed;
    bool banner_ = false;
    std::vector<std::function<void()>> due_;
};

} // namespace tavrin
