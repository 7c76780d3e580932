// The TORVALEN geometry text of an older thin-wire program: frequency, wire conductivity and
// radius, numbered points, numbered straight segments between them and the one generator
// segment, as whitespace-separated tokens.
#pragma once

#include <cstdint>
#include <vector>

#include "io/GeometryResult.h"
#include "model/Dataset.h"

// Largest number of segments an export will produce; a dataset whose segmentation would make
// more is refused before anything is allocated.
constexpr int32_t kTorvalenMaxExportSegments = 2000000;

// Parses a whole file. The dataset gets one node per point (in metres), one wire per segment
// (segments 1), one generator on the generator segment at position 0 (1 V, 0 degrees) and the
// file's frequency, conductivity and radius; everything else keeps its default. A header value
// is refused, with its message, also when it would not pass its rule as the export writes it
// (a frequency below 0.05 MHz is written "0.0"), so that an imported file exports again.
GeometryParseResult ParseTorvalen(const std::vector<uint8_t>& bytes);

// Segments a scratch copy of the dataset (SEG) and returns the file text of the points,
// segments and the first generator's segment; the dataset itself is not changed. Refused,
// with a message, when the dataset has no generator, when an element refers to a missing
// node or wire, when a generator or load lies outside its wire, when a node coordinate is
// not finite, when the segmentation would exceed kTorvalenMaxExportSegments, or when a wire
// has a radius of its own or a load is not a series load (UnexportableElement), or when the
// frequency, conductivity or radius, written with the format's fixed decimals, would not be
// read back (a frequency of 0.01 MHz is written "0.0"). Conditions
// that only a simulation run rejects (zero-length segments, a generator at an open end, ...)
// do not stop the export: the file holds what segmentation produced.
GeometryExportResult FormatTorvalen(const Dataset& dataset);
