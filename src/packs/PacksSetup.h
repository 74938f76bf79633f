// Registers the pack screens' controller classes by name for the layouts.
#pragma once

namespace tavrin::packs {

void registerControllers();

} // namespace tavrin::packs
