"""The module's objects behave as Python values and lists, and help(orbelix) documents every
public name."""

import copy
import inspect
import unittest

import orbelix


class ElementValues(unittest.TestCase):
    def test_values_are_immutable_and_compared_by_value(self):
        cases = [
            (orbelix.Node(1.0, 2.0, 3.0), "x", 5.0),
            (orbelix.Wire(1, 2, segments=5), "node2", 3),
            (orbelix.Generator(1, 0.25, 2.0, 90.0), "phase", -45.0),
            (orbelix.Load(2, 0.5, 50.0, 1e-9, 1e-12), "capacitance", 0.0),
            (orbelix.Options(frequency_mhz=145.0), "wire_radius", 0.002),
        ]
        for value, field, new in cases:
            with self.subTest(type(value).__name__):
                with self.assertRaises(AttributeError):
                    setattr(value, field, new)
                changed = value.replace(**{field: new})
                self.assertEqual(getattr(changed, field), new)
                self.assertNotEqual(changed, value)
                self.assertEqual(changed.replace(**{field: getattr(value, field)}), value)
                self.assertEqual(hash(copy.copy(value)), hash(value))
                self.assertEqual(eval("orbelix." + repr(value).replace("inf", "float('inf')")), value)
                self.assertEqual(list(value.as_dict())[0], repr(value).split("(")[1].split("=")[0])

    def test_generator_voltage_and_phase_are_separate_fields(self):
        g = orbelix.Generator(1, position=0.5, voltage=2.0, phase=30.0)
        self.assertEqual((g.voltage, g.phase), (2.0, 30.0))
        self.assertEqual(g.as_dict(), {"wire": 1, "position": 0.5, "voltage": 2.0, "phase": 30.0,
                                       "type": "voltage"})

    def test_options_derive_their_dependent_values(self):
        o = orbelix.Options(frequency_mhz=150.0, pattern_3d_step=10, pattern_2d_step=2)
        self.assertAlmostEqual(o.wavelength, 2.0, delta=1e-15)  # 3e8 / 150e6 m
        self.assertEqual(o.pattern_3d_point_count, (180 // 10 - 1) * (360 // 10) + 2)
        self.assertEqual(o.pattern_2d_point_count, 180)
        self.assertAlmostEqual(o.replace(frequency_mhz=300.0).wavelength, 1.0, delta=1e-15)
        with self.assertRaises(TypeError):
            o.replace(wavelength=3.0)


class DatasetTables(unittest.TestCase):
    def test_tables_read_and_write_values(self):
        d = orbelix.Dataset.default_dipole()
        self.assertEqual(len(d.nodes), 2)
        self.assertEqual(d.nodes[-1], orbelix.Node(0.2, 0.1, -0.25))
        self.assertEqual(d.wires[0], orbelix.Wire(1, 2, segments=0.0))
        d.nodes.append(orbelix.Node(0.2, 0.1, 0.75))
        d.wires.insert(0, orbelix.Wire(1, 3, segments=4))
        self.assertEqual([w.node2 for w in d.wires], [3, 2])
        d.wires[1] = d.wires[1].replace(segments=12)
        self.assertEqual(d.wires[1].segments, 12.0)
        self.assertEqual(d.wires[0:2], list(d.wires))
        del d.wires[0]
        self.assertEqual(d.wires, [orbelix.Wire(1, 2, segments=12)])
        d.loads.extend([orbelix.Load(1, 0.1), orbelix.Load(1, 0.9)])
        self.assertEqual(len(d.loads), 2)
        d.loads.clear()
        self.assertEqual(len(d.loads), 0)
        # A value read from a table is a copy: the dataset changes only by assignment.
        n = d.nodes[0]
        d.nodes[0] = n.replace(x=9.0)
        self.assertEqual(n.x, 0.2)
        self.assertEqual(d.nodes[0].x, 9.0)

    def test_adding_a_wire_drops_the_results_and_a_node_does_not(self):
        d = orbelix.Dataset.default_dipole()
        results = d.run()
        d.nodes.append(orbelix.Node(1, 1, 1))
        self.assertIs(d.results, results)
        d.wires.append(orbelix.Wire(2, 3))
        self.assertFalse(d.simulated)
        self.assertIsNone(d.results)
        # Results already handed out stay as they were.
        self.assertEqual(results.segment_count, 10)

    def test_copies_are_independent(self):
        d = orbelix.Dataset.default_dipole()
        d.run()
        c = copy.deepcopy(d)
        c.generators[0] = c.generators[0].replace(voltage=5.0)
        c.name = "copy"
        self.assertEqual(d.generators[0].voltage, 1.0)
        self.assertEqual(d.name, "Dataset")
        self.assertTrue(c.simulated)

    def test_project_dataset_list(self):
        p = orbelix.Project.new()
        first = p.datasets[0]
        self.assertIs(p.datasets[0], first)  # the same object, not a copy
        p.datasets.append(orbelix.Dataset("second"))
        p.datasets.insert(0, orbelix.Dataset("zeroth"))
        self.assertEqual([d.name for d in p.datasets], ["zeroth", "Dataset", "second"])
        del p.datasets[0]
        self.assertEqual(len(p.datasets), 2)
        with self.assertRaises(IndexError):
            p.datasets[2]
        p.datasets = [first]
        self.assertEqual(len(p.datasets), 1)
        self.assertEqual(len(orbelix.Project().datasets), 0)

    def test_frequency_change_keeps_elements(self):
        d = orbelix.Dataset.default_dipole()
        d.frequency_mhz = 150.0
        self.assertEqual(d.options.frequency_mhz, 150.0)
        self.assertAlmostEqual(d.options.wavelength, 2.0, delta=1e-15)
        self.assertEqual(d.run().frequency_mhz, 150.0)


def public_names(obj):
    return [n for n in dir(obj) if not n.startswith("_")]


class Documentation(unittest.TestCase):
    def test_every_public_name_has_a_docstring(self):
        self.assertIn("Units", orbelix.__doc__)
        missing = []
        for name in public_names(orbelix):
            item = getattr(orbelix, name)
            if isinstance(item, (str, tuple)):
                continue
            if not (item.__doc__ or "").strip():
                missing.append(name)
            if inspect.isclass(item):
                for member in public_names(item):
                    attr = inspect.getattr_static(item, member)
                    if inspect.isclass(item) and issubclass(item, BaseException):
                        continue
                    if not (getattr(attr, "__doc__", None) or "").strip():
                        missing.append(name + "." + member)
        self.assertEqual(missing, [])

    def test_units_are_stated_for_every_physical_field(self):
        for cls, fields in [(orbelix.Generator, {"voltage": "[V]", "phase": "[degrees]"}),
                            (orbelix.Load, {"resistance": "[ohm]", "inductance": "[H]",
                                            "capacitance": "[F]"}),
                            (orbelix.Options, {"frequency_mhz": "[MHz]", "wire_radius": "[m]"}),
                            (orbelix.Results, {"input_impedance": "[ohm]", "input_power": "[W]",
                                               "pattern_3d_theta": "[degrees]",
                                               "mode_current": "[A]"}),
                            (orbelix.SweepResults, {"frequency_mhz": "[MHz]",
                                                    "input_impedance": "[ohm]",
                                                    "return_loss_db": "[dB", "gain_dbi": "[dBi]",
                                                    "efficiency": "[%]", "theta_max": "[degrees]",
                                                    "input_power": "[W]", "z": "[ohm]", "y": "[S]",
                                                    "reference_impedance": "[ohm]"})]:
            for field, unit in fields.items():
                with self.subTest(cls=cls.__name__, field=field):
                    self.assertIn(unit, inspect.getattr_static(cls, field).__doc__)


if __name__ == "__main__":
    unittest.main()
