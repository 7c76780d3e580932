"""Near fields from Python: the arrays of Results.near_field are the batch runner's --near-field
figures on the same document (the same core, nine significant digits in its CSV), and the
refusals of a bad argument."""

import csv
import unittest

import numpy as np

import orbelix
from support import TempDirTestCase, run_batch


class NearFieldTest(TempDirTestCase):
    def test_fields_equal_the_batch_runners(self):
        out = self.path("nf.csv")
        status, _, err = run_batch("--near-field", "-0.5,0.3,-0.2:3,1,2:0.5,0,0.4", "--near-field-csv", out)
        self.assertEqual(status, 0, err)
        with open(out, newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(rows), 6)
        points = np.array([[float(r["x"]), float(r["y"]), float(r["z"])] for r in rows])
        results = orbelix.Project.new().datasets[0].run()
        e, h = results.near_field(points)
        self.assertEqual(e.shape, (6, 3))
        self.assertEqual(h.dtype, np.complex128)
        for k, r in enumerate(rows):
            for i, axis in enumerate("xyz"):
                ref = complex(float(r["e%s_re" % axis]), float(r["e%s_im" % axis]))
                self.assertAlmostEqual(abs(e[k, i] - ref), 0.0, delta=2e-8 * float(r["e_rms"]))
                ref = complex(float(r["h%s_re" % axis]), float(r["h%s_im" % axis]))
                self.assertAlmostEqual(abs(h[k, i] - ref), 0.0, delta=2e-8 * float(r["h_rms"]))
        # The same on one thread.
        e1, _ = results.near_field(points, threads=1)
        self.assertTrue(np.array_equal(e, e1))

    def test_bad_points_are_refused(self):
        results = orbelix.Project.new().datasets[0].run()
        with self.assertRaisesRegex(ValueError, r"shape \(N, 3\)"):
            results.near_field(np.zeros((4, 2)))


if __name__ == "__main__":
    unittest.main()
