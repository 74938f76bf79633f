// tavrin-contentd: serves the update folder and the faces folder on this
// machine so the game's update check and face downloads work offline
// (`tavrin-contentd --help` lists the options).
#include "ContentServer.h"

#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>

// Runs the content server as a command-line program: options are read into ServerOptions, the
// server starts on its own threads, and this thread sleeps until a signal asks it to end. A parse
// that says not to proceed ends the program with the parser's exit code, and a server that cannot
// start gives exit code 1. Signals are blocked before the server exists, and stop() runs before
// the last log line.
int main(int argc, char** argv)
{
    tavrin::contentd::ServerOptions options;
    options.port = 8081;
    // The parser fills these two locals because the option fields have other types. They start at
    // the defaults and are converted back after parsing, so an option left out keeps 5000 ms or
    // 256.
    int readTimeoutMs = static_cast<int>(options.readTimeout.count());
    long long maxPerAddress = static_cast<long long>(options.maxPerAddress);
    bool quiet = false;
    tavrin::CommandLine cl("tavrin-contentd",
                           "Serves the update folder and the faces folder on this machine, so that the game's update "
                           "check and face downloads work offline. Stops cleanly on SIGINT or SIGTERM.");
    cl.path("--root", "DIR", options.root, "the update folder (version file and catalogue databases)").required();
    cl.path("--faces", "DIR", options.faces, "the faces folder").required();
    cl.integer("--port", "N", options.port, 0, 65535, "the port to listen on (0: any free port; default 8081)");
    cl.text("--host", "ADDR", options.host, "the address to listen on (default " + options.host + ")");
    cl.integer("--read-timeout-ms", "N", readTimeoutMs, 1, 3600000, "how long a request may take to arrive");
    cl.integer("--max-per-address", "N", maxPerAddress, 1, 1000000, "connections one address may hold at once");
    cl.integer("--threads", "N", options.threads, 1, 64, "serving threads");
    cl.flag("--quiet", quiet, "no line per request");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed)
        return outcome.exitCode;
    options.readTimeout = std::chrono::milliseconds(readTimeoutMs);
    options.maxPerAddress = static_cast<std::size_t>(maxPerAddress);
    options.logRequests = !quiet;

    // Signals are taken by sigwait on this thread; the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A new thread inherits the signal mask of the thread that starts it, so this must come before
    // start().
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
