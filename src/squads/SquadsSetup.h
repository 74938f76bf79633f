// The squad screens' controller registration.
#pragma once

namespace tavrin::squads {

void registerControllers();

} // namespace tavrin::squads
