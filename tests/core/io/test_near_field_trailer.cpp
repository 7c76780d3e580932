// The near-field requests and exposure settings of a dataset in the project file's trailer:
// round trips, a document without them keeping its bytes, and damaged chunks refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/ProjectFile.h"
#include "io/ProjectTrailer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Project WithRequests() {
    Project p;
    p.ResetToNew();
    Dataset& d = p.DatasetAt(0);
    FieldRequest plane;
    plane.name = "Plane at 1.8 m";
    plane.grid.origin[0] = -10.5;
    plane.grid.origin[1] = -0.1;  // not a binary fraction: kept exactly as a double
    plane.grid.origin[2] = 1.8;
    plane.grid.count[0] = 201;
    plane.grid.count[1] = 3;
    plane.grid.step[0] = 0.1;
    plane.grid.step[1] = 1.0 / 3;
    FieldRequest sphere;
    sphere.name = "Sph\xc3\xa4re";
    sphere.grid.kind = FieldGridKind::Spherical;
    sphere.grid.origin[0] = 5;
    sphere.grid.count[1] = 36;
    sphere.grid.step[1] = 10;
    d.fieldRequests = {plane, sphere};
    ExposureSettings e;
    e.transmitterPowerW = 1500;
    e.feedLineLossDb = 0.7;
    e.mode = TransmitMode::Custom;
    e.customDutyFactor = 0.3;
    e.transmitFraction = 0.5;
    e.limits = LimitSet::IcnirpGeneralPublic;
    e.height = 4.5;
    d.exposure = e;
    return p;
}

TEST(NearFieldTrailer, RequestsAndExposureRoundTrip) {
    const Project p = WithRequests();
    const Bytes bytes = EncodeProject(p);
    mxDatasetArray back;
    std::vector<ExtensionChunk> chunks;
    ASSERT_TRUE(DecodeProject(bytes.data(), bytes.size(), back, chunks));
    const Dataset& d = back.At(0);
    ASSERT_EQ(d.fieldRequests.size(), 2u);
    const Dataset& src = p.datasets.At(0);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const FieldRequest &a = src.fieldRequests[k], &b = d.fieldRequests[k];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.grid.kind, b.grid.kind);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.grid.origin[i], b.grid.origin[i]);
            EXPECT_EQ(a.grid.count[i], b.grid.count[i]);
            EXPECT_EQ(a.grid.step[i], b.grid.step[i]);
        }
    }
    ASSERT_TRUE(d.exposure.has_value());
    EXPECT_EQ(d.exposure->transmitterPowerW, 1500);
    EXPECT_EQ(d.exposure->feedLineLossDb, 0.7);
    EXPECT_EQ(d.exposure->mode, TransmitMode::Custom);
    EXPECT_EQ(d.exposure->customDutyFactor, 0.3);
    EXPECT_EQ(d.exposure->transmitFraction, 0.5);
    EXPECT_EQ(d.exposure->limits, LimitSet::IcnirpGeneralPublic);
    EXPECT_EQ(d.exposure->height, 4.5);
    // Saved again, the same bytes.
    Project again;
    again.ResetToNew();
    again.datasets.At(0) = d;
    EXPECT_EQ(EncodeProject(again), bytes);
}

TEST(NearFieldTrailer, ADocumentWithoutThemKeepsItsBytes) {
    Project p;
    p.ResetToNew();
    const Bytes plain = EncodeProject(p);
    Project q = WithRequests();
    q.DatasetAt(0).fieldRequests.clear();
    q.DatasetAt(0).exposure.reset();
    EXPECT_EQ(EncodeProject(q), plain);
}

// Finds the payload of the first chunk with the given tag in an encoded document.
size_t PayloadOffset(const Bytes& b, uint32_t tag) {
    for (size_t i = 0; i + 12 <= b.size(); ++i) {
        uint32_t t = 0;
        std::memcpy(&t, b.data() + i, 4);
        if (t == tag) return i + 12;
    }
    return 0;
}

// Rewrites the trailer's CRC after an edit, so that only the chunk's own check can refuse it.
void FixCrc(Bytes& b) {
    size_t start = 0;
    for (size_t i = 0; i + 8 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, kTrailerMagic, 8) == 0) start = i;
    const uint32_t crc = Crc32(b.data() + start, b.size() - start - 4);
    std::memcpy(b.data() + b.size() - 4, &crc, 4);
}

TEST(NearFieldTrailer, DamagedChunksAreRefused) {
    struct Case {
        const char* name;
        uint32_t tag;
        size_t offset;  // within the payload
        uint32_t value;
    };
    const size_t firstKind = 4 + 4 + std::strlen("Plane at 1.8 m");
    const std::vector<Case> cases = {
        {"request count beyond the payload", kFieldRequestsTag, 0, 1000},
        {"no requests", kFieldRequestsTag, 0, 0},
        {"unknown grid kind", kFieldRequestsTag, firstKind, 7},
        {"zero points", kFieldRequestsTag, firstKind + 4 + 24, 0},
        {"unknown mode", kExposureTag, 16, 9},
        {"unknown limit set", kExposureTag, 16 + 4 + 16, 4},
    };
    const Bytes good = EncodeProject(WithRequests());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        const size_t at = PayloadOffset(b, c.tag);
        ASSERT_GT(at, 0u);
        std::memcpy(b.data() + at + c.offset, &c.value, 4);
        FixCrc(b);
        mxDatasetArray out;
        std::vector<ExtensionChunk> chunks;
        EXPECT_FALSE(DecodeProject(b.data(), b.size(), out, chunks));
    }
}

}  // namespace
