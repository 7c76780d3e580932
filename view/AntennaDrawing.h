// Display lists of the antenna as entered (slots 0 to 3) and the flat-colour drawing used by
// picking.
#pragma once

#include "model/Dataset.h"
#include "view/DatasetListTable.h"
#include "view/ViewModes.h"

class TheGLContext;

// Compiles one of slots 0 (nodes), 1 (wires), 2 (generators) or 3 (loads) and clears its flag.
// The selected element is drawn in the selection colour at twice the size.
void BuildAntennaSlot(TheGLContext& context, const Dataset& dataset, DatasetListTable& table,
                      int slot, SelectionKind selectionKind, int selectionNumber);

// Every element in a flat colour encoding its pick id (see DecodePick), whatever the Show
// options say.
void DrawElementsForPick(const TheGLContext& context, const Dataset& dataset);
