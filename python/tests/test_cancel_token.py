"""A CancelToken cancels a run or a sweep made on another Python thread: the call raises
SimulationError with the program's own text and leaves the dataset as it was. A token cancelled
before the call cancels it at its start; one token stops every call it was given to."""

import threading
import unittest

import orbelix
from support import straight_wire

# Long enough that the call is still busy when the other thread cancels: a 3000-segment wire
# solves for several seconds, a sweep of 400 points of a 300-segment wire for longer.
LONG_WIRE_SEGMENTS = 3000


def in_thread(call):
    """Starts call() on a new thread; returns the thread and a dict that gets its "result" or
    its "error"."""
    out = {}

    def body():
        try:
            out["result"] = call()
        except BaseException as e:  # examined by the test, not lost in the thread
            out["error"] = e

    worker = threading.Thread(target=body)
    worker.start()
    return worker, out


class CancelToken(unittest.TestCase):
    def test_a_new_token_is_not_cancelled_and_stays_cancelled_once_it_is(self):
        token = orbelix.CancelToken()
        self.assertFalse(token.cancelled)
        self.assertIn("not cancelled", repr(token))
        token.cancel()
        token.cancel()
        self.assertTrue(token.cancelled)
        self.assertIn("cancelled", repr(token))

    def test_a_sweep_on_a_worker_thread_is_cancelled_from_another_thread(self):
        d = straight_wire(300)
        earlier = d.sweep(frequencies=[10.0])
        token = orbelix.CancelToken()
        first_point = threading.Event()
        done = []

        def progress(count, total, f):
            done.append(count)
            first_point.set()

        worker, out = in_thread(lambda: d.sweep(5.0, 15.0, 400, progress=progress, cancel=token))
        self.assertTrue(first_point.wait(120), "the sweep never finished a point")
        token.cancel()
        worker.join()
        self.assertNotIn("result", out, "the sweep ended before the cancel")
        self.assertIsInstance(out.get("error"), orbelix.SimulationError)
        self.assertEqual(str(out["error"]), "Sweep cancelled.")
        self.assertLess(len(done), 400)
        # A cancelled sweep keeps nothing: the dataset has its earlier figures.
        self.assertIs(d.sweep_results, earlier)

    def test_a_run_on_a_worker_thread_is_cancelled_from_another_thread(self):
        d = straight_wire(LONG_WIRE_SEGMENTS)
        token = orbelix.CancelToken()
        in_fill = threading.Event()
        cancelled = threading.Event()
        stages = []

        # The callback runs on the run's own (waiting) thread while the solve goes on: it tells
        # the other thread that the fill is under way, and waits for its cancel.
        def progress(stage, fraction):
            stages.append(stage)
            if stage == "SGANT" and not in_fill.is_set():
                in_fill.set()
                cancelled.wait(120)

        worker, out = in_thread(lambda: d.run(progress=progress, cancel=token))
        self.assertTrue(in_fill.wait(120), "the run never reached the fill")
        token.cancel()
        cancelled.set()
        worker.join()
        self.assertNotIn("result", out, "the run ended before the cancel")
        self.assertIsInstance(out.get("error"), orbelix.SimulationError)
        self.assertEqual(str(out["error"]), "Simulation cancelled.")
        self.assertNotIn("PATTERNS", stages)
        self.assertFalse(d.simulated)
        self.assertIsNone(d.results)
        # The dataset runs to completion afterwards, without the token.
        self.assertAlmostEqual(orbelix.Dataset.default_dipole().run().input_impedance[0].real,
                               84.0493, delta=5e-4)

    def test_a_token_cancelled_before_the_call_cancels_it_at_its_start(self):
        cases = [
            ("run", lambda d, token, calls: d.run(progress=lambda s, f: calls.append(s),
                                                  log=calls.append, cancel=token),
             "Simulation cancelled."),
            ("sweep", lambda d, token, calls: d.sweep(280.0, 300.0, 3,
                                                      progress=lambda *a: calls.append(a),
                                                      cancel=token),
             "Sweep cancelled."),
        ]
        for name, call, message in cases:
            with self.subTest(call=name):
                d = orbelix.Dataset.default_dipole()
                token = orbelix.CancelToken()
                token.cancel()
                calls = []
                with self.assertRaises(orbelix.SimulationError) as raised:
                    call(d, token, calls)
                self.assertEqual(str(raised.exception), message)
                self.assertEqual(calls, [], "nothing of the solve ran")
                self.assertFalse(d.simulated)
                self.assertIsNone(d.sweep_results)

    def test_one_token_cancels_every_run_it_was_given_to(self):
        token = orbelix.CancelToken()
        datasets = [straight_wire(LONG_WIRE_SEGMENTS), straight_wire(LONG_WIRE_SEGMENTS)]
        started = [threading.Event(), threading.Event()]
        workers = []
        for k, d in enumerate(datasets):
            workers.append(in_thread(
                lambda d=d, k=k: d.run(progress=lambda s, f: started[k].set(), threads=2,
                                       cancel=token)))
        for event in started:
            self.assertTrue(event.wait(120), "a run never started")
        token.cancel()
        for worker, out in workers:
            worker.join()
            self.assertNotIn("result", out, "a run ended before the cancel")
            self.assertEqual(str(out.get("error")), "Simulation cancelled.")
        for d in datasets:
            self.assertFalse(d.simulated)

    def test_the_cancel_argument_must_be_a_token(self):
        d = orbelix.Dataset.default_dipole()
        for bad in (5, "cancel", threading.Event()):
            with self.subTest(cancel=bad):
                with self.assertRaises(TypeError):
                    d.run(cancel=bad)
                with self.assertRaises(TypeError):
                    d.sweep(280.0, 300.0, 2, cancel=bad)
        self.assertFalse(d.simulated)
        # None is no token: the run goes on as without one.
        self.assertEqual(len(d.run(cancel=None).input_impedance), 1)


if __name__ == "__main__":
    unittest.main()
