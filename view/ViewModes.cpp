#include "view/ViewModes.h"

#include "model/mxFatal.h"

const StudyView kStudyViews[kStudyViewCount] = {
    {1028, 1, "Antenna in space (3D)"},
    {1029, 2, "Antenna segments in space (3D)"},
    {1030, 3, "E Radiation Pattern in space (3D)"},
    {1031, 6, "E Radiation Pattern on 3 main planes (2D)"},
    {1032, 7, "E Radiation Pattern on xOy plane (2D)"},
    {1033, 8, "E Radiation Pattern on yOz plane (2D)"},
    {1034, 9, "E Radiation Pattern on zOx plane (2D)"},
    {1035, 4, "E theta Radiation Pattern in space (3D)"},
    {1036, 10, "E theta Radiation Pattern on 3 main planes (2D)"},
    {1037, 11, "E theta Radiation Pattern on xOy plane (2D)"},
    {1038, 12, "E theta Radiation Pattern on yOz plane (2D)"},
    {1039, 13, "E theta Radiation Pattern on zOx plane (2D)"},
    {1040, 5, "E phi Radiation Pattern in space (3D)"},
    {1041, 14, "E phi Radiation Pattern on 3 main planes (2D)"},
    {1042, 15, "E phi Radiation Pattern on xOy plane (2D)"},
    {1043, 16, "E phi Radiation Pattern on yOz plane (2D)"},
    {1044, 17, "E phi Radiation Pattern on zOx plane (2D)"},
    {1045, 18, "U Radiation Pattern [dB] in space (3D)"},
    {1046, 21, "U Radiation Pattern [dB] on 3 main planes (2D)"},
    {1047, 22, "U Radiation Pattern [dB] on xOy plane (2D)"},
    {1048, 23, "U Radiation Pattern [dB] on yOz plane (2D)"},
    {1049, 24, "U Radiation Pattern [dB] on zOx plane (2D)"},
    {1050, 19, "U theta Radiation Pattern [dB] in space (3D)"},
    {1051, 25, "U theta Radiation Pattern [dB] on 3 main planes (2D)"},
    {1052, 26, "U theta Radiation Pattern [dB] on xOy plane (2D)"},
    {1053, 27, "U theta Radiation Pattern [dB] on yOz plane (2D)"},
    {1054, 28, "U theta Radiation Pattern [dB] on zOx plane (2D)"},
    {1055, 20, "U phi Radiation Pattern [dB] in space (3D)"},
    {1056, 29, "U phi Radiation Pattern [dB] on 3 main planes (2D)"},
    {1057, 30, "U phi Radiation Pattern [dB] on xOy plane (2D)"},
    {1058, 31, "U phi Radiation Pattern [dB] on yOz plane (2D)"},
    {1059, 32, "U phi Radiation Pattern [dB] on zOx plane (2D)"},
};

const StudyView* StudyViewForMenuId(int menuId) {
    for (const StudyView& v : kStudyViews)
        if (v.menuId == menuId) return &v;
    return nullptr;
}

const char* ViewTitle(ViewMode mode) {
    for (const StudyView& v : kStudyViews)
        if (v.mode == mode) return v.title;
    return "";
}

ViewClass ClassOfView(ViewMode mode) {
    if (mode < kFirstViewMode || mode > kLastViewMode) mxFatal("ClassOfView : mode>=1 & mode<=32");
    switch (mode) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 18:
        case 19:
        case 20:
            return ViewClass::Perspective;
        case 6:
        case 10:
        case 14:
        case 21:
        case 25:
        case 29:
            return ViewClass::ThreePlanes;
        default:
            return ViewClass::SinglePlane;
    }
}

MouseMode NextMouseMode(MouseMode mode) {
    switch (mode) {
        case MouseMode::Select:
            return MouseMode::Rotate;
        case MouseMode::Rotate:
            return MouseMode::Zoom;
        case MouseMode::Zoom:
            return MouseMode::Pan;
        case MouseMode::Pan:
            return MouseMode::Select;
    }
    return MouseMode::Select;
}

const char* MouseModeText(MouseMode mode) {
    switch (mode) {
        case MouseMode::Select:
            return "Select";
        case MouseMode::Rotate:
            return "Rotate";
        case MouseMode::Zoom:
            return "Zoom";
        case MouseMode::Pan:
            return "Pan";
    }
    return "";
}
