// NEARFIELD: the exact field of piecewise-sinusoidal filaments at points, over ground by images.
#include "solver/NearField.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "solver/Ground.h"
#include "solver/Parallel.h"

namespace {

constexpr double kFourPi = 12.566370614359172;

// A filament ready for evaluation: start point, unit direction, length and the current's value
// and derivative at both ends. With I'' = gamma^2 I on the filament,
//   I'(0) = gamma (i2 - i1 cosh gamma L) / sinh gamma L,
//   I'(L) = gamma (i2 cosh gamma L - i1) / sinh gamma L.
struct Prepared {
    double p1[3], d[3], len, radius;
    mxComplex i1, i2, di1, di2;
};

Prepared Prepare(const FieldFilament& w, const mxComplex& gamma) {
    Prepared p{};
    double d[3] = {w.p2[0] - w.p1[0], w.p2[1] - w.p1[1], w.p2[2] - w.p1[2]};
    p.len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) {
        p.p1[k] = w.p1[k];
        p.d[k] = p.len > 0 ? d[k] / p.len : 0.0;
    }
    p.radius = w.radius;
    p.i1 = w.i1;
    p.i2 = w.i2;
    const mxComplex e = exp(gamma * p.len), eInv = 1.0 / e;
    const mxComplex c = 0.5 * (e + eInv), s = 0.5 * (e - eInv);
    if (p.len > 0 && s != mxComplex()) {
        p.di1 = gamma * (w.i2 - w.i1 * c) / s;
        p.di2 = gamma * (w.i2 * c - w.i1) / s;
    }
    return p;
}

// The field of a filament along the local z axis from z' = 0 to L, at axial coordinate z and
// distance rho. With psi = exp(-gamma R) / R and u = z - z' the field is a difference of end
// terms (the current's equation I'' = gamma^2 I turns the integrals into exact derivatives):
//   E_z     = eta / (4 pi gamma) [ I (u/R)(gamma + 1/R) psi - I' psi ]
//   rho H_phi = 1 / (4 pi gamma) [ I' - gamma I u/R ] exp(-gamma R)
//   rho E_rho = eta / (4 pi gamma) [ (u/R) I' + I (rho^2/R^3 - gamma u^2/R^2) ] exp(-gamma R)
// each taken at z' = L minus at z' = 0. The I terms are the charges the current leaves at the
// ends; between joined segments they cancel.
struct AxialField {
    mxComplex ez, rhoErho, rhoHphi;
};

// One end's terms, with r = sqrt(rho^2 + u^2) and t = exp(-gamma r) given.
inline void EndTermsAt(const mxComplex& gamma, const mxComplex& i, const mxComplex& di, double u,
                       double rho, double r, const mxComplex& t, double sign, AxialField& a) {
    const double ur = u / r;
    const mxComplex ez = t / r * (i * ur * (gamma + 1.0 / r) - di);
    const mxComplex hp = t * (di - gamma * i * ur);
    const mxComplex ep = t * (ur * di + i * (rho * rho / (r * r * r) - gamma * (ur * ur)));
    a.ez += sign * ez;
    a.rhoHphi += sign * hp;
    a.rhoErho += sign * ep;
}

inline void EndTerms(const mxComplex& gamma, const mxComplex& i, const mxComplex& di, double u,
                     double rho, double sign, AxialField& a) {
    const double r = std::sqrt(rho * rho + u * u);
    EndTermsAt(gamma, i, di, u, rho, r, exp(-gamma * r), sign, a);
}

// The distance from the point to a segment end and exp(-gamma R) there, shared by the segments
// that meet at the end; null: work them out.
struct EndValues {
    const double* r = nullptr;
    const mxComplex* t = nullptr;
};

void AddPrepared(const Prepared& w, const mxComplex& gamma, const mxComplex& eta, const double q[3],
                 PointField& f, EndValues start = {}, EndValues end = {}) {
    if (w.len <= 0) return;
    const double v[3] = {q[0] - w.p1[0], q[1] - w.p1[1], q[2] - w.p1[2]};
    const double z = v[0] * w.d[0] + v[1] * w.d[1] + v[2] * w.d[2];
    double rv[3] = {v[0] - z * w.d[0], v[1] - z * w.d[1], v[2] - z * w.d[2]};
    double rho = std::sqrt(rv[0] * rv[0] + rv[1] * rv[1] + rv[2] * rv[2]);
    // Inside the wire the current is taken on its surface: the point moves out to the radius
    // (the distance the fill's reactions use between a filament and its own wire's surface).
    const double rhoUsed = std::max(rho, w.radius);
    AxialField a;
    if (start.r && end.r && rho >= w.radius) {
        EndTermsAt(gamma, w.i2, w.di2, z - w.len, rhoUsed, *end.r, *end.t, 1.0, a);
        EndTermsAt(gamma, w.i1, w.di1, z, rhoUsed, *start.r, *start.t, -1.0, a);
    } else {
        EndTerms(gamma, w.i2, w.di2, z - w.len, rhoUsed, 1.0, a);
        EndTerms(gamma, w.i1, w.di1, z, rhoUsed, -1.0, a);
    }
    const mxComplex ke = eta / (kFourPi * gamma), kh = 1.0 / (kFourPi * gamma);
    const mxComplex ez = ke * a.ez;
    f.e.x += ez * w.d[0];
    f.e.y += ez * w.d[1];
    f.e.z += ez * w.d[2];
    // On the axis (and only there) the transverse parts vanish by symmetry.
    if (rho <= 1e-12 * w.len) return;
    const double rhoHat[3] = {rv[0] / rho, rv[1] / rho, rv[2] / rho};
    const mxComplex er = ke * a.rhoErho / rhoUsed, hp = kh * a.rhoHphi / rhoUsed;
    f.e.x += er * rhoHat[0];
    f.e.y += er * rhoHat[1];
    f.e.z += er * rhoHat[2];
    const double phiHat[3] = {w.d[1] * rhoHat[2] - w.d[2] * rhoHat[1],
                              w.d[2] * rhoHat[0] - w.d[0] * rhoHat[2],
                              w.d[0] * rhoHat[1] - w.d[1] * rhoHat[0]};
    f.h.x += hp * phiHat[0];
    f.h.y += hp * phiHat[1];
    f.h.z += hp * phiHat[2];
}

// The filament mirrored in z = 0 carrying the perfect ground's image current: the mirrored
// current with its horizontal components reversed, i.e. the mirrored filament with both end
// currents negated.
FieldFilament Image(const FieldFilament& w) {
    FieldFilament m = w;
    m.p1[2] = -w.p1[2];
    m.p2[2] = -w.p2[2];
    m.i1 = -w.i1;
    m.i2 = -w.i2;
    return m;
}

mxComplex Dot(const FieldVector& v, const double u[3]) {
    return v.x * u[0] + v.y * u[1] + v.z * u[2];
}

// v with its part along unit u multiplied by a and the rest by b.
FieldVector Split(const FieldVector& v, const double u[3], const mxComplex& a, const mxComplex& b) {
    const mxComplex along = Dot(v, u);
    FieldVector rest{v.x - along * u[0], v.y - along * u[1], v.z - along * u[2]};
    return {a * along * u[0] + b * rest.x, a * along * u[1] + b * rest.y,
            a * along * u[2] + b * rest.z};
}

void Add(FieldVector& a, const FieldVector& b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

// Every filament prepared once for a grid, with its image over ground.
class PreparedSource {
public:
    explicit PreparedSource(const FieldSource& s) : s_(s) {
        for (const FieldFilament& w : s.filaments) {
            direct_.push_back(Prepare(w, s.gamma));
            directEnds_.push_back({EndIndex(w.p1), EndIndex(w.p2)});
            if (s.ground != GroundType::None) {
                const FieldFilament m = Image(w);
                image_.push_back(Prepare(m, s.gamma));
                imageEnds_.push_back({EndIndex(m.p1), EndIndex(m.p2)});
            }
        }
        index_.clear();
    }

    PointField At(const double q[3]) const {
        PointField f;
        if (s_.ground != GroundType::None && q[2] < 0) return f;
        // The distances to the segment ends and their exponentials, once for all the segments
        // that share an end (a wire's consecutive segments, as a rule).
        thread_local std::vector<double> r;
        thread_local std::vector<mxComplex> t;
        r.resize(ends_.size() / 3);
        t.resize(r.size());
        for (size_t k = 0; k < r.size(); ++k) {
            const double dx = q[0] - ends_[3 * k], dy = q[1] - ends_[3 * k + 1],
                         dz = q[2] - ends_[3 * k + 2];
            r[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
            t[k] = exp(-s_.gamma * r[k]);
        }
        auto at = [&](uint32_t k) { return EndValues{&r[k], &t[k]}; };
        for (size_t k = 0; k < direct_.size(); ++k)
            AddPrepared(direct_[k], s_.gamma, s_.eta, q, f, at(directEnds_[k][0]),
                        at(directEnds_[k][1]));
        if (s_.ground == GroundType::Perfect) {
            for (size_t k = 0; k < image_.size(); ++k)
                AddPrepared(image_[k], s_.gamma, s_.eta, q, f, at(imageEnds_[k][0]),
                            at(imageEnds_[k][1]));
        } else if (s_.ground == GroundType::Finite) {
            // Reflection-coefficient ground: each image's field split about the plane of
            // incidence through its centre and the point. E across the plane (and H in it)
            // takes the horizontal coefficient, the rest the vertical one, at the specular angle.
            for (size_t k = 0; k < image_.size(); ++k) {
                const Prepared& w = image_[k];
                PointField g;
                AddPrepared(w, s_.gamma, s_.eta, q, g, at(imageEnds_[k][0]), at(imageEnds_[k][1]));
                const double m[3] = {w.p1[0] + 0.5 * w.len * w.d[0], w.p1[1] + 0.5 * w.len * w.d[1],
                                     w.p1[2] + 0.5 * w.len * w.d[2]};
                const double dx = q[0] - m[0], dy = q[1] - m[1], dz = q[2] - m[2];
                const double horizontal = std::sqrt(dx * dx + dy * dy);
                const double dist = std::sqrt(horizontal * horizontal + dz * dz);
                double across[3] = {0, 1, 0};
                if (horizontal > 1e-12 * dist) {
                    across[0] = -dy / horizontal;
                    across[1] = dx / horizontal;
                }
                const FresnelPair c =
                    FresnelCoefficients(dist > 0 ? dz / dist : 1.0, s_.groundEpsilonRatio);
                Add(f.e, Split(g.e, across, c.horizontal, c.vertical));
                Add(f.h, Split(g.h, across, c.vertical, c.horizontal));
            }
        }
        return f;
    }

private:
    uint32_t EndIndex(const double p[3]) {
        std::array<uint64_t, 3> key;
        std::memcpy(key.data(), p, sizeof key);
        const auto found = index_.emplace(key, static_cast<uint32_t>(ends_.size() / 3));
        if (found.second) ends_.insert(ends_.end(), p, p + 3);
        return found.first->second;
    }

    const FieldSource& s_;
    std::vector<Prepared> direct_, image_;
    std::vector<std::array<uint32_t, 2>> directEnds_, imageEnds_;
    std::vector<double> ends_;  // x, y, z of every distinct segment end
    std::map<std::array<uint64_t, 3>, uint32_t> index_;
};

}  // namespace

FieldSource FieldSourceOf(const SimulationOptions& options, const MediumConstants& medium,
                          const SimulationResults& r) {
    FieldSource s;
    s.gamma = medium.gamma;
    s.eta = medium.eta;
    s.ground = options.groundType;
    if (s.ground == GroundType::Finite)
        s.groundEpsilonRatio = GroundPermittivityRatio(options, medium);
    const int32_t ns = r.segmentCount;
    for (int32_t k = 0; k < ns; ++k) {
        FieldFilament w;
        const int32_t p = r.segmentStart.At(k) - 1, q = r.segmentEnd.At(k) - 1;
        w.p1[0] = r.pointX.At(p);
        w.p1[1] = r.pointY.At(p);
        w.p1[2] = r.pointZ.At(p);
        w.p2[0] = r.pointX.At(q);
        w.p2[1] = r.pointY.At(q);
        w.p2[2] = r.pointZ.At(q);
        w.radius = r.segmentRadius.size == ns ? r.segmentRadius.At(k) : options.wireRadius;
        w.i1 = r.segmentEndCurrent.At(k);
        w.i2 = r.segmentEndCurrent.At(ns + k);
        if (w.i1 == mxComplex() && w.i2 == mxComplex()) continue;
        s.filaments.push_back(w);
    }
    return s;
}

void AddFilamentField(const FieldFilament& w, const mxComplex& gamma, const mxComplex& eta,
                      const double q[3], PointField& f) {
    AddPrepared(Prepare(w, gamma), gamma, eta, q, f);
}

PointField FieldAt(const FieldSource& source, const double q[3]) {
    return PreparedSource(source).At(q);
}

bool NEARFIELD(const FieldSource& source, const FieldGrid& grid, const StageControl& control,
               const NearFieldSink& sink, int64_t blockPoints) {
    if (control.progress) control.progress(0.0);
    const PreparedSource prepared(source);
    const int64_t total = grid.PointCount();
    blockPoints = std::max<int64_t>(blockPoints, 1);
    std::vector<PointField> block(static_cast<size_t>(std::min(total, blockPoints)));
    for (int64_t first = 0; first < total; first += blockPoints) {
        if (control.Cancelled()) return false;
        const int64_t n = std::min(blockPoints, total - first);
        ParallelErrors errors;
#pragma omp parallel for schedule(dynamic, 16) num_threads(control.Threads())
        for (int64_t i = 0; i < n; ++i) {
            if (control.Cancelled()) continue;
            errors.Run([&] {
                double q[3];
                grid.Point(first + i, q);
                block[static_cast<size_t>(i)] = prepared.At(q);
            });
        }
        errors.Rethrow();
        if (control.Cancelled()) return false;
        if (sink) sink(first, block.data(), n);
        if (control.progress) control.progress(static_cast<double>(first + n) / total);
    }
    return true;
}

bool NearFieldAtPoints(const FieldSource& source, const double* xyz, int64_t n,
                       const StageControl& control, PointField* out) {
    const PreparedSource prepared(source);
    ParallelErrors errors;
#pragma omp parallel for schedule(dynamic, 16) num_threads(control.Threads())
    for (int64_t i = 0; i < n; ++i) {
        if (control.Cancelled()) continue;
        errors.Run([&] { out[i] = prepared.At(xyz + 3 * i); });
    }
    errors.Rethrow();
    return !control.Cancelled();
}

bool ComputeNearField(const FieldSource& source, const FieldGrid& grid, const StageControl& control,
                      std::vector<PointField>& out) {
    out.assign(static_cast<size_t>(grid.PointCount()), PointField());
    return NEARFIELD(source, grid, control, [&](int64_t first, const PointField* f, int64_t n) {
        std::copy(f, f + n, out.begin() + first);
    });
}

double Magnitude(const FieldVector& v) {
    return std::sqrt(v.x.AbsSquared() + v.y.AbsSquared() + v.z.AbsSquared());
}

PolarisationEllipse EllipseOf(const FieldVector& v) {
    // With v . v = |v . v| exp(j 2 psi), v exp(-j psi) has orthogonal real and imaginary parts:
    // the semi-axes, whose squares are (|v|^2 +- |v . v|) / 2.
    PolarisationEllipse e;
    const double m2 = v.x.AbsSquared() + v.y.AbsSquared() + v.z.AbsSquared();
    const mxComplex vv = v.x * v.x + v.y * v.y + v.z * v.z;
    const double a = vv.Abs();
    e.major = std::sqrt(std::max(0.5 * (m2 + a), 0.0));
    e.minor = std::sqrt(std::max(0.5 * (m2 - a), 0.0));
    e.axialRatio = e.major > 0 ? e.minor / e.major : 0.0;
    const double psi = 0.5 * std::atan2(vv.im, vv.re);
    const mxComplex turn(std::cos(psi), -std::sin(psi));
    const double ax[3] = {(v.x * turn).re, (v.y * turn).re, (v.z * turn).re};
    const double n = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    if (n > 0)
        for (int k = 0; k < 3; ++k) e.axis[k] = ax[k] / n;
    return e;
}

FieldFigures FiguresOf(const PointField& f) {
    FieldFigures g;
    g.eRms = Magnitude(f.e);
    g.hRms = Magnitude(f.h);
    g.ePeak = std::sqrt(2.0) * g.eRms;
    g.hPeak = std::sqrt(2.0) * g.hRms;
    const mxComplex hx = conj(f.h.x), hy = conj(f.h.y), hz = conj(f.h.z);
    g.poynting[0] = (f.e.y * hz - f.e.z * hy).re;
    g.poynting[1] = (f.e.z * hx - f.e.x * hz).re;
    g.poynting[2] = (f.e.x * hy - f.e.y * hx).re;
    g.powerDensity = std::sqrt(g.poynting[0] * g.poynting[0] + g.poynting[1] * g.poynting[1] +
                               g.poynting[2] * g.poynting[2]);
    g.planeWaveE = g.eRms * g.eRms / kFreeSpaceImpedance;
    g.planeWaveH = kFreeSpaceImpedance * g.hRms * g.hRms;
    g.eEllipse = EllipseOf(f.e);
    g.hEllipse = EllipseOf(f.h);
    return g;
}
