// Frame costs of the tween engine and the task scheduler.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/anim/TweenManager.h"
#include "platform/anim/ViewTweens.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/View.h"

namespace tavrin {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// 500 long tweens of plain values: one frame, no events.
void BM_Step500ValueTweens(benchmark::State& state) {
    TweenManager m;
    std::vector<double> values(500);
    for (std::size_t i = 0; i < values.size(); ++i)
        m.fromTo(TweenTarget::none(), 0.0, 1.0, 1e6, [&values, i](double v) {
             values[i] = v;
         }).setEase(Ease::OutQuad);
    for (auto _ : state) {
        m.update(kFrame);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_Step500ValueTweens);

// 500 views scaling, each tween bound to its view's lifetime.
void BM_Step500ViewTweens(benchmark::State& state) {
    TweenManager m;
    auto root = View::create("root");
    for (int i = 0; i < 500; ++i) {
        View& v = *root->createChild("v");
        tweenScale(v, 2.0f, 1e6, m).setEase(Ease::InOutSine);
    }
    for (auto _ : state)
        m.update(kFrame);
}
BENCHMARK(BM_Step500ViewTweens);

// 500 endless tweens of different lengths: most frames hold several loop
// ends, each one a step of the event-ordered timeline.
void BM_Step500LoopingTweensWithEvents(benchmark::State& state) {
    TweenManager m;
    int loops = 0;
    for (int i = 0; i < 500; ++i)
        m.fromTo(TweenTarget::none(), 0.0, 1.0, 0.2 + 0.001 * i, [](double) {})
            .setLoops(-1, LoopType::Yoyo)
            .onStepComplete([&loops] { ++loops; });
    for (auto _ : state)
        m.update(kFrame);
    state.counters["loopEndsPerFrame"] =
        benchmark::Counter(static_cast<double>(loops) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Step500LoopingTweensWithEvents);

// 100 sequences of 5 tweens each.
void BM_Step100Sequences(benchmark::State& state) {
    TweenManager m;
    for (int i = 0; i < 100; ++i) {
        auto seq = m.sequence();
        for (int k = 0; k < 5; ++k)
            seq.append(m.fromTo(TweenTarget::none(), 0.0, 1.0, 1e5, [](double) {}));
    }
    for (auto _ : state)
        m.update(kFrame);
}
BENCHMARK(BM_Step100Sequences);

Task oneFrame() {
    co_await nextFrame();
}

// Starting 500 tasks that wait a frame, and the frame that finishes them.
void BM_StartAndFinish500Tasks(benchmark::State& state) {
    TaskScheduler s;
    Lifetime owner;
    double now = 0;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i)
            s.start(owner.ref(), oneFrame());
        now += kFrame;
        s.update(now);
        s.endOfFrame();
    }
}
BENCHMARK(BM_StartAndFinish500Tasks);

Task waiting() {
    co_await waitSeconds(1e9);
}

// A frame with 500 tasks waiting on the clock.
void BM_Update500WaitingTasks(benchmark::State& state) {
    TaskScheduler s;
    Lifetime owner;
    for (int i = 0; i < 500; ++i)
        s.start(owner.ref(), waiting());
    double now = 0;
    for (auto _ : state) {
        now += kFrame;
        s.update(now);
        s.endOfFrame();
    }
}
BENCHMARK(BM_Update500WaitingTasks);

} // namespace
} // namespace tavrin
