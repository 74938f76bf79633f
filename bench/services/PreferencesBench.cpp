// Cost of a preference write (seal + atomic replace + keeping the previous
// copy, with fsync) and of a read, on a store holding the game's usual
// two dozen keys.
#include "platform/core/Log.h"
#include "platform/services/FilePreferences.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct Store {
    fs::path dir;
    std::unique_ptr<tavrin::FilePreferences> prefs;
    Store() {
        tavrin::log::setEcho(false);
        // The process id keeps concurrent runs in separate folders; whatever an earlier run left
        // under the same id is removed before the store opens.
        dir = fs::temp_directory_path() / ("tavrin-prefs-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        tavrin::PreferenceKey key{};
        // BM_PreferenceReopen builds the same key for this file, so the two fills must change
        // together.
        key.fill(3);
        prefs = std::make_unique<tavrin::FilePreferences>(dir / "prefs.dat", key);
        for (int i = 0; i < 24; ++i) {
            prefs->setString("key" + std::to_string(i), "value number " + std::to_string(i));
        }
    }
    ~Store() { fs::remove_all(dir); }
};

void BM_PreferenceWrite(benchmark::State& state) {
    Store store;
    std::int64_t coins = 0;
    for (auto _ : state) {
        // Incrementing first gives every iteration a new value, starting at 1, so no write repeats
        // the stored one.
        store.prefs->setInt("coins", ++coins);
    }
}
BENCHMARK(BM_PreferenceWrite)->Unit(benchmark::kMicrosecond);

void BM_PreferenceRead(benchmark::State& state) {
    Store store;
    // Stored before timing starts, so the loop looks up a key that was set.
    store.prefs->setInt("coins", 20000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.prefs->getInt("coins", 0));
    }
}
BENCHMARK(BM_PreferenceRead);

void BM_PreferenceReopen(benchmark::State& state) {
    Store store;
    tavrin::PreferenceKey key{};
    key.fill(3);
    for (auto _ : state) {
        // Each iteration times construction on the existing file, one lookup and destruction.
        // Store writes only key0 to key23, so "coins" is absent here.
        tavrin::FilePreferences reopened(store.dir / "prefs.dat", key);
        benchmark::DoNotOptimize(reopened.getInt("coins", 0));
    }
}
BENCHMARK(BM_PreferenceReopen)->Unit(benchmark::kMicrosecond);

} // namespace
