// The program's own line-tagged geometry text: "ND", "WR", "GN", "LD" record lines and ten
// option lines ("FR", "RD", "CN", "SL", "SC", "SD", "ML", "IN", "S3", "S2"), one per line,
// fields separated by spaces. Carries the input side of one dataset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/GeometryResult.h"
#include "model/Dataset.h"

// Parses a whole file (any encoding DecodeText understands). Lines are read in order; the
// first invalid line ends the parse with its message ("... Import aborted."). Lines that start
// with no known tag are ignored; an option missing from the file keeps its default. A speed of
// light so small that the wavelength it gives is 0 is refused ("Invalid speed of light.
// Import aborted.").
GeometryParseResult ParseGeometryText(const std::vector<uint8_t>& bytes);

// The file text of the dataset: all node lines, then wire, generator and load lines, then the
// ten option lines; every line ends with a line feed.
std::string FormatGeometryText(const Dataset& dataset);
