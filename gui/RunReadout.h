// The status bar's readout of a run, without a window: the frequency, the first generator's
// input impedance and VSWR against Z0, and the largest gain on the 3D grid.
#pragma once

#include <string>

#include "model/Dataset.h"

// "f = 146 MHz  |  Z = 50.23 + j3.41 ohm  |  VSWR = 1.07 (Z0 = 50 ohm)  |  Gmax = 11.52 dBi";
// with more than one generator the impedance is the first one's and says so. Empty when the
// dataset holds no results (never simulated, or its results were dropped by an edit). A Z0
// that is not positive reads as 50 ohm.
std::string RunReadoutText(const Dataset& dataset, double z0);
