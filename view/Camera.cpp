#include "view/Camera.h"

#include <algorithm>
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

double SceneUnitsPerPixel(const Camera& c, int windowHeight) {
    if (windowHeight < 1) windowHeight = 1;
    // The eye's distance to the origin's depth plane, measured along the view direction; kept
    // at least the near plane away so the scale stays positive.
    const double distance = std::max(Dot(c.eyePosition, c.viewDirection), kNearPlane);
    return 2.0 * distance * std::tan(kFieldOfView * kPi / 360.0) / windowHeight;
}

bool ApplyDrag(Camera& c, MouseMode mode, ViewMode view, int dx, int dy, int windowHeight) {
    if (ClassOfView(view) != ViewClass::Perspective) return false;
    double e = c.elevation, a = c.azimuth;
    double right = c.panRight, up = c.panUp, depth = c.panDepth;
    switch (mode) {
        case MouseMode::Rotate:  // half a degree per pixel, up to the poles
            e = std::clamp(e + 0.5 * dy, -90.0, 90.0);
            a -= 0.5 * dx;
            break;
        case MouseMode::Zoom:
            depth += 0.01 * dy;
            right -= 0.01 * dx;
            break;
        case MouseMode::Pan: {
            // rightVector = viewDirection x upVector points to the left of the screen, and
            // moving the look-at point up moves the picture down: the target goes the other
            // way from the pointer by the pointer's distance on the origin's plane.
            const double k = SceneUnitsPerPixel(c, windowHeight);
            right += k * dx;
            up += k * dy;
            break;
        }
        case MouseMode::Select:
            return false;
    }
    SetCamera(c, e, a, right, up, depth);
    return true;
}

bool ZoomAbout(Camera& c, const Projection& projection, int width, int height, double x, double y,
               double factor) {
    if (!(factor > 0.0) || width < 1 || height < 1) return false;
    const double distance = Dot(c.eyePosition, c.viewDirection);
    if (!(distance > 0.0)) return false;
    // The ray from the eye through (x, y), in the look-at frame of ProjectToWindow.
    const mxDoubleVector forward = -1.0 * c.viewDirection;
    const mxDoubleVector side = Cross(forward, c.upVector);
    const double tangent = std::tan(projection.fieldOfView * kPi / 360.0);
    const double ndcX = 2.0 * x / width - 1.0;
    const double ndcY = 1.0 - 2.0 * y / height;
    const mxDoubleVector ray =
        forward + (ndcX * tangent * projection.aspect) * side + (ndcY * tangent) * c.upVector;
    // Where it meets the plane through the origin facing the eye (ray . forward = 1).
    const mxDoubleVector point = c.eyePosition + distance * ray;
    const double newFactor = std::min(factor, 0.5 * kFarPlane / distance);
    const mxDoubleVector shift = (1.0 - newFactor) * (point - c.eyePosition);
    SetCamera(c, c.elevation, c.azimuth, c.panRight + Dot(shift, c.rightVector),
              c.panUp + Dot(shift, c.upVector), c.panDepth + Dot(shift, c.viewDirection));
    return true;
}

void FitSphere(Camera& c, const Projection& projection, const mxDoubleVector& centre,
               double radius) {
    radius = std::max(radius, 0.01);
    const double halfHeight = projection.fieldOfView * kPi / 360.0;
    const double halfWidth = std::atan(std::tan(halfHeight) * projection.aspect);
    const double half = std::min(halfHeight, halfWidth);
    // A sphere seen from distance D fills the half angle asin(radius / D).
    const double distance = std::min(1.1 * radius / std::sin(half), 0.5 * kFarPlane);
    // The eye sits kEyeDistance beyond the look-at point along the view direction.
    const mxDoubleVector target = centre + (distance - kEyeDistance) * c.viewDirection;
    SetCamera(c, c.elevation, c.azimuth, Dot(target, c.rightVector), Dot(target, c.upVector),
              Dot(target, c.viewDirection));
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

bool PointsInWindow(const Camera& camera, const Projection& projection, int width, int height,
                    const std::vector<mxDoubleVector>& points) {
    for (const mxDoubleVector& p : points) {
        double x = 0, y = 0;
        if (!ProjectToWindow(camera, projection, width, height, p, x, y)) return false;
        if (x < 0 || x > width || y < 0 || y > height) return false;
    }
    return true;
}
