// The desktop entry points without a screen: window size options, input
// translated from SDL events into taps, drags, wheel scrolls, the back key
// and typing (a real window on SDL's dummy video driver), and the offscreen
// screenshot of a registered scene.
#include "SdlFixtures.h"

#include "platform/layout/Engine.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/RendererMemo.h"
#include "platform/sdl/ScreenCapture.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/ScrollView.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <unistd.h>

using namespace tavrin;
using namespace tavrin::sdl;
using tavrin::testing::box;

TEST(Desktop, WindowSizeOption) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {
        {"540x960", true, 540, 960}, {"1080X1920", true, 1080, 1920}, {"720x", false, 0, 0},
        {"x960", false, 0, 0},       {"0x960", false, 0, 0},          {"540x960x2", false, 0, 0},
        {"-5x10", false, 0, 0},      {"abc", false, 0, 0},            {"99999x10", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto size = parseWindowSize(c.text);
        EXPECT_EQ(size.has_value(), c.ok) << c.text;
        if (size && c.ok) {
            EXPECT_EQ(size->first, c.w) << c.text;
            EXPECT_EQ(size->second, c.h) << c.text;
        }
    }
}

// OpenGL drawn by the processor is told apart from a GPU's by its renderer
// string, whatever the version text around the name.
TEST(Desktop, SoftwareGlIsToldByItsRendererString) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"SWRAST", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSoftwareGl(c.renderer), c.software) << c.renderer;
}

// What the last start learnt about OpenGL decides whether a start skips it:
// only a whole memo of this video driver that names a processor-drawn GL.
TEST(Desktop, RendererMemoSkipsOpenGlOnlyForThisDriversSoftwareGl) {
    const struct {
        const char* text;
        bool parses;
        bool skip; // for the driver "x11"
    } cases[] = {
        {"x11\nllvmpipe (LLVM 15.0.6, 256 bits)\n", true, true},
        {"x11\nSoftware Rasterizer (swrast)\n", true, true},
        {"x11\nAMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)\n", true, false},
        {"x11\n\n", true, false}, // no OpenGL renderer could be made
        {"wayland\nllvmpipe (LLVM 15.0.6, 256 bits)\n", true, false},
        {"x11\nllvmpipe (LLVM 15.0.6, 256 bits)", false, false}, // cut short
        {"x11\nllvmpipe\nmore\n", false, false},
        {"x 11\nllvmpipe\n", false, false},
        {"\nllvmpipe\n", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        auto memo = parseRendererMemo(c.text);
        EXPECT_EQ(memo.has_value(), c.parses) << c.text;
        EXPECT_EQ(memoSaysSoftwareGl(memo, "x11"), c.skip) << c.text;
        if (memo) {
            EXPECT_EQ(formatRendererMemo(*memo), c.text);
        }
    }
    EXPECT_FALSE(memoSaysSoftwareGl(parseRendererMemo("x11\nllvmpipe\n"), ""));
}

// The window reads the memo of the driver it runs on: a software GL there
// means no OpenGL is tried; a memo of another driver is not taken, and
// --gl (keepSoftwareGl) tries OpenGL whatever the memo says.
TEST(Desktop, WindowTakesTheRendererMemoOfItsOwnDriver) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavrin-memo-" + std::to_string(::getpid()));
    const auto memo = dir / "renderer.memo";
    const struct {
        const char* driver;
        bool keepGl;
        bool remembered;
    } cases[] = {{"dummy", false, true}, {"x11", false, false}, {"dummy", true, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(writeRendererMemo(memo, RendererMemo{c.driver, "llvmpipe (LLVM 15.0.6, 256 bits)"}));
        WindowOptions o;
        o.rendererMemo = memo;
        o.keepSoftwareGl = c.keepGl;
        SdlWindow window(o);
        ASSERT_TRUE(window.ok());
        EXPECT_EQ(window.rememberedSoftwareGl(), c.remembered) << c.driver << " " << c.keepGl;
        EXPECT_TRUE(window.softwareRenderer());
    }
    EXPECT_EQ(readRendererMemo(memo)->videoDriver, "dummy");
    std::filesystem::remove_all(dir);
}

namespace {

// Records what the frame saw of the back key.
class BackProbe : public Component {
public:
    void update(double) override { sawBack = sawBack || Engine::current().backPressed(); }
    bool sawBack = false;
};

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

} // namespace

TEST(Desktop, WindowInputReachesTheEngine) {
    ManualClock clock;
    Engine engine(clock);
    WindowOptions options;
    options.software = true;
    SdlWindow window(options); // 540 x 960: one window point is two canvas units
    ASSERT_TRUE(window.ok()) << "SDL_VIDEODRIVER=dummy is set for tests";

    int clicks = 0;
    View& root = engine.sceneRoot();
    View* button = box(root, "button", {440, 860, 200, 200}); // around the canvas centre
    button->addComponent<Picture>();
    button->addComponent<Button>().onClick().add([&] { ++clicks; });
    auto& probe = root.addComponent<BackProbe>();

    View* list = box(root, "list", {0, 0, 400, 400});
    list->addComponent<Picture>();
    list->addComponent<Mask>();
    auto& scroll = list->addComponent<ScrollView>();
    View* content = box(*list, "content", {0, -600, 400, 1000});
    scroll.setContent(content);
    scroll.setMovement(ScrollView::Movement::Unrestricted);

    View* field = box(root, "field", {0, 1500, 600, 100});
    field->addComponent<Picture>();
    auto& input = field->addComponent<TextInput>();

    EXPECT_NEAR(window.windowToCanvas(270, 480).x, 540, 0.01);
    EXPECT_NEAR(window.windowToCanvas(270, 480).y, 960, 0.01);

    // A click in the middle of the window taps the button.
    window.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 270, 480), engine);
    window.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 270, 480), engine);
    engine.frame();
    EXPECT_EQ(clicks, 1);

    // Events the touch screen made into mouse events are not taps twice.
    SDL_Event synthetic = mouseButton(SDL_MOUSEBUTTONDOWN, 270, 480);
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    window.handleEvent(synthetic, engine);
    synthetic.type = SDL_MOUSEBUTTONUP;
    window.handleEvent(synthetic, engine);
    engine.frame();
    EXPECT_EQ(clicks, 1);

    // A finger tap taps it too.
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.5f;
    window.handleEvent(finger, engine);
    finger.type = SDL_FINGERUP;
    window.handleEvent(finger, engine);
    engine.frame();
    EXPECT_EQ(clicks, 2);

    // A drag up the list moves its content up; the wheel moves it back.
    float before = content->anchoredPosition().y;
    window.handleEvent(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 900), engine);
    window.handleEvent(mouseMotion(100, 880), engine);
    window.handleEvent(mouseMotion(100, 850), engine);
    window.handleEvent(mouseButton(SDL_MOUSEBUTTONUP, 100, 850), engine);
    engine.frame();
    float dragged = content->anchoredPosition().y;
    EXPECT_GT(dragged, before + 50);
    scroll.stopMovement();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.f;
    wheel.wheel.y = 1;
    SDL_WarpMouseInWindow(window.window(), 100, 900);
    window.handleEvent(wheel, engine);
    engine.frame();
    // Wheel up shows what is above: the content moves down one notch.
    EXPECT_NEAR(content->anchoredPosition().y, dragged - 60.f, 1.f);

    // Escape is the back key for one frame.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    window.handleEvent(key, engine);
    engine.frame();
    EXPECT_TRUE(probe.sawBack);

    // Typing goes to the focused field; backspace and return edit and end.
    input.focus();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "FC Nord");
    window.handleEvent(text, engine);
    key.key.keysym.sym = SDLK_BACKSPACE;
    window.handleEvent(key, engine);
    std::string ended;
    input.onEndEdit().add([&](const std::string& t) { ended = t; });
    key.key.keysym.sym = SDLK_RETURN;
    window.handleEvent(key, engine);
    engine.frame();
    EXPECT_EQ(input.text(), "FC Nor");
    EXPECT_EQ(ended, "FC Nor");

    // Closing the window ends the loop.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window.pumpEvents(engine));
}

TEST(Desktop, ScreenshotOfARegisteredScene) {
    tavrin::testing::TempAssets assets("shot");
    ManualClock clock;
    Engine engine(clock);
    engine.scenes().registerScene("Probe", [](View& root) {
        auto& bg = box(root, "bg", {0, 0, 1080, 1920})->addComponent<Picture>();
        bg.setColor(Color::rgba8(0x0B, 0x1E, 0x3F));
        // A bar that a tween-free update grows: the shot shows it after time passes.
        auto& bar = box(root, "bar", {100, 100, 880, 60})->addComponent<Picture>();
        bar.setColor(Color::rgba8(0xFF, 0xDB, 0x57));
        bar.setFillMethod(FillMethod::Horizontal);
        bar.setFillAmount(0.5f);
        box(root, "title", {0, 1700, 1080, 120})->addComponent<Label>("<b>PROBE</b>");
    });
    bool scripted = false;
    ScreenshotOptions o;
    o.out = assets.dir() / "probe.png";
    o.scene = "Probe";
    o.after = 0.5;
    RgbaPicture captured;
    o.script = [&] {
        scripted = engine.scenes().currentName() == "Probe";
        // What the share feature gets: the frame drawn offscreen.
        captured = ScreenCapture::global().capture();
        return true;
    };
    ASSERT_EQ(takeScreenshot(engine, clock, o), 0);
    EXPECT_TRUE(scripted);
    EXPECT_NEAR(clock.now(), 0.5, 1e-9);
    PictureRef shot = assets::picture("probe");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 1080);
    EXPECT_EQ(shot->height(), 1920);
    SharedSurface pixels = decodedPicture(*shot);
    ASSERT_TRUE(pixels);
    // y down in the file: the bar is 100..160 up from the bottom.
    EXPECT_EQ(pixelAt(pixels.get(), 200, 1920 - 130) & 0xFFFFFF, 0xFFDB57u);
    EXPECT_EQ(pixelAt(pixels.get(), 900, 1920 - 130) & 0xFFFFFF, 0x0B1E3Fu);
    ASSERT_EQ(captured.width, 1080);
    const std::uint8_t* p = captured.at(200, 1920 - 130);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0xDB);
    EXPECT_EQ(ScreenCapture::global().capture().width, 0); // gone with the run

    o.scene = "Missing";
    EXPECT_EQ(takeScreenshot(engine, clock, o), 1);
}
