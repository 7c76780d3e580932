// The outputs of a sweep, shared by the batch runner and the desktop: the CSV table, the
// Touchstone file, the JSON object and the text table. Numbers in the C locale.
#pragma once

#include <string>

#include "model/Dataset.h"
#include "model/SweepData.h"

// One row per frequency; the header names every column with its unit.
std::string SweepCsv(const SweepData& sweep);

// Touchstone version 1: "# MHz S RI R <z0>", N = number of generators ports.
std::string SweepTouchstone(const SweepData& sweep, const std::string& datasetName);

// {"sweep": {...}}: the frequency list and one array per figure.
std::string SweepJson(const SweepData& sweep, const Dataset& dataset, int datasetIndex);

// The CSV's columns as an aligned table.
std::string SweepText(const SweepData& sweep, const Dataset& dataset, int datasetIndex);

// "START:STOP:COUNT" (linear steps) or "F1,F2,..." (a list), frequencies in MHz, in decimal
// notation (a hexadecimal number is refused). False with nothing set when the text is neither;
// a range of more than kMaxSweepPoints points is false too, with the sweep's own refusal
// (TooManySweepPointsMessage) in problem when one is given.
bool ParseSweepRange(const std::string& text, SweepDefinition& definition,
                     std::string* problem = nullptr);
