"""What the module's tests share: the batch runner of the same build, temporary folders and
models that the tests build."""

import os
import re
import subprocess
import tempfile
import unittest

import orbelix

BATCH = os.environ.get("ORBELIX_BATCH", "")

# The time stamp "%H:%M:%S.%l: " in front of every log line of the batch runner.
_STAMP = r"\d\d:\d\d:\d\d\.\d\d\d: "


def run_batch(*args):
    """Runs the batch runner with the arguments; returns (exit status, stdout, stderr)."""
    if not BATCH or not os.access(BATCH, os.X_OK):
        raise unittest.SkipTest("ORBELIX_BATCH does not name the batch runner")
    done = subprocess.run([BATCH, *args], capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def batch_error_text(stderr):
    """The error text of an aborted run's log without its time stamp: from "Error!" up to the
    line "Simulation aborted." that follows it."""
    match = re.search(_STAMP + r"(Error!.*?)\nSimulation aborted\.\n", stderr, re.S)
    if not match:
        raise AssertionError("no error line in the batch runner's log:\n" + stderr)
    return match.group(1)


class TempDirTestCase(unittest.TestCase):
    """A test case with a fresh temporary folder in self.dir."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="orbelix-py-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)


def straight_wire(segments, length=30.0):
    """A centre-fed straight wire along z of the given length [m] cut into segments."""
    d = orbelix.Dataset("wire of %d segments" % segments)
    d.nodes = [orbelix.Node(0.0, 0.0, -length / 2), orbelix.Node(0.0, 0.0, length / 2)]
    d.wires = [orbelix.Wire(1, 2, segments=segments)]
    d.generators = [orbelix.Generator(1, position=0.5, voltage=1.0, phase=0.0)]
    return d


def project_of(*datasets):
    p = orbelix.Project()
    for d in datasets:
        p.datasets.append(d)
    return p
