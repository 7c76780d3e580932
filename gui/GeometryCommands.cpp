#include "gui/GeometryCommands.h"

#include <wx/arrstr.h>

#include "gui/TheFrame.h"

void RunGeometryCommand(TheFrame& frame) {
    wxArrayString choices;
    choices.Add("Import ORBELIX Geometry");
    choices.Add("Import TORVALEN Geometry");
    choices.Add("Export ORBELIX Geometry");
    choices.Add("Export TORVALEN Geometry");
    const int choice = frame.GetPrompter().SingleChoice(&frame, "Select one of the following:",
                                                         "Import/Export Geometry", choices, 0);
    if (choice < 0) return;
    // The exchanges themselves are wired once the geometry formats are in the core.
}
