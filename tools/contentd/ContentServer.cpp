// Routes of the local update and face server. Every request is logged as
// "contentd: METHOD PATH -> STATUS" so a run shows what the game asked for.
#include "ContentServer.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <httplib.h>

#include <sstream>

namespace tavrin::contentd {

namespace {

constexpr std::string_view kUpdatePrefix = "/qalvo20packopener/";
constexpr std::string_view kFacePrefix = "/content/kampo20/img/players/";

void serveFile(const std::filesystem::path& path, const char* type, httplib::Response& res)
{
    std::error_code ec;
    std::string body;
    // A folder opens as a stream too, so only regular files are served.
    if (!std::filesystem::is_regular_file(path, ec) || !paths::readFile(path, body)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    res.status = 200;
    res.set_content(std::move(body), type);
}

} // namespace

bool isValidFaceName(std::string_view name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

ContentServer::ContentServer(ServerOptions options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>())
{
    auto& srv = *server_;
    // A screen of cards asks for thirty or more faces at once over kept-alive
    // connections, and each idle connection holds a worker until it times out:
    // enough workers and a short idle time keep later faces from waiting.
    srv.new_task_queue = [] { return new httplib::ThreadPool(64); };
    srv.set_keep_alive_timeout(1);
    // Address reuse lets a restarted server take its port back at once; port
    // sharing is left off so a second server on a taken port fails loudly
    // instead of silently splitting the requests.
    srv.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const auto root = options_.root;
    const auto faces = options_.faces;

    // The three catalogue files are matched exactly: the path names the file,
    // never the other way round.
    struct UpdateFile {
        const char* name;
        const char* type;
    };
    static constexpr UpdateFile kUpdateFiles[] = {
        {"qalvo20Version.txt", "text/plain"},
        {"players20.db", "application/octet-stream"},
        {"info20.db", "application/octet-stream"},
    };
    for (const auto& file : kUpdateFiles) {
        const std::string path = std::string(kUpdatePrefix) + file.name;
        srv.Get(path, [root, file](const httplib::Request&, httplib::Response& res) {
            serveFile(root / file.name, file.type, res);
        });
    }

    srv.Get(std::string(kFacePrefix) + "(.*)", [faces](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!isValidFaceName(name)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        serveFile(faces / name, "image/png", res);
    });

    // Unrouted paths: httplib answers 404 itself; give it a body.
    srv.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(std::to_string(res.status) + "\n", "text/plain");
    });

    srv.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::ostringstream line;
        line << "contentd: " << req.method << ' ' << req.path << " -> " << res.status;
        if (res.status == 200)
            line << " (" << res.body.size() << " bytes)";
        log::line(line.str());
    });
}

ContentServer::~ContentServer()
{
    stop();
}

bool ContentServer::bind()
{
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.host);
        if (port_ <= 0) {
            log::error("contentd cannot bind " + options_.host);
            return false;
        }
    } else {
        if (!server_->bind_to_port(options_.host, options_.port)) {
            log::error("contentd cannot bind " + options_.host + ":" + std::to_string(options_.port));
            return false;
        }
        port_ = options_.port;
    }
    return true;
}

bool ContentServer::start()
{
    if (!bind())
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // listen_after_bind flips is_running once its accept loop is entered.
    while (!server_->is_running())
        std::this_thread::yield();
    return true;
}

bool ContentServer::run()
{
    if (!bind())
        return false;
    return server_->listen_after_bind();
}

void ContentServer::stop()
{
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace tavrin::contentd
