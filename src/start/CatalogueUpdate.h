// The start scene's catalogue update, apart from the rest of the start
// scene: the version file from the update server and, when it offers a newer
// catalogue this version may use, the download of both files into the
// staging folder with the progress panel, installed together once both
// passed their checks (or not at all). Failures are logged and leave the
// installed catalogue as it was; the menu is usable throughout.
#pragma once

#include "platform/task/TaskScheduler.h"
#include "platform/view/View.h"

#include <functional>

namespace tavrin::start {

class CatalogueUpdate {
public:
    // `owner` owns the requests (they end with it); `updatePanel` is the
    // progress panel (its bar is element 3 of element 0); while
    // `firstNamePanel` is open the download waits; `installed` runs once a
    // new catalogue is in place.
    CatalogueUpdate(View& owner, ViewHandle updatePanel, ViewHandle firstNamePanel,
                    std::function<void()> installed);

    // The version check, then the download when it is wanted.
    Task run();

private:
    Task download(int onlineVersion);

    View& owner_;
    ViewHandle panel_;
    ViewHandle namePanel_;
    std::function<void()> installed_;
};

} // namespace tavrin::start
