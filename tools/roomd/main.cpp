// tavrin-roomd: the online room server the trading room and the duel meet
// through. Listens on 127.0.0.1 unless told otherwise; the application key
// comes from a file or a settings file, never from this program.
#include <utility>

#include "Server.h"
#include "platform/core/Paths.h"

#include <boost/asio.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

void usage() {
    std::cerr
        << "usage: tavrin-roomd [--port N] [--bind ADDR] (--app-key-file FILE | --settings FILE)\n"
           "       tavrin-roomd --settings FILE [--app-key-file FILE] --ensure-key\n"
           "                    [--tls-cert FILE --tls-key FILE] [--idle-timeout-ms N]\n"
           "                    [--max-message-bytes N] [--rate N] [--burst N]\n"
           "                    [--max-properties-bytes N] [--max-members N]\n"
           "                    [--max-rooms-per-lobby N] [--max-rooms N]\n"
           "                    [--max-rooms-per-address N] [--max-per-address N]\n"
           "                    [--max-memory-mb N] [--close-grace-ms N]\n"
           "                    [--trade-outcome-ms N] [--max-trade-outcomes N]\n"
           "                    [--trade-records FILE]\n"
           "                    [--redis HOST:PORT[,HOST:PORT...] --node-id ID\n"
           "                     [--public-address ws://H:P]]\n"
           "--redis makes this server a node of a cluster sharing its lobbies in Redis;\n"
           "with several, each lobby lives on the one a hash of its name picks (every node\n"
           "must be given the same list in the same order);\n"
           "players are sent to the node holding their room at its public address.\n"
           "--trade-records keeps what came of each trade confirm in a SQLite file of the\n"
           "server's own (one per node), so a server started again on it still answers\n"
           "for them; without it a restart forgets them.\n"
           "The settings file is a JSON object; its key \"roomAppKey\" holds the key, and\n"
           "its object \"roomd\" may hold the limits (\"maxRoomsPerAddress\": 128, ...;\n"
           "an option on the command line wins).\n"
           "--port 0 picks a free port; the bound address is printed on standard output.\n"
           "--ensure-key puts \"roomAppKey\" into the settings file the game reads (from the\n"
           "key file, which is made with a random key when missing; else a new random key\n"
           "unless the settings file has one), keeps its other keys, and exits.\n";
}

std::string trimmed(std::string s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Each connection is a descriptor; the default soft limit is far below the
// number of players one server is meant to hold.
void raiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
        return;
    }
    rlimit wanted = lim;
    wanted.rlim_cur = wanted.rlim_max = std::max<rlim_t>(lim.rlim_max, 65536);
    if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

std::string randomKey() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i) {
        key += hex[rd() & 0xF];
    }
    return key;
}

// Written through a temporary file (mode 0600), so a reader never sees half
// of it and only its owner can read the key.
bool writePrivate(const std::string& file, const std::string& text) {
    if (!tavrin::paths::writeFileAtomic(file, text.data(), text.size())) {
        std::cerr << "tavrin-roomd: cannot write " << file << "\n";
        return false;
    }
    return true;
}

// Makes sure the settings file holds the application key. With a key file,
// the key file is the source (made with a new random key when missing), so
// several data folders on one machine share one key; without, a key already
// in the settings file is kept. The settings file's other keys are kept.
int ensureKey(const std::string& settingsFile, const std::string& keyFile) {
    nlohmann::json settings = nlohmann::json::object();
    std::string text;
    if (tavrin::paths::readFile(settingsFile, text) && !trimmed(text).empty()) {
        settings = nlohmann::json::parse(text, nullptr, false);
        if (!settings.is_object()) {
            std::cerr << "tavrin-roomd: " << settingsFile << " is not a JSON object; left alone\n";
            return 1;
        }
    }
    std::string current;
    if (settings.contains("roomAppKey") && settings["roomAppKey"].is_string()) {
        current = trimmed(settings["roomAppKey"].get<std::string>());
    }
    std::string key;
    if (!keyFile.empty()) {
        std::string stored;
        if (tavrin::paths::readFile(keyFile, stored) && !trimmed(stored).empty()) {
            key = trimmed(stored);
        } else {
            key = randomKey();
            if (!writePrivate(keyFile, key + "\n")) {
                return 1;
            }
        }
    } else {
        key = current.empty() ? randomKey() : current;
    }
    if (key == current) {
        return 0;
    }
    settings["roomAppKey"] = key;
    return writePrivate(settingsFile, settings.dump(2) + "\n") ? 0 : 1;
}

// The numeric limits: a command-line option each, and the same under the
// settings file's "roomd" object (keys without the dashes, in camel case);
// an option given on the command line wins over the settings file.
struct NumericLimit {
    const char* option;
    const char* settingKey;
    void (*apply)(tavrin::roomd::ServerOptions&, long long);
};

const std::vector<NumericLimit>& numericLimits() {
    using tavrin::roomd::ServerOptions;
    static const std::vector<NumericLimit> table{
        {"--idle-timeout-ms", "idleTimeoutMs",
         [](ServerOptions& o, long long n) { o.idleTimeoutMs = n; }},
        {"--max-message-bytes", "maxMessageBytes",
         [](ServerOptions& o, long long n) { o.limits.maxMessageBytes = static_cast<std::size_t>(n); }},
        {"--rate", "rate",
         [](ServerOptions& o, long long n) { o.limits.messagesPerSecond = static_cast<double>(n); }},
        {"--burst", "burst",
         [](ServerOptions& o, long long n) { o.limits.messageBurst = static_cast<double>(n); }},
        {"--max-properties-bytes", "maxPropertiesBytes",
         [](ServerOptions& o, long long n) {
             o.limits.maxPropertiesBytes = static_cast<std::size_t>(n);
         }},
        {"--max-members", "maxMembers",
         [](ServerOptions& o, long long n) { o.limits.maxMembersPerRoom = static_cast<int>(n); }},
        {"--max-rooms-per-lobby", "maxRoomsPerLobby",
         [](ServerOptions& o, long long n) { o.limits.maxRoomsPerLobby = static_cast<int>(n); }},
        {"--max-rooms", "maxRooms",
         [](ServerOptions& o, long long n) { o.limits.maxRooms = static_cast<int>(n); }},
        {"--max-rooms-per-address", "maxRoomsPerAddress",
         [](ServerOptions& o, long long n) { o.limits.maxRoomsPerAddress = static_cast<int>(n); }},
        {"--max-per-address", "maxPerAddress",
         [](ServerOptions& o, long long n) {
             o.limits.maxConnectionsPerAddress = static_cast<int>(n);
         }},
        {"--max-memory-mb", "maxMemoryMb",
         [](ServerOptions& o, long long n) {
             o.limits.maxMemoryBytes = static_cast<std::size_t>(n) * 1024 * 1024;
         }},
        {"--close-grace-ms", "closeGraceMs",
         [](ServerOptions& o, long long n) { o.limits.closeGraceMs = n; }},
        {"--trade-outcome-ms", "tradeOutcomeMs",
         [](ServerOptions& o, long long n) { o.limits.tradeOutcomeMs = n; }},
        {"--max-trade-outcomes", "maxTradeOutcomes",
         [](ServerOptions& o, long long n) { o.limits.maxTradeOutcomes = static_cast<std::size_t>(n); }},
    };
    return table;
}

const NumericLimit* findLimit(const std::string& option) {
    for (const NumericLimit& l : numericLimits()) {
        if (option == l.option) {
            return &l;
        }
    }
    return nullptr;
}

// Applies the settings file's "roomd" limits not given on the command line.
// False (after saying why) when one is not a non-negative whole number or
// is not known, so a typing error does not go unnoticed.
bool applySettingsLimits(const nlohmann::json& settings, const std::set<std::string>& given,
                         tavrin::roomd::ServerOptions& options) {
    auto it = settings.find("roomd");
    if (it == settings.end()) {
        return true;
    }
    if (!it->is_object()) {
        std::cerr << "tavrin-roomd: \"roomd\" in the settings file must be an object\n";
        return false;
    }
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        const NumericLimit* limit = nullptr;
        for (const NumericLimit& l : numericLimits()) {
            if (entry.key() == l.settingKey) {
                limit = &l;
            }
        }
        if (limit == nullptr) {
            std::cerr << "tavrin-roomd: unknown setting roomd." << entry.key() << "\n";
            return false;
        }
        if (!entry->is_number_integer() || entry->get<long long>() < 0) {
            std::cerr << "tavrin-roomd: roomd." << entry.key()
                      << " needs a non-negative whole number\n";
            return false;
        }
        if (given.count(limit->option) == 0) {
            limit->apply(options, entry->get<long long>());
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tavrin::roomd::ServerOptions options;
    std::string keyFile;
    std::string settingsFile;
    bool ensure = false;
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "tavrin-roomd: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&]() -> long long {
            std::string v = value();
            char* end = nullptr;
            long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 0) {
                std::cerr << "tavrin-roomd: " << arg << " needs a non-negative number\n";
                std::exit(2);
            }
            return n;
        };
        if (arg == "--port") {
            long long p = number();
            if (p > 65535) {
                std::cerr << "tavrin-roomd: no such port\n";
                return 2;
            }
            options.port = static_cast<std::uint16_t>(p);
        } else if (arg == "--bind") {
            options.bindAddress = value();
        } else if (arg == "--app-key-file") {
            keyFile = value();
        } else if (arg == "--settings") {
            settingsFile = value();
        } else if (arg == "--tls-cert") {
            options.tlsCertFile = value();
        } else if (arg == "--tls-key") {
            options.tlsKeyFile = value();
        } else if (arg == "--redis") {
            // HOST:PORT, or several separated by commas (the lobbies spread over them).
            std::string all = value();
            std::vector<std::pair<std::string, int>> shards;
            std::size_t from = 0;
            while (from <= all.size()) {
                auto comma = all.find(',', from);
                std::string v = all.substr(from, comma == std::string::npos ? std::string::npos
                                                                            : comma - from);
                auto colon = v.rfind(':');
                char* end = nullptr;
                long port = colon == std::string::npos
                                ? 0
                                : std::strtol(v.c_str() + colon + 1, &end, 10);
                if (colon == std::string::npos || colon == 0 || port <= 0 || port > 65535 ||
                    *end != '\0') {
                    std::cerr << "tavrin-roomd: --redis needs HOST:PORT[,HOST:PORT...]\n";
                    return 2;
                }
                shards.emplace_back(v.substr(0, colon), static_cast<int>(port));
                if (comma == std::string::npos) {
                    break;
                }
                from = comma + 1;
            }
            options.redisHost = shards.front().first;
            options.redisPort = shards.front().second;
            options.moreRedis.assign(shards.begin() + 1, shards.end());
        } else if (arg == "--node-id") {
            options.nodeId = value();
        } else if (arg == "--public-address") {
            options.publicAddress = value();
        } else if (arg == "--trade-records") {
            options.tradeRecordsFile = value();
        } else if (const NumericLimit* limit = findLimit(arg)) {
            limit->apply(options, number());
            given.insert(arg);
        } else if (arg == "--ensure-key") {
            ensure = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "tavrin-roomd: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }

    if (ensure) {
        if (settingsFile.empty()) {
            std::cerr << "tavrin-roomd: --ensure-key needs --settings FILE\n";
            return 2;
        }
        return ensureKey(settingsFile, keyFile);
    }
    if (!settingsFile.empty()) {
        std::string text;
        if (!tavrin::paths::readFile(settingsFile, text)) {
            std::cerr << "tavrin-roomd: cannot read " << settingsFile << "\n";
            return 1;
        }
        auto settings = nlohmann::json::parse(text, nullptr, false);
        if (!settings.is_object()) {
            std::cerr << "tavrin-roomd: " << settingsFile << " is not a JSON object\n";
            return 1;
        }
        if (!applySettingsLimits(settings, given, options)) {
            return 2;
        }
        if (keyFile.empty() && settings.contains("roomAppKey") &&
            settings["roomAppKey"].is_string()) {
            options.appKey = trimmed(settings["roomAppKey"].get<std::string>());
        }
    }
    if (!keyFile.empty()) {
        std::string text;
        if (!tavrin::paths::readFile(keyFile, text)) {
            std::cerr << "tavrin-roomd: cannot read " << keyFile << "\n";
            return 1;
        }
        options.appKey = trimmed(text);
    }
    if (options.appKey.empty()) {
        std::cerr << "tavrin-roomd: no application key (give --app-key-file FILE, or --settings "
                     "FILE with \"roomAppKey\")\n";
        return 1;
    }

    raiseDescriptorLimit();
    boost::asio::io_context io(1);
    tavrin::roomd::Server server(io, options);
    std::uint16_t port = 0;
    try {
        port = server.start();
    } catch (const std::exception& e) {
        std::cerr << "tavrin-roomd: " << e.what() << "\n";
        return 1;
    }
    if (options.tradeRecordsFile.empty()) {
        std::cerr << "tavrin-roomd: trade outcomes are kept in memory only (--trade-records FILE keeps "
                     "them across a restart)\n";
    }
    std::printf("tavrin-roomd listening on %s:%u\n", options.bindAddress.c_str(),
                static_cast<unsigned>(port));
    std::fflush(stdout);

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (!ec) {
            server.shutdown();
        }
    });
    io.run();
    return 0;
}
