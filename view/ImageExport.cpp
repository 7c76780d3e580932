#include "view/ImageExport.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "view/PatternGeometry.h"
#include "view/PolarLabels.h"
#include "view/TheGLCanvas.h"

const char* const kExportImageWildcard =
    "BMP Image (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|PNG Image (*.png)|*.png";

wxBitmapType ImageTypeForFilter(int filterIndex) {
    switch (filterIndex) {
        case 0:
            return wxBITMAP_TYPE_BMP;
        case 1:
            return wxBITMAP_TYPE_JPEG;
        case 2:
            return wxBITMAP_TYPE_PNG;
        default:
            return wxBITMAP_TYPE_INVALID;
    }
}

bool ExportCanvasImage(TheGLCanvas& canvas, const wxString& path, int filterIndex) {
    const wxBitmapType type = ImageTypeForFilter(filterIndex);
    if (type == wxBITMAP_TYPE_INVALID) return false;
    canvas.Refresh(false);
    // The back buffer holds nothing defined after the last swap: the view is drawn into it
    // again just before it is read.
    wxImage image = CaptionedCanvasImage(canvas);
    if (!image.IsOk()) return false;
    image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
    return image.SaveFile(path, type);
}

wxImage CaptionedCanvasImage(TheGLCanvas& canvas) {
    wxImage image = canvas.ReadBackImage();
    if (!image.IsOk()) return image;
    wxString text = wxString::FromUTF8(canvas.title);
    if (IsPatternView(canvas.viewMode))
        text += "\n" + wxString::FromUTF8(
                           PatternScaleText(PatternViewOf(canvas.viewMode), canvas.MapsDbDepth()));
    wxBitmap bitmap(image);
    {
        wxMemoryDC dc(bitmap);
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        const RgbColour c = canvas.TextColour();
        dc.SetTextForeground(wxColour(c.red, c.green, c.blue));
        dc.DrawText(text, 6, 4);
    }
    return bitmap.ConvertToImage();
}
