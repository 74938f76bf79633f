// Web requests against a real HTTP server on 127.0.0.1 started by the test.
#include "platform/services/WebRequests.h"

#include "platform/core/Settings.h"
#include "platform/services/WebTask.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tavrin {
namespace {

// Drives the web client against real HTTP servers on the loopback address and checks answers,
// refusals, limits and cancelling. The suite starts two servers once, each on its own thread: one
// serves the test routes, the other is a live target for a redirect that must be refused. Requests
// move on and finish only while the client is polled, so each test polls until idle or runs its
// own loop with a deadline, and callbacks run within those polls. Later tests tie requests and
// tasks to an owner's lifetime and check that nothing is delivered once the owner has ended.
class WebRequestsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new httplib::Server();
        server_->Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            // Echoes the User-agent header, so the body shows which headers arrived.
            res.set_content("hello " + req.get_header_value("User-agent"), "text/plain");
        });
        server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_->Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            // A target without a host stays on this server, so the client has to resolve it
            // against the current address.
            res.set_redirect("/hello");
        });
        // The same machine under another host name: a redirect there leaves
        // the host the game was told to use.
        server_->Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
            // The port is read when a request arrives, by which time the bind further down has set
            // it.
            res.set_redirect("http://localhost:" + std::to_string(port_) + "/hello");
        });
        // The same host on another port, where a live server answers: the
        // redirect must be refused, not merely fail to connect.
        server_->Get("/otherport", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:" + std::to_string(otherPort_) + "/hello");
        });
        // The same host and port under another scheme.
        server_->Get("/tohttps", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://127.0.0.1:" + std::to_string(port_) + "/hello");
        });
        // The same server written in capitals: still the same server.
        server_->Get("/capitals", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("HTTP://127.0.0.1:" + std::to_string(port_) + "/hello");
        });
        // Redirects to itself without end, so only the client's limit of 5 can stop it.
        server_->Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        server_->Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            // 204 is a success code in HTTP, but with no content to hand over the client reports a
            // failure.
            res.status = 204;
        });
        server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Long enough to outlast the 0.3 second timeout, and to leave a request unanswered
            // while its owner ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // 64 KiB announced, sent in two halves with a pause between them.
        server_->Get("/halves", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                65536, "application/octet-stream",
                [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The server asks for data from offset 0 and then from 32768. The pause before
                    // the second part holds the transfer at half for 400 ms.
                    if (offset == 32768) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    }
                    // The first half is filled with a, since 0 / 32768 is 0, and the second with
                    // b.
                    std::string half(32768, static_cast<char>('a' + offset / 32768));
                    sink.write(half.data(), half.size());
                    // True keeps the transfer going, and the server calls again until all 65536
                    // bytes are sent.
                    return true;
                });
        });
        other_ = new httplib::Server();
        other_->Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("another server", "text/plain");
        });
        // The system picks a free port, so runs side by side do not collide. Binding before the
        // thread starts makes the number known here.
        otherPort_ = other_->bind_to_any_port("127.0.0.1");
        otherThread_ = new std::thread([] { other_->listen_after_bind(); });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = new std::thread([] { server_->listen_after_bind(); });
        // The threads need a moment to enter their loops. Waiting for both keeps the first test
        // from racing the start.
        while (!server_->is_running() || !other_->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static void TearDownTestSuite() {
        for (auto [server, thread] : {std::pair{server_, thread_}, std::pair{other_, otherThread_}}) {
            // Stopping makes the listening call return, which lets the join finish. The server is
            // deleted last, when its thread no longer uses it.
            server->stop();
            thread->join();
            delete thread;
            delete server;
        }
    }

    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Static because the suite set-up runs once, before a fixture object exists, and because the
    // route handlers can then use them without a capture.
    static inline httplib::Server* server_ = nullptr;
    static inline std::thread* thread_ = nullptr;
    static inline int port_ = 0;
    static inline httplib::Server* other_ = nullptr;
    static inline std::thread* otherThread_ = nullptr;
    static inline int otherPort_ = 0;
    // A new client for each test, so no request is carried over from one test to the next.
    WebClient client_;
};

// A port nothing listens on: bound, then closed.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left at 0, which asks the system to choose a free one.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Goes in as the size of the buffer and comes back as the size of the address written to it.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order and is turned back for use in an address.
    return ntohs(addr.sin_port);
}

// A redirect is followed only to the same scheme, host and port: a move
// down from https, to another port or to another host is refused.
TEST(WebRedirect, OnlyTheSameSchemeHostAndPortAreFollowed) {
    // Refusals are compared as whole texts, so the order of the checks matters. From https to http
    // on port 8443 the scheme is named, and so it is when the default ports differ as well. A
    // missing port means the scheme's default, so 8081 against none is 8081 against 80. Host names
    // are compared in full and without regard to case: up.example.evil merely begins like the
    // right one. An ftp target or an empty host is reported as another host.
    struct Case {
        const char* here;
        const char* target;
        const char* refusal; // empty: followed
    } cases[] = {
        {"https://up.example/a", "https://up.example/b", ""},
        {"https://up.example/a", "https://UP.example:443/b", ""}, // the default port written out
        {"http://up.example:8081/a", "http://up.example:8081/b?x=1", ""},
        {"https://up.example/a", "http://up.example/b", "redirect from https to http refused"},
        {"https://up.example:8443/a", "http://up.example:8443/b", "redirect from https to http refused"},
        {"http://up.example/a", "https://up.example/b", "redirect from http to https refused"},
        {"http://up.example:8081/a", "http://up.example:8082/b", "redirect to another port refused"},
        {"http://up.example:8081/a", "http://up.example/b", "redirect to another port refused"},
        {"https://up.example/a", "https://up.example.evil/b", "redirect to another host refused"},
        {"https://up.example/a", "ftp://up.example/b", "redirect to another host refused"},
        {"https://up.example/a", "https:///b", "redirect to another host refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirectRefusal(c.here, c.target), c.refusal) << c.here << " -> " << c.target;
}

TEST_F(WebRequestsTest, AnswersAndFailuresReachTheCallback) {
    struct Case {
        std::string address;
        bool succeeded;
        long status;
        std::string body;  // expected body on success
        std::string error; // fragment of the error text on failure
    };
    // The status is that of the last answer received: 302 for a refused redirect, 0 when no server
    // answered. The fragment for the closed port leaves out its first letter, so it matches with
    // or without a capital.
    const Case cases[] = {
        {url("/hello"), true, 200, "hello Mozilla/5.0", ""},
        {url("/moved"), true, 200, "hello Mozilla/5.0", ""},
        {url("/elsewhere"), false, 302, "", "redirect to another host refused"},
        {url("/otherport"), false, 302, "", "redirect to another port refused"},
        {url("/tohttps"), false, 302, "", "redirect from http to https refused"},
        {url("/capitals"), true, 200, "hello Mozilla/5.0", ""},
        {url("/loop"), false, 302, "", "more than 5 redirects"},
        {url("/empty"), false, 204, "", "HTTP 204"},
        {url("/missing"), false, 404, "", "HTTP 404"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", false, 0, "", "onnect"},
        {"file:///etc/hostname", false, 0, "", "unsupported address"},
    };
    WebOptions options;
    options.kind = WebKind::Text;
    // The redirected cases expect this value in the body too, so the header must be sent again
    // after a redirect.
    options.headers = {{"User-agent", "Mozilla/5.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int calls = 0;
        auto request = client_.get(c.address, options, [&](const WebRequest& r) {
            ++calls;
            EXPECT_TRUE(r.done());
        });
        // This also holds for the unsupported address, which needs no network to be refused: its
        // failure is still delivered by a poll.
        EXPECT_FALSE(request->done()) << "nothing finishes outside poll()";
        // Gives up after 10 seconds. The test stops there, because the checks below need a
        // finished request.
        ASSERT_TRUE(client_.runUntilIdle(10));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(request->succeeded(), c.succeeded);
        EXPECT_EQ(request->status(), c.status);
        if (c.succeeded) {
            EXPECT_EQ(request->body(), c.body);
            EXPECT_TRUE(request->error().empty());
            EXPECT_EQ(request->progress(), 1.0);
        } else {
            EXPECT_NE(request->error().find(c.error), std::string::npos) << request->error();
        }
    }
}

TEST_F(WebRequestsTest, ASlowServerHitsTheTotalTimeout) {
    WebOptions options;
    // The server waits 1.5 seconds, five times this limit.
    options.totalTimeout = 0.3;
    auto request = client_.get(url("/slow"), options);
    ASSERT_TRUE(client_.runUntilIdle(10));
    EXPECT_FALSE(request->succeeded());
    EXPECT_NE(request->error().find("imed out"), std::string::npos) << request->error();
    EXPECT_TRUE(request->body().empty()) << "the answer came after the timeout";
}

TEST_F(WebRequestsTest, ProgressRisesFromZeroToOne) {
    auto request = client_.get(url("/halves"));
    // Not polled yet, so nothing has arrived.
    EXPECT_EQ(request->progress(), 0.0);
    bool sawHalf = false;
    double last = 0;
    bool monotonic = true;
    // Real time bounds the loop, so a stalled transfer fails the test and does not hang it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->done() && std::chrono::steady_clock::now() < deadline) {
        client_.poll();
        const double p = request->progress();
        monotonic = monotonic && p >= last;
        last = p;
        // Half-way is 32768 / 65536 = 0.5. Polling about every 5 ms during the 400 ms pause gives
        // many chances to see it.
        sawHalf = sawHalf || std::abs(p - 0.5) < 0.01;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Also fails when the loop ended at the deadline with the request unfinished.
    ASSERT_TRUE(request->succeeded()) << request->error();
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(sawHalf) << "seen half-way while the server paused";
    EXPECT_EQ(request->progress(), 1.0);
    EXPECT_EQ(request->body().size(), 65536u);
    // Byte 40000 lies beyond 32768, so it must come from the second half.
    EXPECT_EQ(request->body()[40000], 'b');
}

TEST_F(WebRequestsTest, ABodyOverTheSizeLimitFails) {
    WebOptions options;
    // Far below the 65536 bytes the server announces, and the error text names this limit.
    options.maxBytes = 1000;
    auto request = client_.get(url("/halves"), options);
    ASSERT_TRUE(client_.runUntilIdle(10));
    EXPECT_FALSE(request->succeeded());
    EXPECT_NE(request->error().find("larger than 1000"), std::string::npos) << request->error();
}

TEST_F(WebRequestsTest, ABodyStreamsToItsFileWhichGoesWhenTheRequestFails) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tavrin-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The flag covers both the success of the request and the presence of the file. The larger
    // limit, 1 << 20 or 1048576 bytes, leaves room for the whole body, while the other two cases
    // fail by size and by HTTP status.
    struct Case {
        const char* path;
        std::size_t maxBytes;
        bool kept;
    } cases[] = {{"/halves", 1u << 20, true}, {"/halves", 1000, false}, {"/missing", 1u << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxBytes));
        WebOptions options;
        options.saveTo = dir / "body.part";
        options.maxBytes = c.maxBytes;
        auto request = client_.get(url(c.path), options);
        ASSERT_TRUE(client_.runUntilIdle(10));
        EXPECT_EQ(request->succeeded(), c.kept) << request->error();
        EXPECT_TRUE(request->body().empty()) << "nothing is held in memory";
        EXPECT_EQ(std::filesystem::exists(options.saveTo), c.kept);
        if (c.kept) {
            EXPECT_EQ(std::filesystem::file_size(options.saveTo), 65536u);
            // Bytes are counted even though the body went to the file and not to memory.
            EXPECT_EQ(request->receivedBytes(), 65536u);
        }
        // The cases share one path, so a file kept by the first would make the second look wrong.
        std::filesystem::remove(options.saveTo);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(WebRequestsTest, ARequestWhoseOwnerIsGoneNeverCallsBack) {
    int calls = 0;
    std::shared_ptr<WebRequest> request;
    {
        Lifetime owner;
        request = client_.get(url("/slow"), {}, owner.ref(), [&](const WebRequest&) { ++calls; });
        // Sends the request off before the owner goes out of scope at the brace below, while the
        // server is still sleeping.
        client_.poll();
    }
    // An owner gone before the first poll: the request never goes out.
    Lifetime late;
    auto answered = client_.get(url("/hello"), {}, late.ref(), [&](const WebRequest&) { ++calls; });
    late.end();
    // A reference taken from an owner already ended is empty, yet still owned.
    Lifetime ended;
    ended.end();
    auto orphan = client_.get(url("/hello"), {}, ended.ref(), [&](const WebRequest&) { ++calls; });
    // One run settles all three requests: one dropped in flight, one whose owner ended before the
    // first poll and one whose owner was never alive.
    ASSERT_TRUE(client_.runUntilIdle(10));
    EXPECT_TRUE(orphan->cancelled());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(request->cancelled());
    EXPECT_FALSE(request->succeeded());
    EXPECT_TRUE(answered->cancelled());
    // Cancelled requests must also leave the client and not stay listed as active.
    EXPECT_EQ(client_.active(), 0u);
}

TEST_F(WebRequestsTest, CancelStopsARequestAndAPictureIsFlagged) {
    int calls = 0;
    auto slow = client_.get(url("/slow"), {}, [&](const WebRequest&) { ++calls; });
    WebOptions picture;
    picture.kind = WebKind::Picture;
    auto face = client_.get(url("/hello"), picture);
    // Cancelled before the first poll. The callback stays silent, as cancelling is not reported as
    // a failure.
    slow->cancel();
    ASSERT_TRUE(client_.runUntilIdle(10));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(slow->cancelled());
    // The flag follows the kind that was asked for and not the content: this route answers with
    // plain text.
    EXPECT_TRUE(face->isPicture());
    EXPECT_FALSE(slow->isPicture());
}

// Drives frames until `done` or a deadline: poll, then run tasks.
template <class Pred>
void runFrames(WebClient& client, TaskScheduler& tasks, Pred done) {
    // Tasks see a made-up clock that moves 1/60 second per round, while the deadline below uses
    // real time.
    double now = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // Polling comes first, so an answer that arrives in this round can resume its task in the
        // same round.
        client.poll();
        tasks.update(now += 1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A coroutine keeps its own copies of the address and the owner reference, but the client, the
// text and the flag are held by reference. Those three must outlive the task.
Task fetchInto(WebClient& client, std::string address, LifetimeRef owner, std::string& out,
               bool& finished) {
    WebOptions options;
    options.kind = WebKind::Text;
    // The task is suspended here until the request is done. If the owner ends first, it is never
    // resumed and the lines below do not run.
    auto request = co_await fetch(std::move(address), options, owner, client);
    out = request->succeeded() ? request->body() : "failed: " + request->error();
    finished = true;
}

TEST_F(WebRequestsTest, ATaskAwaitsTheAnswer) {
    TaskScheduler tasks;
    Lifetime owner;
    std::string body;
    bool finished = false;
    // The owner is given twice, once to the scheduler for the task and once to the fetch for its
    // request.
    tasks.start(owner.ref(), fetchInto(client_, url("/hello"), owner.ref(), body, finished));
    runFrames(client_, tasks, [&] { return finished; });
    // The route appends the User-agent header. No header was set for this fetch, so nothing
    // follows the space.
    EXPECT_EQ(body, "hello ");

    // The owner goes while the server is still thinking: the task never
    // resumes and the transfer is dropped.
    Lifetime leaving;
    std::string never = "untouched";
    bool ended = false;
    tasks.start(leaving.ref(), fetchInto(client_, url("/slow"), leaving.ref(), never, ended));
    client_.poll();
    leaving.end();
    // Waits for both sides, since the client holds the transfer and the scheduler holds the task.
    runFrames(client_, tasks, [&] { return client_.active() == 0 && tasks.activeCount() == 0; });
    EXPECT_EQ(client_.active(), 0u);
    EXPECT_FALSE(ended);
    EXPECT_EQ(never, "untouched");
}

TEST(NetworkReachable, TheSettingForcesUnreachable) {
    Settings::global().set("networkUnreachable", true);
    EXPECT_FALSE(networkReachable());
    // Restores the process-wide value and shows that the answer follows the setting at once.
    Settings::global().set("networkUnreachable", false);
    EXPECT_TRUE(networkReachable()) << "loopback is up on any machine that runs these tests";
}

} // namespace
} // namespace tavrin
