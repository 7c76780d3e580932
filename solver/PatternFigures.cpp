#include "solver/PatternFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/NumberText.h"
#include "solver/Medium.h"
#include "solver/PortMatrix.h"

namespace {

constexpr double kFourPi = 12.566370614359172;
// Grid angles are whole multiples of the step; anything closer than this is the same angle.
constexpr double kSameAngle = 1e-9;

struct Direction {
    double x, y, z;
};
Direction UnitVector(double thetaDeg, double phiDeg) {
    const double t = thetaDeg * kPi / 180, p = phiDeg * kPi / 180;
    return {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
}

bool SameAngle(double a, double b) {
    return std::fabs(a - b) < kSameAngle;
}

// a reduced into [0, 360).
double Wrap360(double a) {
    double w = std::fmod(a, 360.0);
    if (w < 0) w += 360.0;
    return w >= 360.0 ? 0.0 : w;
}

struct Sample {
    double angle, gain, gainTheta, gainPhi;
};

PatternCut CutOfSamples(std::vector<Sample> samples, bool closed) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample& a, const Sample& b) { return a.angle < b.angle; });
    PatternCut cut;
    cut.closed = closed;
    for (const Sample& s : samples) {
        cut.angle.push_back(s.angle);
        cut.gain.push_back(s.gain);
        cut.gainTheta.push_back(s.gainTheta);
        cut.gainPhi.push_back(s.gainPhi);
    }
    return cut;
}

double At(const mxDoubleArray& a, int32_t i) {
    return i < a.size ? a.At(i) : 0.0;
}

// The samples of the 3D grid's direction i.
Sample GridSample(const SimulationResults& r, double rInv, int32_t i, double angle) {
    const double p = r.realInputPower;
    return {angle, PowerGainOfField(At(r.pattern3DE, i), rInv, p),
            PowerGainOfField(At(r.pattern3DETheta, i), rInv, p),
            PowerGainOfField(At(r.pattern3DEPhi, i), rInv, p)};
}

double RInvOf(const SimulationOptions& o) {
    return (1.0 / ComputeMedium(o).eta).re;
}

// One edge of a beam: from the peak, step by dir (+1 or -1) until the gain falls below half;
// the interpolated angle (unwrapped, so it lies beyond the peak's angle in that direction).
bool BeamEdge(const PatternCut& cut, size_t peak, int dir, double& edge) {
    const size_t n = cut.Size();
    const double half = 0.5 * cut.gain[peak];
    size_t i = peak;
    double angleI = cut.angle[peak];
    for (size_t steps = 1; steps < n; ++steps) {
        size_t j;
        double angleJ;
        if (dir > 0) {
            if (i + 1 < n) {
                j = i + 1;
                angleJ = angleI + (cut.angle[j] - cut.angle[i]);
            } else {
                if (!cut.closed) return false;
                j = 0;
                angleJ = angleI + (cut.angle[0] + 360.0 - cut.angle[i]);
            }
        } else {
            if (i > 0) {
                j = i - 1;
                angleJ = angleI - (cut.angle[i] - cut.angle[j]);
            } else {
                if (!cut.closed) return false;
                j = n - 1;
                angleJ = angleI - (cut.angle[0] + 360.0 - cut.angle[j]);
            }
        }
        if (cut.gain[j] < half) {
            const double gi = cut.gain[i], gj = cut.gain[j];
            const double f = (gi - half) / (gi - gj);
            edge = angleI + f * (angleJ - angleI);
            return true;
        }
        i = j;
        angleI = angleJ;
    }
    return false;
}

const char* const kPlaneNames[3] = {"xOy", "yOz", "zOx"};

}  // namespace

double PowerGainOfField(double field, double rInv, double inputPower) {
    return kFourPi * field * field * rInv / inputPower;
}

double GainDbi(double gain) {
    if (!(gain > 0)) return kGainFloorDbi;
    return std::max(10.0 * std::log10(gain), kGainFloorDbi);
}

GridMaximum FindGridMaximum(const SimulationResults& r, double rInv, bool overGround) {
    GridMaximum m;
    const int32_t nd = std::min({r.pattern3DE.size, r.pattern3DTheta.size, r.pattern3DPhi.size});
    for (int32_t i = 0; i < nd; ++i) {
        const double gi = PowerGainOfField(r.pattern3DE.At(i), rInv, r.realInputPower);
        if (m.index < 0 || gi > m.gain * (1 + 1e-12)) {
            m.index = i;
            m.gain = gi;
        }
    }
    if (m.index < 0) return m;
    // The grid direction nearest to the opposite one (the grid holds it exactly when the step
    // divides 180 degrees); over ground, where nothing goes below the plane, the one at the
    // same elevation on the other side.
    const double theta = r.pattern3DTheta.At(m.index), phi = r.pattern3DPhi.At(m.index);
    const Direction u = overGround ? UnitVector(180 - theta, phi) : UnitVector(theta, phi);
    m.back = 0;
    double bestDot = 2.0;
    for (int32_t i = 0; i < nd; ++i) {
        const Direction v = UnitVector(r.pattern3DTheta.At(i), r.pattern3DPhi.At(i));
        const double dot = u.x * v.x + u.y * v.y + u.z * v.z;
        if (dot < bestDot) {
            bestDot = dot;
            m.back = i;
        }
    }
    m.backGain = PowerGainOfField(r.pattern3DE.At(m.back), rInv, r.realInputPower);
    return m;
}

double FrontToBackDb(double frontGain, double backGain) {
    return 10.0 * std::log10(frontGain / backGain);
}

const std::vector<double>& GainsOf(const PatternCut& cut, GainPart part) {
    switch (part) {
        case GainPart::Theta:
            return cut.gainTheta;
        case GainPart::Phi:
            return cut.gainPhi;
        case GainPart::Total:
            break;
    }
    return cut.gain;
}

double CutGainAt(const PatternCut& cut, GainPart part, double angleDeg) {
    const std::vector<double>& g = GainsOf(cut, part);
    const size_t n = std::min(cut.Size(), g.size());
    if (n == 0 || !std::isfinite(angleDeg)) return std::numeric_limits<double>::quiet_NaN();
    const double first = cut.angle[0];
    double a = angleDeg;
    if (cut.closed) {
        a = first + Wrap360(angleDeg - first);
    } else if (a < first - kSameAngle || a > cut.angle[n - 1] + kSameAngle) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The last sample at or before a.
    const size_t i = static_cast<size_t>(
        std::upper_bound(cut.angle.begin(), cut.angle.begin() + static_cast<long>(n), a) -
        cut.angle.begin() - 1);
    if (SameAngle(a, cut.angle[i])) return g[i];
    size_t j = i + 1;
    double angleJ;
    if (j < n) {
        angleJ = cut.angle[j];
    } else {
        if (!cut.closed) return g[i];
        j = 0;
        angleJ = first + 360.0;
    }
    const double f = (a - cut.angle[i]) / (angleJ - cut.angle[i]);
    return g[i] + f * (g[j] - g[i]);
}

Beam HalfPowerBeam(const PatternCut& cut, size_t peak) {
    Beam b;
    if (peak >= cut.Size() || !(cut.gain[peak] > 0)) return b;
    double lower = 0, upper = 0;
    if (!BeamEdge(cut, peak, +1, upper) || !BeamEdge(cut, peak, -1, lower)) return b;
    b.found = true;
    b.lower = lower;
    b.upper = upper;
    b.width = upper - lower;
    return b;
}

size_t CutPeak(const PatternCut& cut) {
    size_t best = 0;
    for (size_t i = 1; i < cut.Size(); ++i)
        if (cut.gain[i] > cut.gain[best] * (1 + 1e-12)) best = i;
    return best;
}

double CutAngleOf(int plane, double thetaDeg, double phiDeg) {
    const double f = phiDeg * kPi / 180.0;
    switch (plane) {
        case 0:
            return phiDeg;
        case 1:
            return std::sin(f) >= 0.0 ? thetaDeg : 360.0 - thetaDeg;
        default:
            return std::cos(f) >= 0.0 ? thetaDeg : 360.0 - thetaDeg;
    }
}

void CutDirection(int plane, double angleDeg, double& thetaDeg, double& phiDeg) {
    const double a = Wrap360(angleDeg);
    if (plane == 0) {
        thetaDeg = 90.0;
        phiDeg = a;
        return;
    }
    const double front = plane == 1 ? 90.0 : 0.0;
    if (a <= 180.0) {
        thetaDeg = a;
        phiDeg = front;
    } else {
        thetaDeg = 360.0 - a;
        phiDeg = front + 180.0;
    }
}

PatternCut PlaneCutOf(const SimulationResults& r, const SimulationOptions& o, int plane) {
    const int32_t step = o.pattern2DStep;
    if (step <= 0 || plane < 0 || plane > 2 || !(r.realInputPower > 0)) return PatternCut();
    const int32_t sizes[3] = {360 / step, 2 * (180 / step), 2 * (180 / step)};
    const int32_t held = std::min({r.pattern2DTheta.size, r.pattern2DPhi.size, r.pattern2DE.size,
                                   r.pattern2DETheta.size, r.pattern2DEPhi.size});
    int32_t first = 0;
    for (int p = 0; p < plane; ++p) first += sizes[p];
    const double rInv = RInvOf(o), power = r.realInputPower;
    std::vector<Sample> samples;
    for (int32_t k = 0; k < sizes[plane] && first + k < held; ++k) {
        const int32_t i = first + k;
        const double angle =
            Wrap360(CutAngleOf(plane, r.pattern2DTheta.At(i), r.pattern2DPhi.At(i)));
        samples.push_back({angle, PowerGainOfField(r.pattern2DE.At(i), rInv, power),
                           PowerGainOfField(r.pattern2DETheta.At(i), rInv, power),
                           PowerGainOfField(r.pattern2DEPhi.At(i), rInv, power)});
    }
    return CutOfSamples(std::move(samples), true);
}

PatternCut AzimuthCutOf(const SimulationResults& r, double rInv, double thetaDeg) {
    std::vector<Sample> samples;
    const int32_t nd = std::min(r.pattern3DTheta.size, r.pattern3DPhi.size);
    for (int32_t i = 0; i < nd; ++i)
        if (SameAngle(r.pattern3DTheta.At(i), thetaDeg))
            samples.push_back(GridSample(r, rInv, i, Wrap360(r.pattern3DPhi.At(i))));
    return CutOfSamples(std::move(samples), true);
}

PatternCut ElevationCutOf(const SimulationResults& r, double rInv, double phiDeg) {
    std::vector<Sample> samples;
    const double front = Wrap360(phiDeg), back = Wrap360(phiDeg + 180.0);
    bool hasBack = false;
    const int32_t nd = std::min(r.pattern3DTheta.size, r.pattern3DPhi.size);
    for (int32_t i = 0; i < nd; ++i) {
        const double t = r.pattern3DTheta.At(i), p = Wrap360(r.pattern3DPhi.At(i));
        if (SameAngle(t, 0.0) || SameAngle(t, 180.0)) {
            // The poles belong to every meridian.
            samples.push_back(GridSample(r, rInv, i, t));
        } else if (SameAngle(p, front)) {
            samples.push_back(GridSample(r, rInv, i, t));
        } else if (SameAngle(p, back)) {
            samples.push_back(GridSample(r, rInv, i, 360.0 - t));
            hasBack = true;
        }
    }
    return CutOfSamples(std::move(samples), hasBack);
}

CutFigures FiguresOfCut(const PatternCut& cut) {
    CutFigures f;
    if (cut.Size() == 0) return f;
    const size_t peak = CutPeak(cut);
    if (!(cut.gain[peak] > 0) || !std::isfinite(cut.gain[peak])) return f;
    f.valid = true;
    f.gain = cut.gain[peak];
    f.angle = cut.angle[peak];
    f.beam = HalfPowerBeam(cut, peak);
    return f;
}

PatternFigures ComputePatternFigures(const Dataset& d) {
    PatternFigures f;
    const SimulationResults& r = d.results;
    if (d.notSimulated || !(r.realInputPower > 0)) return f;
    const double rInv = RInvOf(d.options);
    const GridMaximum m = FindGridMaximum(r, rInv, d.options.groundType != GroundType::None);
    if (m.index < 0 || !(m.gain > 0) || !std::isfinite(m.gain)) return f;
    f.valid = true;
    f.gain = m.gain;
    f.directivity = DirectivityOfRunGain(m.gain, r, d.options.groundType);
    f.thetaMax = r.pattern3DTheta.At(m.index);
    f.phiMax = r.pattern3DPhi.At(m.index);
    f.frontToBackDb = FrontToBackDb(m.gain, m.backGain);
    f.thetaBack = r.pattern3DTheta.At(m.back);
    f.phiBack = r.pattern3DPhi.At(m.back);

    // The beam of a cut around its sample at the given in-plane angle.
    const auto beamAt = [](const PatternCut& cut, double angle) {
        const auto at = std::find_if(cut.angle.begin(), cut.angle.end(),
                                     [&](double a) { return SameAngle(a, angle); });
        return at == cut.angle.end()
                   ? Beam()
                   : HalfPowerBeam(cut, static_cast<size_t>(at - cut.angle.begin()));
    };
    f.elevation = beamAt(ElevationCutOf(r, rInv, f.phiMax), f.thetaMax);
    f.azimuthCut = !SameAngle(f.thetaMax, 0.0) && !SameAngle(f.thetaMax, 180.0);
    if (f.azimuthCut) {
        f.azimuth = beamAt(AzimuthCutOf(r, rInv, f.thetaMax), Wrap360(f.phiMax));
    } else {
        f.crossPhi = Wrap360(f.phiMax + 90.0);
        f.azimuth = beamAt(ElevationCutOf(r, rInv, f.crossPhi), f.thetaMax);
    }
    for (int p = 0; p < 3; ++p) f.planes[p] = FiguresOfCut(PlaneCutOf(r, d.options, p));
    return f;
}

std::string DbText(double db) {
    if (std::isnan(db)) return "n/a";
    if (std::isinf(db)) return db > 0 ? "inf" : "-inf";
    // A value that rounds to zero prints without a sign (a symmetric pattern's front-to-back
    // ratio is zero up to the rounding of its two gains, either way).
    std::string t = FormatC("%.2f", db + 0.0);
    if (t == "-0.00") t = "0.00";
    return t;
}

std::string PatternFiguresText(const Dataset& d) {
    if (d.notSimulated) return std::string();
    const PatternFigures f = ComputePatternFigures(d);
    if (!f.valid) return "No far field: the run has no input power or no 3D pattern.\n";
    std::string t;
    t += FormatC("Maximum Gain (3D grid)   : %s [dBi]  (%.4g [])\n",
                 DbText(GainDbi(f.gain)).c_str(), f.gain);
    t +=
        FormatC("Direction of Maximum     :  theta %g [deg], phi %g [deg]\n", f.thetaMax, f.phiMax);
    t += FormatC("Directivity              : %s [dBi]\n", DbText(GainDbi(f.directivity)).c_str());
    t += FormatC("Front-to-Back Ratio      : %s [dB]  (against theta %g [deg], phi %g [deg])\n",
                 DbText(f.frontToBackDb).c_str(), f.thetaBack, f.phiBack);
    t += "\n-3 dB (half-power) beamwidths in the principal planes through the maximum:\n";
    const auto beamLine = [](const Beam& b, bool azimuth) {
        if (!b.found) return std::string("none (the gain stays above half the maximum)\n");
        std::string edges;
        if (azimuth)
            edges = FormatC("  (phi %.1f to %.1f [deg])", Wrap360(b.lower), Wrap360(b.upper));
        else if (b.lower >= 0 && b.upper <= 180)
            edges = FormatC("  (theta %.1f to %.1f [deg])", b.lower, b.upper);
        return FormatC("%.1f [deg]", b.width) + edges + "\n";
    };
    if (f.azimuthCut) {
        t += FormatC("Azimuth   (theta = %g deg) : ", f.thetaMax) + beamLine(f.azimuth, true);
        t += FormatC("Elevation (phi = %g deg)   : ", f.phiMax) + beamLine(f.elevation, false);
    } else {
        // At a pole: the two meridians at right angles.
        t += FormatC("Elevation (phi = %g deg)   : ", f.phiMax) + beamLine(f.elevation, false);
        t += FormatC("Elevation (phi = %g deg)  : ", f.crossPhi) + beamLine(f.azimuth, false);
    }
    t += "\nPlane cuts (2D patterns):\n";
    for (int p = 0; p < 3; ++p) {
        const CutFigures& c = f.planes[p];
        if (!c.valid) {
            t += FormatC("%s : no field\n", kPlaneNames[p]);
            continue;
        }
        double theta = 0, phi = 0;
        CutDirection(p, c.angle, theta, phi);
        t += FormatC("%s : maximum %s [dBi] at theta %g [deg], phi %g [deg]; beamwidth %s\n",
                     kPlaneNames[p], DbText(GainDbi(c.gain)).c_str(), theta, phi,
                     c.beam.found ? FormatC("%.1f [deg]", c.beam.width).c_str() : "none");
    }
    return t;
}
