#include "gui/GridStyle.h"

#include <wx/dcclient.h>
#include <wx/grid.h>

#include <algorithm>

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

int ColumnWidthFor(wxGrid& grid, int col, int minWidth) {
    wxClientDC dc(&grid);
    wxCoord w = 0, h = 0;
    dc.SetFont(grid.GetLabelFont());
    dc.GetMultiLineTextExtent(grid.GetColLabelValue(col), &w, &h);
    int width = std::max(minWidth, static_cast<int>(w) + kColumnLabelPadding);
    // The cells share one font: the longest text is measured, not every one of thousands.
    wxString longest;
    for (int row = 0; row < grid.GetNumberRows(); ++row) {
        const wxString text = grid.GetCellValue(row, col);
        if (text.length() > longest.length()) longest = text;
    }
    if (!longest.empty()) {
        dc.SetFont(grid.GetCellFont(0, col));
        dc.GetTextExtent(longest, &w, &h);
        width = std::max(width, static_cast<int>(w) + kColumnCellPadding);
    }
    return width;
}

void FitGridColumns(wxGrid& grid, const int* minWidths) {
    grid.BeginBatch();
    for (int col = 0; col < grid.GetNumberCols(); ++col) {
        const int width = ColumnWidthFor(grid, col, minWidths[col]);
        if (width != grid.GetColSize(col)) grid.SetColSize(col, width);
    }
    grid.EndBatch();
}
