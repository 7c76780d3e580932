// Checks of the option values Python sets, the same rules the project-file reader applies.
#pragma once

#include "model/Dataset.h"

// Throws ValueError naming the first option that a dataset cannot hold.
void CheckOptions(const SimulationOptions& options);
