// The system browser on the desktop: web addresses go to the system's
// handler through SDL. Only http and https addresses are handed on.
#pragma once

#include "platform/services/Browser.h"

namespace tavrin::sdl {

class SdlBrowser : public Browser {
public:
    bool open(std::string_view address) override;
};

} // namespace tavrin::sdl
