// The 32 study views, their projection classes, the mouse modes and the selection kinds.
#pragma once

// Study views are numbered 1 to 32; 1 is "Antenna in space (3D)", 2 the segmented antenna.
using ViewMode = int;
constexpr ViewMode kViewAntenna = 1;
constexpr ViewMode kViewSegments = 2;
constexpr ViewMode kFirstViewMode = 1;
constexpr ViewMode kLastViewMode = 32;

// How a view is projected and whether the camera applies to it.
enum class ViewClass { Perspective, ThreePlanes, SinglePlane };

enum class MouseMode { Select, Rotate, Zoom, Pan };

enum class SelectionKind { None, Node, Wire, Generator, Load, Network };

// One entry of the Graph menu: its command id, the view it shows and its label, which is also
// the view title and the 3D pane's caption.
struct StudyView {
    int menuId;
    ViewMode mode;
    const char* title;
};

constexpr int kStudyViewCount = 32;
// In menu order (ids 1028 to 1059).
extern const StudyView kStudyViews[kStudyViewCount];

// The Graph menu entry of a command id, or nullptr when the id is not one of them.
const StudyView* StudyViewForMenuId(int menuId);
// The title of a view mode; "" for a number outside 1..32.
const char* ViewTitle(ViewMode mode);
// Fatal for a number outside 1..32.
ViewClass ClassOfView(ViewMode mode);

// Right clicks cycle Select -> Rotate -> Zoom -> Pan -> Select.
MouseMode NextMouseMode(MouseMode mode);
const char* MouseModeText(MouseMode mode);
