// tavrin-contentd: serves the update folder and the faces folder on this
// machine so the game's update check and face downloads work offline.
//   tavrin-contentd --root DIR --faces DIR [--port N] [--host ADDR]
//                   [--read-timeout-ms N] [--max-per-address N] [--threads N] [--quiet]
// Stops cleanly on SIGINT or SIGTERM.
#include "ContentServer.h"

#include "platform/core/Log.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

void usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s --root DIR --faces DIR [--port N] [--host ADDR]\n"
                 "       [--read-timeout-ms N] [--max-per-address N] [--threads N] [--quiet]\n",
                 self);
}

} // namespace

int main(int argc, char** argv)
{
    tavrin::contentd::ServerOptions options;
    options.port = 8081;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--root" && hasValue)
            options.root = argv[++i];
        else if (arg == "--faces" && hasValue)
            options.faces = argv[++i];
        else if (arg == "--port" && hasValue)
            options.port = std::atoi(argv[++i]);
        else if (arg == "--host" && hasValue)
            options.host = argv[++i];
        else if (arg == "--read-timeout-ms" && hasValue)
            options.readTimeout = std::chrono::milliseconds(std::atoi(argv[++i]));
        else if (arg == "--max-per-address" && hasValue)
            options.maxPerAddress = static_cast<std::size_t>(std::atol(argv[++i]));
        else if (arg == "--threads" && hasValue)
            options.threads = std::atoi(argv[++i]);
        else if (arg == "--quiet")
            options.logRequests = false;
        else {
            usage(argv[0]);
            return 2;
        }
    }
    if (options.root.empty() || options.faces.empty() || options.port < 0 || options.port > 65535 ||
        options.readTimeout.count() <= 0 || options.maxPerAddress == 0 || options.threads < 1 ||
        options.threads > 64) {
        usage(argv[0]);
        return 2;
    }

    // Signals are taken by sigwait on this thread; the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tavrin::contentd::ContentServer server(options);
    if (!server.start())
        return 1;
    tavrin::log::line("contentd: serving " + options.root.string() + " and faces " + options.faces.string() +
                      " on http://" + options.host + ":" + std::to_string(server.port()));
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    tavrin::log::line("contentd: stopped");
    return 0;
}
