// Registers the card controllers (and the review gallery) by name.
#pragma once

namespace tavrin::cards {

void registerControllers();

} // namespace tavrin::cards
