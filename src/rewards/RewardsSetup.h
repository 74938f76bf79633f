// Registers the rewards module's controller classes by name for the layouts.
#pragma once

namespace tavrin::rewards {

void registerControllers();

} // namespace tavrin::rewards
