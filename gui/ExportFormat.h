// Which format an export writes: the one the typed file name's extension names, when it names
// one the export offers, else the one of the file dialog's filter. No window here.
#pragma once

#include <string>
#include <vector>

// The extensions an export offers, one per filter in the filters' order, lower case without
// the dot; "s#p" stands for a Touchstone file of any port count (s1p, s2p, ...).
using ExportExtensions = std::vector<std::string>;

extern const ExportExtensions kChartImageExtensions;  // PNG, SVG, PDF
extern const ExportExtensions kSweepDataExtensions;   // CSV, Touchstone

// The filter index to write path with: that of its extension (compared without regard to
// case) when the list holds it, else chosenFilter. Only the file name's last extension
// counts; a name without one, or ending in a dot, keeps the filter.
int ExportFormatOf(const std::string& path, const ExportExtensions& extensions, int chosenFilter);
