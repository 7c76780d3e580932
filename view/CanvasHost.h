// What the 3D canvas needs from the window that holds it: which dataset to show, where to put
// its size readout, how to change the mouse mode as a menu choice would, and where to show a
// picked element. Keeps view/ free of the frame's class.
#pragma once

#include <string>

#include "view/ViewModes.h"

class Dataset;

class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    // Index of the dataset the canvas draws.
    virtual int CurrentDataset() const = 0;
    // The "%d x %d" size readout.
    virtual void ShowCanvasSize(const std::string& text) = 0;
    // Runs the mouse-mode command, so the cursor and the toolbar follow.
    virtual void RequestMouseMode(MouseMode mode) = 0;
    // A pick in the antenna view: show the element in the element tables (None clears them).
    virtual void ShowSelection(SelectionKind kind, int number) = 0;
    // A record drawn in place of the dataset's own (the same elements and options, the results
    // of another frequency), or null to draw the dataset.
    virtual const Dataset* ShownInstead(int /*datasetIndex*/) const { return nullptr; }
    // The canvas has made its GL context and is about to draw for the first time.
    virtual void CanvasFirstDrawn() {}
};
