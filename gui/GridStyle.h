// The look shared by the element grids and the results grids: fonts, alignment, label sizes,
// fixed row heights and the alternating row colours.
#pragma once

class wxColour;
class wxFont;
class wxGrid;

void StyleGrid(wxGrid& grid, const wxFont& cellFont, const wxFont& labelFont);
// Odd rows (1, 3, ...) get odd, even rows even.
void ColourGridRow(wxGrid& grid, int row, const wxColour& odd, const wxColour& even);

// Room each column leaves around its texts, in pixels.
constexpr int kColumnLabelPadding = 16;
constexpr int kColumnCellPadding = 12;

// The width column col needs: its label in the label font and its widest cell text in the
// cell font, each with its padding, and at least minWidth.
int ColumnWidthFor(wxGrid& grid, int col, int minWidth);
// Widens (never narrows below minWidths[col]) every column to ColumnWidthFor.
void FitGridColumns(wxGrid& grid, const int* minWidths);
