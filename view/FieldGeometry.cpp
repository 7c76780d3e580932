// The field plane's values, colours and mesh.
#include "view/FieldGeometry.h"

#include <algorithm>
#include <cmath>

FieldColour FieldColourOf(double t) {
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    // Four linear pieces through blue (0), cyan (1/4), green (1/2), yellow (3/4), red (1).
    const double s = 4 * t;
    const int piece = std::min(3, static_cast<int>(s));
    const float f = static_cast<float>(s - piece);
    switch (piece) {
        case 0:
            return {0, f, 1};
        case 1:
            return {0, 1, 1 - f};
        case 2:
            return {f, 1, 0};
        default:
            return {1, 1 - f, 0};
    }
}

FieldPlaneValues FieldPlaneValuesOf(const NearFieldResult& field,
                                    const std::optional<ExposureSettings>& exposure,
                                    double frequencyMHz, double runInputPower) {
    FieldPlaneValues v;
    const FieldGrid& g = field.request.grid;
    if (g.kind != FieldGridKind::Rectangular) return v;
    int axes[3], n = 0;
    for (int k = 0; k < 3; ++k)
        if (g.count[k] > 1) axes[n++] = k;
    if (n != 2 || static_cast<int64_t>(field.fields.size()) != g.PointCount()) return v;
    v.axisA = axes[0];
    v.axisB = axes[1];
    const size_t count = field.fields.size();
    v.db.resize(count);
    const ExposureLimit limit =
        exposure ? LimitAt(exposure->limits, frequencyMHz) : ExposureLimit();
    v.isRatio = exposure && limit.valid && runInputPower > 0;
    const double average = v.isRatio ? AveragePower(*exposure) : 0;
    // A floor well below any scale keeps log10 finite where a field vanishes.
    constexpr double kFloor = 1e-30;
    double hi = -HUGE_VAL;
    if (v.isRatio) v.ratio.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const PointField& f = field.fields[k];
        double db;
        if (v.isRatio) {
            v.ratio[k] = ExposureRatio(f, runInputPower, average, limit);
            db = 10 * std::log10(std::max(v.ratio[k], kFloor));
        } else {
            db = 20 * std::log10(std::max(Magnitude(f.e), kFloor));
        }
        v.db[k] = db;
        // A point on a wire's axis has no finite field: it takes an end of the scale without
        // setting it.
        if (std::isfinite(db)) hi = std::max(hi, db);
    }
    if (v.isRatio) hi = std::max(hi, 0.0);
    if (!std::isfinite(hi)) hi = 0;
    v.hi = hi;
    v.lo = hi - kFieldScaleSpanDb;
    return v;
}

FieldPlaneMesh FieldPlaneMeshOf(const FieldGrid& grid, const FieldPlaneValues& values) {
    FieldPlaneMesh m;
    if (values.db.empty()) return m;
    const size_t count = values.db.size();
    m.xyz.reserve(3 * count);
    m.colours.reserve(count);
    const double span = values.hi - values.lo;
    for (size_t k = 0; k < count; ++k) {
        double q[3];
        grid.Point(static_cast<int64_t>(k), q);
        for (double c : q) m.xyz.push_back(static_cast<float>(c));
        m.colours.push_back(FieldColourOf(span > 0 ? (values.db[k] - values.lo) / span : 1));
    }
    // Points are numbered with x fastest, then y, then z: the stride of an axis is the product
    // of the counts before it.
    int stride[3] = {1, grid.count[0], grid.count[0] * grid.count[1]};
    const int na = grid.count[values.axisA], nb = grid.count[values.axisB];
    const int sa = stride[values.axisA], sb = stride[values.axisB];
    m.quads.reserve(static_cast<size_t>(4 * (na - 1) * (nb - 1)));
    for (int j = 0; j + 1 < nb; ++j)
        for (int i = 0; i + 1 < na; ++i) {
            const int p = i * sa + j * sb;
            m.quads.insert(m.quads.end(), {p, p + sa, p + sa + sb, p + sb});
        }
    return m;
}

std::vector<ScaleBand> FieldScaleBands(int steps) {
    std::vector<ScaleBand> bands;
    for (int k = 0; k < steps; ++k) {
        const double bottom = static_cast<double>(k) / steps, top = (k + 1.0) / steps;
        bands.push_back({bottom, top, FieldColourOf((bottom + top) / 2)});
    }
    return bands;
}
