// The online screens' controller registration.
#pragma once

namespace tavrin::online {
void registerControllers();
}
