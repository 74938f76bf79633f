// Waiting for tweens inside tasks: `co_await waitForTween(t);` resumes the
// task on the first frame after the tween has completed, was killed, or was
// dropped with its target.
#pragma once

#include "platform/anim/TweenManager.h"
#include "platform/task/TaskScheduler.h"

namespace tavrin {

inline WaitUntilAwaiter waitForTween(Tween tween) {
    return waitUntil([t = std::move(tween)] { return !t.isActive(); });
}

} // namespace tavrin
