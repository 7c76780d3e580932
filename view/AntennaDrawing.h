// Display lists of the antenna as entered (slots 0 to 3), of the segmented antenna with its
// currents (slots 5 to 10), and the flat-colour drawing used by picking.
#pragma once

#include <vector>

#include "model/Dataset.h"
#include "model/mxVector.h"
#include "view/AntennaGeometry.h"
#include "view/DatasetListTable.h"
#include "view/ViewModes.h"

class TheGLContext;

// Compiles one of slots 0 (nodes), 1 (wires), 2 (generators) or 3 (loads) and clears its flag.
// The selected element is drawn in the selection colour at twice the size.
void BuildAntennaSlot(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      int slot, SelectionKind selectionKind, int selectionNumber);

// Compiles one of the slots of the segmented antenna: 5 (segment points), 6 (segments),
// 7 (generators at their segments), 8 (loads at their segments), 9 (current amplitude) or
// 10 (current phase), and clears its flag.
void BuildSegmentSlot(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      int slot);

// The ground grid (GroundGrid's line ends) in its grey, immediately.
void DrawGroundGrid(const std::vector<mxDoubleVector>& ends);
// A finite ground's tinted plane z = 0, a square of half side half, translucent and unlit,
// behind the grid's lines; nothing when the tint is not shown.
void DrawGroundPlane(double half, const GroundTint& tint);

// Every element in a flat colour encoding its pick id (see DecodePick), whatever the Show
// options say.
void DrawElementsForPick(const TheGLContext& context, const Dataset& dataset);
