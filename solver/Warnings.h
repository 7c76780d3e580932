// Plausibility of a completed run's power figures. A passive structure cannot return power to
// its generators, nor lose more than it is fed: figures that say otherwise are numerical
// failure, and the run says so instead of presenting them as results.
#pragma once

#include <string>
#include <vector>

#include "model/Dataset.h"

// The warning lines ("Warning! ...\n", in the style of the run's other messages) for a run's
// results: a negative input resistance at a single driven generator, a negative total input
// power, negative radiated power, an efficiency outside 0 to 100 %. Deviations within rounding
// of the input power pass; results without generator figures give none.
std::vector<std::string> ResultWarnings(const mxGeneratorArray& generators,
                                        const SimulationResults& r);
