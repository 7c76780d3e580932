// GL drawing of a dataset's computed field plane (view/FieldGeometry's mesh and the compliance
// contour, a magenta line) in model coordinates, and of the colour scale in the view's lower right
// corner.
#pragma once

class Dataset;

// Draws the first computed plane of the dataset's near fields, if any; true when it drew one.
// Called with the antenna's modelview (metres) set.
bool DrawFieldPlane(const Dataset& dataset);
// The colour scale's bar over the whole viewport, after the scene.
void DrawFieldScale();
