// Camera of the 3D views, its mouse drags and preset-view animation, and the projection of
// each view class. Plain arithmetic: the canvas turns the results into GL calls.
#pragma once

#include <vector>

#include "model/mxVector.h"
#include "view/ViewModes.h"

struct Camera {
    double elevation = 45.0;  // degrees above the xOy plane
    double azimuth = 45.0;    // degrees in the xOy plane, from +x towards +y
    double panRight = 0.0;    // offset of the look-at point along rightVector
    double panUp = 0.0;       // ... along upVector
    double panDepth = 0.0;    // ... along viewDirection

    double cosElevation = 0.0, sinElevation = 0.0, cosAzimuth = 0.0, sinAzimuth = 0.0;
    mxDoubleVector viewDirection, upVector, rightVector, eyePosition, targetPoint;
};

// The eye always sits this far from the look-at point, along viewDirection.
constexpr double kEyeDistance = 6.0;

// Stores the five values and recomputes every derived vector. Angles are neither limited nor
// wrapped here (the rotate drag keeps the elevation within the poles).
Camera MakeCamera(double elevation, double azimuth, double panRight, double panUp, double panDepth);
void SetCamera(Camera& camera, double elevation, double azimuth, double panRight, double panUp,
               double panDepth);

// A left-button drag of (dx, dy) window pixels (y grows downwards) in the given view and mouse
// mode, in a window windowHeight pixels high. Only the perspective views move the camera;
// returns whether it moved. Rotate turns half a degree per pixel and stops at the poles
// (elevation within -90..90), so the picture never turns over; Pan moves the scene with the
// pointer: a point at the depth of the origin stays under it.
bool ApplyDrag(Camera& camera, MouseMode mode, ViewMode view, int dx, int dy, int windowHeight);

// Scene units per window pixel at the depth of the origin (the plane through it facing the
// eye), under the perspective projection in a window windowHeight pixels high.
double SceneUnitsPerPixel(const Camera& camera, int windowHeight);

struct Projection {
    enum class Kind { Perspective, Ortho2D } kind = Kind::Perspective;
    // Perspective: gluPerspective(fieldOfView, aspect, nearPlane, farPlane).
    double fieldOfView = 45.0, aspect = 1.0, nearPlane = 0.01, farPlane = 100.0;
    // Ortho2D: gluOrtho2D(left, right, bottom, top).
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
};

constexpr double kFieldOfView = 45.0;
constexpr double kNearPlane = 0.01;
constexpr double kFarPlane = 100.0;

// The projection of a view class for a client area of width x height pixels. A height below 1
// counts as 1 so the aspect ratio stays finite.
Projection ProjectionFor(ViewClass viewClass, int width, int height);

// Moves the camera towards (factor < 1) or away from (factor > 1) the scene point under the
// window position (x, y) on the origin's depth plane, so that the point stays under it: the
// distance of the eye to that plane is multiplied by factor (kept below half the far plane).
// The view direction does not change. False (camera untouched) when the plane is behind the
// eye or the factor is not positive.
bool ZoomAbout(Camera& camera, const Projection& projection, int width, int height, double x,
               double y, double factor);

// Moves the camera, keeping its angles, so that a sphere of the given centre and radius fills
// the view with a tenth to spare on its narrower side: the sphere's centre becomes the look-at
// point's line of sight and the eye backs off to where the sphere touches the narrower field
// of view. A radius below a hundredth counts as a hundredth.
void FitSphere(Camera& camera, const Projection& projection, const mxDoubleVector& centre,
               double radius);

// The 12-step glide of the camera to a preset view.
struct CameraAnimation {
    static constexpr int kStepCount = 12;

    double targetElevation = 0.0, targetAzimuth = 0.0;
    double targetPanRight = 0.0, targetPanUp = 0.0, targetPanDepth = 0.0;
    double elevationStep = 0.0, azimuthStep = 0.0;
    double panRightStep = 0.0, panUpStep = 0.0, panDepthStep = 0.0;
    int steps = kStepCount;
    int stepsDone = 0;

    void SetTarget(double elevation, double azimuth, double panRight, double panUp,
                   double panDepth);
    // Increments from the camera as it is now; restarts the count (also mid-animation).
    void Start(const Camera& from);
    // One timer tick: moves the camera one step and returns true, or returns false (camera
    // untouched) once all steps are done, when the timer must stop.
    bool Step(Camera& camera);
};

// The preset views of the Study menu: (elevation, azimuth), all pans 0.
struct PresetView {
    int menuId;
    double elevation;
    double azimuth;
};
constexpr PresetView kPresetViews[] = {
    {1023, 45.0, 45.0},   // "Default View"
    {1024, 90.0, -90.0},  // "XOY View": from above, x to the right and y upwards
    {1025, 0.0, 180.0},   // "YOZ View"
    {1026, 0.0, -90.0},   // "ZOX View"
};

// Where a scene point lands in the window under a perspective projection and the camera, as
// gluLookAt and gluPerspective place it: x from the left, y from the top edge, in pixels
// (pixel (i, j) covers [i, i + 1) x [j, j + 1)). False for a point behind the eye.
bool ProjectToWindow(const Camera& camera, const Projection& projection, int width, int height,
                     const mxDoubleVector& point, double& x, double& y);

// Whether every point lands inside the window (none behind the eye), under a perspective
// projection and the camera. True for no points.
bool PointsInWindow(const Camera& camera, const Projection& projection, int width, int height,
                    const std::vector<mxDoubleVector>& points);
