// Installing the databases for a squad screen opened on its own.
#include "squads/SquadsData.h"

#include "data/DatabaseInstall.h"
#include "platform/core/Paths.h"
#include "platform/services/Preferences.h"

#include <filesystem>

namespace tavrin::squads {

void ensureDatabases() {
    if (!std::filesystem::exists(paths::data() / "info20.db"))
        data::installPackagedDatabases(paths::packaged(), paths::data(), Preferences::global(),
                                       data::applicationVersion());
}

} // namespace tavrin::squads
