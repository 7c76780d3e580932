// The check of the option values Python sets: the rulebook's (model/OptionRules) for a value
// given to an option, the same the options dialog applies, in the module's words.
#pragma once

#include "model/Dataset.h"

// Throws ValueError naming the first option that a dataset cannot hold.
void CheckOptions(const SimulationOptions& options);
