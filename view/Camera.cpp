#include "view/Camera.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

void SetCamera(Camera& c, double elevation, double azimuth, double panRight, double panUp,
               double panDepth) {
    c.elevation = elevation;
    c.azimuth = azimuth;
    c.panRight = panRight;
    c.panUp = panUp;
    c.panDepth = panDepth;
    const double e = elevation * kPi / 180.0;
    const double a = azimuth * kPi / 180.0;
    c.cosElevation = std::cos(e);
    c.sinElevation = std::sin(e);
    c.cosAzimuth = std::cos(a);
    c.sinAzimuth = std::sin(a);
    c.viewDirection = {c.cosElevation * c.cosAzimuth, c.cosElevation * c.sinAzimuth,
                       c.sinElevation};
    c.upVector = {-c.sinElevation * c.cosAzimuth, -c.sinElevation * c.sinAzimuth, c.cosElevation};
    c.rightVector = Cross(c.viewDirection, c.upVector);
    c.targetPoint = panRight * c.rightVector + panUp * c.upVector + panDepth * c.viewDirection;
    c.eyePosition = c.targetPoint + kEyeDistance * c.viewDirection;
}

Camera MakeCamera(double elevation, double azimuth, double panRight, double panUp,
                  double panDepth) {
    Camera c;
    SetCamera(c, elevation, azimuth, panRight, panUp, panDepth);
    return c;
}

bool ApplyDrag(Camera& c, MouseMode mode, ViewMode view, int dx, int dy) {
    if (ClassOfView(view) != ViewClass::Perspective) return false;
    double e = c.elevation, a = c.azimuth;
    double right = c.panRight, up = c.panUp, depth = c.panDepth;
    switch (mode) {
        case MouseMode::Rotate:  // half a degree per pixel
            e += 0.5 * dy;
            a -= 0.5 * dx;
            break;
        case MouseMode::Zoom:
            depth += 0.01 * dy;
            right -= 0.01 * dx;
            break;
        case MouseMode::Pan:
            right -= 0.01 * dx;
            up -= 0.01 * dy;
            break;
        case MouseMode::Select:
            return false;
    }
    SetCamera(c, e, a, right, up, depth);
    return true;
}

Projection ProjectionFor(ViewClass viewClass, int width, int height) {
    if (height < 1) height = 1;
    const double r = static_cast<double>(width) / static_cast<double>(height);
    Projection p;
    switch (viewClass) {
        case ViewClass::Perspective:
            p.kind = Projection::Kind::Perspective;
            p.fieldOfView = kFieldOfView;
            p.aspect = r;
            p.nearPlane = kNearPlane;
            p.farPlane = kFarPlane;
            break;
        case ViewClass::ThreePlanes:
            // Three unit plots side by side need a field about three times as wide as high.
            p.kind = Projection::Kind::Ortho2D;
            if (r >= 3.0) {
                p.left = -4.0 * r / 3.0, p.right = 4.0 * r / 3.0;
                p.bottom = -4.0 / 3.0, p.top = 4.0 / 3.0;
            } else {
                p.left = -4.0, p.right = 4.0;
                p.bottom = -4.0 / r, p.top = 4.0 / r;
            }
            break;
        case ViewClass::SinglePlane:
            p.kind = Projection::Kind::Ortho2D;
            if (r >= 1.0) {
                p.left = -2.5 * r, p.right = 2.5 * r;
                p.bottom = -2.5, p.top = 2.5;
            } else {
                p.left = -2.5, p.right = 2.5;
                p.bottom = -2.5 / r, p.top = 2.5 / r;
            }
            break;
    }
    return p;
}

void CameraAnimation::SetTarget(double elevation, double azimuth, double panRight, double panUp,
                                double panDepth) {
    targetElevation = elevation;
    targetAzimuth = azimuth;
    targetPanRight = panRight;
    targetPanUp = panUp;
    targetPanDepth = panDepth;
}

void CameraAnimation::Start(const Camera& from) {
    steps = kStepCount;
    elevationStep = (targetElevation - from.elevation) / steps;
    azimuthStep = (targetAzimuth - from.azimuth) / steps;
    panRightStep = (targetPanRight - from.panRight) / steps;
    panUpStep = (targetPanUp - from.panUp) / steps;
    panDepthStep = (targetPanDepth - from.panDepth) / steps;
    stepsDone = 0;
}

bool CameraAnimation::Step(Camera& c) {
    ++stepsDone;
    if (stepsDone > steps) return false;
    SetCamera(c, c.elevation + elevationStep, c.azimuth + azimuthStep, c.panRight + panRightStep,
              c.panUp + panUpStep, c.panDepth + panDepthStep);
    return true;
}

bool ProjectToWindow(const Camera& camera, const Projection& projection, int width, int height,
                     const mxDoubleVector& point, double& x, double& y) {
    // The look-at frame: forward towards the target, side = forward x up, true up = side x
    // forward.
    const mxDoubleVector f = camera.targetPoint - camera.eyePosition;
    const mxDoubleVector forward = f / f.Norm();
    mxDoubleVector side = Cross(forward, camera.upVector);
    side = side / side.Norm();
    const mxDoubleVector up = Cross(side, forward);
    const mxDoubleVector d = point - camera.eyePosition;
    const double xe = Dot(side, d), ye = Dot(up, d), depth = Dot(forward, d);
    if (!(depth > 0.0)) return false;
    const double pi = 3.141592653589793;
    const double focal = 1.0 / std::tan(projection.fieldOfView * pi / 360.0);
    const double ndcX = focal / projection.aspect * xe / depth;
    const double ndcY = focal * ye / depth;
    x = (ndcX + 1.0) / 2.0 * width;
    y = height - (ndcY + 1.0) / 2.0 * height;
    return true;
}
