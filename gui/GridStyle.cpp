#include "gui/GridStyle.h"

#include <wx/grid.h>

void StyleGrid(wxGrid& grid, const wxFont& cellFont, const wxFont& labelFont) {
    grid.SetDefaultCellFont(cellFont);
    grid.SetLabelFont(labelFont);
    grid.SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    grid.SetRowLabelSize(50);
    grid.SetRowLabelAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    grid.SetColLabelSize(24);
    grid.SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid.SetDefaultRowSize(24, true);
    grid.DisableDragRowSize();
}

void ColourGridRow(wxGrid& grid, int row, const wxColour& odd, const wxColour& even) {
    const wxColour& colour = row % 2 == 1 ? odd : even;
    for (int col = 0; col < grid.GetNumberCols(); ++col)
        grid.SetCellBackgroundColour(row, col, colour);
}
