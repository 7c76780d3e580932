// The look shared by the element grids and the results grids: fonts, alignment, label sizes,
// fixed row heights and the alternating row colours.
#pragma once

class wxColour;
class wxFont;
class wxGrid;

void StyleGrid(wxGrid& grid, const wxFont& cellFont, const wxFont& labelFont);
// Odd rows (1, 3, ...) get odd, even rows even.
void ColourGridRow(wxGrid& grid, int row, const wxColour& odd, const wxColour& even);
