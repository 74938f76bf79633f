// Cost of the art build's per-item work: faces dominate the content build
// (one per FACE name), cards and badges are few but large.
#include "Draw.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace tavrin::art;

namespace {

// Every pass saves over this one path, so the pictures don't pile up however many passes a run
// makes.
const std::filesystem::path kOut = std::filesystem::temp_directory_path() / "tavrin-art-bench.png";

void BM_SmallFace(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // The counter gives each pass a new name, 0.png, 1.png and so on, so no two passes of a
        // run draw the same row.
        auto c = drawFace(FaceRow{std::to_string(i++) + ".png", "3", "2"}, 20);
        benchmark::DoNotOptimize(c->savePng(kOut));
    }
}
BENCHMARK(BM_SmallFace)->Unit(benchmark::kMillisecond);

void BM_LargeFace(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // Only the leading p of the name sets these rows apart from those of BM_SmallFace.
        auto c = drawFace(FaceRow{"p" + std::to_string(i++) + ".png", "3", "2"}, 20);
        benchmark::DoNotOptimize(c->savePng(kOut));
    }
}
BENCHMARK(BM_LargeFace)->Unit(benchmark::kMillisecond);

// Draws the same rows as BM_LargeFace without savePng, so the gap between the two times is the
// cost of saving.
void BM_LargeFaceDrawOnly(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawFace(FaceRow{"p" + std::to_string(i++) + ".png", "3", "2"}, 20));
}
BENCHMARK(BM_LargeFaceDrawOnly)->Unit(benchmark::kMillisecond);

void BM_FullCard(benchmark::State& state)
{
    // The style is worked out once before the loop, so the time covers only drawing and saving.
    const CardStyle style = cardStyleFor(QualityRow{"ty", "Team of the Year", "0", "", "", ""});
    for (auto _ : state) {
        auto c = drawCard(style, true);
        benchmark::DoNotOptimize(c->savePng(kOut));
    }
}
BENCHMARK(BM_FullCard)->Unit(benchmark::kMillisecond);

void BM_ClubBadge(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        auto c = drawClubBadge(ClubRow{std::to_string(i++), "13", "Harbour City FC"}, 20);
        benchmark::DoNotOptimize(c->savePng(kOut));
    }
}
BENCHMARK(BM_ClubBadge)->Unit(benchmark::kMillisecond);

} // namespace
