// Electrical constants of the medium around the antenna, recomputed for every dataset.
#pragma once

#include "model/Dataset.h"
#include "model/mxComplex.h"

constexpr double kMu0 = 1.2566370614359173e-6;  // 4 pi 1e-7 H/m
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

struct MediumConstants {
    double mu0 = kMu0;
    double epsilon0 = 0.0;  // 1 / (mu0 c^2)
    double omega = 0.0;     // 2 pi f
    mxComplex epsilonC;     // complex permittivity eps' + j eps''
    mxComplex eta;          // intrinsic impedance sqrt(mu0 / epsC)
    mxComplex gamma;        // propagation constant omega sqrt(-mu0 epsC)
};

MediumConstants ComputeMedium(const SimulationOptions& options);
