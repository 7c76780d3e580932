// The 3D view's logic without a window: camera vectors, drags, projections, the preset
// animation, view classes, the antenna scale, picking ids, the display-list bookkeeping and the
// cursor pictures.
#include <gtest/gtest.h>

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
        {"from below (XOY)", -90, -135, {0, 0, -1}, {-h, -h, 0}},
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
    // A drag of dx = 10, dy = -20 from (45, 45, 0, 0, 0).
    const Case cases[] = {
        {"rotate", MouseMode::Rotate, 1, true, 35, 40, 0, 0, 0},
        {"zoom", MouseMode::Zoom, 3, true, 45, 45, -0.1, 0, -0.2},
        {"pan", MouseMode::Pan, 20, true, 45, 45, -0.1, 0.2, 0},
        {"select", MouseMode::Select, 1, false, 45, 45, 0, 0, 0},
        {"rotate in a three-plane view", MouseMode::Rotate, 6, false, 45, 45, 0, 0, 0},
        {"pan in a single-plane view", MouseMode::Pan, 32, false, 45, 45, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = MakeCamera(45, 45, 0, 0, 0);
        EXPECT_EQ(ApplyDrag(cam, c.mode, c.view, 10, -20), c.moves);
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
        const uint32_t first = next;
        next += static_cast<uint32_t>(count);
        return first;
    }
    void Delete(uint32_t first, int count) override {
        deleted.push_back(first);
        EXPECT_EQ(count, kListSlotCount);
    }
    uint32_t next = 100;
    std::vector<uint32_t> deleted;
};

Dataset Named(const char* name, bool simulated) {
    Dataset d;
    d.name = name;
    d.notSimulated = !simulated;
    return d;
}

}  // namespace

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
