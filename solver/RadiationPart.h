// The radiation (real) part of the segment-pair reactions of an electrically small structure
// in a lossless medium, by quadrature of the smooth part of the kernel.
//
// In a lossless medium the real part of every reaction comes from sin(kR) / (4 pi R), which is
// smooth everywhere. For segments short against the wavelength the closed forms obtain it as
// the difference of exponential integrals that agree to about (k L)^4 of their size, so a
// small antenna's resistance is lost to rounding. Here the kernel is integrated directly; in
// the charge term its constant part k / (4 pi), which no charge-neutral current mode feels, is
// left out before integrating, so nothing cancels.
#pragma once

#include "model/mxVector.h"
#include "solver/PairReaction.h"

// Structures whose largest extent is below this many wavelengths take the radiation part of
// every reaction from the quadrature.
constexpr double kSmallStructureWavelengths = 0.2;

// Real parts of the 2 x 2 reactions between the half-basis currents of segment i (start pi,
// direction ui, length li; k indexes its half-basis) and segment j (l), each current in its
// segment's own direction, with the wave number k and the real intrinsic impedance eta; a2 is
// added to the squared distance of the two points (the reduced kernel's a^2 on one wire).
void RadiationReaction(const mxDoubleVector& pi, const mxDoubleVector& ui, double li,
                       const mxDoubleVector& pj, const mxDoubleVector& uj, double lj, double a2,
                       double k, double eta, double out[2][2]);
