// What the squad screens need of the data folder before they read it.
#pragma once

namespace tavrin::squads {

// A squad screen opened straight from the review tools or a test finds no
// databases in a fresh data folder; the start scene normally installs them.
// Installs the packaged copies when the catalogue is missing.
void ensureDatabases();

} // namespace tavrin::squads
