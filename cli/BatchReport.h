// The batch runner's reports: the text tables and the JSON document.
#pragma once

#include <string>
#include <vector>

#include "model/Project.h"

// Per simulated dataset among indices: its name, the "Input Sources" table and the power text.
std::string TextReport(const Project& project, const std::vector<int>& indices);

// {"datasets": [...]} for the listed datasets, each with its "warnings" (a list of the run's
// warning texts); full adds every result array.
std::string JsonReport(const Project& project, const std::vector<int>& indices, bool full);

// Whether a simulated dataset among indices has results that the run warned about.
bool ReportHasWarnings(const Project& project, const std::vector<int>& indices);
