// Comparison of incident fields and the decibel form of a cross section.
#include "model/IncidentField.h"

#include <cmath>

bool IncidentField::operator==(const IncidentField& o) const {
    return kind == o.kind && theta == o.theta && phi == o.phi && polarisation == o.polarisation &&
           axialRatio == o.axialRatio && amplitude == o.amplitude && thetaCount == o.thetaCount &&
           phiCount == o.phiCount && thetaStep == o.thetaStep && phiStep == o.phiStep && x == o.x &&
           y == o.y && z == o.z && elevation == o.elevation && azimuth == o.azimuth &&
           moment == o.moment;
}

double RcsDbsm(double squareMetres) {
    return squareMetres > 0 ? 10.0 * std::log10(squareMetres) : -999.0;
}
