// Waiting for a web request inside a task:
//
//   Task loadFace(View* self) {
//       auto request = co_await fetch(url, options, self->ref());
//       if (request->succeeded()) { ... request->body() ... }
//   }
//
// The task resumes on the first frame after poll() finished the request.
// The request shares the task's owner, so when the owner goes the task is
// dropped and the transfer is cancelled with it.
#pragma once

#include "platform/services/WebRequests.h"
#include "platform/task/TaskScheduler.h"

namespace tavrin {

struct WebRequestAwaiter {
    std::shared_ptr<WebRequest> request;
    bool await_ready() const noexcept { return request->done(); }
    void await_suspend(Task::Handle h) {
        suspendUntil(h, [r = request] { return r->done(); });
    }
    std::shared_ptr<WebRequest> await_resume() { return std::move(request); }
};

// Awaits a request already started.
inline WebRequestAwaiter awaitRequest(std::shared_ptr<WebRequest> request) {
    return {std::move(request)};
}

// Starts a GET on the game's client and awaits it.
inline WebRequestAwaiter fetch(std::string url, const WebOptions& options, LifetimeRef owner,
                               WebClient& client = WebClient::global()) {
    return {client.get(std::move(url), options, std::move(owner))};
}

} // namespace tavrin
