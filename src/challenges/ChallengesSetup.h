// The challenge screens' controller registration.
#pragma once

namespace tavrin::challenges {

void registerControllers();

} // namespace tavrin::challenges
