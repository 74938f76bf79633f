// Registers the pack store's controller classes by name for the layouts.
#pragma once

namespace tavrin::store {

void registerControllers();

} // namespace tavrin::store
