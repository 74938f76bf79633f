// Advert set-up on the start scene: makes sure the advert and game-services
// runtime is initialised once per run, then shows the bottom banner.
#pragma once

#include "platform/layout/Controller.h"

namespace tavrin {

class adManagerScript : public Controller {
public:
    void awake() override;
    void start() override;

    // True once some adManagerScript of this run has initialised the runtime.
    static bool initialised();
};

} // namespace tavrin
