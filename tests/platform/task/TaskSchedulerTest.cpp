// Coroutine tasks: when each wait resumes, ownership, nesting, failures and
// callback-driven waits.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/View.h"

namespace tavrin {
namespace {

// Drives a scheduler like the frame loop at 60 frames a second and records
// what tasks report, prefixed with the frame number.
struct Frames {
    TaskScheduler s;
    int frame = 0;
    std::vector<std::string> log;

    void note(const std::string& what) { log.push_back(std::to_string(frame) + " " + what); }
    // The frame number goes up before update(), so the first pass is frame 1 and anything noted
    // earlier, from inside start(), carries 0. Both phases of a pass share one number. The count
    // carries over between calls: run(5) and then run(40) ends on frame 45.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            // Time is worked out from the frame number instead of being summed step by step, so no
            // rounding error builds up and frame 30 is exactly 0.5 s.
            s.update(frame / 60.0);
            s.endOfFrame();
        }
    }
};

// Records its destruction: the coroutine frame went away.
struct Guard {
    std::vector<std::string>* log;
    std::string name;
    // Writes straight to the log without a frame number. The pointer is not owned, so the log must
    // outlive the coroutine frame that holds the guard.
    ~Guard() { log->push_back(name + " destroyed"); }
};

TEST(TaskTest, WaitsResumeOnTheRightFrame) {
    struct Case {
        const char* name;
        std::function<Task(Frames&, bool&)> body;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"seconds",
         [](Frames& f, bool&) -> Task {
             // Logged at frame 0: start() runs the body itself up to its first wait.
             f.note("start");
             co_await waitSeconds(0.5);
             f.note("half");
             // A wait of zero seconds still suspends, so the next line runs one frame later, at
             // 31.
             co_await waitSeconds(0);
             f.note("zero");
         },
         {"0 start", "30 half", "31 zero"}},
        {"frames",
         [](Frames& f, bool&) -> Task {
             co_await nextFrame();
             f.note("next");
             // Awaited during update(), this resumes in the end phase of the same frame. The
             // second one below is awaited from that end phase and so has to wait for frame 2.
             co_await endOfFrame();
             f.note("end");
             co_await endOfFrame();
             f.note("end again");
             co_await nextFrame();
             f.note("next");
         },
         {"1 next", "1 end", "2 end again", "3 next"}},
        {"condition",
         [](Frames& f, bool& flag) -> Task {
             co_await waitUntil([&] { return flag; });
             f.note("flag");
             co_await waitUntil([] { return true; }); // true already: still the next frame
             f.note("again");
         },
         {"6 flag", "7 again"}},
    };
    for (const auto& c : cases) {
        Frames f;
        Lifetime owner;
        bool flag = false;
        f.s.start(owner.ref(), c.body(f, flag));
        // The flag is still false for these five frames, so the condition case can first resume on
        // frame 6. The 40 frames after it reach past the longest case, which ends on frame 31.
        f.run(5);
        flag = true;
        f.run(40);
        EXPECT_EQ(f.log, c.expected) << c.name;
        EXPECT_EQ(f.s.activeCount(), 0u) << c.name;
    }
}

TEST(TaskTest, ExpiredOwnerEndsTaskAndItsNestedCoroutines) {
    Frames f;
    auto owner = std::make_unique<Lifetime>();
    auto inner = [](Frames& fr) -> Task {
        Guard g{&fr.log, "inner"};
        // Ten seconds is frame 600. The run of 1000 frames below goes past it, so a coroutine that
        // had survived would leave its line in the log.
        co_await waitSeconds(10);
        fr.note("inner resumed");
    };
    auto outer = [&](Frames& fr) -> Task {
        Guard g{&fr.log, "outer"};
        // Only the outer task is given to an owner; the inner one has to end through the coroutine
        // that awaits it.
        co_await inner(fr);
        fr.note("outer resumed");
    };
    TaskHandle h = f.s.start(owner->ref(), outer(f));
    f.run(2);
    EXPECT_TRUE(h.running());
    owner.reset();
    // The handle reports the end as soon as the owner is gone, before another update.
    EXPECT_FALSE(h.running());
    f.run(1000);
    // Just the two guards' lines, with no "resumed" line. Their order is left open, hence the
    // searches.
    EXPECT_EQ(f.log.size(), 2u);
    EXPECT_NE(std::find(f.log.begin(), f.log.end(), "inner destroyed"), f.log.end());
    EXPECT_NE(std::find(f.log.begin(), f.log.end(), "outer destroyed"), f.log.end());

    // An owner already gone starts nothing.
    Lifetime gone;
    gone.end();
    bool ran = false;
    auto body = [](bool& r) -> Task {
        r = true;
        co_return;
    };
    // Calling body() only creates the coroutine. Its first line runs when it is started, which is
    // why ran stays false.
    EXPECT_FALSE(f.s.start(gone.ref(), body(ran)).running());
    EXPECT_FALSE(ran);
}

TEST(TaskTest, TaskOfAViewEndsWhenAnAncestorIsDestroyed) {
    Frames f;
    auto root = View::create("root");
    View& list = *root->createChild("list");
    View& loader = *list.createChild("EndlessImage");
    auto turn = [](Frames& fr, View* v) -> Task {
        co_await waitSeconds(0.5);
        v->setRotation(0); // would touch freed memory if it ever ran
        fr.note("reset");
    };
    f.s.start(loader.ref(), turn(f, &loader));
    // Ten frames are about 0.17 s, so the wait is still pending when the list goes. The later 60
    // frames pass frame 30, where it would have resumed.
    f.run(10);
    list.destroy();
    View::flushDestroyed();
    f.run(60);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.s.activeCount(), 0u);
}

TEST(TaskTest, NestedCoroutineResumesItsCallerAtOnce) {
    Frames f;
    Lifetime owner;
    auto child = [](Frames& fr, bool wait) -> Task {
        fr.note("child");
        if (wait)
            co_await waitSeconds(0.1);
        fr.note("child done");
    };
    auto parent = [&](Frames& fr) -> Task {
        co_await child(fr, false); // finishes without suspending
        fr.note("after sync child");
        co_await child(fr, true);
        fr.note("after child");
    };
    f.s.start(owner.ref(), parent(f));
    f.run(10);
    // The child's last line and the caller's next one share frame 6 (0.1 s): the caller resumes in
    // the same update, not a frame later.
    const std::vector<std::string> expected = {"0 child", "0 child done", "0 after sync child",
                                               "0 child", "6 child done", "6 after child"};
    EXPECT_EQ(f.log, expected);
}

TEST(TaskTest, AwaitingAStartedTaskWaitsUntilItEnds) {
    Frames f;
    Lifetime a;
    auto other = std::make_unique<Lifetime>();
    auto worker = [](Frames& fr) -> Task {
        co_await waitSeconds(100);
        fr.note("worker woke");
    };
    TaskHandle w = f.s.start(other->ref(), worker(f));
    auto waiter = [&](Frames& fr) -> Task {
        // The waiter has its own owner, so it outlives the worker it waits for.
        co_await w;
        fr.note("worker ended");
    };
    f.s.start(a.ref(), waiter(f));
    f.run(3);
    other.reset(); // the worker's owner goes: the worker ends, the waiter carries on
    f.run(2);
    // Frame 4, not 3: the waiter resumes in the next update, not inside other.reset().
    EXPECT_EQ(f.log, std::vector<std::string>{"4 worker ended"});
}

TEST(TaskTest, ExceptionEndsOnlyThatTask) {
    Frames f;
    Lifetime owner;
    // The journal is shared, so it is emptied first; the checks below then find only errors logged
    // by this test.
    log::clearJournal();
    log::setEcho(false);
    auto failing = [](Frames& fr) -> Task {
        // Waiting first makes the exception arise during update() instead of inside start().
        co_await nextFrame();
        fr.note("about to fail");
        throw std::runtime_error("boom");
    };
    auto caller = [&](Frames& fr) -> Task {
        // The child's exception is logged and not passed on: the await returns normally and the
        // caller continues in the same frame.
        co_await failing(fr);
        fr.note("caller carries on");
    };
    auto bystander = [](Frames& fr) -> Task {
        co_await waitSeconds(0.1);
        fr.note("bystander");
    };
    auto badCondition = [](Frames& fr) -> Task {
        // Here the condition throws, not the coroutine body. The return type is spelled out
        // because a lambda that only throws would be deduced as void.
        co_await waitUntil([]() -> bool { throw std::runtime_error("bad condition"); });
        fr.note("never");
    };
    f.s.start(owner.ref(), caller(f));
    f.s.start(owner.ref(), bystander(f));
    f.s.start(owner.ref(), badCondition(f));
    f.run(10);
    log::setEcho(true);
    const std::vector<std::string> expected = {"1 about to fail", "1 caller carries on",
                                               "6 bystander"};
    EXPECT_EQ(f.log, expected);
    EXPECT_TRUE(log::journalContains("ERROR:task failed: boom"));
    EXPECT_TRUE(log::journalContains("ERROR:task failed: bad condition"));
    EXPECT_EQ(f.s.activeCount(), 0u);
}

TEST(TaskTest, StoppingFromInsideATask) {
    // A task that ends everything (a scene change) and then its own wait:
    // its frame goes once it has suspended; nothing resumes again.
    Frames f;
    Lifetime owner;
    auto sleeper = [](Frames& fr) -> Task {
        Guard g{&fr.log, "sleeper"};
        co_await waitSeconds(1);
        fr.note("sleeper woke");
    };
    auto changer = [](Frames& fr) -> Task {
        Guard g{&fr.log, "changer"};
        co_await nextFrame();
        // The changer is running when it stops everything, so its own frame has to stay until the
        // next wait suspends it. The sleeper's guard also reports only after the line below.
        fr.s.killAll();
        fr.note("changer still running");
        co_await nextFrame();
        fr.note("changer resumed");
    };
    f.s.start(owner.ref(), sleeper(f));
    TaskHandle c = f.s.start(owner.ref(), changer(f));
    // Two seconds, past the sleeper's one-second wait.
    f.run(120);
    const std::vector<std::string> expected = {"1 changer still running", "sleeper destroyed",
                                               "changer destroyed"};
    EXPECT_EQ(f.log, expected);
    EXPECT_FALSE(c.running());
    EXPECT_EQ(f.s.activeCount(), 0u);
}

TEST(TaskTest, ConditionThatStopsTasksWhilePolled) {
    // A condition polled by update() stops its own task and a later one.
    Frames f;
    Lifetime owner;
    // Both handles are empty until start() returns. The condition captures them by reference, so
    // when update() polls it, it sees the values assigned below.
    TaskHandle later;
    TaskHandle self;
    auto stopper = [&](Frames& fr) -> Task {
        co_await waitUntil([&] {
            self.stop();
            later.stop();
            // True would normally resume the task, but it has just been stopped, and the stop must
            // win.
            return true;
        });
        fr.note("stopper resumed");
    };
    auto sleeper = [](Frames& fr) -> Task {
        // Due in the same update that polls the condition, so the scheduler must notice that this
        // task was stopped earlier in the pass.
        co_await nextFrame();
        fr.note("sleeper resumed");
    };
    self = f.s.start(owner.ref(), stopper(f));
    later = f.s.start(owner.ref(), sleeper(f));
    f.run(3);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.s.activeCount(), 0u);
}

TEST(TaskTest, WaitForCallback) {
    Frames f;
    Lifetime owner;
    std::function<void(std::string)> pending;
    auto body = [&](Frames& fr) -> Task {
        // The lambda receives the completion function and keeps it; the value later passed to it
        // becomes the result of the await.
        std::string answer = co_await waitForCallback<std::string>(
            [&](std::function<void(std::string)> done) { pending = std::move(done); });
        fr.note("got " + answer);
        co_await waitForCallback([](std::function<void()> done) { done(); }); // answered at once
        fr.note("immediate");
    };
    f.s.start(owner.ref(), body(f));
    f.run(3);
    // Calling an empty std::function throws, so the test stops here if the callback was never
    // handed over.
    ASSERT_TRUE(pending);
    // The answer only makes the task ready. It resumes in the next update, so the log says frame
    // 4, not 3.
    pending("hello");
    // The first answer counts and a second call has no effect.
    pending("ignored second answer");
    f.run(2);
    const std::vector<std::string> expected = {"4 got hello", "4 immediate"};
    EXPECT_EQ(f.log, expected);

    // An answer that arrives after the task is gone does nothing.
    auto owner2 = std::make_unique<Lifetime>();
    std::function<void()> late;
    auto body2 = [&](Frames& fr) -> Task {
        co_await waitForCallback([&](std::function<void()> done) { late = std::move(done); });
        fr.note("late resumed");
    };
    f.s.start(owner2->ref(), body2(f));
    owner2.reset();
    f.run(1);
    // The callback can outlive the coroutine that was waiting, so calling it must not touch the
    // destroyed frame.
    late();
    f.run(2);
    // Still the two lines from the first half.
    EXPECT_EQ(f.log.size(), 2u);
}

} // namespace
} // namespace tavrin
