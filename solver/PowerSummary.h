// Figures of merit derived between and after the stages, and the texts that present them.
#pragma once

#include <string>
#include <vector>

#include "model/Dataset.h"

constexpr double kHalfWaveDipoleGain = 1.64;

// Reflection coefficient and VSWR of every generator against the real reference impedance.
void DeriveSourceFigures(SimulationResults& r, double referenceImpedance);

// 4 pi times the largest radiation intensity over the radiated power.
void DeriveDirectivity(SimulationResults& r);

// The eleven-line power, efficiency, gain and directivity summary; empty when not simulated. A
// run with networks has a twelfth line after the dissipated power: the part of it the networks
// dissipate.
std::string PowerSummaryText(const Dataset& dataset);

// The results tables, one row per element, each cell already formatted.
enum class ResultsPage { Points, Segments, Modes, InputSources };
struct ResultsTable {
    std::vector<std::string> columns;
    std::vector<int> widths;  // column widths in pixels
    std::vector<std::vector<std::string>> rows;
};
// Column labels and widths of a page (rows empty).
ResultsTable ResultsTableLayout(ResultsPage page);
// The page filled from the dataset; no rows when it holds no results.
ResultsTable FormatResultsTable(const Dataset& dataset, ResultsPage page);

// The networks' lines of the results window's power page: per network its kind and the power
// it dissipates; empty without network results.
std::string NetworkPowerText(const Dataset& dataset);

// One row per network of the last run: its type, the voltage and the current into it at each
// port (magnitude and phase) and the power it dissipates; no rows without network results.
ResultsTable NetworkResultsTable(const Dataset& dataset);
