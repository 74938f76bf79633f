// tavrin-roomd: the online room server the trading room and the duel meet
// through. Listens on 127.0.0.1 unless told otherwise; the application key
// comes from a file or a settings file, never from this program.
#include <utility>

#include "Server.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Paths.h"

#include <boost/asio.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Blank text gives an empty string, which callers use to treat a blank file or key as none. For
// "abc\n" the first kept index is 0 and the last is 2, so three characters are returned.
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
    // Raising the hard limit needs privileges, but asking for the one already held does not. A
    // hard limit of 4096 leads to a request for 65536, while one of 1048576 is asked for unchanged
    // and the soft limit rises to it.
    wanted.rlim_cur = wanted.rlim_max = std::max<rlim_t>(lim.rlim_max, 65536);
    if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
        // When the larger request is refused, the soft limit is at least lifted to the present
        // hard limit. A failure here is ignored and the server runs with the limit it has.
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// Each of the 32 digits takes the low four bits of its own draw, 128 bits in all.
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
        // The reason is printed here, so callers only have to turn false into an exit code.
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
    // A settings file that cannot be read or is blank counts as an empty object, so a first run
    // can create it. Text that is there but does not parse to an object ends the call before
    // anything is written, which keeps the user's content.
    if (tavrin::paths::readFile(settingsFile, text) && !trimmed(text).empty()) {
        settings = nlohmann::json::parse(text, nullptr, false);
        if (!settings.is_object()) {
            std::cerr << "tavrin-roomd: " << settingsFile << " is not a JSON object; left alone\n";
            return 1;
        }
    }
    // Stays empty when the key is missing or is not a string; any key chosen below then differs
    // from it and gets written.
    std::string current;
    if (settings.contains("roomAppKey") && settings["roomAppKey"].is_string()) {
        current = trimmed(settings["roomAppKey"].get<std::string>());
    }
    std::string key;
    if (!keyFile.empty()) {
        std::string stored;
        // A blank key file is treated like a missing one and is given a new key.
        if (tavrin::paths::readFile(keyFile, stored) && !trimmed(stored).empty()) {
            key = trimmed(stored);
        } else {
            key = randomKey();
            // The key file is written before the settings file. If the second write fails, the
            // next run finds the stored key and tries the settings again with the same one.
            if (!writePrivate(keyFile, key + "\n")) {
                return 1;
            }
        }
    } else {
        key = current.empty() ? randomKey() : current;
    }
    // Nothing is written when the settings already hold the key, so repeated runs leave the file
    // untouched.
    if (key == current) {
        return 0;
    }
    // Other keys keep their values, but the file is laid out anew: indented by two spaces, with
    // the keys in alphabetical order as nlohmann::json holds them.
    settings["roomAppKey"] = key;
    return writePrivate(settingsFile, settings.dump(2) + "\n") ? 0 : 1;
}

// The numeric limits: a command-line option each, and the same under the
// settings file's "roomd" object (keys without the dashes, in camel case);
// an option given on the command line wins over the settings file.
struct NumericLimit {
    // Also the name under which main() collects the parsed value and notes that the option was
    // given, so it must be unique in the table.
    const char* option;
    const char* settingKey;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Both callers
    // pass only values of zero or more.
    void (*apply)(tavrin::roomd::ServerOptions&, long long);
    const char* help;
};

// A new row here is enough to add both the option and the setting, since main() and
// applySettingsLimits() loop over the table. It is built once and lives until exit, so pointers to
// its rows stay valid.
const std::vector<NumericLimit>& numericLimits() {
    using tavrin::roomd::ServerOptions;
    static const std::vector<NumericLimit> table{
        {"--idle-timeout-ms", "idleTimeoutMs",
         [](ServerOptions& o, long long n) { o.idleTimeoutMs = n; }, "a connection silent this long is closed"},
        {"--max-message-bytes", "maxMessageBytes",
         [](ServerOptions& o, long long n) { o.limits.maxMessageBytes = static_cast<std::size_t>(n); }, "the largest message taken"},
        {"--rate", "rate",
         [](ServerOptions& o, long long n) { o.limits.messagesPerSecond = static_cast<double>(n); }, "messages per second one connection may send"},
        {"--burst", "burst",
         [](ServerOptions& o, long long n) { o.limits.messageBurst = static_cast<double>(n); }, "messages one connection may send at once above the rate"},
        {"--max-properties-bytes", "maxPropertiesBytes",
         [](ServerOptions& o, long long n) {
             o.limits.maxPropertiesBytes = static_cast<std::size_t>(n);
         }, "the most a room's or member's properties may hold"},
        {"--max-members", "maxMembers",
         [](ServerOptions& o, long long n) { o.limits.maxMembersPerRoom = static_cast<int>(n); }, "members of one room"},
        {"--max-rooms-per-lobby", "maxRoomsPerLobby",
         [](ServerOptions& o, long long n) { o.limits.maxRoomsPerLobby = static_cast<int>(n); }, "rooms in one lobby"},
        {"--max-rooms", "maxRooms",
         [](ServerOptions& o, long long n) { o.limits.maxRooms = static_cast<int>(n); }, "rooms in all"},
        {"--max-rooms-per-address", "maxRoomsPerAddress",
         [](ServerOptions& o, long long n) { o.limits.maxRoomsPerAddress = static_cast<int>(n); }, "rooms one address may make"},
        {"--max-per-address", "maxPerAddress",
         [](ServerOptions& o, long long n) {
             o.limits.maxConnectionsPerAddress = static_cast<int>(n);
         }, "connections from one address"},
        {"--max-memory-mb", "maxMemoryMb",
         [](ServerOptions& o, long long n) {
             // The option counts in units of 1024 * 1024 bytes, so 512 becomes 536870912. The cast
             // comes first so that the product is computed as size_t.
             o.limits.maxMemoryBytes = static_cast<std::size_t>(n) * 1024 * 1024;
         }, "memory the server may take before it turns players away"},
        {"--close-grace-ms", "closeGraceMs",
         [](ServerOptions& o, long long n) { o.limits.closeGraceMs = n; }, "how long a closing connection may take to say goodbye"},
        {"--trade-outcome-ms", "tradeOutcomeMs",
         [](ServerOptions& o, long long n) { o.limits.tradeOutcomeMs = n; }, "how long the outcome of a trade confirm is kept"},
        {"--max-trade-outcomes", "maxTradeOutcomes",
         [](ServerOptions& o, long long n) { o.limits.maxTradeOutcomes = static_cast<std::size_t>(n); }, "trade outcomes kept at most"},
    };
    return table;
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
    // Entries are applied as they are met, so a bad one can leave earlier ones already set. The
    // caller has to give up on false, as main() does, and not go on with `options`.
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
        // 5.0 and "5" are refused along with -5, as only JSON integers pass. A number above the
        // long long range turns negative in the conversion, or was parsed as floating point, and
        // is refused as well. The test applies even when the command line overrides the setting.
        if (!entry->is_number_integer() || entry->get<long long>() < 0) {
            std::cerr << "tavrin-roomd: roomd." << entry.key()
                      << " needs a non-negative whole number\n";
            return false;
        }
        // Precedence comes from this test and not from the order of the calls: main() has already
        // applied the command line's values and listed their options in `given`.
        if (given.count(limit->option) == 0) {
            limit->apply(options, entry->get<long long>());
        }
    }
    return true;
}

} // namespace

// Options are parsed first, then the settings file fills in the limits not given, then the key is
// settled, and only then is the server made. In the checks made here, exit code 2 means a misused
// option or a bad limit, and 1 means a file, key or start that failed.
int main(int argc, char** argv) {
    tavrin::roomd::ServerOptions options;
    std::string keyFile;
    std::string settingsFile;
    bool ensure = false;
    std::set<std::string> given;
    // Parsed as an int and cast back afterwards; the range 0 to 65535 given to the parser makes
    // the value fit the 16-bit field.
    int portOption = options.port;
    tavrin::CommandLine cl("tavrin-roomd",
                           "The online room server the trading room and the duel meet through. It listens on "
                           "127.0.0.1 unless told otherwise; the application key comes from a file or a settings "
                           "file, never from this program.");
    cl.integer("--port", "N", portOption, 0, 65535, "the port (0 picks a free one; the bound address is printed)");
    cl.text("--bind", "ADDR", options.bindAddress, "the address to listen on (default " + options.bindAddress + ")");
    cl.text("--app-key-file", "FILE", keyFile, "the file holding the application key");
    cl.text("--settings", "FILE", settingsFile, "a JSON settings file: \"roomAppKey\" and the \"roomd\" limits");
    cl.flag("--ensure-key", ensure, "put the key into the settings file the game reads, then exit");
    cl.text("--tls-cert", "FILE", options.tlsCertFile, "serve wss:// with this certificate");
    cl.text("--tls-key", "FILE", options.tlsKeyFile, "and this private key");
    // Returns an empty string when the list is accepted and otherwise the expected form. `options`
    // is changed only after every piece has passed, so a bad list sets nothing.
    cl.custom("--redis", "HOST:PORT[,HOST:PORT...]", [&options](const std::string& all) {
        // Several, separated by commas: the lobbies spread over them.
        std::vector<std::pair<std::string, int>> shards;
        std::size_t from = 0;
        // For "a:6379,b:6380" the pieces start at 0 and 7. The `<=` lets an empty last piece be
        // seen: in "a:6379," `from` reaches the length, the piece is empty and has no colon, and
        // the list is refused.
        while (from <= all.size()) {
            auto comma = all.find(',', from);
            std::string v = all.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            // The last colon splits host from port, so a host may contain colons itself:
            // "::1:6379" gives "::1" and 6379.
            auto colon = v.rfind(':');
            char* end = nullptr;
            long redisPort = colon == std::string::npos ? 0 : std::strtol(v.c_str() + colon + 1, &end, 10);
            // The missing colon is tested first because `end` is still null in that case. "h:"
            // fails as port 0, and "h:6379x" fails on the character left after the number.
            if (colon == std::string::npos || colon == 0 || redisPort <= 0 || redisPort > 65535 || *end != '\0')
                return std::string("HOST:PORT[,HOST:PORT...]");
            shards.emplace_back(v.substr(0, colon), static_cast<int>(redisPort));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        // The loop refuses an empty list, so there is a first element here. It goes into the
        // single host and port fields and the others into `moreRedis`, in the order given.
        options.redisHost = shards.front().first;
        options.redisPort = shards.front().second;
        options.moreRedis.assign(shards.begin() + 1, shards.end());
        return std::string();
    }, "be a node of a cluster sharing its lobbies in Redis");
    cl.text("--node-id", "ID", options.nodeId, "this node's name in the cluster");
    cl.text("--public-address", "ws://H:P", options.publicAddress, "where players are sent to reach this node");
    cl.text("--trade-records", "FILE", options.tradeRecordsFile, "keep trade outcomes in this SQLite file");
    // The parser is handed references to these values and fills them in during parse(). A std::map
    // keeps its elements in place while more are added, so the earlier references stay good.
    std::map<std::string, long long> limitValues;
    for (const NumericLimit& l : numericLimits()) {
        long long& value = limitValues[l.option];
        // -1 marks an option that was not given. The parser accepts nothing below 0, so an
        // explicit 0 is still told apart from it.
        value = -1;
        cl.integer(l.option, "N", value, 0, std::numeric_limits<long long>::max(), l.help);
    }
    cl.epilogue(
        "--redis makes this server a node of a cluster sharing its lobbies in Redis; with several, each lobby "
        "lives on the one a hash of its name picks (every node must be given the same list in the same order); "
        "players are sent to the node holding their room at its public address. --trade-records keeps what came "
        "of each trade confirm in a SQLite file of the server's own (one per node), so a server started again on "
        "it still answers for them; without it a restart forgets them. The settings file is a JSON object; its "
        "key \"roomAppKey\" holds the key, and its object \"roomd\" may hold the limits (\"maxRoomsPerAddress\": "
        "128, ...; an option on the command line wins). --ensure-key puts \"roomAppKey\" into the settings file "
        "the game reads (from the key file, which is made with a random key when missing; else a new random key "
        "unless the settings file has one), keeps its other keys, and exits.");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed) {
        return outcome.exitCode;
    }
    options.port = static_cast<std::uint16_t>(portOption);
    for (const NumericLimit& l : numericLimits()) {
        if (long long value = limitValues[l.option]; value >= 0) {
            l.apply(options, value);
            given.insert(l.option);
        }
    }

    // Leaves before the settings limits are looked at and before a key is required, so it works on
    // a machine that has no key yet.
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
        // The settings key is taken only when no key file was named. A blank key file therefore
        // does not fall back to it but ends in the missing key error below.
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

    // Done before the server is made, so the higher limit is in force by the time it opens its
    // first socket.
    raiseDescriptorLimit();
    // The 1 is a concurrency hint telling Asio to expect a single thread running this context;
    // main() itself does so through run() below.
    boost::asio::io_context io(1);
    tavrin::roomd::Server server(io, options);
    std::uint16_t port = 0;
    try {
        // With port 0 the system picks one, so the returned port and not `options.port` is what
        // gets printed.
        port = server.start();
    } catch (const std::exception& e) {
        std::cerr << "tavrin-roomd: " << e.what() << "\n";
        return 1;
    }
    // Goes to stderr, which keeps it apart from the line on stdout that names the bound address.
    if (options.tradeRecordsFile.empty()) {
        std::cerr << "tavrin-roomd: trade outcomes are kept in memory only (--trade-records FILE keeps "
                     "them across a restart)\n";
    }
    std::printf("tavrin-roomd listening on %s:%u\n", options.bindAddress.c_str(),
                static_cast<unsigned>(port));
    // Output to a pipe or file is buffered, so without the flush a program waiting to read the
    // port from this line might not see it while the server runs.
    std::fflush(stdout);

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // The handler runs inside io.run() as an ordinary callback, not in signal context, so it may
    // call into the server. The wait is armed once, so a second signal is caught by the set but
    // does not call shutdown() again.
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (!ec) {
            server.shutdown();
        }
    });
    // Blocks until the context has no work left or is stopped. `signals` and `server` are
    // destroyed before `io`, which they were built on, because they were declared after it.
    io.run();
    return 0;
}
