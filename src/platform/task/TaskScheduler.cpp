// The task scheduler: resumes coroutine tasks when their waits are over and
// destroys the frames of tasks that ended or lost their owner.
#include "platform/task/TaskScheduler.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/core/Assert.h"
#include "platform/core/Log.h"

namespace tavrin {

namespace {

// Rethrowing is the way to get at the exception's type and text. Everything is caught here, so a
// failed task does not disturb the pass that resumed it.
void logFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        log::error(std::string("task failed: ") + ex.what());
    } catch (...) {
        log::error("task failed: unknown exception");
    }
}

} // namespace

// ---- awaiters -------------------------------------------------------------

void suspendUntil(Task::Handle h, std::function<bool()> ready) {
    auto& p = h.promise();
    const std::uint64_t frame = p.scheduler ? p.scheduler->frame_ : 0;
    // Due from the next update() on: a wait begun during frame 10 is first tested in frame 11, so
    // a task cannot be resumed twice in one pass. An empty `ready` means the frame number alone
    // decides.
    p.wait = detail::TaskWait{detail::TaskWait::Phase::Update, std::move(ready), frame + 1};
}

void WaitSecondsAwaiter::await_suspend(Task::Handle h) {
    TaskScheduler* s = h.promise().scheduler;
    if (!s)
        return suspendUntil(h, nullptr);
    // A little slack so a wait of 0.5 s resumes on the 30th frame at 60 fps
    // despite rounding in the summed frame times.
    const double wake = s->now() + seconds - 1e-9;
    suspendUntil(h, [s, wake] { return s->now() >= wake; });
    // Set after suspendUntil(), which replaces the whole wait. restFor() reads it to tell how long
    // nothing needs to run.
    h.promise().wait.wakeAt = wake;
}

void EndOfFrameAwaiter::await_suspend(Task::Handle h) {
    auto& p = h.promise();
    const std::uint64_t pass = p.scheduler ? p.scheduler->endOfFramePass_ : 0;
    // endOfFrame() raises the counter before it looks at tasks. At pass 7 the wait is for 8, which
    // is the coming call; a task that awaits again during that call gets 9 and is left for the
    // next frame.
    p.wait = detail::TaskWait{detail::TaskWait::Phase::EndOfFrame, nullptr, pass + 1};
}

// Returning false lets the caller carry on at once; true leaves it suspended. Without a scheduler
// nothing would run the child, so the caller just stays suspended.
bool ChildAwaiter::await_suspend(Task::Handle caller) {
    TaskScheduler* s = caller.promise().scheduler;
    if (!s)
        return true;
    return s->startChild(caller, std::move(task));
}

bool TaskHandle::running() const {
    return scheduler_ && scheduler_->running(id_);
}

void TaskHandle::stop() {
    if (scheduler_)
        scheduler_->stop(id_);
}

bool TaskHandle::Awaiter::await_ready() const noexcept {
    return !scheduler || !scheduler->running(id);
}

void TaskHandle::Awaiter::await_suspend(Task::Handle h) {
    TaskScheduler* s = scheduler;
    const TaskId awaited = id;
    // The condition holds copies of the pointer and the id, so it does not depend on the awaiter
    // object.
    suspendUntil(h, [s, awaited] { return !s->running(awaited); });
    // Time alone does not end this wait, so restFor() skips it and goes by the awaited task's own
    // wait.
    h.promise().wait.onTask = true;
}

// ---- scheduler ------------------------------------------------------------

TaskScheduler::TaskScheduler() = default;

TaskScheduler::~TaskScheduler() {
    closing_ = true;
    // Destroying a frame runs the destructors of its locals, which may call back into the
    // scheduler. With the list already emptied stop() finds nothing, and closing_ makes start()
    // refuse new tasks.
    auto all = std::move(entries_);
    for (auto& e : all)
        if (e->handle)
            e->handle.destroy();
}

// Binary search, which relies on ids rising through the list. An id whose entry has been reaped
// gives null, and ids are not handed out again.
TaskScheduler::Entry* TaskScheduler::find(TaskId id) const {
    auto it = std::lower_bound(
        entries_.begin(), entries_.end(), id,
        [](const std::unique_ptr<Entry>& e, TaskId wanted) { return e->id < wanted; });
    return it != entries_.end() && (*it)->id == id ? it->get() : nullptr;
}

TaskHandle TaskScheduler::start(LifetimeRef owner, Task task) {
    if (!task.valid() || !alive(owner) || closing_)
        return {}; // the Task destroys its frame
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->owner = std::move(owner);
    entry->handle = task.release();
    entry->handle.promise().scheduler = this;
    entry->handle.promise().id = entry->id;
    Entry& e = *entry;
    TAVRIN_ASSERT(entries_.empty() || entries_.back()->id < e.id, "tasks kept in start order (find searches by id)");
    entries_.push_back(std::move(entry));
    const TaskId id = e.id;
    // Runs the task up to its first wait before start() returns. The id was copied out because
    // reap() may free the entry of a task that finished right away. Called from inside a task,
    // depth_ is above 0 and the reaping is left to the outer call.
    resume(e);
    if (depth_ == 0)
        reap();
    return TaskHandle(id, this);
}

bool TaskScheduler::startChild(Task::Handle caller, Task child) {
    Entry* parent = find(caller.promise().id);
    if (!parent || parent->ended)
        return true; // stays suspended; its frame goes soon
    auto entry = std::make_unique<Entry>();
    entry->id = nextId_++;
    entry->owner = parent->owner;
    entry->handle = child.release();
    entry->handle.promise().scheduler = this;
    entry->handle.promise().id = entry->id;
    Entry& c = *entry;
    TAVRIN_ASSERT(entries_.back()->id < c.id, "tasks kept in start order (find searches by id)");
    entries_.push_back(std::move(entry));
    // The child starts with no waiter set, so if it finishes here resume() does not try to resume
    // the caller, which is still executing. The caller is then let on by the false below.
    resume(c);
    if (parent->ended)
        return true;
    if (c.ended)
        return false; // finished (or failed) without waiting: carry on
    c.waiter = parent->id;
    parent->child = c.id;
    const TaskId childId = c.id;
    // Normally the caller is resumed the moment the child finishes; the poll
    // covers a child that was stopped instead.
    suspendUntil(caller, [this, childId] { return !running(childId); });
    return true;
}

// Seconds until some wait can be over, as of the last update(). At 10.0 with wake times 12.5 and
// 10.8 it gives 0.8. A wait on a condition or the end of a frame gives 0, since it must be tested
// each frame; with nothing to wait for the result is infinity.
double TaskScheduler::restFor() const {
    double rest = std::numeric_limits<double>::infinity();
    for (const auto& p : entries_) {
        const Entry& e = *p;
        if (e.ended || !e.handle)
            continue;
        const auto& w = e.handle.promise().wait;
        if (w.phase == detail::TaskWait::Phase::None || w.onTask)
            continue;
        if (w.phase == detail::TaskWait::Phase::EndOfFrame || w.wakeAt < 0.0)
            return 0.0;
        rest = std::min(rest, std::max(0.0, w.wakeAt - now_));
    }
    return rest;
}

void TaskScheduler::resume(Entry& e) {
    if (e.ended)
        return;
    ++resumes_;
    if (!alive(e.owner)) {
        end(e);
        return;
    }
    TAVRIN_ASSERT(e.executing == 0, "a task resumed while it is running");
    TAVRIN_ASSERT(!e.handle.done(), "a finished task resumed");
    auto& p = e.handle.promise();
    // The old wait is cleared first, because the next co_await inside the task fills in a new one.
    p.wait = {};
    ++depth_;
    ++e.executing;
    e.handle.resume();
    --e.executing;
    --depth_;
    if (!e.handle.done())
        return;
    if (p.error)
        logFailure(p.error);
    const TaskId waiter = e.waiter;
    // Ended before the waiter goes on, so the waiter already sees this task as not running. The
    // waiter is looked up by id, as it may have been stopped, and resumed only if it still waits
    // for this very child.
    end(e);
    if (waiter != 0) {
        Entry* w = find(waiter);
        if (w && !w->ended && w->child == e.id) {
            w->child = 0;
            resume(*w);
        }
    }
}

// Only marks the task and, down the chain, the children it waits for. Frames are destroyed later
// in reap(), so a task may be ended even while its own code is on the stack.
void TaskScheduler::end(Entry& e) {
    if (e.ended)
        return;
    e.ended = true;
    if (e.child != 0)
        if (Entry* c = find(e.child))
            end(*c);
}

void TaskScheduler::reap() {
    TAVRIN_ASSERT(depth_ == 0, "task frames destroyed while a task or a pass is running");
    // Handles are collected first and destroyed after the list is settled. The raised depth_ keeps
    // a nested start() or stop() from reaping again in the middle; whatever ends meanwhile waits
    // for a later reap.
    std::vector<Task::Handle> doomed;
    std::erase_if(entries_, [&](const std::unique_ptr<Entry>& e) {
        if (!e->ended || e->executing != 0)
            return false;
        doomed.push_back(e->handle);
        return true;
    });
    // Destroying runs the destructors of the tasks' locals, which may start
    // or stop tasks: the entries are already out of the list.
    ++depth_;
    for (auto h : doomed)
        h.destroy();
    --depth_;
}

void TaskScheduler::update(double now) {
    now_ = now;
    ++frame_;
    // Nothing is reaped during the pass (a condition may stop tasks), so the
    // entries stay where they are; those started during it are appended and
    // are not due yet.
    ++depth_;
    // Goes by index and reads the size each time, because a resumed task may append entries and so
    // invalidate iterators. The Entry references hold, as each entry has its own allocation.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (e.ended)
            continue;
        if (!alive(e.owner)) {
            end(e);
            continue;
        }
        auto& w = e.handle.promise().wait;
        if (w.phase != detail::TaskWait::Phase::Update || frame_ < w.notBefore)
            continue;
        bool ready = true;
        if (w.ready) {
            try {
                ready = w.ready();
            } catch (...) {
                // A condition that throws ends only its own task; the pass goes on with the next
                // one.
                logFailure(std::current_exception());
                end(e);
                continue;
            }
        }
        if (ready)
            resume(e);
    }
    --depth_;
    if (depth_ == 0)
        reap();
}

void TaskScheduler::endOfFrame() {
    // Raised before the loop, so waits set earlier in this frame are due now.
    ++endOfFramePass_;
    ++depth_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = *entries_[i];
        if (e.ended)
            continue;
        if (!alive(e.owner)) {
            end(e);
            continue;
        }
        const auto& w = e.handle.promise().wait;
        if (w.phase == detail::TaskWait::Phase::EndOfFrame && w.notBefore <= endOfFramePass_)
            resume(e);
    }
    --depth_;
    if (depth_ == 0)
        reap();
}

void TaskScheduler::stop(TaskId id) {
    // A task may stop itself: it runs on to its next wait and is not resumed from there. An
    // unknown or finished id is ignored.
    if (Entry* e = find(id))
        end(*e);
    if (depth_ == 0)
        reap();
}

void TaskScheduler::killAll() {
    // end() changes no list, so plain iteration holds here.
    for (auto& e : entries_)
        end(*e);
    if (depth_ == 0)
        reap();
}

bool TaskScheduler::running(TaskId id) const {
    const Entry* e = find(id);
    // A task whose owner is gone counts as stopped at once, even before the next pass marks it
    // ended.
    return e && !e->ended && alive(e->owner);
}

std::size_t TaskScheduler::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const auto& e) { return !e->ended && alive(e->owner); }));
}

TaskScheduler& tasks() {
    static TaskScheduler scheduler;
    return scheduler;
}

} // namespace tavrin
