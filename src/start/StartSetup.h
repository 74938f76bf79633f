// Registers the start scene's controller class by name for the layouts.
#pragma once

namespace tavrin::start {

void registerControllers();

} // namespace tavrin::start
