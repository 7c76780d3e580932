// The band table the sweep dialog offers: every entry well formed and in order, the regions'
// edges of the bands users sweep most, and the labels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/BandPresets.h"

namespace {

TEST(BandPresets, EveryEntryIsABandInIncreasingOrderWithAUniqueKey) {
    std::set<std::string> keys;
    double previousStart = 0;
    for (const BandPreset& b : BandPresets()) {
        SCOPED_TRACE(b.key);
        EXPECT_TRUE(keys.insert(b.key).second);
        EXPECT_GT(b.startMHz, 0);
        EXPECT_LT(b.startMHz, b.stopMHz);
        EXPECT_GE(b.startMHz, previousStart);
        previousStart = b.startMHz;
        EXPECT_NE(b.regions & kAllRegions, 0);
        EXPECT_EQ(b.regions & ~kAllRegions, 0);
    }
}

TEST(BandPresets, EachRegionHasEachAmateurBandOnce) {
    // Every band a region's plan lists appears exactly once for that region.
    const std::vector<std::string> everywhere = {"160 m", "80 m", "40 m", "20 m",  "15 m",
                                                 "10 m",  "6 m",  "2 m",  "70 cm", "23 cm"};
    for (int region = 1; region <= 3; ++region) {
        SCOPED_TRACE("Region " + std::to_string(region));
        for (const std::string& name : everywhere) {
            int count = 0;
            for (const BandPreset& b : BandPresets())
                if (name == b.name && (b.regions & (1 << (region - 1)))) ++count;
            EXPECT_EQ(count, 1) << name;
        }
    }
}

TEST(BandPresets, EdgesOfTheRegionsBandPlans) {
    // The IARU regions' band plans (and the Radio Regulations' Article 5) give these edges.
    struct Case {
        const char* key;
        double start, stop;
        int regions;
    };
    const std::vector<Case> cases = {
        {"2m-r1", 144, 146, kRegion1},     {"2m-r23", 144, 148, kRegion2 | kRegion3},
        {"40m-r2", 7.0, 7.3, kRegion2},    {"80m-r3", 3.5, 3.9, kRegion3},
        {"20m", 14.0, 14.35, kAllRegions}, {"fm-r13", 87.5, 108, kRegion1 | kRegion3},
        {"70cm-r2", 420, 450, kRegion2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const BandPreset* b = FindBandPreset(c.key);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->startMHz, c.start);
        EXPECT_EQ(b->stopMHz, c.stop);
        EXPECT_EQ(b->regions, c.regions);
    }
    EXPECT_EQ(FindBandPreset("2m"), nullptr);
}

TEST(BandPresets, LabelsNameTheRegionsOnlyWhereTheEdgesDiffer) {
    EXPECT_EQ(BandPresetLabel(*FindBandPreset("2m-r1")), "2 m (Region 1): 144 - 146 MHz");
    EXPECT_EQ(BandPresetLabel(*FindBandPreset("2m-r23")), "2 m (Regions 2, 3): 144 - 148 MHz");
    EXPECT_EQ(BandPresetLabel(*FindBandPreset("20m")), "20 m: 14 - 14.35 MHz");
}

}  // namespace
