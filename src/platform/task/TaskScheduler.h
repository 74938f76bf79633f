// Tasks: long work written as C++20 coroutines that run in steps on the main
// thread and wait between steps.
//
//   Task startUp(View* self) {
//       co_await waitSeconds(0.5);          // frame clock
//       co_await nextFrame();
//       co_await endOfFrame();              // after layout and render
//       co_await waitUntil([&] { return ready; });   // polled once a frame
//       co_await loadPage(self);            // another coroutine, run inline
//       co_await tasks().start(owner, other()); // a started task, until it ends
//   }
//   tasks().start(view->lifetime().ref(), startUp(view));
//
// A started task runs at once up to its first wait. Every task has an owner
// (a LifetimeRef, usually a view's): when the owner has expired the task's
// coroutine frame is destroyed at the next update() or endOfFrame() and the
// task is never resumed again, so no task code ever runs for a destroyed
// view. An exception escaping a task is logged with log::error and ends
// that task only (a task awaiting it carries on).
//
// Waits resume no earlier than the next update() (or the coming endOfFrame()
// for endOfFrame()), except a nested coroutine that finishes: its caller
// resumes right away, in the same frame.
//
// Adding awaitables. Most waits are a predicate polled once a frame:
// waitUntil(pred). Work that reports through a callback (a web request, an
// alert closing, a room reply) uses waitForCallback:
//   std::string body = co_await waitForCallback<std::string>(
//       [&](std::function<void(std::string)> done) { request.onDone(done); });
// The task resumes on the first update() after `done` was called; `done` may
// be called at any time on the main thread (even before the task suspends,
// or never, or after the task is gone: then it does nothing). For anything
// else, an awaiter's await_suspend(Task::Handle) may call
// suspendUntil(handle, predicate).
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Lifetime.h"

namespace tavrin {

class TaskScheduler;
struct ChildAwaiter;
using TaskId = std::uint64_t;

namespace detail {
struct TaskWait {
    enum class Phase { None, Update, EndOfFrame };
    Phase phase = Phase::None;
    std::function<bool()> ready; // Update phase: empty means ready
    std::uint64_t notBefore = 0; // frame (Update) or end-of-frame pass number
    double wakeAt = -1.0;        // a timed wait: the scheduler time it ends at
    bool onTask = false;         // waits for another task to end
};
} // namespace detail

// The coroutine type. Move-only; a Task that was never started destroys its
// frame with itself.
class Task {
public:
    struct promise_type {
        detail::TaskWait wait;
        std::exception_ptr error;
        TaskScheduler* scheduler = nullptr;
        TaskId id = 0;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_)
                h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_)
            h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }

    // Runs this coroutine inside the awaiting task (same owner); the caller
    // resumes as soon as it finishes.
    ChildAwaiter operator co_await() &&;

private:
    friend class TaskScheduler;
    explicit Task(Handle h) : h_(h) {}
    Handle release() { return std::exchange(h_, {}); }
    Handle h_;
};

struct ChildAwaiter {
    Task task;
    bool await_ready() const noexcept { return !task.valid(); }
    bool await_suspend(Task::Handle caller);
    void await_resume() const noexcept {}
};
inline ChildAwaiter Task::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

// Refers to a started task. Awaiting it waits until the task has ended
// (finished, failed, stopped, or gone with its owner).
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(TaskId id, TaskScheduler* scheduler) : id_(id), scheduler_(scheduler) {}
    TaskId id() const { return id_; }
    bool running() const;
    void stop();

    struct Awaiter {
        TaskId id;
        TaskScheduler* scheduler;
        bool await_ready() const noexcept;
        void await_suspend(Task::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{id_, scheduler_}; }

private:
    TaskId id_ = 0;
    TaskScheduler* scheduler_ = nullptr;
};

// Suspends the task behind `h` until `ready` returns true, polled once per
// update() from the next frame on (empty `ready`: the next frame). For use
// in await_suspend of new awaiters.
void suspendUntil(Task::Handle h, std::function<bool()> ready);

struct WaitSecondsAwaiter {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};
struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) { suspendUntil(h, nullptr); }
    void await_resume() const noexcept {}
};
struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};
struct WaitUntilAwaiter {
    std::function<bool()> ready;
    // A condition that already holds still waits for the next frame, like
    // every other wait, so a loop around it cannot spin within one frame.
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) { suspendUntil(h, std::move(ready)); }
    void await_resume() const noexcept {}
};

// Seconds on the frame clock, counted from the time of the current frame.
inline WaitSecondsAwaiter waitSeconds(double seconds) {
    return {seconds};
}
inline NextFrameAwaiter nextFrame() {
    return {};
}
inline EndOfFrameAwaiter endOfFrame() {
    return {};
}
inline WaitUntilAwaiter waitUntil(std::function<bool()> ready) {
    return {std::move(ready)};
}

template <class T = void> class CallbackAwaiter {
public:
    using Starter = std::function<void(std::function<void(T)>)>;
    explicit CallbackAwaiter(Starter starter) : starter_(std::move(starter)) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Task::Handle h) {
        std::weak_ptr<State> weak = state_;
        starter_([weak](T value) {
            if (auto s = weak.lock(); s && !s->value)
                s->value.emplace(std::move(value));
        });
        if (state_->value)
            return false; // answered at once
        suspendUntil(h, [s = state_] { return s->value.has_value(); });
        return true;
    }
    T await_resume() { return std::move(*state_->value); }

private:
    struct State {
        std::optional<T> value;
    };
    Starter starter_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <> class CallbackAwaiter<void> {
public:
    using Starter = std::function<void(std::function<void()>)>;
    explicit CallbackAwaiter(Starter starter) : starter_(std::move(starter)) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Task::Handle h) {
        std::weak_ptr<bool> weak = done_;
        starter_([weak] {
            if (auto d = weak.lock())
                *d = true;
        });
        if (*done_)
            return false;
        suspendUntil(h, [d = done_] { return *d; });
        return true;
    }
    void await_resume() const noexcept {}

private:
    Starter starter_;
    std::shared_ptr<bool> done_ = std::make_shared<bool>(false);
};

template <class T = void>
CallbackAwaiter<T> waitForCallback(typename CallbackAwaiter<T>::Starter starter) {
    return CallbackAwaiter<T>(std::move(starter));
}

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler(); // destroys every frame without resuming it
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs the task at once up to its first wait. An expired owner or an
    // empty task starts nothing (the handle is not running).
    TaskHandle start(LifetimeRef owner, Task task);

    // Once a frame with the frame time: drops tasks of expired owners and
    // resumes the tasks whose wait is over, in the order they were started.
    void update(double now);
    // After the frame is drawn: resumes the tasks waiting for it.
    void endOfFrame();

    // Stopping destroys the coroutine frame (at once, or as soon as the task
    // is no longer executing when it stops itself). No code of it runs again.
    void stop(TaskId id);
    void killAll();

    bool running(TaskId id) const;
    std::size_t activeCount() const;
    // Seconds after the last update() until a task must be looked at again:
    // 0 when one waits for the next frame, the end of a frame or a
    // condition; the time left of the shortest timed wait; infinity when
    // every task waits for another task (or there are none). The frame loop
    // rests that long when nothing else moves.
    double restFor() const;
    // Resumes since creation: a frame that resumed a task may have started
    // more work, so the frame loop runs the next one.
    std::uint64_t resumes() const { return resumes_; }
    // The frame time given to the last update().
    double now() const { return now_; }

private:
    friend struct ChildAwaiter;
    friend struct WaitSecondsAwaiter;
    friend struct EndOfFrameAwaiter;
    friend void suspendUntil(Task::Handle, std::function<bool()>);

    struct Entry {
        TaskId id = 0;
        LifetimeRef owner;
        Task::Handle handle;
        TaskId waiter = 0;  // the task whose nested coroutine this is
        TaskId child = 0;   // the nested coroutine this task waits for
        bool ended = false; // its frame is destroyed at the next safe point
        int executing = 0;  // resumes in progress (a task may stop itself)
    };

    Entry* find(TaskId id) const;
    void resume(Entry& e);
    void end(Entry& e);
    bool startChild(Task::Handle caller, Task child);
    void reap();

    std::vector<std::unique_ptr<Entry>> entries_; // in start order, so sorted by id
    double now_ = 0.0;
    std::uint64_t frame_ = 0;
    std::uint64_t endOfFramePass_ = 0;
    TaskId nextId_ = 1;
    std::uint64_t resumes_ = 0;
    int depth_ = 0;        // nested resume() calls in progress
    bool closing_ = false; // in the destructor: nothing new starts
};

// The process-wide scheduler the frame loop drives.
TaskScheduler& tasks();

} // namespace tavrin
