// Registers the saved packs' controller classes (the saved packs screen and
// the save dialog) by name for the layouts.
#pragma once

namespace tavrin::packload {

void registerControllers();

} // namespace tavrin::packload
