// NEC-2 input decks: a card deck (geometry cards GW GA GH GM GR GX GS GE, program cards GN EX LD
// FR RP XQ EN, comments CM CE and the SY symbols of 4nec2 decks) read into one dataset, and a
// dataset written back as a deck that the NEC-2 family of programs runs.
//
// How a deck becomes a dataset:
// - Every straight run of segments (a GW card, or one segment of a GA arc or a GH helix) becomes
//   one wire whose segment count is the run's segment count. Segment ends closer than NEC-2's
//   joining tolerance (a thousandth of the segment length) share one node; where a wire end
//   meets the inside of another run at a segment end, that run is split there.
// - NEC-2 drives and loads the centre of a segment, this program a point between segments: the
//   run is split at the centre of every segment that carries a source or a load, and the
//   generator or load sits at the start (position 0) of the piece that begins there. The pieces
//   keep NEC-2's segment length: a piece from a segment end to a segment centre has one segment
//   per whole or started NEC-2 segment.
//
// The code behind these two functions is in io/nec/: the SY expressions (NecExpression), the
// cards and their fields (NecCard), the reader with its table of cards (NecDeckReader and the
// files it names) and the writer, one function per card (NecDeckWriter).
#pragma once

#include <cstdint>
#include <vector>

#include "io/GeometryResult.h"
#include "model/Dataset.h"

// The speed of light NEC-2 computes wavelengths with (m/s); an imported dataset uses it.
constexpr double kNecSpeedOfLight = 2.998e8;

// Parses a whole deck. On success the dataset holds the structure, sources, loads, ground,
// frequency (and sweep) and pattern steps of the deck, and warnings lists what was skipped or
// approximated ("Line N, XX card: ..."). A card that cannot be modelled refuses the whole deck
// with "Cannot import the NEC-2 deck: line N, XX card: <reason>".
GeometryParseResult ParseNecDeck(const std::vector<uint8_t>& bytes);

// The deck of the dataset (free format, one card a line): CM (the dataset's name), CE, GW per
// straight piece of wire with the segmentation the run uses, GE with the ground flag, GN, LD
// for the wire conductivity and the loads, EX for the generators, FR for the frequency or the
// sweep, RP for the 3D grid and a horizontal cut, EN. Refused, with a message, when the dataset
// has no wire, refers to missing nodes or wires, or has positions outside 0..1 or coordinates
// that are not finite. Warnings say where the deck differs from the dataset.
GeometryExportResult FormatNecDeck(const Dataset& dataset);
