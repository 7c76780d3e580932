"""Project files and geometry files written from Python are byte for byte those the batch
runner writes for the same document."""

import os
import pathlib
import unittest

import orbelix
from support import TempDirTestCase, project_of, run_batch

TAGGED_DIPOLE = """ND 1 0 0 0 0 0.5 0
ND 2 0 0 0 0 -0.5 0
WR 1 1 2 0
GN 1 1 0.5 1 0
FR 145
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ProjectFileBytes(TempDirTestCase):
    def test_new_document_saved_unsimulated(self):
        ours, theirs = self.path("py.orbx"), self.path("batch.orbx")
        orbelix.Project.new().save(ours)
        status, _, err = run_batch("--no-run", "--save", theirs)
        self.assertEqual(status, 0, err)
        self.assertEqual(read(ours), read(theirs))
        self.assertEqual(orbelix.Project.new().to_bytes(), read(theirs))

    def test_new_document_saved_with_results(self):
        ours, theirs = self.path("py.orbx"), self.path("batch.orbx")
        p = orbelix.Project.new()
        p.datasets[0].run()
        p.save(ours)
        status, _, err = run_batch("--save", theirs)
        self.assertEqual(status, 0, err)
        self.assertEqual(read(ours), read(theirs))

    def test_imported_geometry_run_and_saved(self):
        geometry = self.path("dipole.txt")
        with open(geometry, "w") as f:
            f.write(TAGGED_DIPOLE)
        ours, theirs = pathlib.Path(self.path("py.orbx")), self.path("batch.orbx")
        p = orbelix.import_geometry(pathlib.Path(geometry), format="orbelix")
        self.assertEqual(len(p.datasets), 1)
        self.assertEqual(p.datasets[0].frequency_mhz, 145.0)
        p.datasets[0].run()
        p.save(ours)
        status, _, err = run_batch("--import", "orbelix", geometry, "--save", theirs)
        self.assertEqual(status, 0, err)
        self.assertEqual(read(ours), read(theirs))

    def test_several_datasets_built_in_python(self):
        # A project made from scratch in Python, the first dataset simulated. The batch runner
        # reads it (the reader keeps some result arrays in single precision, so a simulated
        # file is not its own fixed point) and writes it; Python's open and save of the same
        # file give the same bytes.
        first = orbelix.Dataset.default_dipole()
        first.name = "Dipol für 2 m"
        first.run()
        second = orbelix.Dataset("loaded")
        second.nodes = [orbelix.Node(0, 0, -0.3), orbelix.Node(0, 0, 0.3)]
        second.wires = [orbelix.Wire(1, 2, segments=9)]
        second.generators = [orbelix.Generator(1, 0.5, voltage=2.0, phase=-90.0)]
        second.loads = [orbelix.Load(1, 0.25, resistance=5.0, inductance=2e-8)]
        second.options = second.options.replace(frequency_mhz=250.0, pattern_3d_step=10)
        built, theirs, ours = self.path("built.orbx"), self.path("batch.orbx"), self.path("py.orbx")
        project_of(first, second).save(built)
        status, _, err = run_batch(built, "--no-run", "--save", theirs)
        self.assertEqual(status, 0, err)
        reopened = orbelix.Project.open(built)
        reopened.save(ours)
        self.assertEqual(read(ours), read(theirs))
        self.assertEqual([d.name for d in reopened.datasets], ["Dipol für 2 m", "loaded"])
        self.assertEqual([d.simulated for d in reopened.datasets], [True, False])
        self.assertEqual(list(reopened.datasets[1].loads), list(second.loads))
        self.assertEqual(list(reopened.datasets[1].generators), list(second.generators))
        self.assertEqual(reopened.datasets[1].options, second.options)
        # Without results, the file written from Python is the batch runner's fixed point.
        first.clear_results()
        project_of(first, second).save(built)
        run_batch(built, "--no-run", "--save", theirs)
        self.assertEqual(read(built), read(theirs))

    def test_a_failed_save_leaves_what_was_there(self):
        # A folder at the target cannot be replaced by the file, whoever runs the test.
        path = self.path("folder.orbx")
        os.mkdir(path)
        with self.assertRaises(orbelix.FileFormatError) as caught:
            orbelix.Project.new().save(path)
        self.assertTrue(str(caught.exception).startswith("Cannot write file " + path + ": "))
        self.assertEqual(caught.exception.filename, path)
        self.assertTrue(os.path.isdir(path))
        self.assertEqual(sorted(os.listdir(self.dir)), ["folder.orbx"])  # no temporary left


class GeometryFileBytes(TempDirTestCase):
    def test_exports_equal_the_batch_runners(self):
        project = self.path("dipole.orbx")
        orbelix.Project.new().save(project)
        for fmt, option in (("orbelix", "--export-geometry"), ("torvalen", "--export-torvalen")):
            with self.subTest(fmt):
                ours, theirs = self.path("py." + fmt), self.path("batch." + fmt)
                d = orbelix.Project.open(project).datasets[0]
                d.export_geometry(ours, format=fmt)
                status, _, err = run_batch(project, "--no-run", option, theirs)
                self.assertEqual(status, 0, err)
                self.assertEqual(read(ours), read(theirs))
                self.assertEqual(d.geometry_text(fmt).encode("utf-8"), read(theirs))
                # And the export reads back: the tagged text as the same elements, TORVALEN
                # (which describes every segment as a wire) as the same generator feed.
                back = orbelix.import_geometry(ours, format=fmt).datasets[0]
                if fmt == "orbelix":
                    self.assertEqual(list(back.wires), list(d.wires))
                    self.assertEqual(list(back.nodes), list(d.nodes))
                self.assertEqual(len(back.generators), 1)

    def test_geometry_text_round_trip(self):
        d = orbelix.Dataset.from_geometry_text(TAGGED_DIPOLE, "orbelix")
        self.assertEqual(list(d.nodes), [orbelix.Node(0, 0, 0.5), orbelix.Node(0, 0, -0.5)])
        self.assertEqual(list(d.generators), [orbelix.Generator(1, 0.5, 1.0, 0.0)])
        again = orbelix.Dataset.from_geometry_text(d.geometry_text("orbelix"), "orbelix")
        self.assertEqual(list(again.nodes), list(d.nodes))
        self.assertEqual(again.options, d.options)


if __name__ == "__main__":
    unittest.main()
