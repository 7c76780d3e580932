// The format an export writes: the typed name's extension when the export offers it, the
// dialog's filter otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/ExportFormat.h"

TEST(ExportFormatTest, TheTypedExtensionWinsOverTheFilterWhenItIsOffered) {
    struct Case {
        const char* name;
        std::string path;
        const ExportExtensions* extensions;
        int filter;
        int expected;
    };
    const std::vector<Case> cases = {
        {"svg typed, png filter", "/tmp/smith.svg", &kChartImageExtensions, 0, 1},
        {"png typed, svg filter", "/tmp/chart.png", &kChartImageExtensions, 1, 0},
        {"upper case", "/tmp/chart.SVG", &kChartImageExtensions, 0, 1},
        {"extension as the filter says", "/tmp/chart.png", &kChartImageExtensions, 0, 0},
        {"unknown extension keeps the filter", "/tmp/chart.jpeg", &kChartImageExtensions, 1, 1},
        {"no extension keeps the filter", "/tmp/chart", &kChartImageExtensions, 1, 1},
        {"a trailing dot keeps the filter", "/tmp/chart.", &kChartImageExtensions, 0, 0},
        {"a dot in a folder only", "/tmp/v1.svg/chart", &kChartImageExtensions, 0, 0},
        {"a hidden file's name is no extension", "/tmp/.svg", &kChartImageExtensions, 0, 0},
        {"the last extension counts", "/tmp/chart.svg.png", &kChartImageExtensions, 1, 0},
        {"touchstone typed, csv filter", "/tmp/sw.s1p", &kSweepDataExtensions, 0, 1},
        {"touchstone of two ports", "/tmp/sw.s2p", &kSweepDataExtensions, 0, 1},
        {"touchstone of twelve ports", "/tmp/sw.S12P", &kSweepDataExtensions, 0, 1},
        {"csv typed, touchstone filter", "/tmp/sw.csv", &kSweepDataExtensions, 1, 0},
        {"not a port count", "/tmp/sw.sxp", &kSweepDataExtensions, 0, 0},
        {"no digits at all", "/tmp/sw.sp", &kSweepDataExtensions, 0, 0},
        {"a picture's extension is not data", "/tmp/sw.png", &kSweepDataExtensions, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportFormatOf(c.path, *c.extensions, c.filter), c.expected);
    }
}
