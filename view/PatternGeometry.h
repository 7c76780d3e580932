// Plain geometry behind the pattern and current drawings: radii of pattern values, the lit 3D
// surface (vertices, normals and the order they are drawn in), the three plane cuts, the radii
// of the dB maps and the sideways offsets of the current curves. No GL here; the builders turn
// these into display lists.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Dataset.h"
#include "model/mxVector.h"
#include "view/ViewModes.h"

// Linear views: the value over the total-E maximum. A maximum that is not positive (no field at
// all) draws everything at the centre.
double LinearRadius(double value, double maximum);

// dB views: (D - (v - max)) / D for the depth D < 0, so the maximum lies at 1 and a value D
// decibels below it at 0; anything further down (or not a number) is drawn at the centre.
double DbRadius(double value, double maximum, double depth);

// Circles of a dB map, outermost first: 1, the -3 dB circle when D < -3, then every whole
// -10 dB step down to D.
std::vector<double> DbMapRadii(double depth);

// Which quantity a pattern view draws and where its lists live.
enum class PatternQuantity { E, ETheta, EPhi, U, UTheta, UPhi };

struct PatternView {
    PatternQuantity quantity = PatternQuantity::E;
    bool decibels = false;
    ViewClass viewClass = ViewClass::Perspective;
    int surfaceSlot = -1;         // 3D views only
    int firstCutSlot = -1;        // 3D views: the three cuts placed in space
    int firstCurveSlot = -1;      // the three 2D curves (xOy, yOz, zOx)
    int plane = -1;               // single-plane views: 0 xOy, 1 yOz, 2 zOx
    ViewMode threePlaneView = 0;  // the quantity's "on 3 main planes" view
};

// Views 3 to 32 are pattern views.
bool IsPatternView(ViewMode mode);
// Fatal for a view that is not a pattern view.
PatternView PatternViewOf(ViewMode mode);

const mxDoubleArray& Pattern3DValues(const SimulationResults& r, PatternQuantity q);
const mxDoubleArray& Pattern2DValues(const SimulationResults& r, PatternQuantity q);

// Radii of a quantity's values against the maximum the drawing uses: the total-E (linear) or
// total-U (dB) maximum of the 3D or of the 2D arrays.
std::vector<double> PatternRadii(const SimulationResults& r, PatternQuantity q, bool use3D,
                                 double dbDepth);

// Radii of the plane cuts: always the quantity's 2D values (the cuts follow the 2D direction
// lists), against the 3D maximum when the cuts are drawn in space around the 3D surface and
// against the 2D maximum on the flat views.
std::vector<double> PatternCutRadii(const SimulationResults& r, PatternQuantity q, bool inSpace,
                                    double dbDepth);

// The tessellated 3D surface. Vertex i is direction i of the 3D lists at its radius. The caps
// are triangle fans, the bands between rings one triangle strip.
struct SurfaceMesh {
    int ringCount = 0;  // rings between the poles
    int perRing = 0;    // M = 360 / step
    std::vector<mxDoubleVector> points;
    std::vector<mxDoubleVector> normals;  // not normalised
    std::vector<int> topFan, strip, bottomFan;
    bool Empty() const { return topFan.empty(); }
};

// Builds the mesh for a 3D step from the direction lists and the radii (one per direction).
// A step that leaves no ring between the poles, or lists shorter than the grid needs, gives an
// empty mesh.
SurfaceMesh BuildSurfaceMesh(const mxDoubleArray& theta, const mxDoubleArray& phi,
                             const std::vector<double>& radii, int32_t step);

// The three plane cuts as planar points, in the order xOy, yOz, zOx. With in-plane angle t,
// xOy gives (r cos t, r sin t), yOz (r cos t, -r sin t) and zOx (r cos t, r sin t); the drawing
// turns each into its plane.
struct PlanarPoint {
    double x = 0.0, y = 0.0;
};
struct PlaneCuts {
    std::vector<PlanarPoint> plane[3];
};

// Where each plane's entries sit in the 2D lists: xOy holds 360 / step directions, yOz and zOx
// 2 * (180 / step) each (the same count when the step divides 180), clipped to what is held.
struct PlaneBlock {
    int32_t first = 0, count = 0;
};
void PlaneBlocks(int32_t step, int32_t held, PlaneBlock blocks[3]);

// The in-plane angle (degrees) of a 2D list entry: on xOy phi; on yOz theta on the +y side and
// 360 - theta on the -y side; on zOx theta on the +x side and 360 - theta on the -x side.
double InPlaneAngle(int plane, double theta, double phi);

PlaneCuts BuildPlaneCuts(const mxDoubleArray& theta, const mxDoubleArray& phi,
                         const std::vector<double>& radii, int32_t step);

// The unit direction a wire's current curves are pushed out along: perpendicular to the wire in
// the vertical plane through it, upwards; for a vertical wire +x when it runs downwards from
// its first node, -x otherwise.
mxDoubleVector CurrentOffsetDirection(const mxDoubleVector& p1, const mxDoubleVector& p2);

// The vertices of each wire's current curve: the wire's segment start points and its last end
// point, each pushed out along the wire's offset direction by the amplitude (over the largest
// segment current) or by the phase (over pi), times size / antennaScale.
enum class CurrentCurveKind { Amplitude, Phase };
std::vector<std::vector<mxDoubleVector>> CurrentCurves(const Dataset& dataset,
                                                       CurrentCurveKind kind, double size,
                                                       double antennaScale);
