// The local update and face server over real loopback HTTP with libcurl:
// the catalogue paths and faces come back byte for byte, everything else,
// including attempts to climb out of the faces folder, is a 404; clients that
// send slowly or hold connections open are dropped on time and never keep
// others from being served, and each address holds a bounded number of
// connections.
#include "ContentServer.h"

#include "platform/core/Log.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>
#include <chrono>

namespace fs = std::filesystem;
using tavrin::contentd::ContentServer;
using tavrin::contentd::ServerOptions;

namespace {

// What get() brings back. `code` tells whether the transfer itself worked and `status` is the HTTP
// answer, which stays 0 when no response arrived, so tests look at `code` before they trust the
// rest.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
};

// The value of a header in `headers` (raw lines), empty when absent.
std::string headerOf(const std::string& headers, const std::string& name)
{
    // Names are matched in lower case because HTTP header names ignore case. Lowering keeps every
    // position, so an offset found in the copy is valid in the original, from which the value is
    // cut with its case intact.
    std::string lower = headers;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the name to the start of a line, so "ETag" does not match inside
    // a longer name such as "X-ETag". The status line comes before the headers, so the first
    // header has a line break before it too.
    std::string key = "\r\n" + name + ": ";
    for (auto& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    // The value runs from behind the key to the next line break: in "\r\nETag: abc\r\n" the search
    // stops behind the space and three characters are taken.
    return headers.substr(at, headers.find("\r\n", at) - at);
}

// libcurl may deliver headers and body in several pieces that are not zero-terminated, hence the
// append with a length. Returning anything but the full byte count would make curl abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// path is sent as written (no normalisation by curl), so ".." probes reach the server.
// Gives up after `limitMs` (a server that makes a request queue behind slow
// clients fails where one that answers at once passes).
Reply get(int port, const std::string& path, const char* source = nullptr, long limitMs = 10000,
          const std::vector<std::string>& extra = {})
{
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    // curl_slist_append copies each string, but curl does not copy the list, so it has to stay
    // alive until the transfer is over and is freed last.
    for (const auto& h : extra)
        list = curl_slist_append(list, h.c_str());
    if (list)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // Binds the client's end to another loopback address, which makes the request look like it
    // comes from a different client to the limit per address.
    if (source)
        curl_easy_setopt(curl, CURLOPT_INTERFACE, source);
    // The limit covers the whole transfer, connecting included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limitMs);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(list);
    return reply;
}

// A raw TCP connection from `source` (any address of 127.0.0.0/8).
int connectFrom(int port, const char* source = "127.0.0.1")
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so the system picks a free one and only the address is fixed.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // On failure the socket is closed here and -1 returned; otherwise the caller owns the
    // descriptor and must close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server closes the connection within `seconds` (real time).
bool closedByServer(int fd, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[256];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 20 ms lets the loop look at the deadline even when nothing arrives.
        // A hang-up wakes poll just as data does, and recv tells them apart.
        if (::poll(&p, 1, 20) > 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result a reset; both count as closed. Bytes
            // that do arrive, such as an error answer, are thrown away and the wait goes on.
            if (n <= 0)
                return true;
        }
    }
    return false;
}

// For state that the server changes on its own threads. The condition is tested before the clock,
// so one that becomes true during the last pause still passes.
template <class Pred> bool eventually(Pred pred, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // Opening truncates, so writing an existing path replaces its content. The temporary stream is
    // closed at the end of this statement, so the bytes are in the file before the server is asked
    // for it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own folder and its own running server, so a test may change files without
// affecting the next. The folder holds two served directories plus files that must stay out of
// reach.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("contentd-" + std::to_string(std::random_device{}()));
        writeFile(dir_ / "update/qalvo20Version.txt", "45:40");
        // The length is given because the text has a zero byte after its first 15 characters,
        // where a plain C string would end. A server that handled the body as such a string would
        // return it cut short.
        writeFile(dir_ / "update/players20.db", std::string("SQLite format 3\0players", 24));
        writeFile(dir_ / "update/info20.db", std::string("SQLite format 3\0info", 20));
        // Lies inside the update folder yet must answer 404: being there is not enough for a file
        // to be served.
        writeFile(dir_ / "update/secret.txt", "not served");
        // The eight bytes of the PNG signature plus five of text make 13. The signature holds both
        // kinds of line ending, so any newline conversion on the way would show.
        writeFile(dir_ / "faces/12345.png", std::string("\x89PNG\r\n\x1a\nsmall", 13));
        writeFile(dir_ / "faces/p777.png", std::string("\x89PNG\r\n\x1a\nlarge", 13));
        // Sits one level above both served folders, as the target for the ".." probes.
        writeFile(dir_ / "outside.txt", "outside");
        tavrin::log::setEcho(false);
        // Port 0 lets the system choose a free port, so tests can run side by side; the real
        // number comes from port() after start().
        server_ = std::make_unique<ContentServer>(ServerOptions{dir_ / "update", dir_ / "faces", "127.0.0.1", 0});
        ASSERT_TRUE(server_->start());
    }
    void TearDown() override
    {
        // The server stops before the folder it serves is deleted.
        server_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<ContentServer> server_;
};

TEST_F(ContentServerTest, ServesCatalogueFilesAndFacesByteForByte)
{
    // The URL prefixes do not mirror the disk: /qalvo20packopener leads to "update" and
    // /content/kampo20/img/players to "faces", so each case names both sides.
    const struct {
        std::string path;
        fs::path file;
    } cases[] = {
        {"/qalvo20packopener/qalvo20Version.txt", "update/qalvo20Version.txt"},
        {"/qalvo20packopener/players20.db", "update/players20.db"},
        {"/qalvo20packopener/info20.db", "update/info20.db"},
        {"/content/kampo20/img/players/12345.png", "faces/12345.png"},
        {"/content/kampo20/img/players/p777.png", "faces/p777.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Reply reply = get(server_->port(), c.path);
        ASSERT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 200);
        std::ifstream in(dir_ / c.file, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(reply.body, expected);
    }
}

// A client that kept a face asks with its validators: 304 and no body while
// the file is the same, the new file once it changed.
TEST_F(ContentServerTest, AnswersAKeptCopyWith304UntilTheFileChanges)
{
    const std::string face = "/content/kampo20/img/players/12345.png";
    const Reply first = get(server_->port(), face);
    ASSERT_EQ(first.status, 200);
    const std::string tag = headerOf(first.headers, "ETag");
    const std::string date = headerOf(first.headers, "Last-Modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(date.empty());
    // A list of tags matches if any one of them does. A date that cannot be read counts as no
    // condition at all, so the full file comes back.
    const struct {
        const char* name;
        std::vector<std::string> headers;
        long status;
    } cases[] = {
        {"its tag", {"If-None-Match: " + tag}, 304},
        {"one of its tags", {"If-None-Match: \"x\", " + tag}, 304},
        {"another tag", {"If-None-Match: \"other\""}, 200},
        {"another tag and its date (the tag decides)", {"If-None-Match: \"other\"", "If-Modified-Since: " + date}, 200},
        {"its date", {"If-Modified-Since: " + date}, 304},
        {"an earlier date", {"If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT"}, 200},
        {"a date that is no date", {"If-Modified-Since: yesterday"}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = get(server_->port(), face, nullptr, 10000, c.headers);
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.status == 304 ? "" : first.body);
        // The tag is sent with a 304 as well as with a 200.
        EXPECT_EQ(headerOf(r.headers, "ETag"), tag);
    }
    // The new content is 18 bytes long instead of 13, so the file differs in size even if both
    // writes fall within the same tick of the file's clock.
    writeFile(dir_ / "faces/12345.png", std::string("\x89PNG\r\n\x1a\nnewer face", 18));
    const Reply changed = get(server_->port(), face, nullptr, 10000, {"If-None-Match: " + tag});
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, std::string("\x89PNG\r\n\x1a\nnewer face", 18));
    EXPECT_NE(headerOf(changed.headers, "ETag"), tag);
}

TEST_F(ContentServerTest, AnswersEverythingElseWith404)
{
    // Besides unknown names, these cover the bare folders, climbing with plain and percent-encoded
    // dots and slashes, a hidden name, and a subfolder in front of a name that does exist.
    const char* paths[] = {
        "/",
        "/qalvo20packopener/secret.txt",
        "/qalvo20packopener/",
        "/content/kampo20/img/players/",
        "/content/kampo20/img/players/missing.png",
        "/content/kampo20/img/players/../../outside.txt",
        "/content/kampo20/img/players/..%2F..%2Foutside.txt",
        "/content/kampo20/img/players/%2e%2e/outside.txt",
        "/content/kampo20/img/players/.hidden",
        "/content/kampo20/img/players/sub/12345.png",
        "/qalvo20packopener/../outside.txt",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const Reply reply = get(server_->port(), path);
        // The server has to answer properly; cutting the connection on an odd path would fail
        // here.
        ASSERT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 404);
        // Catches a 404 that still carries the bytes of outside.txt. An error page that repeated
        // the requested path would fail as well.
        EXPECT_EQ(reply.body.find("outside"), std::string::npos);
    }
}

TEST_F(ContentServerTest, LogsEachRequestWithItsStatus)
{
    // The journal may still hold lines from earlier tests in this process, and the version file is
    // requested in several of them.
    tavrin::log::clearJournal();
    get(server_->port(), "/qalvo20packopener/qalvo20Version.txt");
    get(server_->port(), "/nothing/here");
    // The server logs a request after its answer has gone out, so the client may
    // finish first; give the server thread a moment to write the line.
    const auto logged = [](const char* fragment) {
        // Looks up to 200 times, 10 ms apart, so a line that never comes costs about two seconds.
        for (int i = 0; i < 200 && !tavrin::log::journalContains(fragment); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return tavrin::log::journalContains(fragment);
    };
    EXPECT_TRUE(logged("GET /qalvo20packopener/qalvo20Version.txt -> 200"));
    EXPECT_TRUE(logged("GET /nothing/here -> 404"));
}

// More slow clients than the old server had workers: a normal request is still
// answered while they are held, and each is dropped once the read timeout runs
// out, even one that keeps sending a byte now and then.
TEST_F(ContentServerTest, SlowClientsAreDroppedOnTimeAndNeverStopTheRest)
{
    // A second server beside the fixture's, on its own port but with the same folders, because the
    // timeout has to be set before the server is built.
    ServerOptions o{dir_ / "update", dir_ / "faces", "127.0.0.1", 0};
    o.readTimeout = std::chrono::milliseconds(400);
    ContentServer server(o);
    ASSERT_TRUE(server.start());
    std::vector<int> slow;
    // All 100 come from one address, so the default limit per address must allow at least that
    // many.
    for (int i = 0; i < 100; ++i) {
        int fd = connectFrom(server.port());
        ASSERT_GE(fd, 0);
        ::send(fd, "GET /qalvo", 10, MSG_NOSIGNAL); // and nothing more
        slow.push_back(fd);
    }
    // connect() returns once the kernel has the connection, maybe before the server has taken it.
    // All 100 must be open together, so opening them has to take less than the 400 ms timeout.
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 100; }));
    const Reply reply = get(server.port(), "/qalvo20packopener/qalvo20Version.txt", nullptr, 2000);
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "45:40");

    int drip = connectFrom(server.port());
    // The blank line that ends a request is missing, so it stays unfinished even after its last
    // byte. At 100 ms a byte the 61 bytes take about six seconds, far beyond the 400 ms timeout.
    const char* request = "GET /qalvo20packopener/qalvo20Version.txt HTTP/1.1\r\nHost: x\r\n";
    bool dropped = false;
    for (int i = 0; request[i] && !dropped; ++i) {
        // Sending to a closed connection can fail, which counts as dropped. MSG_NOSIGNAL turns
        // that into an error result where a SIGPIPE would end the whole test program.
        if (::send(drip, request + i, 1, MSG_NOSIGNAL) != 1)
            dropped = true;
        else
            dropped = closedByServer(drip, 0.1);
    }
    EXPECT_TRUE(dropped || closedByServer(drip, 3.0)) << "a byte every 100 ms does not keep a request open";
    ::close(drip);
    for (int fd : slow) {
        EXPECT_TRUE(closedByServer(fd, 3.0));
        ::close(fd);
    }
    // Dropped connections must also leave the server's count, or they would go on using up places.
    EXPECT_TRUE(eventually([&] { return server.openConnections() == 0; }));
}

TEST_F(ContentServerTest, EachAddressHoldsABoundedNumberOfConnections)
{
    ServerOptions o{dir_ / "update", dir_ / "faces", "127.0.0.1", 0};
    o.maxPerAddress = 4;
    ContentServer server(o);
    ASSERT_TRUE(server.start());
    std::vector<int> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(connectFrom(server.port()));
    // All four must be counted before the next one connects, so that it is certain to be the one
    // over the limit.
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 4; }));
    // This connect still succeeds, because the kernel completes it before the server can judge it;
    // the refusal shows only as a close.
    int fifth = connectFrom(server.port());
    EXPECT_TRUE(closedByServer(fifth, 3.0)) << "over the bound: closed at once";
    ::close(fifth);
    // Another address is served as usual.
    const Reply other = get(server.port(), "/qalvo20packopener/qalvo20Version.txt", "127.0.0.2");
    EXPECT_EQ(other.status, 200);
    for (int fd : held)
        ::close(fd);
    // Once the held connections are gone the first address gets its places back. The wait is
    // needed because the server notices the closes in its own time.
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(get(server.port(), "/qalvo20packopener/qalvo20Version.txt").status, 200);
}

TEST(ContentServerBind, RefusesAPortAlreadyInUse)
{
    tavrin::log::setEcho(false);
    // Nothing is requested in this test, so any existing folder will do.
    ContentServer first(ServerOptions{".", ".", "127.0.0.1", 0});
    ASSERT_TRUE(first.start());
    // Takes the port the system gave the first server, which is still running when the second one
    // starts.
    ContentServer second(ServerOptions{".", ".", "127.0.0.1", first.port()});
    EXPECT_FALSE(second.start());
}

TEST(FaceName, AcceptsOnlyPlainFileNames)
{
    // The name is judged as it stands, without decoding, so "x%2f.png" fails on its percent sign.
    // Both kinds of slash are refused, as is a leading dot.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"12345.png", true}, {"p12345.png", true}, {"face_01-b.png", true}, {"", false},
        {".", false},        {"..", false},        {"../x.png", false},     {"a/b.png", false},
        {"a\\b.png", false}, {".hidden", false},   {"a b.png", false},      {"x%2f.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavrin::contentd::isValidFaceName(c.name), c.valid) << c.name;
    EXPECT_FALSE(tavrin::contentd::isValidFaceName(std::string(129, 'a')));
    // With the length given, the zero byte is part of the name; without it the string would end
    // after "a" and the case would test something else.
    EXPECT_FALSE(tavrin::contentd::isValidFaceName(std::string("a\0b", 3)));
}

} // namespace
