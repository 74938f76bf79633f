// Advert set-up; see adManagerScript.h.
#include "rewards/adManagerScript.h"

#include "platform/services/Adverts.h"
#include "platform/services/GameServices.h"

namespace tavrin {

namespace {
bool runtimeReady = false;
}

bool adManagerScript::initialised() {
    return runtimeReady;
}

void adManagerScript::awake() {
    if (runtimeReady)
        return;
    // Touching the services installs their default forms when the backend
    // has not installed its own.
    (void)GameServices::global().initialised();
    (void)Adverts::global();
    runtimeReady = true;
}

void adManagerScript::start() {
    if (Adverts::advertsOn() && !Adverts::global().bannerShowing())
        Adverts::global().showBanner();
}

} // namespace tavrin
