// The 3D view's logic without a window: camera vectors, drags, projections, the preset
// animation, view classes, the antenna scale, picking ids, the display-list bookkeeping and the
// cursor pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gui/CursorPictures.h"
#include "view/AntennaGeometry.h"
#include "view/Camera.h"
#include "view/DatasetListTable.h"
#include "view/ViewModes.h"

namespace {

void ExpectVector(const mxDoubleVector& v, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

}  // namespace

TEST(CameraTest, DerivedVectorsFollowTheAngles) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        double e, a;
        mxDoubleVector view, up;
    };
    // view = (cos e cos a, cos e sin a, sin e), up = (-sin e cos a, -sin e sin a, cos e).
    const Case cases[] = {
        {"default", 45, 45, {0.5, 0.5, h}, {-0.5, -0.5, h}},
        {"from below", -90, -135, {0, 0, -1}, {-h, -h, 0}},
        {"XOY, from above", 90, -90, {0, 0, 1}, {0, 1, 0}},
        {"YOZ", 0, 180, {-1, 0, 0}, {0, 0, 1}},
        {"ZOX", 0, -90, {0, -1, 0}, {0, 0, 1}},
        {"past the zenith turns over", 135, 0, {-h, 0, h}, {-h, 0, -h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Camera cam = MakeCamera(c.e, c.a, 0, 0, 0);
        ExpectVector(cam.viewDirection, c.view.x, c.view.y, c.view.z);
        ExpectVector(cam.upVector, c.up.x, c.up.y, c.up.z);
        const mxDoubleVector right = Cross(c.view, c.up);
        ExpectVector(cam.rightVector, right.x, right.y, right.z);
        EXPECT_NEAR(cam.rightVector.Norm(), 1.0, 1e-12);
        EXPECT_NEAR(Dot(cam.rightVector, cam.viewDirection), 0.0, 1e-12);
        ExpectVector(cam.targetPoint, 0, 0, 0);
        ExpectVector(cam.eyePosition, 6 * c.view.x, 6 * c.view.y, 6 * c.view.z);
    }
}

TEST(CameraTest, PansMoveTargetAndEyeTogether) {
    const Camera c = MakeCamera(45, 45, 0.3, -0.2, 0.1);
    const mxDoubleVector target = 0.3 * c.rightVector - 0.2 * c.upVector + 0.1 * c.viewDirection;
    ExpectVector(c.targetPoint, target.x, target.y, target.z);
    EXPECT_NEAR((c.eyePosition - c.targetPoint).Norm(), kEyeDistance, 1e-12);
    EXPECT_EQ(c.panRight, 0.3);
    EXPECT_EQ(c.panUp, -0.2);
    EXPECT_EQ(c.panDepth, 0.1);
}

TEST(CameraTest, DragsByModeAndView) {
    struct Case {
        const char* name;
        MouseMode mode;
        ViewMode view;
        bool moves;
        double e, a, right, up, depth;
    };
    // A drag of dx = 10, dy = -20 from (45, 45, 0, 0, 0) in a window 600 pixels high. A pan
    // moves the look-at point by the pointer's way on the origin's plane, 6 units from the eye:
    // 2 * 6 * tan(22.5 degrees) / 600 units per pixel.
    const double k = 12.0 * std::tan(22.5 * 3.141592653589793 / 180.0) / 600.0;
    const Case cases[] = {
        {"rotate", MouseMode::Rotate, 1, true, 35, 40, 0, 0, 0},
        {"zoom", MouseMode::Zoom, 3, true, 45, 45, -0.1, 0, -0.2},
        {"pan", MouseMode::Pan, 20, true, 45, 45, 10 * k, -20 * k, 0},
        {"select", MouseMode::Select, 1, false, 45, 45, 0, 0, 0},
        {"rotate in a three-plane view", MouseMode::Rotate, 6, false, 45, 45, 0, 0, 0},
        {"pan in a single-plane view", MouseMode::Pan, 32, false, 45, 45, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(45, 45, 0, 0, 0);
        EXPECT_EQ(ApplyDrag(cam, c.mode, c.view, 10, -20, 600), c.moves);
        EXPECT_NEAR(cam.elevation, c.e, 1e-12);
        EXPECT_NEAR(cam.azimuth, c.a, 1e-12);
        EXPECT_NEAR(cam.panRight, c.right, 1e-12);
        EXPECT_NEAR(cam.panUp, c.up, 1e-12);
        EXPECT_NEAR(cam.panDepth, c.depth, 1e-12);
        const Camera fresh =
            MakeCamera(cam.elevation, cam.azimuth, cam.panRight, cam.panUp, cam.panDepth);
        ExpectVector(cam.eyePosition, fresh.eyePosition.x, fresh.eyePosition.y,
                     fresh.eyePosition.z);
    }
}

TEST(CameraTest, RotationStopsAtThePoles) {
    struct Case {
        const char* name;
        double start;
        int dy;
        double elevation;
    };
    // Half a degree per pixel, limited to -90..90: the up vector never turns over.
    const Case cases[] = {
        {"up to the zenith", 45, 200, 90},     {"past it stays there", 89, 10, 90},
        {"down to the nadir", -45, -90, -90},  {"within the range", 0, 60, 30},
        {"back from the zenith", 90, -20, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(c.start, 30, 0, 0, 0);
        ASSERT_TRUE(ApplyDrag(cam, MouseMode::Rotate, 1, 0, c.dy, 600));
        EXPECT_NEAR(cam.elevation, c.elevation, 1e-12);
        EXPECT_GE(cam.upVector.z, -1e-12) << "the picture is not turned over";
    }
}

// A pan drag moves the picture with the pointer: every point of the origin's depth plane
// lands where it was plus the drag, for cameras looking from anywhere and after zooms.
TEST(CameraTest, PanFollowsThePointer) {
    struct Case {
        const char* name;
        double e, a, right, up, depth;
        int dx, dy;
    };
    const Case cases[] = {
        {"default view", 45, 45, 0, 0, 0, 30, -12},
        {"from above", 90, -90, 0, 0, 0, -25, 40},
        {"panned and zoomed in", 20, 200, 0.4, -0.3, -2.5, 7, 9},
        {"zoomed out", -30, 10, 0, 0, 4, -50, -5},
    };
    const int w = 800, h = 600;
    const Projection p = ProjectionFor(ViewClass::Perspective, w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(c.e, c.a, c.right, c.up, c.depth);
        // The origin and a point of its depth plane off the view's axis.
        const mxDoubleVector points[] = {{0, 0, 0}, 0.7 * cam.rightVector - 0.4 * cam.upVector};
        double before[2][2];
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(ProjectToWindow(cam, p, w, h, points[i], before[i][0], before[i][1]));
        ASSERT_TRUE(ApplyDrag(cam, MouseMode::Pan, 1, c.dx, c.dy, h));
        for (int i = 0; i < 2; ++i) {
            double x = 0, y = 0;
            ASSERT_TRUE(ProjectToWindow(cam, p, w, h, points[i], x, y));
            EXPECT_NEAR(x, before[i][0] + c.dx, 1e-6);
            EXPECT_NEAR(y, before[i][1] + c.dy, 1e-6);
        }
    }
}

// The wheel zoom keeps the scene point under the pointer where it is and scales the eye's
// distance to the origin's plane by the factor; the view direction stays.
TEST(CameraTest, ZoomAboutKeepsThePointUnderThePointer) {
    struct Case {
        const char* name;
        double e, a, right, up, depth;
        double u, v;  // the point: u * rightVector + v * upVector, on the origin's plane
        double factor;
    };
    const Case cases[] = {
        {"in, off centre", 45, 45, 0, 0, 0, 0.8, 0.5, 0.9},
        {"out, off centre", 10, -60, 0.2, 0.1, 0, -1.1, 0.3, 1 / 0.9},
        {"in, at the centre", 45, 45, 0, 0, 0, 0, 0, 0.5},
        {"far in", 60, 120, 0, 0, -5.5, 0.01, -0.02, 0.9},
    };
    const int w = 900, h = 500;
    const Projection p = ProjectionFor(ViewClass::Perspective, w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(c.e, c.a, c.right, c.up, c.depth);
        const mxDoubleVector point = c.u * cam.rightVector + c.v * cam.upVector;
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectToWindow(cam, p, w, h, point, x, y));
        const double distance = Dot(cam.eyePosition, cam.viewDirection);
        const mxDoubleVector view = cam.viewDirection;
        ASSERT_TRUE(ZoomAbout(cam, p, w, h, x, y, c.factor));
        double x2 = 0, y2 = 0;
        ASSERT_TRUE(ProjectToWindow(cam, p, w, h, point, x2, y2));
        EXPECT_NEAR(x2, x, 1e-6);
        EXPECT_NEAR(y2, y, 1e-6);
        EXPECT_NEAR(Dot(cam.eyePosition, cam.viewDirection), c.factor * distance, 1e-9);
        ExpectVector(cam.viewDirection, view.x, view.y, view.z);
        EXPECT_NEAR((cam.eyePosition - cam.targetPoint).Norm(), kEyeDistance, 1e-12);
    }
    Camera cam = MakeCamera(45, 45, 0, 0, 0);
    EXPECT_FALSE(ZoomAbout(cam, p, w, h, 10, 10, 0.0));
    EXPECT_FALSE(ZoomAbout(cam, p, w, h, 10, 10, -2.0));
    // The plane behind the eye: nothing to zoom towards.
    cam = MakeCamera(45, 45, 0, 0, -8);
    EXPECT_FALSE(ZoomAbout(cam, p, w, h, 10, 10, 0.9));
    EXPECT_EQ(cam.panDepth, -8);
}

// Zoom to Fit: the sphere's centre lands in the middle of the window and its outline just
// inside the narrower side, a tenth to spare; the angles stay.
TEST(CameraTest, FitSphereCentresAndFillsTheNarrowerSide) {
    struct Case {
        const char* name;
        double e, a;
        int w, h;
        mxDoubleVector centre;
        double radius;
    };
    const Case cases[] = {
        {"wide window", 45, 45, 800, 400, {0.5, -0.2, 0.3}, 0.4},
        {"tall window", 20, 200, 300, 700, {0, 0, 0}, 1.0},
        {"from above, off centre", 90, -90, 640, 480, {2, 1, 0}, 0.1},
        {"tiny sphere", -30, 10, 500, 500, {0, 0, 1}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(c.e, c.a, 0.3, -0.1, 0.7);
        const Projection p = ProjectionFor(ViewClass::Perspective, c.w, c.h);
        FitSphere(cam, p, c.centre, c.radius);
        EXPECT_EQ(cam.elevation, c.e);
        EXPECT_EQ(cam.azimuth, c.a);
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectToWindow(cam, p, c.w, c.h, c.centre, x, y));
        EXPECT_NEAR(x, c.w / 2.0, 1e-6);
        EXPECT_NEAR(y, c.h / 2.0, 1e-6);
        // The sphere's outline seen from the eye: half angle asin(r / D) = the narrower half
        // field of view over 1.1 (in tangent terms, within the rounding of the formula).
        const double r = std::max(c.radius, 0.01);
        const double distance = (cam.eyePosition - c.centre).Norm();
        const double halfV = 22.5 * 3.141592653589793 / 180.0;
        const double halfH = std::atan(std::tan(halfV) * c.w / c.h);
        EXPECT_NEAR(r / distance, std::sin(std::min(halfV, halfH)) / 1.1, 1e-12);
    }
}

TEST(ProjectionTest, ParametersPerViewClassAndAspect) {
    struct Case {
        const char* name;
        ViewClass cls;
        int w, h;
        double left, right, bottom, top;
    };
    const Case cases[] = {
        {"three planes at r = 3", ViewClass::ThreePlanes, 300, 100, -4, 4, -4.0 / 3, 4.0 / 3},
        {"three planes wide", ViewClass::ThreePlanes, 600, 100, -8, 8, -4.0 / 3, 4.0 / 3},
        {"three planes narrow", ViewClass::ThreePlanes, 200, 100, -4, 4, -2, 2},
        {"single plane wide", ViewClass::SinglePlane, 200, 100, -5, 5, -2.5, 2.5},
        {"single plane square", ViewClass::SinglePlane, 100, 100, -2.5, 2.5, -2.5, 2.5},
        {"single plane tall", ViewClass::SinglePlane, 100, 200, -2.5, 2.5, -5, 5},
        {"zero height counts as one", ViewClass::SinglePlane, 10, 0, -25, 25, -2.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Projection p = ProjectionFor(c.cls, c.w, c.h);
        EXPECT_EQ(p.kind, Projection::Kind::Ortho2D);
        EXPECT_NEAR(p.left, c.left, 1e-12);
        EXPECT_NEAR(p.right, c.right, 1e-12);
        EXPECT_NEAR(p.bottom, c.bottom, 1e-12);
        EXPECT_NEAR(p.top, c.top, 1e-12);
    }
    const Projection p = ProjectionFor(ViewClass::Perspective, 800, 600);
    EXPECT_EQ(p.kind, Projection::Kind::Perspective);
    EXPECT_EQ(p.fieldOfView, 45.0);
    EXPECT_NEAR(p.aspect, 800.0 / 600.0, 1e-15);
    EXPECT_EQ(p.nearPlane, 0.01);
    EXPECT_EQ(p.farPlane, 100.0);
    EXPECT_TRUE(std::isfinite(ProjectionFor(ViewClass::Perspective, 640, 0).aspect));
}

TEST(CameraAnimationTest, TwelveEqualStepsThenStop) {
    Camera cam = MakeCamera(10, 350, 1.2, -0.6, 0.3);
    CameraAnimation anim;
    anim.SetTarget(-90, -135, 0, 0, 0);
    anim.Start(cam);
    EXPECT_EQ(anim.steps, 12);
    EXPECT_NEAR(anim.azimuthStep, (-135.0 - 350.0) / 12, 1e-12);  // no wrapping of the angle
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(anim.Step(cam));
        EXPECT_NEAR(cam.elevation, 10 + i * (-100.0 / 12), 1e-9);
    }
    EXPECT_NEAR(cam.elevation, -90, 1e-9);
    EXPECT_NEAR(cam.azimuth, -135, 1e-9);
    EXPECT_NEAR(cam.panRight, 0, 1e-12);
    EXPECT_NEAR(cam.panUp, 0, 1e-12);
    EXPECT_NEAR(cam.panDepth, 0, 1e-12);
    const Camera end = cam;
    EXPECT_FALSE(anim.Step(cam));
    EXPECT_EQ(cam.elevation, end.elevation);
    EXPECT_EQ(anim.stepsDone, 13);
}

TEST(CameraAnimationTest, RestartMidwayRecomputesFromTheIntermediateCamera) {
    Camera cam = MakeCamera(0, 0, 0, 0, 0);
    CameraAnimation anim;
    anim.SetTarget(120, 0, 0, 0, 0);
    anim.Start(cam);
    for (int i = 0; i < 6; ++i) anim.Step(cam);
    ASSERT_NEAR(cam.elevation, 60, 1e-9);
    anim.SetTarget(0, 0, 0, 0, 0);
    anim.Start(cam);
    EXPECT_EQ(anim.stepsDone, 0);
    EXPECT_NEAR(anim.elevationStep, -5, 1e-12);
    int ticks = 0;
    while (anim.Step(cam)) ++ticks;
    EXPECT_EQ(ticks, 12);
    EXPECT_NEAR(cam.elevation, 0, 1e-9);
}

TEST(ViewModesTest, GraphMenuCoversEveryViewOnceInItsClass) {
    std::set<int> modes;
    int perspective = 0, three = 0, single = 0;
    for (int i = 0; i < kStudyViewCount; ++i) {
        const StudyView& v = kStudyViews[i];
        SCOPED_TRACE(v.title);
        EXPECT_EQ(v.menuId, 1028 + i);
        modes.insert(v.mode);
        EXPECT_EQ(StudyViewForMenuId(v.menuId), &v);
        EXPECT_STREQ(ViewTitle(v.mode), v.title);
        const std::string title = v.title;
        const ViewClass cls = ClassOfView(v.mode);
        if (title.find("in space (3D)") != std::string::npos) {
            EXPECT_EQ(cls, ViewClass::Perspective);
            ++perspective;
        } else if (title.find("on 3 main planes (2D)") != std::string::npos) {
            EXPECT_EQ(cls, ViewClass::ThreePlanes);
            ++three;
        } else {
            EXPECT_EQ(cls, ViewClass::SinglePlane);
            ++single;
        }
    }
    EXPECT_EQ(modes.size(), 32u);
    EXPECT_EQ(*modes.begin(), 1);
    EXPECT_EQ(*modes.rbegin(), 32);
    EXPECT_EQ(perspective, 8);
    EXPECT_EQ(three, 6);
    EXPECT_EQ(single, 18);
    EXPECT_EQ(StudyViewForMenuId(1027), nullptr);
    EXPECT_EQ(StudyViewForMenuId(1060), nullptr);
    EXPECT_STREQ(ViewTitle(0), "");
}

TEST(ViewModesTest, ViewNumberOutsideTheTableIsFatal) {
    EXPECT_EXIT(ClassOfView(33), testing::ExitedWithCode(1), "Something went wrong");
}

TEST(ViewModesTest, MouseModesCycleThroughAllFour) {
    MouseMode m = MouseMode::Select;
    const char* order[] = {"Rotate", "Zoom", "Pan", "Select"};
    for (const char* text : order) {
        m = NextMouseMode(m);
        EXPECT_STREQ(MouseModeText(m), text);
    }
}

TEST(AntennaGeometryTest, ScaleIsOneOverTheFarthestNode) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        double wavelength;
        double previous;
        double expected;
    };
    Node metre;
    metre.x = 1.0;
    Node halfWave;
    halfWave.y = 0.5;
    halfWave.yInWavelengths = true;
    Node origin;
    Node negative;
    negative.z = -0.2;
    Node allFlags;
    allFlags.x = 0.3, allFlags.y = 0.4, allFlags.z = 1.2;
    allFlags.xInWavelengths = allFlags.yInWavelengths = allFlags.zInWavelengths = true;
    const Case cases[] = {
        {"metres and wavelengths", {metre, halfWave}, 4.0, 3.0, 0.5},
        {"negative coordinate", {origin, negative}, 1.0, 3.0, 5.0},
        {"all flags", {allFlags}, 2.0, 3.0, 1.0 / 2.6},  // |(0.3, 0.4, 1.2)| = 1.3 wl
        {"all nodes at the origin", {origin, origin}, 1.0, 3.0, 3.0},
        {"no nodes", {}, 1.0, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d;
        d.options.wavelength = c.wavelength;
        for (const Node& n : c.nodes) d.nodes.Append(n);
        EXPECT_NEAR(AntennaScaleFor(d, c.previous), c.expected, 1e-12);
    }
}

TEST(AntennaGeometry, GroundGridLiesInThePlaneUnderTheAntenna) {
    Dataset d;
    Node base, top;
    top.z = 0.25;
    top.x = 0.1;
    d.nodes.Append(base);
    d.nodes.Append(top);
    EXPECT_TRUE(GroundGridLines(d).empty()) << "no grid without ground";
    for (GroundType g : {GroundType::Perfect, GroundType::Finite}) {
        d.options.groundType = g;
        const std::vector<mxDoubleVector> ends = GroundGridLines(d);
        ASSERT_EQ(ends.size(), 44u);
        const double half = 1.2 * std::hypot(0.1, 0.25);
        double largest = 0;
        for (const mxDoubleVector& p : ends) {
            EXPECT_EQ(p.z, 0.0);
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        }
        EXPECT_NEAR(largest, half, 1e-12);
    }
}

TEST(AntennaGeometryTest, ElementPositions) {
    Dataset d;
    d.options.wavelength = 2.0;
    Node a;
    a.x = 0.5, a.y = 1.0, a.z = -1.0;
    a.xInWavelengths = true;  // 1 m
    Node b;
    b.x = 3.0, b.y = 1.0, b.z = 1.0;
    d.nodes.Append(a);
    d.nodes.Append(b);
    Wire w;
    w.node1 = 1, w.node2 = 2;
    d.wires.Append(w);
    ExpectVector(NodePosition(d, a), 1.0, 1.0, -1.0);
    ExpectVector(PositionOnWire(d, w, 0.25), 1.5, 1.0, -0.5);
    ExpectVector(PositionOnWire(d, w, 1.0), 3.0, 1.0, 1.0);
}

// A network is drawn from port 1 to port 2 at the ports' places on their wires; one with an
// end off the structure, or on a wire that does not exist, is not drawn.
TEST(AntennaGeometryTest, NetworkLinesJoinTheirPorts) {
    Dataset d;
    d.options.wavelength = 2.0;
    for (double x : {0.0, 2.0}) {
        Node a, b;
        a.x = b.x = x;
        a.z = -1.0, b.z = 1.0;
        d.nodes.Append(a);
        d.nodes.Append(b);
    }
    Wire w1, w2;
    w1.node1 = 1, w1.node2 = 2, w2.node1 = 3, w2.node2 = 4;
    d.wires.Append(w1);
    d.wires.Append(w2);
    Network n;
    n.port1 = {1, 0.5, PortEnd::Structure};
    n.port2 = {2, 0.25, PortEnd::Structure};
    d.networks.Append(n);
    Network stub = n;
    stub.port2.end = PortEnd::Short;
    d.networks.Append(stub);
    Network dangling = n;
    dangling.port2.wire = 7;
    d.networks.Append(dangling);
    const std::vector<mxDoubleVector> ends = NetworkLines(d);
    ASSERT_EQ(ends.size(), 2u);
    ExpectVector(ends[0], 0.0, 0.0, 0.0);
    ExpectVector(ends[1], 2.0, 0.0, -0.5);
}

TEST(AntennaGeometryTest, PickIdsDecodeByKind) {
    struct Case {
        uint32_t id;
        bool recognised;
        SelectionKind kind;
        int number;
    };
    // 3 nodes, 2 wires, 1 generator, 2 loads: ids 1-3, 4-5, 6, 7-8.
    const Case cases[] = {
        {0, true, SelectionKind::None, 0},  {1, true, SelectionKind::Node, 1},
        {3, true, SelectionKind::Node, 3},  {4, true, SelectionKind::Wire, 1},
        {5, true, SelectionKind::Wire, 2},  {6, true, SelectionKind::Generator, 1},
        {7, true, SelectionKind::Load, 1},  {8, true, SelectionKind::Load, 2},
        {9, false, SelectionKind::None, 0}, {0xFFFFFF, false, SelectionKind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PickResult r = DecodePick(c.id, 3, 2, 1, 2);
        EXPECT_EQ(r.recognised, c.recognised);
        if (!c.recognised) continue;
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.number, c.number);
    }
    // Networks follow the loads: with two of them ids 9 and 10, 11 past the last.
    const struct {
        uint32_t id;
        bool recognised;
        int number;
    } networkCases[] = {{8, true, 0}, {9, true, 1}, {10, true, 2}, {11, false, 0}};
    for (const auto& c : networkCases) {
        SCOPED_TRACE(c.id);
        const PickResult r = DecodePick(c.id, 3, 2, 1, 2, 2);
        EXPECT_EQ(r.recognised, c.recognised);
        if (c.recognised && c.number > 0) {
            EXPECT_EQ(r.kind, SelectionKind::Network);
            EXPECT_EQ(r.number, c.number);
        }
        if (c.number == 0 && c.recognised) {
            EXPECT_EQ(r.kind, SelectionKind::Load);
        }
    }
    for (uint32_t id : {1u, 255u, 256u, 70000u, 0xFFFFFFu}) {
        const PickColour col = PickColourOf(id);
        EXPECT_EQ(PickIdOf(col.red, col.green, col.blue), id);
    }
}

namespace {

// Hands out names from a counter and records what comes back.
class CountingAllocator : public DisplayListAllocator {
public:
    uint32_t Generate(int count) override {
        if (!contextReady) return 0;
        const uint32_t first = next;
        next += static_cast<uint32_t>(count);
        return first;
    }
    void Delete(uint32_t first, int count) override {
        deleted.push_back(first);
        EXPECT_EQ(count, kListSlotCount);
    }
    uint32_t next = 100;
    bool contextReady = true;  // false: no GL context to make lists in yet
    std::vector<uint32_t> deleted;
};

Dataset Named(const char* name, bool simulated) {
    Dataset d;
    d.name = name;
    d.notSimulated = !simulated;
    return d;
}

}  // namespace

TEST(AntennaGeometryTest, NearestPickIdLooksWithinFourPixels) {
    // An 11 x 11 block, background but for a few element pixels.
    const int w = 11, h = 11;
    struct Pixel {
        int x, y;
        uint32_t id;
    };
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        int x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {"under the cursor", {{5, 5, 7}}, 5, 5, 7},
        {"four pixels right", {{9, 5, 3}}, 5, 5, 3},
        {"five pixels right is too far", {{10, 5, 3}}, 5, 5, 0},
        {"diagonal (3, 3) is 4.24 away", {{8, 8, 3}}, 5, 5, 0},
        {"diagonal (2, 3) is 3.6 away", {{7, 8, 3}}, 5, 5, 3},
        {"the nearer of two", {{8, 5, 1}, {5, 7, 2}}, 5, 5, 2},
        {"at the block's edge", {{0, 0, 9}}, 1, 2, 9},
        {"nothing near", {}, 5, 5, 0},
        {"a large id", {{4, 4, 70000}}, 5, 5, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgb(w * h * 3, 0);
        for (const Pixel& p : c.pixels) {
            const PickColour col = PickColourOf(p.id);
            uint8_t* at = &rgb[3 * (p.y * w + p.x)];
            at[0] = col.red, at[1] = col.green, at[2] = col.blue;
        }
        EXPECT_EQ(NearestPickId(rgb.data(), w, h, c.x, c.y, kPickReach), c.expected);
    }
}

TEST(DatasetListTablesTest, ResetGivesEachDatasetFreshSlotsMarkedByItsResults) {
    CountingAllocator lists;
    DatasetListTables tables(lists);
    Project p;
    p.AppendDataset(Named("a", false));
    p.AppendDataset(Named("b", true));
    tables.Reset(p);
    ASSERT_EQ(tables.Count(), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const DatasetListTable& t = tables.At(k);
        for (int s = 0; s < kListSlotCount; ++s) {
            EXPECT_EQ(t.Slot(s).list, t.Slot(0).list + static_cast<uint32_t>(s));
            EXPECT_EQ(t.Slot(s).dirty, s <= 3 || k == 1) << s;
        }
    }
    EXPECT_EQ(tables.At(1).Slot(0).list, tables.At(0).Slot(0).list + 53);

    // A second reset hands back both old blocks first.
    p.AppendDataset(Named("c", false));
    tables.Reset(p);
    EXPECT_EQ(lists.deleted, (std::vector<uint32_t>{100, 153}));
    EXPECT_EQ(tables.Count(), 3);
    EXPECT_EQ(tables.At(0).Slot(0).list, 206u);
}

TEST(DatasetListTablesTest, AddRemoveAndMarkKeepDatasetOrder) {
    CountingAllocator lists;
    DatasetListTables tables(lists);
    tables.Add(Named("a", false));
    tables.Add(Named("b", false));
    tables.Add(Named("c", true));
    EXPECT_TRUE(tables.At(2).Slot(52).dirty);
    EXPECT_FALSE(tables.At(1).Slot(4).dirty);
    tables.Remove(1);
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_EQ(lists.deleted, (std::vector<uint32_t>{153}));
    EXPECT_EQ(tables.At(0).Slot(0).list, 100u);
    EXPECT_EQ(tables.At(1).Slot(0).list, 206u);

    // After a run: slots 5 to 52 of that dataset only.
    tables.MarkDirty(0, 5, 52);
    EXPECT_FALSE(tables.At(0).Slot(4).dirty);
    EXPECT_TRUE(tables.At(0).Slot(5).dirty);
    EXPECT_TRUE(tables.At(0).Slot(52).dirty);
    tables.At(1).Slot(2).dirty = false;
    tables.MarkAllDirty(0, 3);
    EXPECT_TRUE(tables.At(1).Slot(2).dirty);

    tables.Clear();
    EXPECT_EQ(tables.Count(), 0);
    EXPECT_EQ(lists.deleted, (std::vector<uint32_t>{153, 100, 206}));
}

// Before the GL context is first current the allocator has no names to give (0); once it has,
// the tables made meanwhile get theirs, every slot to be built, and named tables keep theirs.
TEST(DatasetListTablesTest, TablesMadeBeforeTheContextGetTheirNamesLater) {
    CountingAllocator lists;
    lists.contextReady = false;
    DatasetListTables tables(lists);
    Project p;
    p.AppendDataset(Named("a", false));
    p.AppendDataset(Named("b", true));
    tables.Reset(p);
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_EQ(tables.At(0).Slot(0).list, 0u);
    EXPECT_EQ(tables.At(1).Slot(52).list, 0u);

    // Nothing to hand out still: the tables stay unnamed.
    tables.NameUnnamedTables();
    EXPECT_EQ(tables.At(0).Slot(0).list, 0u);

    lists.contextReady = true;
    tables.At(0).Slot(7).dirty = false;
    tables.NameUnnamedTables();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        for (int s = 0; s < kListSlotCount; ++s) {
            EXPECT_EQ(tables.At(k).Slot(s).list, 100u + 53u * k + static_cast<uint32_t>(s));
            EXPECT_TRUE(tables.At(k).Slot(s).dirty) << s;
        }
    }
    // A table added later is named as usual; a second pass changes nothing.
    tables.Add(Named("c", false));
    EXPECT_EQ(tables.At(2).Slot(0).list, 206u);
    tables.At(1).Slot(9).dirty = false;
    tables.NameUnnamedTables();
    EXPECT_EQ(lists.next, 259u);
    EXPECT_EQ(tables.At(0).Slot(0).list, 100u);
    EXPECT_FALSE(tables.At(1).Slot(9).dirty);
    EXPECT_TRUE(lists.deleted.empty());
}

TEST(DatasetListTablesTest, SlotOutsideTheTableIsFatal) {
    DatasetListTable t;
    EXPECT_EXIT(t.Slot(53), testing::ExitedWithCode(1), "Something went wrong");
}

TEST(CursorPicturesTest, FourModesWithTheirHotSpots) {
    struct Case {
        MouseMode mode;
        int x, y;
    };
    const Case cases[] = {{MouseMode::Select, 15, 15},
                          {MouseMode::Rotate, 15, 15},
                          {MouseMode::Zoom, 15, 16},
                          {MouseMode::Pan, 15, 15}};
    std::set<std::vector<std::string>> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(MouseModeText(c.mode));
        const CursorPicture p = MakeCursorPicture(c.mode);
        ASSERT_EQ(p.rows.size(), 32u);
        int ink = 0;
        for (const std::string& row : p.rows) {
            ASSERT_EQ(row.size(), 32u);
            for (char ch : row) {
                EXPECT_TRUE(ch == '#' || ch == '.');
                ink += ch == '#';
            }
        }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(p.hotSpotX, c.x);
        EXPECT_EQ(p.hotSpotY, c.y);
        distinct.insert(p.rows);
    }
    EXPECT_EQ(distinct.size(), 4u);
    // The select cross leaves its centre open.
    EXPECT_EQ(MakeCursorPicture(MouseMode::Select).rows[15][15], '.');
}

// Points in the window, beside it and behind the eye, under the default camera.
TEST(CameraTest, PointsInWindowNeedsEveryPointOnScreen) {
    const Camera camera = MakeCamera(45, 45, 0, 0, 0);
    const Projection projection = ProjectionFor(ViewClass::Perspective, 400, 300);
    struct Case {
        const char* name;
        std::vector<mxDoubleVector> points;
        bool inside;
    };
    // The eye is kEyeDistance from the origin along the view direction: a point beyond it is
    // behind the eye; 50 units to the side is far outside a 45 degree field at that distance.
    const std::vector<Case> cases = {
        {"none", {}, true},
        {"the origin", {{0, 0, 0}}, true},
        {"near the origin", {{0.3, -0.3, 0.2}, {-0.3, 0.3, -0.2}}, true},
        {"one far aside", {{0, 0, 0}, 50.0 * camera.rightVector}, false},
        {"behind the eye", {(kEyeDistance + 1.0) * camera.viewDirection}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointsInWindow(camera, projection, 400, 300, c.points), c.inside);
    }
}
