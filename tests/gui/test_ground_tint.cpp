// The finite ground's tinted plane in the 3D view: its colour from the kind of ground, and the
// picture the canvas draws with it (over a finite ground only, the perfect one keeping its grid
// alone).
#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "model/GroundPresets.h"
#include "tests/gui/FrameFixture.h"
#include "view/AntennaGeometry.h"
#include "view/DatasetListTable.h"
#include "view/TheGLCanvas.h"

namespace {

TEST(GroundTint, FiniteGroundsAreTintedByKindAndConductivity) {
    SimulationOptions o;
    EXPECT_FALSE(GroundTintOf(o).shown);
    o.groundType = GroundType::Perfect;
    EXPECT_FALSE(GroundTintOf(o).shown);
    const GroundTint sea = GroundTintOf(WithGroundPreset(o, *FindGroundPreset("sea-water")));
    const GroundTint average = GroundTintOf(WithGroundPreset(o, *FindGroundPreset("average")));
    const GroundTint city = GroundTintOf(WithGroundPreset(o, *FindGroundPreset("city")));
    ASSERT_TRUE(sea.shown && average.shown && city.shown);
    EXPECT_GT(sea.blue, sea.red);          // water is blue
    EXPECT_GT(average.red, average.blue);  // soil is brown
    // Alpha 0.25 + 0.25 log(sigma / 1e-4) / log(5 / 1e-4): 5 S/m gives 0.5, 0.001 S/m
    // 0.25 + 0.25 x 1 / 4.69897 = 0.30320.
    EXPECT_NEAR(sea.alpha, 0.5, 1e-6);
    EXPECT_NEAR(city.alpha, 0.30320, 1e-4);
    EXPECT_GT(average.alpha, city.alpha);
}

// Pixels of the plane's tint over the black background: the tint times its alpha, within a
// few levels.
int TintedPixels(const wxImage& image, const GroundTint& t) {
    const int r = static_cast<int>(255 * t.red * t.alpha),
              g = static_cast<int>(255 * t.green * t.alpha),
              b = static_cast<int>(255 * t.blue * t.alpha);
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - r) <= 3 && std::abs(image.GetGreen(x, y) - g) <= 3 &&
                std::abs(image.GetBlue(x, y) - b) <= 3)
                ++count;
    return count;
}

using GroundPlaneViewTest = FrameTest;

TEST_F(GroundPlaneViewTest, AFiniteGroundIsDrawnAsATintedPlaneThePerfectOneIsNot) {
    Dataset& d = project().DatasetAt(0);
    const SimulationOptions average = WithGroundPreset(d.options, *FindGroundPreset("average"));
    const GroundTint tint = GroundTintOf(average);
    struct Case {
        const char* name;
        GroundType type;
        bool tinted;
    };
    const std::vector<Case> cases = {{"finite", GroundType::Finite, true},
                                     {"perfect", GroundType::Perfect, false},
                                     {"none", GroundType::None, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = average;
        o.groundType = c.type;
        d.ApplyOptions(o);
        frame->GetGLContext()->MarkDirty(0, kSlotNodes, kSlotLast);
        frame->GetCanvas()->Refresh(false);
        Pump(10);
        const wxImage image = frame->GetCanvas()->ReadBackImage();
        ASSERT_TRUE(image.IsOk());
        const int tinted = TintedPixels(image, tint);
        const int total = image.GetWidth() * image.GetHeight();
        if (c.tinted) {
            // The plane seen at the default camera covers a good part of the view.
            EXPECT_GT(tinted, total / 50) << tinted << " of " << total;
        } else {
            EXPECT_LT(tinted, total / 1000) << tinted << " of " << total;
        }
    }
}

}  // namespace
