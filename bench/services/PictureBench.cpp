// The share path's picture work: a full 1080 x 1920 screenshot scaled to
// 1080 high, and the PNG encoding of the result.
#include "platform/services/SharePicture.h"

#include <benchmark/benchmark.h>

namespace {

tavrin::RgbaPicture screenshot() {
    tavrin::RgbaPicture p(1080, 1920);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        // The cast keeps the low 8 bits. The shifted term changes every 512 bytes, so at i = 512
        // the result is 3584 ^ 1, stored as 1.
        p.pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    }
    // Runs after the fill because it overwrites each pixel's fourth byte, the alpha, making the
    // picture opaque.
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) {
        p.pixels[i] = 255;
    }
    return p;
}

void BM_ScaleScreenshot(benchmark::State& state) {
    const auto shot = screenshot();
    for (auto _ : state) {
        // Integer arithmetic from left to right gives 607; dividing first would give 0.
        auto scaled = tavrin::scaleBilinear(shot, 1080 * 1080 / 1920, 1080);
        benchmark::DoNotOptimize(scaled.pixels.data());
    }
}
BENCHMARK(BM_ScaleScreenshot)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    // Scaled once outside the loop, so only the encoding is timed.
    const auto scaled = tavrin::scaleBilinear(screenshot(), 607, 1080);
    for (auto _ : state) {
        auto png = tavrin::encodePng(scaled);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

} // namespace
