// PATTERNS: far field of the mode currents on the 3D grid and the three plane cuts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/SEG.h"
#include "solver/Stages.h"

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kDegree = 3.141592653589793 / 180.0;
constexpr double kNoIntensity = -1e20;

struct FieldPair {
    mxComplex theta, phi;
};

// Evaluates r E (without exp(-gamma r)) in one direction. The per-mode accumulators are
// owned by the caller and reused from direction to direction.
class FarFieldEvaluator {
public:
    FarFieldEvaluator(const SimulationResults& r, const MediumConstants& m)
        : r_(r), eta_(m.eta), gamma_(m.gamma),
          cTheta_(static_cast<size_t>(r.modeCount)), cPhi_(static_cast<size_t>(r.modeCount)) {}

    FieldPair operator()(double thetaDeg, double phiDeg) {
        const double th = thetaDeg * kDegree, ph = phiDeg * kDegree;
        const double st = std::sin(th), ct = std::cos(th), sp = std::sin(ph), cp = std::cos(ph);
        const double rx = st * cp, ry = st * sp, rz = ct;
        const double tx = ct * cp, ty = ct * sp, tz = -st;
        const double px = -sp, py = cp;
        std::fill(cTheta_.begin(), cTheta_.end(), mxComplex());
        std::fill(cPhi_.begin(), cPhi_.end(), mxComplex());

        const int32_t ns = r_.segmentCount;
        for (int32_t s = 0; s < ns; ++s) {
            const int32_t p = r_.segmentStart.At(s), q = r_.segmentEnd.At(s);
            const double pxs = r_.pointX.At(p - 1), pys = r_.pointY.At(p - 1), pzs = r_.pointZ.At(p - 1);
            const double qxs = r_.pointX.At(q - 1), qys = r_.pointY.At(q - 1), qzs = r_.pointZ.At(q - 1);
            const double len = r_.segmentLength.At(s);
            const double dx = (qxs - pxs) / len, dy = (qys - pys) / len, dz = (qzs - pzs) / len;
            const double c = dx * rx + dy * ry + dz * rz;
            const double w = 1.0 - c * c;
            mxComplex fStart, fEnd;
            // Within about 1.8 degrees of the segment axis the closed forms lose all accuracy
            // (w in the denominator) and the field of the segment is taken as zero.
            if (w >= 0.001) {
                const mxComplex sa = r_.segmentCosh.At(s), sb = r_.segmentSinh.At(s);
                const mxComplex e1 = exp(gamma_ * (pxs * rx + pys * ry + pzs * rz));
                const mxComplex e2 = exp(gamma_ * (qxs * rx + qys * ry + qzs * rz));
                const mxComplex e3 = exp(gamma_ * c * len);
                const mxComplex k = eta_ / (kFourPi * w * sb);
                fStart = e1 * k * (e3 - c * sb - sa);
                fEnd = e2 * k * (1.0 / e3 + c * sb - sa);
            }
            const double dTheta = dx * tx + dy * ty + dz * tz;
            const double dPhi = dx * px + dy * py;
            const int32_t count = std::min(r_.segmentModeCount.At(s), 4);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t m = r_.segmentModes.At(4 * s + k);
                if (m == 0) continue;
                ModeEnd e = ModeEndOnSegment(r_, m, s + 1);
                const mxComplex& f = e.atEnd ? fEnd : fStart;
                const double sigma = static_cast<double>(e.sign);
                cTheta_[static_cast<size_t>(m - 1)] += sigma * dTheta * f;
                cPhi_[static_cast<size_t>(m - 1)] += sigma * dPhi * f;
            }
        }
        FieldPair out;
        for (int32_t m = 0; m < r_.modeCount; ++m) {
            out.theta += r_.modeCurrent.At(m) * cTheta_[static_cast<size_t>(m)];
            out.phi += r_.modeCurrent.At(m) * cPhi_[static_cast<size_t>(m)];
        }
        return out;
    }

private:
    const SimulationResults& r_;
    mxComplex eta_, gamma_;
    std::vector<mxComplex> cTheta_, cPhi_;
};

// 10 log10 of the intensity x P / (4 pi), or the "no intensity" marker.
double Decibel(double linearGain, double inputPower) {
    return linearGain > 0 ? 10.0 * std::log10(linearGain * inputPower / kFourPi) : kNoIntensity;
}

struct PatternSet {
    mxDoubleArray *e, *eTheta, *ePhi, *u, *uTheta, *uPhi;
};

// Fills entries [0, held) of a pattern set; the entries beyond it (lists shorter than the
// nominal count, for a 2D step that does not divide 180) stay at zero field and no intensity.
void EvaluateDirections(FarFieldEvaluator& field, const mxDoubleArray& thetas,
                        const mxDoubleArray& phis, int32_t count, double rInv, double power,
                        PatternSet out, std::vector<double>& la, std::vector<double>& lb,
                        std::vector<double>& lt) {
    for (mxDoubleArray* a : {out.e, out.eTheta, out.ePhi}) a->Resize(count, 0.0);
    for (mxDoubleArray* a : {out.u, out.uTheta, out.uPhi}) a->Resize(count, kNoIntensity);
    la.assign(static_cast<size_t>(count), 0.0);
    lb.assign(static_cast<size_t>(count), 0.0);
    lt.assign(static_cast<size_t>(count), 0.0);
    const int32_t held = std::min({count, thetas.size, phis.size});
    for (int32_t i = 0; i < held; ++i) {
        FieldPair f = field(thetas.At(i), phis.At(i));
        const double at = f.theta.Abs(), ap = f.phi.Abs();
        out.eTheta->At(i) = at;
        out.ePhi->At(i) = ap;
        out.e->At(i) = std::sqrt(at * at + ap * ap);
        const size_t k = static_cast<size_t>(i);
        la[k] = kFourPi * at * at * rInv / power;
        lb[k] = kFourPi * ap * ap * rInv / power;
        lt[k] = la[k] + lb[k];
        out.uTheta->At(i) = Decibel(la[k], power);
        out.uPhi->At(i) = Decibel(lb[k], power);
        out.u->At(i) = Decibel(lt[k], power);
    }
}

// The theta and phi components at a pole depend on the azimuth they are referred to: take the
// largest of each over a sweep of azimuths.
void PoleSweep(FarFieldEvaluator& field, double thetaDeg, int32_t step3D, int32_t index,
               double rInv, double power, PatternSet out, std::vector<double>& la,
               std::vector<double>& lb) {
    double maxTheta = 0.0, maxPhi = 0.0;
    const int32_t steps = 360 / step3D;
    for (int32_t k = 0; k < steps; ++k) {
        FieldPair f = field(thetaDeg, static_cast<double>(k * step3D));
        const double at = f.theta.Abs(), ap = f.phi.Abs();
        if (at > maxTheta) maxTheta = at;
        if (ap > maxPhi) maxPhi = ap;
    }
    const size_t i = static_cast<size_t>(index);
    out.eTheta->At(index) = maxTheta;
    out.ePhi->At(index) = maxPhi;
    la[i] = kFourPi * maxTheta * maxTheta * rInv / power;
    lb[i] = kFourPi * maxPhi * maxPhi * rInv / power;
    out.uTheta->At(index) = Decibel(la[i], power);
    out.uPhi->At(index) = Decibel(lb[i], power);
}

double MaxOf(const mxDoubleArray& a) { return a.size > 0 ? a.Max() : 0.0; }

double MaxOf(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double m = v[0];
    for (double x : v)
        if (x > m) m = x;
    return m;
}

}  // namespace

void PATTERNS(const SimulationOptions& options, const MediumConstants& medium, SimulationResults& r) {
    FarFieldEvaluator field(r, medium);
    const double rInv = (1.0 / medium.eta).re;
    const double power = r.realInputPower;
    const int32_t n3 = std::max(options.pattern3DPointCount, 0);
    const int32_t n2 = std::max(3 * options.pattern2DPointCount, 0);

    std::vector<double> la3, lb3, lt3, la2, lb2, lt2;
    PatternSet set3{&r.pattern3DE, &r.pattern3DETheta, &r.pattern3DEPhi,
                    &r.pattern3DU, &r.pattern3DUTheta, &r.pattern3DUPhi};
    PatternSet set2{&r.pattern2DE, &r.pattern2DETheta, &r.pattern2DEPhi,
                    &r.pattern2DU, &r.pattern2DUTheta, &r.pattern2DUPhi};

    EvaluateDirections(field, r.pattern3DTheta, r.pattern3DPhi, n3, rInv, power, set3, la3, lb3, lt3);
    if (n3 >= 1 && options.pattern3DStep > 0) {
        PoleSweep(field, 0.0, options.pattern3DStep, 0, rInv, power, set3, la3, lb3);
        PoleSweep(field, 180.0, options.pattern3DStep, n3 - 1, rInv, power, set3, la3, lb3);
    }
    EvaluateDirections(field, r.pattern2DTheta, r.pattern2DPhi, n2, rInv, power, set2, la2, lb2, lt2);

    const mxDoubleArray* order[kPatternMaximaCount] = {
        &r.pattern3DE, &r.pattern3DETheta, &r.pattern3DEPhi, &r.pattern2DE, &r.pattern2DETheta,
        &r.pattern2DEPhi, &r.pattern3DU, &r.pattern3DUTheta, &r.pattern3DUPhi, &r.pattern2DU,
        &r.pattern2DUTheta, &r.pattern2DUPhi};
    for (int i = 0; i < kPatternMaximaCount; ++i) r.patternMaxima[i] = MaxOf(*order[i]);
    r.powerGain = std::max(MaxOf(lt3), MaxOf(lt2));
}
