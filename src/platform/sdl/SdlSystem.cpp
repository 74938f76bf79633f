// Reference-counted SDL start-up; see SdlSystem.h.
#include "platform/sdl/SdlSystem.h"

#include "platform/core/Log.h"
#include "platform/sdl/Fonts.h"

#include <SDL.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace tavrin::sdl {

namespace {

// ALSA's library prints its own errors (a missing card, an unreadable
// configuration) straight to the terminal, eight lines at every start of a
// machine without sound. The game already says once that it carries on
// silently, so they go nowhere. SDL loads the library by name when it opens
// audio; loading it first here sets the handler on that same copy. No ALSA
// on the machine: nothing to quiet.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietSoundLibrary() {
    static const bool done = [] {
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa)
            return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(&silentAlsa);
        return true; // kept loaded: the handler lives in it
    }();
    (void)done;
}

// The font cache lives as long as SDL_ttf: both end with the process,
// after main returns (or exit is called) and every holder is gone.
void closeFontsAtExit() {
    closeAllFonts();
    TTF_Quit();
}

} // namespace


namespace {

std::mutex gate;
bool coreUp = false;
int videoUsers = 0;
int audioUsers = 0;
bool ttfUp = false;

} // namespace

SdlSystem::SdlSystem(Parts parts) {
    std::lock_guard lock(gate);
    if (!coreUp) {
        coreUp = true;
#ifdef __GLIBC__
        // Pixel buffers are large and short-lived (decodes, resamples, a
        // scene's textures): with a fixed threshold every block over 2 MB
        // (a picture of about 720 x 720) is mapped on its own and goes back
        // to the system when freed, instead of glibc raising the threshold
        // after the first free and keeping such blocks in a heap that seldom
        // shrinks. Smaller blocks stay in the heap (mapping each costs page
        // faults); a scene change trims it.
        mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
#endif
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(0) != 0) log::error(std::string("SDL_Init: ") + SDL_GetError());
        int want = IMG_INIT_PNG | IMG_INIT_JPG;
        if ((IMG_Init(want) & want) != want) log::warning(std::string("IMG_Init: ") + IMG_GetError());
        ttfUp = TTF_Init() == 0;
        if (!ttfUp) log::error(std::string("TTF_Init: ") + TTF_GetError());
        if (ttfUp) {
            // The cache is made first, so it is destroyed only after the
            // exit handler has closed what it holds.
            (void)openFontCount();
            std::atexit(closeFontsAtExit);
        }
    }
    fonts_ = ttfUp;
    if (parts.video) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
            video_ = true;
            ++videoUsers;
        } else {
            log::warning(std::string("SDL video: ") + SDL_GetError());
        }
    }
    if (parts.audio) {
        quietSoundLibrary();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            audio_ = true;
            ++audioUsers;
        } else {
            log::warning(std::string("SDL audio: ") + SDL_GetError());
        }
    }
}

SdlSystem::SdlSystem() : SdlSystem(Parts{}) {}

SdlSystem::~SdlSystem() {
    std::lock_guard lock(gate);
    if (video_ && --videoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (audio_ && --audioUsers == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The core, SDL_image and SDL_ttf stay up for the rest of the process:
    // cached fonts and decoded pictures outlive any one holder. The fonts
    // are closed at exit.
}

} // namespace tavrin::sdl
