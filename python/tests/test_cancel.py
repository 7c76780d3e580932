"""Ctrl-C during a run cancels the solve and raises KeyboardInterrupt; an exception raised by
a progress callback cancels it too. Neither touches the dataset."""

import os
import signal
import threading
import time
import unittest

import orbelix
from support import straight_wire

# A 3000-segment wire runs for several seconds on this machine's cores.
LONG_WIRE_SEGMENTS = 3000


class Cancellation(unittest.TestCase):
    def test_sigint_cancels_a_running_solve(self):
        d = straight_wire(LONG_WIRE_SEGMENTS)
        stages = []
        sent = []

        def interrupt():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        # The interrupt goes out shortly after the matrix fill has begun (the fill of 3000
        # segments takes a large part of a second even on many cores), so it meets a busy solve.
        def progress(stage, fraction):
            stages.append(stage)
            if stage == "SGANT" and not timer.is_alive() and not sent:
                timer.start()

        timer = threading.Timer(0.05, interrupt)
        started = time.monotonic()
        try:
            with self.assertRaises(KeyboardInterrupt):
                d.run(progress=progress)
        finally:
            timer.cancel()  # a run that ended first must not be interrupted afterwards
        caught = time.monotonic()
        self.assertEqual(len(sent), 1, "the interrupt was never sent: the run ended first")
        latency = caught - sent[0]
        print("\n  cancelled %.3f s after SIGINT (run started %.3f s before it)"
              % (latency, sent[0] - started))
        # How soon the run stops is measured by bench/solve_limits, not here (a loaded machine
        # stretches it); what holds always: the interrupt was seen, and the run left nothing.
        self.assertGreaterEqual(latency, 0.0)
        self.assertFalse(d.simulated)
        self.assertIsNone(d.results)
        # The module and the dataset are usable afterwards.
        small = orbelix.Dataset.default_dipole()
        self.assertAlmostEqual(small.run().input_impedance[0].real, 84.0493, delta=5e-4)

    def test_an_exception_in_the_progress_callback_cancels_the_run(self):
        d = orbelix.Dataset.default_dipole()
        earlier = d.run()

        class Stop(Exception):
            pass

        def progress(stage, fraction):
            if stage == "SGANT":
                raise Stop(stage)

        with self.assertRaises(Stop):
            d.run(progress=progress)
        self.assertIs(d.results, earlier)

    def test_an_exception_in_the_log_callback_cancels_the_run(self):
        d = straight_wire(200)
        lines = []

        def log(line):
            lines.append(line)
            if line == "SORT finished.":
                raise ValueError("enough")

        with self.assertRaises(ValueError):
            d.run(log=log)
        self.assertEqual(lines[:4], ["SEG started.", "SEG finished.", "SORT started.", "SORT finished."])
        self.assertFalse(d.simulated)


if __name__ == "__main__":
    unittest.main()
