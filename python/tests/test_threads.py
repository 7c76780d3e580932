"""Runs release the GIL: two Python threads solve two datasets at the same time, each getting
the results it gets alone, and other Python code goes on meanwhile."""

import threading
import time
import unittest

import numpy as np

import orbelix
from support import straight_wire


def wire_at(frequency_mhz, segments=600):
    # Segments of 1 cm, five wire radii.
    d = straight_wire(segments, length=0.01 * segments)
    d.frequency_mhz = frequency_mhz
    return d


class ConcurrentRuns(unittest.TestCase):
    def test_two_threads_solve_two_datasets_at_once(self):
        datasets = [wire_at(300.0), wire_at(170.0)]
        alone = [d.copy().run(threads=2) for d in datasets]
        spans, results, errors = {}, {}, []

        def solve(k):
            try:
                start = time.monotonic()
                results[k] = datasets[k].run(threads=2)
                spans[k] = (start, time.monotonic())
            except BaseException as e:  # reported below, not lost in the thread
                errors.append(e)

        threads = [threading.Thread(target=solve, args=(k,)) for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        # The two runs overlapped in time: neither held the GIL for its whole solve.
        (a0, a1), (b0, b1) = spans[0], spans[1]
        self.assertLess(max(a0, b0), min(a1, b1))
        for k in range(2):
            with self.subTest(dataset=k):
                # Same thread count as alone; the factorisation's order of operations is then
                # the same, so the results agree to rounding.
                np.testing.assert_allclose(results[k].input_impedance, alone[k].input_impedance,
                                           rtol=1e-12, atol=0)
                np.testing.assert_allclose(results[k].mode_current, alone[k].mode_current,
                                           rtol=1e-9, atol=1e-15)
                self.assertAlmostEqual(results[k].power_gain, alone[k].power_gain,
                                       delta=1e-12 * alone[k].power_gain)
                self.assertIs(datasets[k].results, results[k])
        self.assertNotEqual(results[0].input_impedance[0], results[1].input_impedance[0])

    def test_python_code_runs_while_a_solve_runs(self):
        d = wire_at(300.0, segments=1500)
        done = threading.Event()

        def solve():
            try:
                d.run()
            finally:
                done.set()

        worker = threading.Thread(target=solve)
        worker.start()
        ticks = 0
        while not done.is_set():
            ticks += 1
            time.sleep(0.002)
        worker.join()
        # With the GIL held through the solve this loop would not have run while it lasted.
        self.assertGreater(ticks, 20)
        self.assertTrue(d.simulated)

    def test_an_edit_during_a_run_keeps_the_edit(self):
        d = wire_at(300.0, segments=1500)
        started = threading.Event()
        out = {}

        def solve():
            out["results"] = d.run(progress=lambda stage, f: started.set())

        worker = threading.Thread(target=solve)
        worker.start()
        started.wait(30)
        d.frequency_mhz = 150.0
        worker.join()
        # The run solved the dataset as it was at its start, and returned those results, but
        # the dataset changed meanwhile and does not take them.
        self.assertEqual(out["results"].frequency_mhz, 300.0)
        self.assertEqual(d.frequency_mhz, 150.0)
        self.assertFalse(d.simulated)


if __name__ == "__main__":
    unittest.main()
