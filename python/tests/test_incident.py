"""Incident fields from Python: a plane wave on a half-wave wire gives the solver's cross
section and received power, the fields survive a saved file and a NEC-2 deck, and bad values
are refused with the program's message."""

import math
import unittest

import orbelix
from support import TempDirTestCase, project_of


def loaded_wire():
    d = orbelix.Dataset("wire")
    d.nodes = [orbelix.Node(0.0, 0.0, -0.24), orbelix.Node(0.0, 0.0, 0.24)]
    d.wires = [orbelix.Wire(1, 2, segments=21)]
    d.loads = [orbelix.Load(1, 0.5, resistance=1e-6)]
    d.options = d.options.replace(frequency_mhz=299.8, speed_of_light=2.998e8, wire_radius=0.001)
    return d


class Incident(TempDirTestCase):
    def test_plane_wave_cross_section_and_received_power(self):
        d = loaded_wire()
        d.incident_fields = [orbelix.IncidentField("linear", theta=90.0, phi=0.0, phi_count=2,
                                                   phi_step=90.0)]
        r = d.run()
        self.assertEqual(len(r.incidences), 2)
        first = r.incidences[0]
        # nec2c on the same wire: sigma / lambda^2 = -0.86 dB (0.820 m^2 at 1 m); the peers'
        # current expansions differ by about 1 %.
        self.assertAlmostEqual(first["monostatic_rcs"] / 0.820, 1.0, delta=0.02)
        self.assertAlmostEqual(first["monostatic_rcs_dbsm"],
                               10 * math.log10(first["monostatic_rcs"]), delta=1e-12)
        # Symmetric about the wire: the same in both directions of the grid.
        self.assertAlmostEqual(r.incidences[1]["monostatic_rcs"] / first["monostatic_rcs"], 1.0,
                               delta=1e-9)
        v = first["load_voltage"][0]
        self.assertAlmostEqual(first["load_power"][0], abs(v) ** 2 / 1e-6,
                               delta=1e-9 * first["load_power"][0])
        self.assertEqual(len(r.bistatic_rcs), len(r.pattern_3d_theta))

    def test_fields_survive_a_file_and_a_deck(self):
        d = loaded_wire()
        fields = [orbelix.IncidentField("right", theta=45.0, phi=30.0, polarisation=10.0,
                                        axial_ratio=0.5)]
        d.incident_fields = fields
        path = self.path("incident.orbx")
        project_of(d).save(path)
        self.assertEqual(orbelix.Project.open(path).datasets[0].incident_fields, fields)
        deck = d.geometry_text("nec")
        self.assertIn("EX 2 1 1 0 45 30 10 0 0 0.5", deck)
        self.assertEqual(orbelix.Dataset.from_geometry_text(deck, "nec").incident_fields, fields)

    def test_bad_values_are_refused(self):
        d = loaded_wire()
        with self.assertRaises(ValueError):
            orbelix.IncidentField("circular")
        with self.assertRaises(TypeError):
            d.incident_fields = [1]
        d.incident_fields = [orbelix.IncidentField("left", axial_ratio=2.0)]
        with self.assertRaises(orbelix.SimulationError) as caught:
            d.run()
        self.assertIn("Incident field 1 has axial ratio 2. The ratio of the minor to the major "
                      "axis lies between 0 and 1.", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
