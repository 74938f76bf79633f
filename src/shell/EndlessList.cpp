// The endless-list rule and its page-load sequence.
#include "shell/EndlessList.h"

#include "platform/anim/ViewTweens.h"
#include "platform/task/TaskScheduler.h"
#include "shell/MyScrollView.h"

namespace tavrin {

// Page loads run from check, which asks shouldLoad, freezes the list and starts finishPage. That
// task waits, restores the loader and runs a callback that raises the offset and asks for the
// page. loading_ blocks a second load until that callback runs, and clear ends a waiting task by
// replacing life_. scroll_ is a raw pointer, so scrollView_ is tested before it is used.
bool EndlessList::shouldLoad(float V, float H, float y, bool loaderShown, bool dragging) {
    // With V 800 and H 2000, y must pass 1350. With H only 600, y 0 already meets both height
    // tests, so the hidden loader is what holds a short list back.
    return V + y > H + kPull && loaderShown && !dragging && y > H - V;
}

EndlessList::EndlessList(ScrollView& scroll, int pageSize, std::function<void(int)> appendPage,
                         double turnSeconds)
    : scrollView_(scroll.view()), scroll_(&scroll), pageSize_(pageSize),
      appendPage_(std::move(appendPage)), turnSeconds_(turnSeconds) {}

View* EndlessList::loader() const {
    if (!scrollView_.alive())
        return nullptr;
    View* content = scroll_->content();
    return content ? content->child(0) : nullptr;
}

bool EndlessList::dragging() const {
    if (!scrollView_.alive())
        return false;
    if (auto* m = scrollView_->component<MyScrollView>())
        return m->Dragging;
    // A drag routed to the parents leaves this flag false, so it does not hold back a load here.
    if (auto* n = scrollView_->component<nestedScrollHandler>())
        return n->Dragging;
    return scroll_->dragging();
}

namespace {

// Waits out the loader's turn, then appends the page and lets the list
// scroll again. Owned by the helper, so it ends with it.
Task finishPage(ViewHandle scrollView, ScrollView* scroll, ViewHandle loader,
                std::function<void()> append) {
    co_await waitSeconds(EndlessList::kWait);
    if (!scrollView.alive())
        co_return;
    // The turn ends on this same frame; its last step must not undo the reset.
    if (View* l = loader.get()) {
        tweens().killTarget(l);
        l->setRotation(0.f);
    }
    append();
    scroll->setScrollingEnabled(true);
}

} // namespace

bool EndlessList::check() {
    if (loading_ || !scrollView_.alive())
        return false;
    View* content = scroll_->content();
    View* l = loader();
    if (!content || !l)
        return false;
    const float V = scroll_->viewport()->size().y;
    const float H = content->size().y;
    const float y = content->anchoredPosition().y;
    if (!shouldLoad(V, H, y, l->activeSelf(), dragging()))
        return false;

    // Set before the content is moved, so a check triggered by that move returns at once.
    loading_ = true;
    scroll_->stopMovement();
    content->setAnchoredPosition({content->anchoredPosition().x, H - V + kPull});
    scroll_->setScrollingEnabled(false);
    tweenRotation(*l, -180.f, turnSeconds_);
    tasks().start(life_->ref(), finishPage(scrollView_, scroll_, ViewHandle(l), [this] {
                      // The offset starts at 0, so with a page size of 20 the first load asks for
                      // 20; the page at 0 is left to the screen.
                      offset_ += pageSize_;
                      loading_ = false;
                      if (appendPage_)
                          appendPage_(offset_);
                  }));
    return true;
}

void EndlessList::watchScrolling() {
    if (!scrollView_.alive())
        return;
    // The handler can outlive this helper, so it tests this token before touching `this`.
    // watching_ is separate from life_, so clear does not stop the watching.
    LifetimeRef alive = watching_.ref();
    scroll_->onValueChanged().add([this, alive](Vec2) {
        if (!alive.expired())
            check();
    });
}

void EndlessList::clear() {
    // A page that was about to be appended belongs to the old list.
    life_ = std::make_unique<Lifetime>();
    // The ended task can no longer reset this or turn scrolling back on, so both happen here.
    loading_ = false;
    offset_ = 0;
    if (!scrollView_.alive())
        return;
    scroll_->setScrollingEnabled(true);
    View* content = scroll_->content();
    if (!content)
        return;
    while (content->childCount() > 1)
        content->child(content->childCount() - 1)->destroy();
    if (View* l = loader()) {
        tweens().killTarget(l);
        l->setRotation(0.f);
        // Hiding it also blocks loading, since shouldLoad needs it shown.
        l->setActive(false);
    }
    scroll_->stopMovement();
    content->setAnchoredPosition({content->anchoredPosition().x, 0.f});
}

} // namespace tavrin
