// The view tree's hot paths: laying out a 300-view tree (a scrolling list of
// 100 rows with label and icon, wrapped grids), a hit test into it, a whole
// engine frame over it, and loading it from a layout file.
#include "platform/core/Clock.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/EventSystem.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavrin;

namespace {

// 1 list + 1 content + 99 rows x (row, label, icon) = 299 views under the root.
std::string listLayout() {
    std::string xml = R"X(<scene>
  <view path="List" anchor="stretch" size="0,-200" color="#000000" scroll="vertical" content="List/Content" mask="true"/>
  <view path="List/Content" anchor="topStretch" pivot="0.5,1" size="0,0" flow="vertical" spacing="0,10" padding="20" fit="height" stretchChildren="true"/>
)X";
    for (int i = 0; i < 99; ++i) {
        std::string row = "List/Content/R" + std::to_string(i);
        xml += "  <view path=\"" + row + "\" size=\"0,120\" color=\"#203040\" button=\"true\" flow=\"horizontal\" spacing=\"12,0\" padding=\"10\" childAlign=\"left\"/>\n";
        xml += "  <view path=\"" + row + "/Icon\" size=\"100,100\" color=\"orange\"/>\n";
        xml += "  <view path=\"" + row + "/Label\" size=\"600,100\" text=\"<b>Row</b> " + std::to_string(i) + "\" fontSize=\"40\"/>\n";
    }
    xml += "</scene>\n";
    return xml;
}

std::unique_ptr<View> buildTree() {
    auto root = makeCanvasRoot("Root");
    layout::loadSceneText(listLayout(), "Bench.xml", *root);
    layoutTree(*root);
    return root;
}

void BM_LayoutTree300(benchmark::State& state) {
    auto root = buildTree();
    int count = 0;
    root->forEach([&](View&) { ++count; });
    for (auto _ : state) {
        layoutTree(*root);
        benchmark::ClobberMemory();
    }
    state.counters["views"] = count;
}
BENCHMARK(BM_LayoutTree300);

void BM_HitTest300(benchmark::State& state) {
    auto root = buildTree();
    // A point on a row's label in the middle of the visible list.
    Vec2 p{540, 1200};
    for (auto _ : state) {
        HitResult hit = hitTest(*root, p);
        benchmark::DoNotOptimize(hit.view);
    }
}
BENCHMARK(BM_HitTest300);

void BM_EngineFrame300(benchmark::State& state) {
    ManualClock clock;
    Engine engine(clock);
    engine.scenes().registerScene("Bench", [](View& r) { layout::loadSceneText(listLayout(), "Bench.xml", r); });
    engine.scenes().loadNow("Bench");
    for (auto _ : state) {
        clock.advance(1.0 / 60);
        engine.frame();
    }
}
BENCHMARK(BM_EngineFrame300);

void BM_LoadLayout300(benchmark::State& state) {
    std::string xml = listLayout();
    for (auto _ : state) {
        auto root = makeCanvasRoot("Root");
        layout::loadSceneText(xml, "Bench.xml", *root);
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_LoadLayout300);

} // namespace
