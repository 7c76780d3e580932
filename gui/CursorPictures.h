// The 32 x 32 two-colour pictures of the mouse-mode cursors and the frame icon, as text:
// '#' is white, '.' transparent.
#pragma once

#include <string>
#include <vector>

#include "view/ViewModes.h"

constexpr int kCursorSize = 32;

struct CursorPicture {
    std::vector<std::string> rows;  // kCursorSize rows of kCursorSize characters
    int hotSpotX;
    int hotSpotY;
};

CursorPicture MakeCursorPicture(MouseMode mode);
// The frame icon: a dipole with its feed gap.
std::vector<std::string> MakeIconPicture();
