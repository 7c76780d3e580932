"""Refused runs raise SimulationError with the program's exact text, file problems raise
FileFormatError with the program's message, and neither changes the document."""

import os
import unittest

import orbelix
from support import TempDirTestCase, batch_error_text, project_of, run_batch


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def dipole():
    return orbelix.Dataset.default_dipole()


def without_generator():
    d = dipole()
    d.generators = []
    return d


def without_wire():
    d = dipole()
    d.wires = []
    d.generators = []
    return d


def two_generators_on_one_wire():
    d = dipole()
    d.generators.append(orbelix.Generator(1, position=0.25))
    return d


def load_on_free_end():
    d = dipole()
    d.loads = [orbelix.Load(1, position=0.0, resistance=50.0)]
    return d


def duplicate_wires():
    d = dipole()
    d.wires.append(orbelix.Wire(2, 1, segments=3))
    return d


def voltage_too_large():
    d = dipole()
    d.generators[0] = d.generators[0].replace(voltage=1e20)
    return d


def radius_too_large():
    d = dipole()
    d.options = d.options.replace(wire_radius=0.2)
    return d


def coincident_nodes():
    d = dipole()
    d.nodes.append(orbelix.Node(0.2, 0.1, 0.25))
    d.nodes.append(orbelix.Node(0.2, 0.1, 0.5))
    d.wires.append(orbelix.Wire(3, 4))
    return d


REFUSED = [
    ("no generator", without_generator),
    ("no wire", without_wire),
    ("two generators on one wire", two_generators_on_one_wire),
    ("load on a free end", load_on_free_end),
    ("two nodes at one point", coincident_nodes),
    ("duplicate wires", duplicate_wires),
    ("generator voltage too large", voltage_too_large),
    ("wire radius too large", radius_too_large),
]


class RefusedRuns(TempDirTestCase):
    def test_refusals_carry_the_batch_runners_exact_text(self):
        for name, make in REFUSED:
            with self.subTest(name):
                d = make()
                path = self.path("refused.orbx")
                project_of(d).save(path)
                status, _, err = run_batch(path)
                self.assertEqual(status, 1)
                with self.assertRaises(orbelix.SimulationError) as caught:
                    d.run()
                self.assertEqual(str(caught.exception), batch_error_text(err))
                self.assertTrue(str(caught.exception).startswith("Error! "))
                self.assertFalse(d.simulated)

    def test_no_generator_message(self):
        # The program's text for a dataset without a generator.
        with self.assertRaises(orbelix.SimulationError) as caught:
            without_generator().run()
        self.assertEqual(str(caught.exception),
                         "Error! The dataset has no generator. Add a generator to a wire.")
        self.assertIsInstance(caught.exception, RuntimeError)

    def test_a_refused_run_keeps_the_earlier_results(self):
        d = dipole()
        earlier = d.run()
        # Same element counts, so the results stay with the dataset until a run completes.
        d.generators[0] = d.generators[0].replace(voltage=1e20)
        with self.assertRaises(orbelix.SimulationError):
            d.run()
        self.assertIs(d.results, earlier)
        self.assertEqual(d.generators[0].voltage, 1e20)

    def test_a_reference_outside_the_tables_is_refused_by_the_run_and_the_save(self):
        # Such a dataset cannot be saved (the reader would refuse the whole file), so the run's
        # text is checked here against the program's wording directly.
        d = dipole()
        d.wires[0] = orbelix.Wire(1, 7)
        with self.assertRaises(orbelix.SimulationError) as caught:
            d.run()
        self.assertTrue(str(caught.exception).startswith(
            "Error! Wire 1 refers to a node that does not exist (nodes 1 and 7 of 2)."))
        path = self.path("never.orbx")
        with self.assertRaises(ValueError) as refused:
            project_of(d).save(path)
        self.assertIn("wire 1 refers to node 7 of 2", str(refused.exception))
        self.assertFalse(os.path.exists(path))


class FileErrors(TempDirTestCase):
    def test_a_project_without_datasets_is_not_saved(self):
        # The reader refuses a file of no dataset, so neither an empty project nor one whose
        # datasets were cleared is written; the old file stays.
        path = self.path("kept.orbx")
        orbelix.Project.new().save(path)
        before = read_bytes(path)
        cleared = orbelix.Project.new()
        cleared.datasets.clear()
        for name, project in (("cleared", cleared), ("made empty", orbelix.Project())):
            with self.subTest(name):
                for save in (lambda: project.save(path), project.to_bytes):
                    with self.assertRaises(ValueError) as refused:
                        save()
                    self.assertEqual(
                        str(refused.exception),
                        "the project has no dataset, and a project file holds at least one: "
                        "append a dataset before saving")
                self.assertEqual(read_bytes(path), before)
        cleared.datasets.append(dipole())
        self.assertEqual(len(orbelix.Project.from_bytes(cleared.to_bytes()).datasets), 1)

    def test_not_a_project_file(self):
        path = self.path("garbage.orbx")
        with open(path, "wb") as f:
            f.write(b"\x01\x00\x00\x00not a dataset")
        status, _, err = run_batch(path)
        self.assertEqual((status, err), (3, "Invalid File Format!\n"))
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.open(path)
        self.assertEqual(str(caught.exception), "Invalid File Format!")
        self.assertEqual(caught.exception.filename, path)
        with self.assertRaises(orbelix.FileFormatError):
            orbelix.Project.from_bytes(b"\x01\x00")

    def test_missing_project_file(self):
        path = self.path("missing.orbx")
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.open(path)
        self.assertIsInstance(caught.exception, OSError)
        self.assertEqual(str(caught.exception),
                         "Cannot open file... " + path + ": No such file or directory")

    def test_a_path_that_is_not_utf8_is_reported_as_python_shows_it(self):
        path = os.path.join(os.fsencode(self.dir), b"caf\xe9", b"x.orbx")  # folder missing
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.open(path)
        self.assertEqual(caught.exception.filename, os.fsdecode(path))
        self.assertIn(os.fsdecode(path), str(caught.exception))

    def test_endless_inputs_are_refused_with_the_batch_runners_message(self):
        # /dev/zero as a project: a dataset count of 0 after four bytes; as a geometry text:
        # refused past the 64 MB a geometry file may hold.
        status, _, err = run_batch("/dev/zero", "--no-run")
        self.assertEqual((status, err), (3, "Invalid File Format!\n"))
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.open("/dev/zero")
        self.assertEqual(str(caught.exception), "Invalid File Format!")
        for fmt in ("orbelix", "torvalen", "nec"):
            with self.subTest(fmt):
                status, _, err = run_batch("--import", fmt, "/dev/zero", "--no-run")
                self.assertEqual(status, 3)
                with self.assertRaises(orbelix.FileFormatError) as caught:
                    orbelix.import_geometry("/dev/zero", fmt)
                self.assertEqual(str(caught.exception) + "\n", err)
                self.assertIn("more than a geometry text can hold", err)

    def test_bytes_announcing_more_datasets_than_they_hold_allocate_nothing(self):
        # Two billion datasets in 68 bytes are refused by the size they claim, before any
        # dataset is made.
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.from_bytes(b"\xff\xff\xff\x7f" + b"\x00" * 64)
        self.assertEqual(str(caught.exception), "Invalid File Format!")

    def test_a_path_with_a_nul_is_refused_before_any_file_is_touched(self):
        # The system would take the path only up to the NUL: "x.orbx" here.
        cut = self.path("x.orbx")
        orbelix.Project.new().save(cut)
        before = open(cut, "rb").read()
        dataset = orbelix.Dataset.default_dipole()
        calls = {
            "Project.open": lambda p: orbelix.Project.open(p),
            "Project.save": lambda p: orbelix.Project.new().save(p),
            "import_geometry": lambda p: orbelix.import_geometry(p),
            "Dataset.export_geometry": lambda p: dataset.export_geometry(p),
            "export_geometry": lambda p: orbelix.export_geometry(dataset, p, "nec"),
        }
        for name, call in calls.items():
            for path in (cut + "\0.txt", os.fsencode(cut) + b"\0.txt"):
                with self.subTest(name, path=path):
                    with self.assertRaises(ValueError) as caught:
                        call(path)
                    self.assertEqual(str(caught.exception), "embedded null byte")
                    self.assertEqual(os.listdir(self.dir), ["x.orbx"])
                    self.assertEqual(open(cut, "rb").read(), before)

    def test_failed_save_has_the_batch_runners_message(self):
        path = self.path("no-such-folder/out.orbx")
        status, _, err = run_batch("--no-run", "--save", path)
        self.assertEqual(status, 1)
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.new().save(path)
        self.assertEqual("orbelix-batch: " + str(caught.exception) + "\n", err)
        self.assertFalse(os.path.exists(path))

    def test_geometry_import_errors_have_the_batch_runners_message(self):
        bad_tagged = self.path("bad.txt")
        with open(bad_tagged, "w") as f:
            f.write("ND 2 0 0 0 0 0 0\n")  # the first node must be number 1
        bad_torvalen = self.path("bad.tvl")
        with open(bad_torvalen, "w") as f:
            f.write("this is no geometry\n")
        cases = [("orbelix", bad_tagged), ("torvalen", bad_torvalen),
                 ("orbelix", self.path("missing.txt"))]
        for fmt, path in cases:
            with self.subTest(fmt=fmt, path=os.path.basename(path)):
                status, _, err = run_batch("--import", fmt, path, "--no-run")
                self.assertEqual(status, 3)
                with self.assertRaises(orbelix.FileFormatError) as caught:
                    orbelix.import_geometry(path, format=fmt)
                self.assertEqual(str(caught.exception) + "\n", err)

    def test_unknown_geometry_format_names_the_available_ones(self):
        for call in (lambda: orbelix.import_geometry(self.path("a.deck"), format="deck"),
                     lambda: dipole().export_geometry(self.path("a.deck"), format="deck"),
                     lambda: dipole().geometry_text("deck")):
            with self.assertRaises(ValueError) as caught:
                call()
            message = str(caught.exception)
            for name in ("'deck'", "'nec'", "'orbelix'", "'torvalen'"):
                self.assertIn(name, message)
        self.assertFalse(os.path.exists(self.path("a.deck")))
        self.assertEqual(orbelix.GEOMETRY_FORMATS, ("orbelix", "torvalen", "nec"))

    def test_nec_deck_round_trip_and_refusal(self):
        d = dipole()
        d.export_geometry(self.path("a.nec"), format="nec")
        project = orbelix.import_geometry(self.path("a.nec"), format="nec")
        back = project.datasets[0]
        self.assertEqual(len(back.wires), 2)  # split at the generator's point
        self.assertEqual(len(back.generators), 1)
        self.assertAlmostEqual(back.options.frequency_mhz, d.options.frequency_mhz, delta=1e-9)
        with open(self.path("pt.nec"), "w") as f:
            f.write("GW 1 5 0 0 -1 0 0 1 0.001\nGE 0\nEX 0 1 3 0 1 0\nPT -1\nEN\n")
        with self.assertWarns(UserWarning) as caught:
            orbelix.import_geometry(self.path("pt.nec"), format="nec")
        self.assertIn("Line 4, PT card", str(caught.warning))
        with open(self.path("tl.nec"), "w") as f:
            f.write("GW 1 5 0 0 -1 0 0 1 0.001\nGE 0\nTL 1 3 1 3 50 0\nEN\n")
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.import_geometry(self.path("tl.nec"), format="nec")
        self.assertIn("line 3, TL card", str(caught.exception))


class BadValues(unittest.TestCase):
    def test_options_out_of_range_are_refused(self):
        d = dipole()
        before = d.options
        for field, value in [("frequency_mhz", 0.0), ("frequency_mhz", float("nan")),
                             ("wire_radius", -1e-3), ("max_segment_length", 0.0),
                             ("medium_permittivity", -1.0), ("medium_conductivity", float("inf")),
                             ("integration_steps", -1), ("pattern_3d_step", 0),
                             ("pattern_2d_step", -5)]:
            with self.subTest(field=field, value=value):
                with self.assertRaises(ValueError) as caught:
                    d.options = before.replace(**{field: value})
                self.assertIn(field, str(caught.exception))
                self.assertEqual(d.options, before)

    def test_wrong_types_leave_tables_unchanged(self):
        d = dipole()
        with self.assertRaises(TypeError):
            d.wires = [orbelix.Wire(1, 2), "not a wire"]
        self.assertEqual(list(d.wires), [orbelix.Wire(1, 2, segments=0.0)])
        with self.assertRaises(TypeError):
            orbelix.Wire(1.5, 2)
        with self.assertRaises(TypeError):
            d.generators[0].replace(volts=2.0)
        # Values a project file cannot hold are refused when the value is made.
        for make in (lambda: orbelix.Generator(1, position=1.5),
                     lambda: orbelix.Generator(1, voltage=-1.0),
                     lambda: orbelix.Generator(1, phase=-180.0),
                     lambda: d.generators[0].replace(phase=181.0),
                     lambda: orbelix.Load(1, resistance=-1.0),
                     lambda: orbelix.Load(1, position=float("nan")),
                     lambda: orbelix.Wire(1, 2, segments=-1.0),
                     lambda: orbelix.Dataset("")):
            with self.assertRaises(ValueError):
                make()
        with self.assertRaises(IndexError):
            d.nodes[2]
        with self.assertRaises(IndexError):
            del d.loads[0]


if __name__ == "__main__":
    unittest.main()
