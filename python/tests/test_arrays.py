"""Result arrays are read-only NumPy views of the run's own memory, kept alive by their
Results object."""

import gc
import unittest

import numpy as np

import orbelix

# Attribute, dtype, and the length it must have for the default dipole (10 segments, 11
# points, 9 modes, 1 generator, 2522 3D and 3 x 360 2D directions).
ARRAYS = [
    ("input_impedance", np.complex128, 1),
    ("reflection_coefficient", np.complex128, 1),
    ("vswr", np.float64, 1),
    ("input_power", np.float64, 1),
    ("input_complex_power", np.complex128, 1),
    ("mode_current", np.complex128, 9),
    ("segment_end_current", np.complex128, 20),
    ("point_current", np.complex128, 11),
    ("point_z", np.float64, 11),
    ("segment_start", np.int32, 10),
    ("segment_length", np.float64, 10),
    ("pattern_3d_theta", np.float64, 2522),
    ("pattern_3d_phi", np.float64, 2522),
    ("pattern_3d_e", np.float64, 2522),
    ("pattern_3d_u", np.float64, 2522),
    ("pattern_2d_theta", np.float64, 1080),
    ("pattern_2d_u_phi", np.float64, 1080),
    ("pattern_maxima", np.float64, 12),
]


class ResultArrays(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.results = orbelix.Project.new().datasets[0].run()

    def test_arrays_are_read_only_views_without_copies(self):
        for name, dtype, size in ARRAYS:
            with self.subTest(name):
                a = getattr(self.results, name)
                self.assertIsInstance(a, np.ndarray)
                self.assertEqual(a.dtype, dtype)
                self.assertEqual(a.size, size)
                self.assertFalse(a.flags.writeable)
                self.assertFalse(a.flags.owndata)
                with self.assertRaises(ValueError):
                    a[0] = a[0]
                with self.assertRaises(ValueError):
                    a.flags.writeable = True
                # Two reads of the same attribute see the same memory: neither is a copy.
                self.assertTrue(np.shares_memory(a, getattr(self.results, name)))

    def test_segment_end_currents_are_start_and_end_rows(self):
        a = self.results.segment_end_current
        self.assertEqual(a.shape, (2, self.results.segment_count))
        # At the free ends of the dipole the current vanishes: the first segment's start and
        # the last segment's end (exact zeros: no mode reaches there).
        self.assertEqual(a[0, 0], 0)
        self.assertEqual(a[1, -1], 0)
        # At the feed (between segments 5 and 6) the end of one is the start of the next.
        self.assertAlmostEqual(a[1, 4], a[0, 5], delta=1e-12)

    def test_arrays_keep_their_results_alive(self):
        d = orbelix.Project.new().datasets[0]
        z = d.run().input_impedance
        u = d.results.pattern_3d_u
        expected_z, expected_u = complex(z[0]), np.array(u)
        # Run again (new results replace the dataset's), drop every other reference.
        d.run()
        del d
        gc.collect()
        junk = [np.ones(5000) for _ in range(200)]  # reuse freed memory if it were freed
        self.assertEqual(complex(z[0]), expected_z)
        np.testing.assert_array_equal(u, expected_u)
        self.assertIsInstance(z.base, orbelix.Results)
        del junk

    def test_writable_copy_is_independent(self):
        a = np.array(self.results.input_impedance)
        a[0] = 0
        self.assertNotEqual(self.results.input_impedance[0], 0)


if __name__ == "__main__":
    unittest.main()
