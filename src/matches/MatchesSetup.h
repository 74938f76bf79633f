// The match screens' controller registration.
#pragma once

namespace tavrin::matches {

void registerControllers();

} // namespace tavrin::matches
