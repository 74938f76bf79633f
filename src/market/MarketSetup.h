// Registers the transfer market's controller classes by name for the layouts.
#pragma once

namespace tavrin::market {

void registerControllers();

} // namespace tavrin::market
