// One frame of a stress scene, updated and drawn: 60 card-sized pictures,
// 100 rich-text labels (two of them changing every frame), 4 particle
// effects and one scrolling, clipped list, at 1080 x 1920. Measured with the
// software renderer on a surface (the phone-without-GPU case) and, where the
// machine has one, with the GPU renderer of a hidden window.
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/sdl/OffscreenCanvas.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/Surfaces.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "platform/view/View.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::sdl;

namespace {

View* box(View& parent, const std::string& name, Rect r) {
    View* v = parent.createChild(name);
    v->setAnchors({0, 0}, {0, 0});
    v->setPivot({0, 0});
    v->setAnchoredPosition({r.x, r.y});
    v->setSizeDelta({r.width, r.height});
    return v;
}

// A 400 x 560 card picture: a gold gradient shield with transparent cut
// corners (so it is blended, as real cards are).
PictureRef makeCard(const std::filesystem::path& dir, int variant) {
    std::string key = "Cards/bench" + std::to_string(variant);
    if (!assets::pictureExists(key)) {
        RgbaPicture pic(400, 560);
        for (int y = 0; y < 560; ++y)
            for (int x = 0; x < 400; ++x) {
                std::uint8_t* p = pic.at(x, y);
                bool cut = (y > 460 && std::abs(x - 200) > (560 - y) * 2) || (y < 30 && (x < 30 || x > 370));
                float t = static_cast<float>(y) / 560.f;
                p[0] = static_cast<std::uint8_t>(244 - 60 * t + variant * 3);
                p[1] = static_cast<std::uint8_t>(210 - 72 * t);
                p[2] = static_cast<std::uint8_t>(122 - 92 * t);
                p[3] = cut ? 0 : 255;
            }
        std::filesystem::create_directories(dir / "Cards");
        writePng(pic, dir / (key + ".png"));
    }
    return assets::picture(key);
}

struct StressScene {
    std::unique_ptr<View> root;
    std::vector<ParticleEffect*> effects;
    std::vector<Label*> counters;
    View* content = nullptr;
    int frame = 0;

    enum Parts { Background = 1, Cards = 2, List = 4, Headings = 8, Particles = 16, All = 31 };

    explicit StressScene(const std::filesystem::path& dir, int parts = All) {
        root = View::create("Canvas");
        root->setPivot({0, 0});
        root->setSizeDelta({1080, 1920});
        if (parts & Background) {
            auto& bg = box(*root, "bg", {0, 0, 1080, 1920})->addComponent<Picture>();
            bg.setColor(Color::rgba8(0x0B, 0x1E, 0x3F));
        }

        std::vector<PictureRef> cards;
        for (int i = 0; i < 6; ++i) cards.push_back(makeCard(dir, i));
        for (int i = 0; i < ((parts & Cards) ? 60 : 0); ++i) {
            float x = 15.f + static_cast<float>(i % 6) * 177.f, y = 60.f + static_cast<float>(i / 6) * 185.f;
            View* card = box(*root, "card" + std::to_string(i), {x, y, 160, 224});
            card->addComponent<Picture>(cards[i % 6]);
            // A rating and a name on each card: 60 of the 100 labels.
            auto& rating = box(*card, "rating", {8, 160, 60, 56})->addComponent<Label>("<b>" + std::to_string(70 + i % 25) + "</b>");
            rating.setFontSize(44);
            rating.setColor(Color::rgba8(0x0E, 0x24, 0x47));
        }
        // A clipped list of 30 rows, scrolled every frame; 38 more labels.
        View* viewport = box(*root, "list", {60, 300, 960, 900});
        if (!(parts & List)) viewport->setActive(false);
        viewport->addComponent<Picture>().setColor(Color{0.05f, 0.14f, 0.28f, 0.88f});
        viewport->addComponent<Mask>();
        auto& scroll = viewport->addComponent<ScrollView>();
        content = box(*viewport, "content", {0, -3900, 960, 4800});
        scroll.setContent(content);
        for (int i = 0; i < 30; ++i) {
            View* row = box(*content, "row" + std::to_string(i), {16, 4800.f - static_cast<float>(i + 1) * 160.f, 928, 144});
            row->addComponent<Picture>().setColor(Color::rgba8(0x13, 0x30, 0x5C));
            if (i < 38 - 8) {
                auto& l = box(*row, "text", {24, 0, 880, 144})->addComponent<Label>(
                    "Saved pack " + std::to_string(i + 1) + "  <color=#FFDB57><b>" + std::to_string(12000 + i * 250) +
                    "</b></color> <sprite=0>");
                l.setAlignment(TextAlign::Left);
                l.setFontSize(40);
            }
        }
        // Headings and counters: the last 10 labels, two change every frame.
        for (int i = 0; i < ((parts & Headings) ? 10 : 0); ++i) {
            auto& l = box(*root, "head" + std::to_string(i), {40, 1300.f + static_cast<float>(i) * 60.f, 1000, 56})
                          ->addComponent<Label>("<b>TOP BAR " + std::to_string(i) + "</b> coins <sprite=0>");
            l.setFontSize(40);
            if (i < 2) counters.push_back(&l);
        }
        // Four particle effects of the reveal.
        for (int i = 0; i < ((parts & Particles) ? 4 : 0); ++i) {
            View* v = box(*root, "fx" + std::to_string(i), {270.f + static_cast<float>(i % 2) * 540.f, 700.f + static_cast<float>(i / 2) * 600.f, 1, 1});
            ParticleEffect::Settings s;
            s.emissionRate = 100.f;
            s.lifetimeMin = 0.8f;
            s.lifetimeMax = 1.2f;
            s.speedMin = 150.f;
            s.speedMax = 450.f;
            s.startSize = 28.f;
            s.endSize = 6.f;
            s.gravity = {0.f, -300.f};
            s.additive = i % 2 == 1;
            s.colorOverLife = Gradient{{0.f, Color::rgba8(0xFF, 0xE8, 0x8A)}, {1.f, Color{0.79f, 0.6f, 0.18f, 0.f}}};
            s.seed = static_cast<std::uint64_t>(i + 1);
            auto& fx = v->addComponent<ParticleEffect>(s);
            fx.play();
            fx.step(1.5); // at its steady count
            effects.push_back(&fx);
        }
    }

    void update() {
        ++frame;
        for (auto* fx : effects) fx->step(1.0 / 60.0);
        content->setAnchoredPosition({0.f, -3900.f + static_cast<float>(frame % 600) * 5.f});
        for (auto* l : counters) l->setText("<b>SCORE " + std::to_string(1000 + frame) + "</b> <sprite=0>");
        layoutTree(*root);
    }
};

std::filesystem::path benchAssets() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tavrin-frame-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        paths::setPackaged(d);
        log::setEcho(false);
        return d;
    }();
    return dir;
}

void BM_FrameSoftware(benchmark::State& state) {
    OffscreenCanvas canvas(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    StressScene scene(benchAssets());
    scene.update();
    canvas.render(*scene.root); // warm the caches
    for (auto _ : state) {
        scene.update();
        canvas.render(*scene.root);
    }
    const RenderStats& s = canvas.renderer().stats();
    state.counters["pictures"] = s.pictures;
    state.counters["texts"] = s.texts;
    state.counters["particles"] = s.particles;
    canvas.renderer().resetStats();
}
BENCHMARK(BM_FrameSoftware)->Args({1080, 1920})->Args({540, 960})->Unit(benchmark::kMillisecond);

// Each part of the scene alone (at 1080 x 1920), to see where a frame goes.
void BM_FramePart(benchmark::State& state) {
    OffscreenCanvas canvas(1080, 1920);
    StressScene scene(benchAssets(), static_cast<int>(state.range(0)));
    scene.update();
    canvas.render(*scene.root);
    for (auto _ : state) {
        scene.update();
        canvas.render(*scene.root);
    }
    static const char* names[] = {"", "background", "cards", "", "list", "", "", "", "headings"};
    int part = static_cast<int>(state.range(0));
    state.SetLabel(part == 16 ? "particles" : part == 0 ? "clear only" : names[part]);
}
BENCHMARK(BM_FramePart)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Pre-scaling one picture to a new drawn size: what a scale tween costs per
// frame and picture on the software path (a 960 x 1280 panel at 90 %).
void BM_PrescalePanel(benchmark::State& state) {
    SurfacePtr panel = makeSurface(960, 1280);
    for (auto _ : state) {
        SurfacePtr out = resample(panel.get(), 864, 1152);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_PrescalePanel)->Unit(benchmark::kMillisecond);

// A modal panel opening: a 960 x 1280 picture with a title and a body text
// scaled from 0.9 to 1 over 12 frames, again and again (the nearest cached
// texture is scaled while the size moves).
void BM_PanelTween(benchmark::State& state) {
    std::filesystem::path dir = benchAssets();
    OffscreenCanvas canvas(1080, 1920);
    auto root = View::create("Canvas");
    root->setPivot({0, 0});
    root->setSizeDelta({1080, 1920});
    box(*root, "bg", {0, 0, 1080, 1920})->addComponent<Picture>().setColor(Color::rgba8(0x0B, 0x1E, 0x3F));
    View* panel = box(*root, "panel", {60, 320, 960, 1280});
    panel->setPivot({0.5f, 0.5f});
    panel->setAnchoredPosition({540, 960});
    panel->addComponent<Picture>(makeCard(dir, 7));
    box(*panel, "title", {0, 1100, 960, 120})->addComponent<Label>("<b>PACK STORE</b>").setFontSize(64);
    int frame = 0;
    for (auto _ : state) {
        panel->setLocalScale(0.9f + 0.1f * static_cast<float>(frame++ % 12) / 11.f);
        canvas.render(*root);
    }
}
BENCHMARK(BM_PanelTween)->Unit(benchmark::kMillisecond);

// Rasterising a changed text (a coin balance with its icon) at 1080 x 1920.
void BM_RasterizeBalance(benchmark::State& state) {
    OffscreenCanvas canvas(1080, 1920);
    TextRequest r;
    r.style.fontSize = 48;
    r.style.bold = true;
    int n = 0;
    for (auto _ : state) {
        r.markup = "<b>" + std::to_string(20000 + n++) + "</b> <sprite=0>";
        benchmark::DoNotOptimize(canvas.renderer().texts().get(r).texture);
    }
}
BENCHMARK(BM_RasterizeBalance)->Unit(benchmark::kMicrosecond);

// The renderer the window would get; skipped where there is no GPU renderer
// (no display, or only the software one).
void BM_FrameGpu(benchmark::State& state) {
    WindowOptions o;
    o.width = 1080;
    o.height = 1920;
    o.vsync = false;
    SdlWindow window(o);
    if (!window.ok() || window.softwareRenderer()) {
        state.SkipWithError("no GPU renderer here");
        return;
    }
    StressScene scene(benchAssets());
    ViewRenderer& r = window.renderer();
    for (auto _ : state) {
        scene.update();
        r.beginFrame();
        r.draw(*scene.root);
        // Without presenting, the GPU would only queue work.
        r.finish();
    }
    state.SetLabel(window.rendererName());
}
BENCHMARK(BM_FrameGpu)->Unit(benchmark::kMillisecond);

} // namespace
