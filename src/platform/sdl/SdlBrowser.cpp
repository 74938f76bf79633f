// SDL_OpenURL behind the browser interface.
#include "platform/sdl/SdlBrowser.h"

#include "platform/core/Log.h"

#include <SDL.h>

#include <string>

namespace tavrin::sdl {

// Hands an address to the system's handler once Browser::acceptable() passes it; a refusal or an
// SDL failure is logged and returns false.
bool SdlBrowser::open(std::string_view address) {
    if (!Browser::acceptable(address)) {
        log::warning("browser: refused " + std::string(address));
        return false;
    }
    // SDL needs null-terminated text, which a string_view does not guarantee.
    std::string url(address);
    if (SDL_OpenURL(url.c_str()) != 0) {
        log::warning("browser: cannot open " + url + ": " + SDL_GetError());
        return false;
    }
    log::line("browser: " + url);
    return true;
}

} // namespace tavrin::sdl
