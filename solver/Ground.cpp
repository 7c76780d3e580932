// The ground half-space z < 0 (solver/Ground.h): its ground modes, the checks of a structure
// above the plane that the image grounds share, the Fresnel coefficients and the power the far
// field carries into the upper half-space.
#include "solver/Ground.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/NumberText.h"

namespace {

double NodeZ(const Node& n, double wavelength) {
    return n.z * (n.zInWavelengths ? wavelength : 1.0);
}

}  // namespace

void AddGroundModes(const SimulationOptions& options, SimulationResults& r) {
    if (!HasGround(options)) return;
    // The first segment (lowest number) touching every point on the plane.
    std::vector<int32_t> first(static_cast<size_t>(r.pointCount), 0);
    for (int32_t s = r.segmentCount; s >= 1; --s)
        for (int32_t p : {r.segmentStart.At(s - 1), r.segmentEnd.At(s - 1)})
            if (r.pointZ.At(p - 1) == 0.0) first[static_cast<size_t>(p - 1)] = s;
    for (int32_t p = 1; p <= r.pointCount; ++p) {
        const int32_t s = first[static_cast<size_t>(p - 1)];
        if (s == 0) continue;
        const int32_t other =
            r.segmentStart.At(s - 1) == p ? r.segmentEnd.At(s - 1) : r.segmentStart.At(s - 1);
        ++r.modeCount;
        r.modeSegmentA.Append(s);
        r.modeSegmentB.Append(s);
        r.modePointA.Append(other);
        r.modePointC.Append(p);
        r.modePointB.Append(p);
        ++r.segmentModeCount.At(s - 1);
        for (int32_t k = 0; k < 4; ++k) {
            int32_t& slot = r.segmentModes.At(4 * (s - 1) + k);
            if (slot == 0) {
                slot = r.modeCount;
                break;
            }
        }
    }
}

std::string CheckScreenAndSecondMedium(const SimulationOptions& o) {
    const GroundScreen& screen = o.groundScreen;
    if (screen.radialCount != 0 || screen.radialLength != 0 || screen.radialRadius != 0) {
        if (!(screen.radialCount >= 1 && screen.radialCount <= 100000) ||
            !(screen.radialLength > 0) || !std::isfinite(screen.radialLength) ||
            !(screen.radialRadius > 0) || !(screen.radialRadius < screen.radialLength))
            return FormatC(
                "Error! The ground screen has %d radials of length %g [m] and radius "
                "%g [m]. Enter 1 to 100000 radials, a positive length and a radius "
                "below it.\n",
                screen.radialCount, screen.radialLength, screen.radialRadius);
    }
    const SecondGroundMedium& second = o.secondMedium;
    if (second.present) {
        if (!(second.permittivity >= 1 && second.permittivity <= 1e6) ||
            !(second.conductivity >= 0 && second.conductivity <= 1e9) ||
            !std::isfinite(second.distance) || !(second.depth >= 0) || !std::isfinite(second.depth))
            return FormatC(
                "Error! The second ground medium has relative permittivity %g, "
                "conductivity %g [S/m], edge %g [m] and depth %g [m]. Enter a "
                "permittivity from 1 to 1e6, a conductivity from 0 to 1e9 S/m, a "
                "finite edge and a depth of 0 or more.\n",
                second.permittivity, second.conductivity, second.distance, second.depth);
    }
    return std::string();
}

std::string CheckStructureAboveGround(const SimulationOptions& o, const mxNodeArray& nodes,
                                      const mxWireArray& wires, double wavelength,
                                      GroundContactRefusal refuseContact) {
    // Only the nodes of wires: a node no wire uses is not part of the structure.
    std::vector<char> used(static_cast<size_t>(nodes.size), 0);
    for (int32_t w = 0; w < wires.size; ++w) {
        used[static_cast<size_t>(wires.At(w).node1 - 1)] = 1;
        used[static_cast<size_t>(wires.At(w).node2 - 1)] = 1;
    }
    for (int32_t i = 0; i < nodes.size; ++i) {
        if (!used[static_cast<size_t>(i)]) continue;
        const double z = NodeZ(nodes.At(i), wavelength);
        if (z < 0) {
            return FormatC(
                "Error! Node %d lies below the ground (z = %g [m] < 0). Over a ground "
                "every node needs z >= 0.\n",
                i + 1, z);
        }
        if (z > 0 && z < o.wireRadius) {
            return FormatC(
                "Error! Node %d lies %g [m] above the ground, closer to it than the wire "
                "radius %g [m]. Put it on the ground (z = 0) or raise it.\n",
                i + 1, z, o.wireRadius);
        }
    }
    for (int32_t w = 0; w < wires.size; ++w) {
        const Wire& wire = wires.At(w);
        const double z1 = NodeZ(nodes.At(wire.node1 - 1), wavelength);
        const double z2 = NodeZ(nodes.At(wire.node2 - 1), wavelength);
        if (z1 == 0 && z2 == 0) {
            return FormatC(
                "Error! Wire %d lies in the ground plane (both its nodes at z = 0). Raise "
                "it above the ground.\n",
                w + 1);
        }
        if (refuseContact && (z1 == 0 || z2 == 0))
            return refuseContact(w + 1, z1 == 0 ? wire.node1 : wire.node2);
    }
    return std::string();
}

FresnelPair FresnelCoefficients(double cosTheta, const mxComplex& epsilonRatio) {
    // A ground that is the upper medium itself reflects nothing, at every angle; at grazing
    // incidence both quotients below would be 0 / 0.
    const mxComplex contrast = epsilonRatio - 1.0;
    if (contrast == mxComplex()) return {mxComplex(), mxComplex()};
    // w = sqrt(eps - sin^2 theta), with eps - sin^2 theta formed as (eps - 1) + cos^2 theta:
    // towards the horizon sin^2 theta rounds to 1 and eps - sin^2 theta would lose the contrast
    // (all of it for eps = 1, where w came out 0 and the vertical coefficient 1: the image added
    // to the direct field, 6 dB along the ground that is not there).
    const double c = cosTheta;
    const mxComplex w = sqrt(contrast + c * c);
    const mxComplex ec = epsilonRatio * c;
    // With a contrast w stays away from 0, so both are finite up to grazing incidence and tend
    // to -1 (vertical) and 1 (horizontal, relative to the image's reversed phi part): the
    // reflection coefficient -1 of both polarisations, the reflected wave cancelling the direct
    // one along the ground.
    return {(ec - w) / (ec + w), (w - c) / (w + c)};
}

namespace {

// Delta of the screen in parallel with the ground at rho, or false outside the screen.
bool ScreenSurfaceImpedance(const SimulationOptions& o, const mxComplex& epsilonRatio, double k,
                            double rho, mxComplex& delta) {
    const GroundScreen& s = o.groundScreen;
    if (!s.Present() || o.groundType != GroundType::Finite || !(rho < s.radialLength)) return false;
    const double n = s.radialCount;
    const double logarithm = std::log(std::max(rho, 1e-300) / (n * s.radialRadius));
    if (!(logarithm > 0)) {
        delta = mxComplex();
        return true;
    }
    const mxComplex screen(0.0, k * rho / n * logarithm);
    const mxComplex ground = 1.0 / sqrt(epsilonRatio);
    delta = screen * ground / (screen + ground);
    return true;
}

}  // namespace

FresnelPair GroundReflectionAt(const SimulationOptions& o, const mxComplex& epsilonRatio, double k,
                               double c, double rho) {
    mxComplex delta;
    if (!ScreenSurfaceImpedance(o, epsilonRatio, k, rho, delta))
        return FresnelCoefficients(c, epsilonRatio);
    return {(c - delta) / (c + delta), (1.0 - delta * c) / (1.0 + delta * c)};
}

mxComplex ScreenedPermittivityRatio(const SimulationOptions& o, const mxComplex& epsilonRatio,
                                    double k, double rho) {
    mxComplex delta;
    if (!ScreenSurfaceImpedance(o, epsilonRatio, k, rho, delta)) return epsilonRatio;
    // A solid screen: a conductor far better than any ground.
    if (delta.Abs() < 1e-8) return mxComplex(1.0, -1e16);
    return 1.0 / (delta * delta);
}

double SpecularDistance(double px, double py, double pz, double qx, double qy, double qz) {
    const double sum = pz + qz;
    const double t = sum > 0 ? pz / sum : 0.5;
    return std::hypot(px + t * (qx - px), py + t * (qy - py));
}

mxComplex GroundPermittivityRatio(const SimulationOptions& o, const MediumConstants& medium) {
    const mxComplex ground(medium.epsilon0 * o.groundPermittivity,
                           -o.groundConductivity / medium.omega);
    return ground / medium.epsilonC;
}

double UpperHalfSpacePower(const SimulationOptions& o, const MediumConstants& medium,
                           const SimulationResults& r) {
    const int32_t step = o.pattern3DStep;
    if (step <= 0) return 0.0;
    const double rInv = (1.0 / medium.eta).re;
    const double degree = kPi / 180;
    const int32_t n = std::min({r.pattern3DE.size, r.pattern3DTheta.size, r.pattern3DPhi.size});
    const double dPhi = step * degree;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double theta = r.pattern3DTheta.At(i);
        if (theta > 90) continue;
        // The solid angle of the direction's cell, cut at the horizon; a pole is a whole cap.
        const double lo = std::max(0.0, theta - step / 2.0) * degree;
        const double hi = std::min(90.0, theta + step / 2.0) * degree;
        const double around = theta == 0 ? 2 * kPi : dPhi;
        const double e = r.pattern3DE.At(i);
        sum += e * e * rInv * (std::cos(lo) - std::cos(hi)) * around;
    }
    return sum;
}

std::string CheckContactsWithinScreen(const SimulationOptions& o, const mxNodeArray& nodes,
                                      const mxWireArray& wires, double wavelength) {
    const GroundScreen& screen = o.groundScreen;
    for (int32_t w = 0; w < wires.size; ++w) {
        const Wire& wire = wires.At(w);
        for (int32_t n : {wire.node1, wire.node2}) {
            if (n < 1 || n > nodes.size) continue;
            const Node& node = nodes.At(n - 1);
            if (NodeZ(node, wavelength) != 0) continue;
            const double rho = std::hypot(node.x * (node.xInWavelengths ? wavelength : 1.0),
                                          node.y * (node.yInWavelengths ? wavelength : 1.0));
            if (!(screen.Present() && rho < screen.radialLength))
                return FormatC(
                    "Error! Wire %d touches the ground at Node %d, outside the radial-wire "
                    "ground screen (%g [m] from its centre, the screen %g [m]). Over a finite "
                    "ground a wire may end on the ground only within the screen.\n",
                    w + 1, n, rho, screen.radialLength);
        }
    }
    return std::string();
}
