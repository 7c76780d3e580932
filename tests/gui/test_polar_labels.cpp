// The labels of the flat pattern plots, without a display: which texts, on which panel, and
// that they lie inside the field the projection shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "view/Camera.h"
#include "view/PolarLabels.h"

namespace {

std::vector<std::string> TextsOf(const std::vector<PlotLabel>& labels, PlotLabel::Kind kind) {
    std::vector<std::string> out;
    for (const PlotLabel& l : labels)
        if (l.kind == kind) out.push_back(l.text);
    return out;
}

// The first flat view of each class and scale.
ViewMode FindView(ViewClass viewClass, bool decibels) {
    for (ViewMode m = 3; m <= kLastViewMode; ++m) {
        const PatternView v = PatternViewOf(m);
        if (v.viewClass == viewClass && v.decibels == decibels) return m;
    }
    ADD_FAILURE() << "no such view";
    return 3;
}

}  // namespace

TEST(PolarLabelsTest, ThreePlanesNameTheirPanelsRingsAnglesAndAxes) {
    struct Case {
        const char* name;
        bool decibels;
        std::vector<std::string> rings;  // per panel, outermost first
    };
    // dB rings from DbMapRadii(-20): 1, the -3 dB circle, -10 and -20 dB; linear rings at
    // fifths of the maximum.
    const std::vector<Case> cases = {
        {"dB", true, {"0 dB", "-3 dB", "-10 dB", "-20 dB"}},
        {"linear", false, {"0.2", "0.4", "0.6", "0.8", "1.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PatternView view = PatternViewOf(FindView(ViewClass::ThreePlanes, c.decibels));
        const std::vector<PlotLabel> labels = PolarPlotLabels(view, -20.0);
        // Left to right: yOz, xOy, zOx.
        std::vector<PlotLabel> panels;
        for (const PlotLabel& l : labels)
            if (l.kind == PlotLabel::Kind::Panel) panels.push_back(l);
        ASSERT_EQ(panels.size(), 3u);
        std::sort(panels.begin(), panels.end(),
                  [](const PlotLabel& a, const PlotLabel& b) { return a.x < b.x; });
        EXPECT_EQ(panels[0].text, "yOz");
        EXPECT_EQ(panels[1].text, "xOy");
        EXPECT_EQ(panels[2].text, "zOx");
        std::vector<std::string> rings;
        for (int i = 0; i < 3; ++i) rings.insert(rings.end(), c.rings.begin(), c.rings.end());
        EXPECT_EQ(TextsOf(labels, PlotLabel::Kind::Ring), rings);
        // Twelve angles on each panel: phi 0..330 on xOy, theta 0..180 on both halves of the
        // vertical planes.
        const std::vector<std::string> angles = TextsOf(labels, PlotLabel::Kind::Angle);
        EXPECT_EQ(angles.size(), 36u);
        EXPECT_EQ(std::count(angles.begin(), angles.end(), "330\xC2\xB0"), 1);
        EXPECT_EQ(std::count(angles.begin(), angles.end(), "90\xC2\xB0"), 5);
        EXPECT_EQ(std::count(angles.begin(), angles.end(), "180\xC2\xB0"), 3);
        const std::vector<std::string> axes = TextsOf(labels, PlotLabel::Kind::Axis);
        EXPECT_EQ(axes, (std::vector<std::string>{"y", "z", "x", "y", "x", "z"}));
        // Inside the field of a window three times as wide as high (the narrowest field).
        const Projection p = ProjectionFor(ViewClass::ThreePlanes, 900, 300);
        for (const PlotLabel& l : labels) {
            SCOPED_TRACE(l.text);
            EXPECT_GT(l.x, p.left);
            EXPECT_LT(l.x, p.right);
            EXPECT_GT(l.y, p.bottom);
            EXPECT_LT(l.y, p.top);
        }
    }
}

// A single plane is drawn twice as large: its labels lie twice as far from the centre, and
// the angle labels just outside the unit circle.
TEST(PolarLabelsTest, SinglePlaneLabelsScaleWithThePlot) {
    const PatternView view = PatternViewOf(FindView(ViewClass::SinglePlane, true));
    const std::vector<PlotLabel> labels = PolarPlotLabels(view, -30.0);
    int angles = 0;
    for (const PlotLabel& l : labels) {
        if (l.kind != PlotLabel::Kind::Angle) continue;
        ++angles;
        EXPECT_NEAR(std::hypot(l.x, l.y), 2.0 * 1.1, 1e-12);  // reach 1.1, scale 2
    }
    EXPECT_EQ(angles, 12);
    EXPECT_EQ(TextsOf(labels, PlotLabel::Kind::Panel).size(), 1u);
    EXPECT_EQ(TextsOf(labels, PlotLabel::Kind::Ring),
              (std::vector<std::string>{"0 dB", "-3 dB", "-10 dB", "-20 dB", "-30 dB"}));
    EXPECT_EQ(PatternScaleText(view, -30.0),
              "Scale: dB, 0 dB at the maximum, circles down to -30 dB");
    // No labels on the 3D views.
    EXPECT_TRUE(
        PolarPlotLabels(PatternViewOf(FindView(ViewClass::Perspective, true)), -20.0).empty());
}

// Overlapping texts are thinned out by importance: a panel's name over an angle over an axis
// letter over a circle's value; apart, all stay.
TEST(PolarLabelsTest, OverlappingLabelsGiveWayByImportance) {
    using K = PlotLabel::Kind;
    struct Case {
        const char* name;
        std::vector<PlotLabel> labels;
        std::vector<LabelBox> boxes;
        std::vector<bool> kept;
    };
    const LabelBox a{100, 100, 30, 14}, touching{131, 100, 30, 14}, apart{140, 100, 30, 14},
        below{100, 116, 30, 14};
    const std::vector<Case> cases = {
        {"apart", {{K::Ring, "0.2"}, {K::Ring, "0.4"}}, {a, apart}, {true, true}},
        {"the earlier circle wins",
         {{K::Ring, "0.2"}, {K::Ring, "0.4"}},
         {a, touching},
         {true, false}},
        {"an angle over a circle",
         {{K::Ring, "1.0"}, {K::Angle, "30°"}},
         {a, touching},
         {false, true}},
        {"an angle over an axis letter",
         {{K::Axis, "y"}, {K::Angle, "90°"}},
         {a, touching},
         {false, true}},
        {"an axis letter over a circle",
         {{K::Ring, "0.8"}, {K::Axis, "x"}},
         {a, touching},
         {false, true}},
        {"a panel over everything",
         {{K::Axis, "z"}, {K::Panel, "yOz"}},
         {a, touching},
         {false, true}},
        // 14 px high boxes 16 px apart leave 2 px between them: the 1 px gap on each side.
        {"one line apart", {{K::Ring, "a"}, {K::Ring, "b"}}, {a, below}, {true, true}},
        {"a dropped label takes no room",
         {{K::Angle, "0°"}, {K::Ring, "x"}, {K::Ring, "y"}},
         {a, touching, {162, 100, 30, 14}},
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelsKeptApart(c.labels, c.boxes, 1), c.kept);
    }
}
