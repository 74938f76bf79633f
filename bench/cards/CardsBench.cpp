// Costs of the card views and the share picture: making a card from its
// template, binding a record to it (one catalogue read per card, as every
// list of cards does), and composing a phone-sized screenshot for sharing.
#include "cards/CardsSetup.h"
#include "cards/cardLoader.h"
#include "data/fixture/DataFixture.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/task/TaskScheduler.h"
#include "shell/screenShotShare.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace tavrin;

struct Setup {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrin-cards-bench";
    Setup() {
        log::setEcho(false);
        data::fixture::Catalogue::standard().write(dir);
        paths::setData(dir);
        cards::registerControllers();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

data::PlayerRecord benchRecord() {
    data::fixture::Card c;
    c.id = "3";
    c.quality = "gr";
    c.name = "Bench Player";
    c.face = ".."; // names no file: the default face, no request
    return data::fixture::record(c);
}

void BM_InstantiateFullCard(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        auto card = layout::instantiate("Prefabs/FullCardPrefab");
        benchmark::DoNotOptimize(card.get());
        View::destroyRoot(std::move(card));
        View::flushDestroyed();
    }
}
BENCHMARK(BM_InstantiateFullCard);

void BM_BindCard(benchmark::State& state) {
    setup();
    const bool full = state.range(0) != 0;
    auto card = layout::instantiate(full ? "Prefabs/FullCardPrefab" : "Prefabs/SmallCardPrefab");
    auto& loader = card->require<cardLoader>();
    data::PlayerRecord record = benchRecord();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loader.setPlayer(record));
        if (++n % 64 == 0) {
            state.PauseTiming();
            tasks().update(0.0);
            tweens().update(1.0);
            state.ResumeTiming();
        }
    }
    View::destroyRoot(std::move(card));
    View::flushDestroyed();
}
BENCHMARK(BM_BindCard)->Arg(1)->Arg(0)->ArgName("full");

void BM_ComposeSharePicture(benchmark::State& state) {
    RgbaPicture shot(1242, 2688);
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = static_cast<std::uint8_t>(i * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(composeSharePicture(shot).pixels.data());
}
BENCHMARK(BM_ComposeSharePicture)->Unit(benchmark::kMillisecond);

} // namespace
