// Registers the shell's controller classes by name for the layouts.
#pragma once

namespace tavrin::shell {

void registerControllers();

} // namespace tavrin::shell
