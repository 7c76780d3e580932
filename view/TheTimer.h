// Moves the camera of the 3D view to a preset view in 12 steps, 20 ms apart.
#pragma once

#include <wx/timer.h>

#include "view/Camera.h"

class TheGLCanvas;

class TheTimer : public wxTimer {
public:
    static constexpr int kPeriodMs = 20;

    explicit TheTimer(TheGLCanvas* canvas) : canvas_(canvas) {}

    void SetTarget(double elevation, double azimuth, double panRight, double panUp,
                   double panDepth) {
        animation_.SetTarget(elevation, azimuth, panRight, panUp, panDepth);
    }
    // Increments from the canvas's camera as it is now; restarts a running animation.
    void StartAnimation();
    void Notify() override;

    const CameraAnimation& Animation() const { return animation_; }

private:
    TheGLCanvas* canvas_;
    CameraAnimation animation_;
};
