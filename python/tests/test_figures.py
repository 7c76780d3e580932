"""The figures and arrays of a run from Python are the batch runner's: the same core solves the
same document, so every number must agree exactly (its --json prints doubles with 17 digits,
which read back to the same double)."""

import json
import math
import unittest

import numpy as np

import orbelix
from support import TempDirTestCase, project_of, run_batch

# Every JSON field of a dataset and the Results attribute that carries it.
SCALARS = {
    "realInputPower": "real_input_power",
    "totalRadiatedPower": "total_radiated_power",
    "totalDissipatedPower": "total_dissipated_power",
    "powerEfficiency": "power_efficiency",
    "powerGain": "power_gain",
    "directivity": "directivity",
    "maxSegmentCurrent": "max_segment_current",
}
COMPLEX_SCALARS = {
    "totalInputPower": "total_input_power",
    "wireInternalImpedance": "wire_internal_impedance",
}
COUNTS = {"pointCount": "point_count", "segmentCount": "segment_count", "modeCount": "mode_count"}
GENERATOR_FIELDS = {
    "inputImpedance": "input_impedance",
    "reflectionCoefficient": "reflection_coefficient",
    "vswr": "vswr",
    "inputPower": "input_power",
    "inputComplexPower": "input_complex_power",
}
# --full arrays: JSON name -> Results attribute.
ARRAYS = {
    "pointX": "point_x", "pointY": "point_y", "pointZ": "point_z",
    "segmentStart": "segment_start", "segmentEnd": "segment_end",
    "segmentLength": "segment_length", "wireSegmentCount": "wire_segment_count",
    "generatorSegment": "generator_segment", "loadSegment": "load_segment",
    "modePointA": "mode_point_a", "modePointC": "mode_point_c", "modePointB": "mode_point_b",
    "modeCurrent": "mode_current", "segmentEndCurrent": "segment_end_current",
    "pointCurrent": "point_current", "endVoltage": "end_voltage",
    "endLoadImpedance": "end_load_impedance",
    "pattern3DTheta": "pattern_3d_theta", "pattern3DPhi": "pattern_3d_phi",
    "pattern2DTheta": "pattern_2d_theta", "pattern2DPhi": "pattern_2d_phi",
    "pattern3DE": "pattern_3d_e", "pattern3DETheta": "pattern_3d_e_theta",
    "pattern3DEPhi": "pattern_3d_e_phi", "pattern2DE": "pattern_2d_e",
    "pattern2DETheta": "pattern_2d_e_theta", "pattern2DEPhi": "pattern_2d_e_phi",
    "pattern3DU": "pattern_3d_u", "pattern3DUTheta": "pattern_3d_u_theta",
    "pattern3DUPhi": "pattern_3d_u_phi", "pattern2DU": "pattern_2d_u",
    "pattern2DUTheta": "pattern_2d_u_theta", "pattern2DUPhi": "pattern_2d_u_phi",
}


def from_json(value):
    """A JSON number, null (not finite) or [re, im] as the Python value."""
    if value is None:
        return math.nan
    if isinstance(value, list) and len(value) == 2 and not isinstance(value[0], list):
        return complex(from_json(value[0]), from_json(value[1]))
    return value


def json_array(values):
    if values and isinstance(values[0], list):
        return np.array([complex(re, im) for re, im in values], dtype=np.complex128)
    return np.array(values)


class FiguresMatchTheBatchRunner(TempDirTestCase):
    def assert_same(self, got, expected, what):
        if isinstance(expected, float) and math.isnan(expected):
            self.assertTrue(math.isnan(got), what)
        else:
            self.assertEqual(got, expected, what)

    def check_against_batch(self, results, report, full):
        for key, attr in COUNTS.items():
            self.assertEqual(getattr(results, attr), report[key], attr)
        for key, attr in SCALARS.items():
            got = getattr(results, attr)
            self.assertIsInstance(got, float, attr)
            self.assert_same(got, from_json(report[key]), attr)
        for key, attr in COMPLEX_SCALARS.items():
            got = getattr(results, attr)
            self.assertIsInstance(got, complex, attr)
            self.assertEqual(got, from_json(report[key]), attr)
        self.assertEqual(list(results.pattern_maxima), report["patternMaxima"])
        self.assertEqual(len(results.input_impedance), len(report["generators"]))
        for g, gen in enumerate(report["generators"]):
            for key, attr in GENERATOR_FIELDS.items():
                self.assert_same(getattr(results, attr)[g], from_json(gen[key]), "%s[%d]" % (attr, g))
        if full:
            for key, attr in ARRAYS.items():
                got = getattr(results, attr)
                expected = json_array(report[key])
                np.testing.assert_array_equal(got.reshape(-1), expected, err_msg=attr)

    def test_default_dipole_equals_batch_json(self):
        status, out, _ = run_batch("--json", "--full")
        self.assertEqual(status, 0)
        report = json.loads(out)["datasets"][0]
        results = orbelix.Project.new().datasets[0].run()
        self.check_against_batch(results, report, full=True)
        # The dipole's known figures (the core tests' reference values): about 84 + j43 ohm
        # and the half-wave dipole's gain near 1.64.
        self.assertAlmostEqual(results.input_impedance[0].real, 84.0493, delta=5e-4)
        self.assertAlmostEqual(results.input_impedance[0].imag, 43.1723, delta=5e-4)
        self.assertAlmostEqual(results.power_gain, 1.64, delta=0.02)
        self.assertAlmostEqual(results.power_gain_dbi, 10 * math.log10(results.power_gain), delta=1e-12)

    def test_loaded_two_generator_model_equals_batch_json(self):
        # Two generators on two wires of a bent dipole, a lossy wire and an R-L-C load: every
        # per-generator figure and the losses are exercised.
        d = orbelix.Dataset("bent")
        d.nodes = [orbelix.Node(0, 0, 0), orbelix.Node(0, 0, 0.25), orbelix.Node(0.1, 0, -0.2)]
        d.wires = [orbelix.Wire(1, 2, segments=7), orbelix.Wire(1, 3, segments=0)]
        d.generators = [orbelix.Generator(1, 0.3, 1.0, 0.0), orbelix.Generator(2, 0.6, 2.0, 45.0)]
        d.loads = [orbelix.Load(1, 0.7, resistance=10.0, inductance=1e-8, capacitance=1e-11)]
        d.options = d.options.replace(wire_conductivity=58.0, frequency_mhz=280.0)
        path = self.path("bent.orbx")
        project_of(d).save(path)
        status, out, err = run_batch(path, "--json", "--full")
        self.assertEqual(status, 0, err)
        report = json.loads(out)["datasets"][0]
        results = d.run()
        self.assertGreater(results.total_dissipated_power, 0.0)
        self.check_against_batch(results, report, full=True)

    def test_results_stored_in_the_dataset_are_the_run_results(self):
        d = orbelix.Project.new().datasets[0]
        self.assertFalse(d.simulated)
        self.assertIsNone(d.results)
        results = d.run()
        self.assertTrue(d.simulated)
        self.assertIs(d.results, results)
        # After a save and an open, the stored results are what the batch runner reports of
        # the same file without running it (the file keeps some figures in single precision,
        # so they agree with the run to about 1e-7 relative).
        path = self.path("dipole.orbx")
        project_of(d).save(path)
        reopened = orbelix.Project.open(path).datasets[0].results
        status, out, err = run_batch(path, "--no-run", "--json", "--full")
        self.assertEqual(status, 0, err)
        self.check_against_batch(reopened, json.loads(out)["datasets"][0], full=True)
        np.testing.assert_allclose(reopened.input_impedance, results.input_impedance, rtol=1e-6, atol=0)
        self.assertAlmostEqual(reopened.power_gain, results.power_gain, delta=1e-6 * results.power_gain)

if __name__ == "__main__":
    unittest.main()
