// Costs of the start scene's file work on the shipped catalogue: checking a
// downloaded file before it replaces the old one, the content check of a
// catalogue pair, the install step at a start with nothing to do and at a
// first start, the whole checked replacement, and the cloud save blob of a
// club database both ways.
#include "data/Schema.h"
#include "platform/core/Paths.h"
#include "data/CheckedFiles.h"
#include "data/DatabaseInstall.h"
#include "platform/services/Preferences.h"
#include "start/CloudSave.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path shipped(std::string_view file) {
    return paths::packaged() / std::string(file);
}

void BM_CheckPlayers(benchmark::State& state) {
    fs::path file = shipped(data::playersDb);
    for (auto _ : state)
        benchmark::DoNotOptimize(data::checkDatabaseFile(file, data::playersDb));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_CheckPlayers)->Unit(benchmark::kMillisecond);

void BM_CheckInfo(benchmark::State& state) {
    fs::path file = shipped(data::infoDb);
    for (auto _ : state)
        benchmark::DoNotOptimize(data::checkDatabaseFile(file, data::infoDb));
}
BENCHMARK(BM_CheckInfo)->Unit(benchmark::kMillisecond);

// Structure and content rules of the pair, as a download or a repair runs them.
void BM_CheckCataloguePair(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(data::checkCatalogueFolder(paths::packaged()));
}
BENCHMARK(BM_CheckCataloguePair)->Unit(benchmark::kMillisecond);

// A start with the catalogue installed and unchanged (structure only), and a
// first start (both catalogue files and the club copied and checked).
void BM_InstallStep(benchmark::State& state) {
    const bool first = state.range(0) == 1;
    fs::path dir = fs::temp_directory_path() /
                   ("tavrin-install-bench-" + std::to_string(std::random_device{}()));
    MemoryPreferences prefs;
    data::installPackagedDatabases(paths::packaged(), dir, prefs, data::applicationVersion());
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            fs::remove_all(dir);
            prefs.deleteAll();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(
            data::installPackagedDatabases(paths::packaged(), dir, prefs, data::applicationVersion()));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_InstallStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplacePlayers(benchmark::State& state) {
    auto bytes = bytesOf(shipped(data::playersDb));
    fs::path dir = fs::temp_directory_path() /
                   ("tavrin-start-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            data::replaceDatabaseFile(dir / "players20.db", data::playersDb, bytes));
    fs::remove_all(dir);
}
BENCHMARK(BM_ReplacePlayers)->Unit(benchmark::kMillisecond);

void BM_CloudBlobRoundTrip(benchmark::State& state) {
    start::CloudSaveData d{123456, bytesOf(shipped(data::savedDb))};
    for (auto _ : state) {
        auto blob = start::encodeCloudSave(d);
        benchmark::DoNotOptimize(start::decodeCloudSave(blob));
    }
    state.counters["dbBytes"] = static_cast<double>(d.database.size());
}
BENCHMARK(BM_CloudBlobRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
