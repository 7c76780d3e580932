#include "view/TheTimer.h"

#include "view/TheGLCanvas.h"

void TheTimer::StartAnimation() {
    animation_.Start(canvas_->GetCamera());
    Start(kPeriodMs, wxTIMER_CONTINUOUS);
}

void TheTimer::Notify() {
    Camera next = canvas_->GetCamera();
    if (!animation_.Step(next)) {
        Stop();
        return;
    }
    canvas_->SetCamera(next.elevation, next.azimuth, next.panRight, next.panUp, next.panDepth);
    canvas_->Refresh(false);
}
