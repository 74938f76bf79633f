// Registers the collection screen's controller classes by name for the
// layouts.
#pragma once

namespace tavrin::collection {

void registerControllers();

} // namespace tavrin::collection
