// orbelix.IncidentField (a plane wave or an elementary current as a plain immutable value),
// dataset.incident_fields and the figures of an incident-field run on Results.
#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <string>

#include "python/Bindings.h"

namespace {

const char* const kKindNames[] = {"linear", "right", "left", "elementary"};

IncidentKind KindNamed(const std::string& name) {
    for (int k = 0; k < 4; ++k)
        if (name == kKindNames[k]) return static_cast<IncidentKind>(k);
    throw py::value_error(
        "kind must be 'linear', 'right', 'left' (plane waves) or "
        "'elementary' (a current element), not '" +
        name + "'");
}

py::dict IncidenceDict(const IncidenceResult& x) {
    py::dict d;
    d["theta"] = x.theta;
    d["phi"] = x.phi;
    d["monostatic_rcs"] = x.monostaticRcs;
    d["monostatic_rcs_dbsm"] = RcsDbsm(x.monostaticRcs);
    py::list volts, watts;
    for (size_t k = 0; k < x.loadPower.size(); ++k) {
        volts.append(std::complex<double>(x.loadVoltage[k].re, x.loadVoltage[k].im));
        watts.append(x.loadPower[k]);
    }
    d["load_voltage"] = volts;
    d["load_power"] = watts;
    return d;
}

}  // namespace

void BindIncident(py::module_& m) {
    py::class_<IncidentField> c(m, "IncidentField", R"doc(
An incident field that excites a dataset instead of its generators (dataset.incident_fields).

kind 'linear', 'right' or 'left' is a plane wave arriving from (theta, phi) [degrees], its
field (the major axis of an elliptic wave, amplitude [V/m]) at polarisation [degrees] from the
theta unit vector towards the phi unit vector, the minor axis axial_ratio (0..1) times it,
turning right- or left-handed about the direction of travel; theta_count x phi_count
directions in steps of theta_step and phi_step (theta fastest). kind 'elementary' is a short
current element at (x, y, z) [m], elevation [degrees] above the xy plane, azimuth [degrees]
from x towards y, of moment [A m].
)doc");
    c.def(py::init([](const std::string& kind, double theta, double phi, double polarisation,
                      double axialRatio, double amplitude, int32_t thetaCount, int32_t phiCount,
                      double thetaStep, double phiStep, double x, double y, double z,
                      double elevation, double azimuth, double moment) {
              IncidentField f;
              f.kind = KindNamed(kind);
              f.theta = theta;
              f.phi = phi;
              f.polarisation = polarisation;
              f.axialRatio = axialRatio;
              f.amplitude = amplitude;
              f.thetaCount = thetaCount;
              f.phiCount = phiCount;
              f.thetaStep = thetaStep;
              f.phiStep = phiStep;
              f.x = x;
              f.y = y;
              f.z = z;
              f.elevation = elevation;
              f.azimuth = azimuth;
              f.moment = moment;
              return f;
          }),
          py::arg("kind") = "linear", py::kw_only(), py::arg("theta") = 90.0, py::arg("phi") = 0.0,
          py::arg("polarisation") = 0.0, py::arg("axial_ratio") = 0.0, py::arg("amplitude") = 1.0,
          py::arg("theta_count") = 1, py::arg("phi_count") = 1, py::arg("theta_step") = 0.0,
          py::arg("phi_step") = 0.0, py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0,
          py::arg("elevation") = 0.0, py::arg("azimuth") = 0.0, py::arg("moment") = 1.0);
    c.def_property_readonly(
        "kind",
        [](const IncidentField& f) {
            const int k = static_cast<int>(f.kind);
            return std::string(k >= 0 && k < 4 ? kKindNames[k] : "unknown");
        },
        "'linear', 'right' or 'left' (plane waves) or 'elementary' (a current element)");
#define ORBELIX_FIELD(name, member, doc) \
    c.def_property_readonly(             \
        name, [](const IncidentField& f) { return f.member; }, doc)
    ORBELIX_FIELD("theta", theta, "a plane wave's direction of arrival: polar angle [degrees]");
    ORBELIX_FIELD("phi", phi, "a plane wave's direction of arrival: azimuth [degrees]");
    ORBELIX_FIELD("polarisation", polarisation,
                  "the field's (major axis') angle from theta-hat towards phi-hat [degrees]");
    ORBELIX_FIELD("axial_ratio", axialRatio, "an elliptic wave's minor over major axis (0..1)");
    ORBELIX_FIELD("amplitude", amplitude, "the field's (major axis') amplitude [V/m]");
    ORBELIX_FIELD("theta_count", thetaCount, "directions of the grid in theta");
    ORBELIX_FIELD("phi_count", phiCount, "directions of the grid in phi");
    ORBELIX_FIELD("theta_step", thetaStep, "the grid's step in theta [degrees]");
    ORBELIX_FIELD("phi_step", phiStep, "the grid's step in phi [degrees]");
    ORBELIX_FIELD("x", x, "an elementary current's position: x [m]");
    ORBELIX_FIELD("y", y, "an elementary current's position: y [m]");
    ORBELIX_FIELD("z", z, "an elementary current's position: z [m]");
    ORBELIX_FIELD("elevation", elevation,
                  "an elementary current's angle above the xy plane [degrees]");
    ORBELIX_FIELD("azimuth", azimuth,
                  "an elementary current's angle from x towards y in the xy plane [degrees]");
    ORBELIX_FIELD("moment", moment, "an elementary current's moment I l [A m]");
#undef ORBELIX_FIELD
    c.def("__eq__", [](const IncidentField& a, const IncidentField& b) { return a == b; });
    c.def("__repr__", [](const IncidentField& f) {
        const int k = static_cast<int>(f.kind);
        const std::string kind = k >= 0 && k < 4 ? kKindNames[k] : "unknown";
        if (!f.IsPlaneWave())
            return "<orbelix.IncidentField elementary at (" + std::to_string(f.x) + ", " +
                   std::to_string(f.y) + ", " + std::to_string(f.z) + ") m>";
        return "<orbelix.IncidentField " + kind + " plane wave from theta " +
               std::to_string(f.theta) + ", phi " + std::to_string(f.phi) + ">";
    });
}

py::list IncidencesOf(const SimulationResults& r) {
    py::list out;
    for (const IncidenceResult& x : r.scattering.directions) out.append(IncidenceDict(x));
    return out;
}
