// The ground half-space z < 0: which points lie on it, the current modes that carry a wire's
// current into its image, and the reflection coefficients of a finite ground.
//
// Over a perfect ground every segment has its image, the segment mirrored in z = 0 carrying the
// mirrored current with its horizontal components reversed, so that the tangential field on
// the plane vanishes. A finite ground is taken in the reflection-coefficient approximation: the
// image field split into its parts polarised in and across the plane of incidence, each weighted
// by its Fresnel coefficient at the specular angle.
#pragma once

#include <string>

#include "model/Dataset.h"
#include "model/mxComplex.h"
#include "solver/Medium.h"

inline bool HasGround(const SimulationOptions& o) {
    return o.groundType != GroundType::None;
}

// A mode that joins a segment ending on the ground to its image. Its only real segment is
// segment A (modeSegmentB repeats it) and its point B is its point C, the ground point: the
// mode's other half is the image of segment A.
inline bool IsGroundMode(const SimulationResults& r, int32_t m) {
    return r.modePointB.At(m - 1) == r.modePointC.At(m - 1);
}

// After SORT: one ground mode at every point on the plane z = 0 that a segment touches, on the
// first segment touching it (which carries at most one other mode at that end), numbered after
// all the others. Does nothing without ground.
void AddGroundModes(const SimulationOptions& options, SimulationResults& r);

// The checks of a structure above the plane z = 0 that the image grounds share (empty when the
// input is usable): nodes below the plane or closer to it than the wire radius, wires lying in
// it, and wires ending on it where the ground cannot take a wire's current. refuseContact gives
// the refusal of wire `wire` ending on the plane at node `node` (both 1-based); null: the
// ground takes the current there (a ground mode). Node coordinates as the dataset holds them
// (a node's z may be in wavelengths), wavelength in metres. (The ground models' checks:
// solver/ground/GroundModel.h.)
using GroundContactRefusal = std::string (*)(int32_t wire, int32_t node);
std::string CheckStructureAboveGround(const SimulationOptions& options, const mxNodeArray& nodes,
                                      const mxWireArray& wires, double wavelength,
                                      GroundContactRefusal refuseContact);

// Fresnel coefficients of the ground relative to the perfect ground's image: the image field
// polarised in the plane of incidence is multiplied by vertical, the one across it by
// horizontal; both are 1 over a perfect conductor. cosTheta is the cosine of the angle of
// incidence from the vertical, epsilonRatio the ground's complex permittivity over the upper
// medium's.
struct FresnelPair {
    mxComplex vertical, horizontal;
};
FresnelPair FresnelCoefficients(double cosTheta, const mxComplex& epsilonRatio);

// The checks of a finite ground's screen and second medium (empty when usable): a screen of 1
// to 100000 radials of a positive length and a radius below it, a second medium of usable
// constants, a finite edge and a depth of 0 or more. Over other grounds both are not used.
std::string CheckScreenAndSecondMedium(const SimulationOptions& options);
// Within a radial screen a wire may end on a finite ground (the ground mode joins it to its
// image there, as over a perfect ground); one ending on the ground outside it is refused.
std::string CheckContactsWithinScreen(const SimulationOptions& options, const mxNodeArray& nodes,
                                      const mxWireArray& wires, double wavelength);

// A radial-wire ground screen in the reflection-coefficient approximation (NEC-2's): at a
// specular point rho metres from the screen's centre (rho below its radial length), the
// screen's surface impedance Zs / eta = j k rho / N ln(rho / (N a)) (N radials of radius a, k
// the wave number; the radials' spacing 2 pi rho / N) in parallel with the ground's
// Zg / eta = 1 / sqrt(epsilonRatio), and the coefficients of that surface impedance
// Delta = Zs Zg / (Zs + Zg) / eta: vertical (c - Delta) / (c + Delta), horizontal
// (1 - Delta c) / (1 + Delta c), both relative to the perfect image as FresnelCoefficients'
// are. Closer to the centre than N a the radials touch: the screen is a perfect conductor.
// Outside the screen (or without one) the ground's own Fresnel coefficients.
FresnelPair GroundReflectionAt(const SimulationOptions& options, const mxComplex& epsilonRatio,
                               double waveNumber, double cosTheta, double rho);
// The permittivity ratio whose Fresnel coefficients stand for the screen's at rho: 1 / Delta^2
// (a surface impedance is that of a medium of index 1 / Delta), the ground's own outside it.
mxComplex ScreenedPermittivityRatio(const SimulationOptions& options, const mxComplex& epsilonRatio,
                                    double waveNumber, double rho);
// The horizontal distance from the origin of the point where the ray from the point p (above
// the ground) to the mirror image of q (q above the ground) meets the plane z = 0.
double SpecularDistance(double px, double py, double pz, double qx, double qy, double qz);

// The ground's complex permittivity relative to the medium above it, at the medium's angular
// frequency.
mxComplex GroundPermittivityRatio(const SimulationOptions& options, const MediumConstants& medium);

// The power the far field carries into the upper half-space (W), integrated over the cells of
// the 3D grid (each direction's solid angle, cut at the horizon).
double UpperHalfSpacePower(const SimulationOptions& options, const MediumConstants& medium,
                           const SimulationResults& r);
