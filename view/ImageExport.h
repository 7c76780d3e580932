// Saving the picture of the 3D view as a BMP, JPEG or PNG file.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

class TheGLCanvas;

// The file types of the export dialog, in filter order.
extern const char* const kExportImageWildcard;

// Filter 0 BMP, 1 JPEG, 2 PNG; the type follows the filter, whatever the name's extension.
// Any other index gives wxBITMAP_TYPE_INVALID.
wxBitmapType ImageTypeForFilter(int filterIndex);

// Draws the current view into the back buffer, reads it (rows top first) and writes it to
// path, as typed, with the filter's type; JPEG at quality 100. False when nothing was written
// (no picture yet, an unknown filter, or the writer failed and logged why).
// The picture carries the view's title in its upper left corner and, for a pattern view, the
// scale under it.
bool ExportCanvasImage(TheGLCanvas& canvas, const wxString& path, int filterIndex);
// The exported picture without the file: the read-back view with its title and scale lines.
wxImage CaptionedCanvasImage(TheGLCanvas& canvas);
